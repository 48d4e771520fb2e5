/*
 * A rotary slider over a caption, bound to a parameter by attachTo; the long-press detector
 * listens on the slider and opens the learn menu for the bound parameter, while paintOverChildren
 * draws the learn dot and the AUTO text over the dial, redrawn on each value change.
 */
#include "controls/Knob.h"

#include "controls/Limits.h"
#include "controls/MidiLearnMenu.h"
#include "controls/Theme.h"
#include "controls/ViewWheel.h"

#include <algorithm>

namespace kzr
{
Knob::Knob (const juce::String& knobName)
    : name (knobName)
    , longPress (
          [this] (juce::Point<int> screenPosition)
          {
              if (param != nullptr)
                  showMidiLearnMenuForId (*this, param->getParameterID(), screenPosition);
          })
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The dial sweeps from 1.25π to 2.75π radians, a 1.5π arc, and stops at its ends.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setPopupDisplayEnabled (true, true, nullptr, controls::knobPopupHoverMs);
    slider.setMouseDragSensitivity (controls::knobDragSensitivity);
    // Zero until attachTo sets the parameter's default; the alt modifier lets an alt-click return
    // to it as well.
    slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    addAndMakeVisible (slider);

    caption.setText (name, juce::dontSendNotification);
    caption.setFont (theme::font (10.5f, true));
    caption.setColour (juce::Label::textColourId, theme::textSecondary);
    caption.setJustificationType (juce::Justification::centred);
    caption.setMinimumHorizontalScale (0.7f);
    caption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (caption);

    slider.addMouseListener (&longPress, false);
    // Repaints the whole knob so the overlay drawn over the slider follows the value.
    slider.onValueChange = [this] { repaint(); };
}

void Knob::Dial::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!viewwheel::passToVerticalScroller (*this, e, wheel))
        juce::Slider::mouseWheelMove (e, wheel);
}

Knob::~Knob()
{
    // Done in the body so the listener leaves the slider before longPress, declared after it and
    // so destroyed first, goes away.
    slider.removeMouseListener (&longPress);
}

void Knob::attachTo (juce::RangedAudioParameter& p)
{
    param = &p;
    attachment.reset();
    attachment = std::make_unique<juce::SliderParameterAttachment> (p, slider, nullptr);
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()), juce::ModifierKeys::altModifier);
}

void Knob::setShowingValue (bool)
{
    const double v = slider.getValue();
    // Without a parameter the raw value is shown with two decimals.
    const auto text = param != nullptr ? param->getText (param->convertTo0to1 ((float) v), 0) : juce::String (v, 2);
    caption.setText (text, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, theme::textPrimary);
}

void Knob::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // If the knob is shorter than the caption height, the caption takes it all and the slider gets
    // zero height.
    const int ch = std::min (h, controls::knobCaptionHeight);
    caption.setBounds (0, h - ch, w, ch);
    slider.setBounds (0, 0, w, h - ch);
}

void Knob::paintOverChildren (juce::Graphics& g)
{
    if (param == nullptr)
        return;

    const auto sb = slider.getBounds().toFloat();
    // The dot is centred 16% in from the slider's top-right corner.
    paintMidiLearnDotForId (g, *this, param->getParameterID(),
                            {sb.getX() + sb.getWidth() - 0.16f * sb.getWidth(), sb.getY() + 0.16f * sb.getHeight()},
                            controls::learnDotDiameter);

    const auto text = param->getText (param->convertTo0to1 ((float) slider.getValue()), 0);
    if (text != "AUTO")
        return;
    g.setColour (theme::textPrimary);
    // E.g. a slider 60 pixels tall gives 12-pixel text; below 45 pixels the 9-pixel floor holds.
    g.setFont (theme::font (10.5f, true).withHeight (std::max (0.2f * sb.getHeight(), 9.0f)));
    g.drawText ("AUTO", sb, juce::Justification::centred, true);
}
} // namespace kzr
