#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kzr::fonts
{
// The bold display font made from the embedded TrueType; height at least 1.
// One typeface for the program's life. Message thread.
juce::Font display (float height);
} // namespace kzr::fonts
