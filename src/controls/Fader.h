#pragma once

#include "controls/LongPressDetector.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kzr
{
// A linear fader for one processor parameter with a value line under it. Its
// slider sticks to a detent (0 dB of a volume, the centre of a pan) while
// dragged, and the fader marks the detent with two ticks. Double-click or
// alt-click returns to the default; a long press or popup click opens the
// MIDI-learn menu for the parameter. Message thread.
class Fader : public juce::Component
{
public:
    class DetentSlider : public juce::Slider
    {
    public:
        DetentSlider();
        ~DetentSlider() override;

        // Drags and clicks stick to the detent; values set without a drag
        // (wheel, typed, from the parameter) never do.
        double snapValue (double attemptedValue, DragMode dragMode) override;

        // A press that began as a popup click belongs to the learn menu: the
        // slider never sees it, so it cannot jump to the press point.
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        // Inside a view that scrolls vertically the wheel scrolls the view.
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

        // A press held long enough to open the learn menu was not meant to move
        // the value: the slider takes back the value it had before the press
        // (the parameter and its host follow) and ignores the rest of the
        // press. Nothing happens outside a plain press.
        void returnToValueBeforePress();

        double detentValue = 0.0;
        bool detentEnabled = false;
        double detentWidth = 0.0;

    private:
        bool popupPress = false;
        bool pressing = false;
        bool pressTakenBack = false;
        double valueBeforePress = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetentSlider)
    };

    Fader();
    ~Fader() override;

    // Binds the fader to `p` (again at any time); the old attachment goes
    // first. The detent: none when disabled, else the fader's own detent,
    // else the reference mark, else the centre of a range symmetric about 0
    // whose default is 0.
    void attachTo (juce::RangedAudioParameter& p);

    // A mark in real units that also serves as the detent, within catchWidth
    // (0 = no limit) of it.
    void setReferenceMark (double value, double catchWidth);

    // The fader's own detent, kept over the reference mark by later attachTo.
    void setDetent (double value, double window);

    // No detent from now on; the reference mark stays.
    void disableDetent();

    // Vertical (false, the default) or a minimal horizontal form.
    void setHorizontal (bool horizontal);

    // How far the cap travels along the track as laid out now, in pixels.
    int travel() const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    DetentSlider slider;
    juce::Label valueLabel;
    bool narrowForm = false;
    bool bankForm = false;
    double referenceValue = 0.0;
    double catchWidth = 0.0;
    bool hasReference = false;
    bool detentDisabled = false;
    double ownDetentValue = 0.0;
    double ownDetentWindow = 0.0;
    bool hasOwnDetent = false;
    bool horizontal = false;
    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    LongPressDetector longPress;

private:
    void applyDetent();
    void showValueText();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};
} // namespace kzr
