/*
 * Implements Fader: a DetentSlider bound to one parameter through a SliderParameterAttachment, a
 * value label below it, and a LongPressDetector that listens to the slider's mouse. The Fader
 * keeps the detent settings (its own detent, the reference mark and the disabled flag).
 * applyDetent copies the chosen value, width and enable flag into the slider's public fields,
 * which snapValue reads during drags and paint reads to draw the ticks. A long press first takes
 * back what the press changed and then opens the learn menu. Popup clicks never reach juce::Slider
 * at all.
 */
#include "controls/Fader.h"

#include "controls/Limits.h"
#include "controls/MidiLearnMenu.h"
#include "controls/Theme.h"
#include "controls/ViewWheel.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    // Tolerance used when testing that the range sum and the default are 0 in floating point.
    constexpr double nearZero = 0.000001;
}

Fader::DetentSlider::DetentSlider() = default;
Fader::DetentSlider::~DetentSlider() = default;

double Fader::DetentSlider::snapValue (double v, DragMode dragMode)
{
    if (dragMode == notDragging || !detentEnabled)
        return v;

    // An empty or inverted range has no proportion of length to compare, so the value passes
    // through unchanged.
    const double range = getMaximum() - getMinimum();
    if (range <= 0.0)
        return v;

    // Coarse steps: only the step rule, else a whole step around the detent
    // could never be reached.
    const double interval = getInterval();
    // Once a step exceeds coarseStepFraction of the range, snapping goes by steps alone: a value
    // within detentStepCatch steps of the detent lands on it.
    if (interval > 0.0 && interval / range > controls::coarseStepFraction)
        return std::abs (v - detentValue) <= controls::detentStepCatch * interval ? detentValue : v;

    // Distance is measured as a fraction of track length, so skewed ranges catch over the same
    // stretch of travel near any detent.
    if (std::abs (valueToProportionOfLength (v) - valueToProportionOfLength (detentValue)) >
        controls::detentTravelCatch)
        return v;
    // detentWidth, in real units, narrows the catch further. A value of 0 sets no limit.
    if (detentWidth > 0.0 && std::abs (v - detentValue) > detentWidth)
        return v;
    return detentValue;
}

void Fader::DetentSlider::mouseDown (const juce::MouseEvent& e)
{
    // Only a plain press counts as `pressing`, which is the state returnToValueBeforePress acts
    // on.
    popupPress = isPopupClick (e.mods);
    pressing = !popupPress;
    if (popupPress)
        return;

    pressTakenBack = false;
    // The value is saved before juce::Slider handles the press, because that call may move the
    // value to the press point.
    valueBeforePress = getValue();
    juce::Slider::mouseDown (e);
}

void Fader::DetentSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Once a press has been taken back, further drags are dropped so the restored value stays put.
    if (!popupPress && !pressTakenBack)
        juce::Slider::mouseDrag (e);
}

void Fader::DetentSlider::mouseUp (const juce::MouseEvent& e)
{
    // A popup press was never passed on, so its release is not passed on either; it only clears
    // the flag.
    if (popupPress)
    {
        popupPress = false;
        return;
    }
    pressing = false;
    pressTakenBack = false;
    // Ends the drag (and the host's gesture) even after a long press.
    juce::Slider::mouseUp (e);
}

void Fader::DetentSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!viewwheel::passToVerticalScroller (*this, e, wheel))
        juce::Slider::mouseWheelMove (e, wheel);
}

// The notification is synchronous, so the attachment passes the restored value to the parameter at
// once. pressTakenBack ensures this happens only once per press.
void Fader::DetentSlider::returnToValueBeforePress()
{
    if (!pressing || pressTakenBack)
        return;
    pressTakenBack = true;
    setValue (valueBeforePress, juce::sendNotificationSync);
}

void Fader::DetentSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (!isPopupClick (e.mods))
        juce::Slider::mouseDoubleClick (e);
}

Fader::Fader()
    : longPress (
          [this] (juce::Point<int> screenPosition)
          {
              // The value is restored before the menu opens, so the menu shows while the old value
              // is already back in place.
              slider.returnToValueBeforePress();
              if (param != nullptr)
                  showMidiLearnMenuForId (*this, param->getParameterID(), screenPosition);
          })
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The return value 0.0 holds only until attachTo replaces it with the parameter's default in
    // real units.
    slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    // A drag on the fader moves the fader, never the view it stands in.
    slider.setViewportIgnoreDragFlag (true);
    slider.onValueChange = [this] { showValueText(); };
    addAndMakeVisible (slider);

    valueLabel.setFont (theme::font (12.0f));
    valueLabel.setColour (juce::Label::textColourId, theme::textPrimary);
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (valueLabel);

    // The slider keeps a pointer to longPress. Since longPress is declared after slider it is
    // destroyed first, which is why the destructor removes it.
    slider.addMouseListener (&longPress, false);
}

Fader::~Fader()
{
    slider.removeMouseListener (&longPress);
}

