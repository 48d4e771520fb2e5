#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The question asked before a save replaces another preset's file.
// Message thread.
namespace kzr::replacequestion
{
// "Substituir o preset "<presetName>"?" in an alert over `owner` that does not
// wait for its answer, with "Substituir" (1) and "Cancelar" (0). `onReplace`
// runs only on "Substituir" and while `owner` still exists. Without a display
// nothing can be asked, so nothing is replaced.
void ask (juce::Component& owner, const juce::String& presetName, std::function<void()> onReplace);
} // namespace kzr::replacequestion
