/*
 * Binds one parameter at a time. Reading and writing go through the semitone helpers, and
 * parameter notifications from any thread are folded into one queued onChange on the message
 * thread.
 */
#include "main_screen/SemitoneBinding.h"

#include "main_screen/Semitones.h"

namespace kzr
{
SemitoneBinding::SemitoneBinding (std::function<void()> callback)
    : onChange (std::move (callback))
{
}

SemitoneBinding::~SemitoneBinding()
{
    if (parameter != nullptr)
        parameter->removeListener (this);
    // Cancelling the queued update keeps onChange from running after the binding is gone.
    cancelPendingUpdate();
}

void SemitoneBinding::attachTo (juce::RangedAudioParameter* p)
{
    if (parameter != nullptr)
        parameter->removeListener (this);
    parameter = p;
    if (parameter != nullptr)
        parameter->addListener (this);
}

int SemitoneBinding::current() const
{
    return parameter != nullptr ? semitones::current (*parameter) : 0;
}

bool SemitoneBinding::set (int value)
{
    if (parameter == nullptr)
        return false;
    semitones::set (*parameter, value);
    return true;
}

bool SemitoneBinding::step (int delta)
{
    return parameter != nullptr && set (semitones::current (*parameter) + delta);
}

void SemitoneBinding::parameterValueChanged (int, float)
{
    // May arrive on the audio thread; several changes before the queue runs give a single onChange
    // call.
    triggerAsyncUpdate();
}

void SemitoneBinding::parameterGestureChanged (int, bool) {}

void SemitoneBinding::handleAsyncUpdate()
{
    if (onChange)
        onChange();
}
} // namespace kzr