void Fader::attachTo (juce::RangedAudioParameter& p)
{
    param = &p;
    // The old attachment goes before the new one is made, so it no longer updates the slider while
    // the new one sets its range and value.
    attachment.reset();
    attachment = std::make_unique<juce::SliderParameterAttachment> (p, slider);

    const double d = p.convertFrom0to1 (p.getDefaultValue());
    slider.setDoubleClickReturnValue (true, d, juce::ModifierKeys::altModifier);

    // Runs after the attachment, because the centre-detent test reads the slider range the
    // attachment has just set.
    applyDetent();
    showValueText();
}

void Fader::setReferenceMark (double value, double width)
{
    referenceValue = value;
    hasReference = true;
    catchWidth = width;
    applyDetent();
}

void Fader::setDetent (double value, double window)
{
    ownDetentValue = value;
    ownDetentWindow = window;
    hasOwnDetent = true;
    applyDetent();
}

void Fader::disableDetent()
{
    detentDisabled = true;
    applyDetent();
}

void Fader::applyDetent()
{
    // The width is set even when the detent is disabled. The own window applies only together with
    // the own detent.
    slider.detentWidth = hasOwnDetent ? ownDetentWindow : catchWidth;

    if (detentDisabled)
    {
        slider.detentEnabled = false;
    }
    else if (hasOwnDetent)
    {
        slider.detentValue = ownDetentValue;
        slider.detentEnabled = true;
    }
    else if (hasReference)
    {
        slider.detentValue = referenceValue;
        slider.detentEnabled = true;
    }
    else
    {
        // A centre detent for pan-like parameters: symmetric range, default 0.
        const double lo = slider.getMinimum();
        const double hi = slider.getMaximum();
        const double d = param != nullptr ? param->convertFrom0to1 (param->getDefaultValue()) : 1.0;
        slider.detentValue = 0.0;
        // Example: a range of −1 to 1 sums to 0 and, with default 0, gets a centre detent. A range
        // of 0 to 1, or a missing parameter, gets none.
        slider.detentEnabled = param != nullptr && std::abs (lo + hi) < nearZero && std::abs (d) < nearZero;
    }
    repaint();
}

void Fader::setHorizontal (bool shouldBeHorizontal)
{
    horizontal = shouldBeHorizontal;
    slider.setSliderStyle (horizontal ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical);
    resized();
    repaint();
}

// Measured between the slider positions of both ends; std::abs covers a vertical track, where the
// maximum sits above the minimum.
int Fader::travel() const
{
    const auto ends = slider.getPositionOfValue (slider.getMaximum()) - slider.getPositionOfValue (slider.getMinimum());
    return juce::roundToInt (std::abs (ends));
}

void Fader::showValueText()
{
    if (param != nullptr)
        valueLabel.setText (param->getText (param->convertTo0to1 ((float) slider.getValue()), 0),
                            juce::dontSendNotification);
}

void Fader::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The label is 17 px in bank form, 14 in narrow form and 18 otherwise, but never taller than
    // the fader.
    const int lh = std::min (bankForm ? 17 : (narrowForm ? 14 : 18), h);
    valueLabel.setBounds (0, h - lh, w, lh);
    const int r = h - lh;

    if (horizontal)
        slider.setBounds (4, 0, std::max (w - 8, 0), r);
    else if (bankForm)
        slider.setBounds (2, 4, std::max (w - 4, 0), std::max (r - 8, 0));
    else if (narrowForm)
    {
        // Narrow form keeps the track at most 22 px wide, centred; for example, w = 40 places it
        // at x = 9.
        const int sw = std::min (w, 22);
        slider.setBounds ((w - sw) / 2, 4, sw, std::max (r - 8, 0));
    }
    else
        slider.setBounds (0, 4, w, std::max (r - 8, 0));
}

void Fader::paint (juce::Graphics& g)
{
    if (!slider.detentEnabled)
        return;

    g.setColour (theme::textMuted.withAlpha ((juce::uint8) 0xd9));
    const auto sb = slider.getBounds();
    // getPositionOfValue is relative to the slider, so the slider's origin is added below. The
    // −0.5 centres the one-pixel tick on that position.
    const float pos = slider.getPositionOfValue (slider.detentValue);

    if (horizontal)
    {
        const float x = (float) sb.getX() + pos - 0.5f;
        const float t = std::min (0.25f * (float) sb.getHeight(), controls::detentTickMaxLength);
        g.fillRect (x, (float) sb.getY(), 1.0f, t);
        g.fillRect (x, (float) sb.getBottom() - t, 1.0f, t);
        return;
    }

    const float y = (float) sb.getY() + pos - 0.5f;
    // Vertical ticks sit at both side edges of the fader, each a quarter of its width long, up to
    // detentTickMaxLength.
    const float t = std::min (0.25f * (float) getWidth(), controls::detentTickMaxLength);
    g.fillRect (0.0f, y, t, 1.0f);
    g.fillRect ((float) getWidth() - t, y, t, 1.0f);
}

void Fader::paintOverChildren (juce::Graphics& g)
{
    if (param == nullptr)
        return;
    const auto sb = slider.getBounds();
    // The dot is drawn over the children so the slider never hides it. It is centred across the
    // track, 5 px below the slider's top.
    paintMidiLearnDotForId (g, *this, param->getParameterID(),
                            {(float) sb.getX() + (float) sb.getWidth() / 2.0f, (float) sb.getY() + 5.0f},
                            controls::learnDotDiameter);
}
} // namespace kzr
