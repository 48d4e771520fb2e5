#pragma once

#include "main_screen/LayoutMode.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::mainscreen
{
// The footer's left text: the application name in upper case, then the
// version.
juce::String footerText();

// What the main window paints behind its children: the background, the word
// mark centred in `wordmarkArea` (skipped when that is empty) and the footer
// line with name, version and, unless portrait, the slogan (nothing visible
// when `footerArea` is empty).
void paint (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> wordmarkArea,
            juce::Rectangle<int> footerArea, LayoutMode mode);
} // namespace kzr::mainscreen
