#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr::alerts
{
// A warning with one "OK" button that does not wait for its answer: the
// message loop, and with it the sound, goes on meanwhile. Placed over `over`
// when given, else in the middle of the screen; `answered`, when given, runs
// once it is answered. Nothing is shown without a display (the toolkit cannot
// place an alert window then): false, and `answered` does not run. Message
// thread.
bool showWarning (const juce::String& title, const juce::String& message, juce::Component* over,
                  std::function<void()> answered = {});
} // namespace kzr::alerts
