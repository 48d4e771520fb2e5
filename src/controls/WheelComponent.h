#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
// A vertical wheel: a slot with a thumb and a caption. The pitch wheel reports
// 14-bit values (8192 at rest) and springs back to its centre after release;
// the modulation wheel reports 0..127 and stays where it is left. It only
// reports: the owner sends the events, and moves the wheel with setValue to
// follow a hardware controller. Message thread only.
class WheelComponent : public juce::Component, public juce::Timer
{
public:
    enum class Mode
    {
        pitch = 0,
        modulation = 1
    };

    WheelComponent (Mode mode, const juce::String& label);
    ~WheelComponent() override;

    // Moves the wheel (clamped to 0..1) without reporting it.
    void setValue (float newValue);

    // The integer this wheel reports for a position 0..1.
    int integerValue (float position) const noexcept;

    // What the mouse handlers do: a press, a drag by dy pixels from the
    // press point (positive downwards), a release.
    void beginDrag();
    void dragBy (float dy);
    void endDrag();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    // One spring-back step towards the centre.
    void timerCallback() override;

    // Called after each change made by the user or by the spring-back, never by setValue.
    std::function<void (int value)> onChange;
    Mode mode;
    juce::String label;
    float value;
    float dragStartValue = 0.0f;

private:
    void moveTo (float newValue);

    JUCE_DECLARE_NON_COPYABLE (WheelComponent)
};
} // namespace kzr
