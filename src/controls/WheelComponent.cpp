/*
 * Implements a draggable vertical wheel whose value is a float from 0 to 1, turned into the
 * integer it reports. The mouse handlers only forward to beginDrag, dragBy and endDrag. A drag
 * computes its position from the value saved at the press, and moveTo is the single place that
 * reports through onChange and repaints. In pitch mode, endDrag starts the timer, whose ticks ease
 * the value towards the centre and stop there. setValue moves the wheel without reporting, and a
 * new press stops any spring-back.
 */
#include "controls/WheelComponent.h"

#include "controls/Limits.h"
#include "controls/Theme.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    constexpr float centre = 0.5f;
    // Smaller moves than this are no move at all.
    constexpr float minimumChange = 1.0e-4f;

    const juce::Colour labelColour{0xff8a94a3};
    const juce::Colour slotFill{0xff10151b};
    const juce::Colour slotOutline{0xff2a313b};
    const juce::Colour ridgeColour{0xff222932};
    constexpr juce::uint8 valueBarAlpha = 0xbf;
    constexpr float labelFontHeight = 11.0f;
    constexpr int maxLabelHeight = 16;
    constexpr float slotCorner = 6.0f;
    constexpr int slotSide = 6;
    constexpr int slotGap = 4;
    // Left edge and width inset of the value bar, the ridges and the thumb.
    constexpr float barLeft = 10.0f;
    constexpr float barInset = 8.0f;
    constexpr float ridgeLeft = 14.0f;
    constexpr float ridgeInset = 16.0f;
    constexpr float ridgeTopOffset = 6.0f;
    constexpr float ridgeBottomMargin = 4.0f;
    constexpr int ridgeSpacing = 8;
    constexpr float thumbLeft = 9.0f;
    constexpr float thumbInset = 6.0f;
    constexpr float thumbHeight = 4.0f;
    constexpr float thumbCorner = 2.0f;

    bool differs (float a, float b)
    {
        // Every change check goes through here, so setValue, drags and the spring ignore moves
        // smaller than 1e-4 of the full range.
        return std::abs (a - b) >= minimumChange;
    }
} // namespace

// The pitch wheel starts at its centre, the modulation wheel at the bottom.
WheelComponent::WheelComponent (Mode wheelMode, const juce::String& wheelLabel)
    : mode (wheelMode)
    , label (wheelLabel)
    , value (wheelMode == Mode::pitch ? centre : 0.0f)
{
}

WheelComponent::~WheelComponent() = default;

void WheelComponent::setValue (float newValue)
{
    newValue = std::clamp (newValue, 0.0f, 1.0f);

    if (differs (newValue, value))
    {
        value = newValue;
        repaint();
    }
}

int WheelComponent::integerValue (float position) const noexcept
{
    const auto top = mode == Mode::pitch ? controls::pitchWheelMax : controls::modWheelMax;
    // The position is scaled to the mode's top value and rounded, and out-of-range positions
    // clamp; for a top value of T, position 0.5 gives T/2 rounded.
    return (int) std::clamp (std::lround (position * (float) top), 0L, (long) top);
}

void WheelComponent::beginDrag()
{
    dragStartValue = value;
    // Stopping the timer lets a press catch a pitch wheel that is springing back; the drag then
    // starts from wherever the spring left it.
    stopTimer();
}

void WheelComponent::dragBy (float dy)
{
    // Travel is the height less a margin, but never less than wheelMinTravel, so a very short
    // wheel does not swing its whole range in a few pixels.
    const auto travel = (float) std::max (getHeight() - controls::wheelTravelMargin, controls::wheelMinTravel);
    // Dragging down (positive dy) lowers the value, and dy is rounded to whole pixels; for
    // example, travel 100, a start of 0.5 and dy 25 give 0.25.
    const auto next = std::clamp (dragStartValue - std::round (dy) / travel, 0.0f, 1.0f);

    if (differs (next, value))
        moveTo (next);
}

void WheelComponent::endDrag()
{
    // The modulation wheel keeps its value after release.
    if (mode == Mode::pitch)
        startTimer (controls::wheelSpringIntervalMs);
}

void WheelComponent::mouseDown (const juce::MouseEvent&)
{
    beginDrag();
}

void WheelComponent::mouseDrag (const juce::MouseEvent& e)
{
    dragBy (e.position.y - e.mouseDownPosition.y);
}

void WheelComponent::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void WheelComponent::timerCallback()
{
    // Each tick closes the fraction wheelSpringStep of the remaining distance, so the approach
    // only nears the centre and needs the snap to finish.
    const auto next = value + (centre - value) * controls::wheelSpringStep;

    if (std::abs (next - centre) < controls::wheelSpringSnap)
    {
        // The last step lands exactly on the centre, so the rest value is sent.
        if (differs (value, centre))
            moveTo (centre);

        stopTimer();
        return;
    }

    const auto clamped = std::clamp (next, 0.0f, 1.0f);

    if (differs (clamped, value))
        moveTo (clamped);
}

void WheelComponent::moveTo (float newValue)
{
    value = newValue;

    if (onChange != nullptr)
        onChange (integerValue (newValue));

    repaint();
}

void WheelComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The caption takes at most maxLabelHeight pixels, and the whole height on a shorter wheel.
    const auto labelHeight = std::min (h, maxLabelHeight);

    g.setColour (labelColour);
    g.setFont (theme::font (labelFontHeight, true));
    g.drawText (label, juce::Rectangle<int> (0, 0, w, labelHeight), juce::Justification::centred, false);

    // The slot sits below the caption, inside side margins and gaps; its sizes clamp at 0 on a
    // very small component.
    const juce::Rectangle<float> slot ((float) slotSide, (float) (labelHeight + slotGap),
                                       (float) std::max (w - 2 * slotSide, 0),
                                       (float) std::max (h - labelHeight - 2 * slotGap, 0));
    g.setColour (slotFill);
    g.fillRoundedRectangle (slot, slotCorner);
    g.setColour (slotOutline);
    g.drawRoundedRectangle (slot, slotCorner, 1.0f);

    // The value bar grows from the rest line: the middle for pitch, so it reaches up or down, and
    // the bottom for modulation.
    const auto restY = mode == Mode::pitch ? slot.getCentreY() : slot.getBottom();
    // Value 1 puts the thumb at the top of the slot and 0 at its bottom.
    const auto thumbY = slot.getBottom() - value * slot.getHeight();
    g.setColour (theme::knobArc.withAlpha (valueBarAlpha));
    g.fillRect (juce::Rectangle<float> (barLeft, std::min (thumbY, restY), slot.getWidth() - barInset,
                                        std::abs (restY - thumbY)));

    // Ridges are drawn only when the slot is wider than their inset, so their width stays
    // positive.
    if (slot.getWidth() > ridgeInset)
    {
        g.setColour (ridgeColour);

        for (auto y = (int) (slot.getY() + ridgeTopOffset); (float) y < slot.getBottom() - ridgeBottomMargin;
             y += ridgeSpacing)
            g.fillRect (juce::Rectangle<float> (ridgeLeft, (float) y, slot.getWidth() - ridgeInset, 1.0f));
    }

    g.setColour (juce::Colours::white);
    // The thumb is centred vertically on thumbY.
    g.fillRoundedRectangle (thumbLeft, thumbY - thumbHeight / 2.0f, slot.getWidth() - thumbInset, thumbHeight,
                            thumbCorner);
}
} // namespace kzr
