/*
 * Builds a compact minus / value / plus control around a SemitoneBinding. The buttons step the
 * value by one; resized() splits the space into an optional caption strip, two square buttons and
 * the value area between them. paint() reads the value and chooses the caption from the areas the
 * layout last wrote, so the caption depends on resized() having run.
 */
#include "main_screen/TransposeStepper.h"

#include "controls/Theme.h"
#include "main_screen/Semitones.h"

namespace kzr
{
namespace
{
    constexpr int inset = 3;
    constexpr int captionHeight = 13;
    // Below this reduced height there is no caption strip.
    constexpr int minHeightForCaption = 32;
    constexpr int maxButtonSide = 24;
    // A caption strip wider than this has room for the whole word.
    constexpr int fullCaptionWidth = 85;
} // namespace

TransposeStepper::TransposeStepper()
{
    // Both buttons get the same colours and become children.
    for (auto* b : {&minusButton, &plusButton})
    {
        b->setColour (juce::TextButton::buttonColourId, theme::panelRaised);
        b->setColour (juce::TextButton::textColourOffId, theme::textPrimary);
        addAndMakeVisible (*b);
    }
    minusButton.onClick = [this] { step (-1); };
    plusButton.onClick = [this] { step (1); };
}

TransposeStepper::~TransposeStepper() = default;

void TransposeStepper::attachTo (juce::RangedAudioParameter* p)
{
    binding.attachTo (p);
    repaint();
}

void TransposeStepper::step (int delta)
{
    // Repaints only when step() returns true.
    if (binding.step (delta))
        repaint();
}

juce::String TransposeStepper::valueText() const
{
    return semitones::toText (binding.current());
}

juce::String TransposeStepper::captionText() const
{
    // No caption strip from the layout means no caption, and paint() then skips it.
    if (captionArea.getWidth() < 1 || captionArea.getHeight() < 1)
        return {};
    return captionArea.getWidth() > fullCaptionWidth ? "TRANSPOSE" : "TRANSP.";
}

void TransposeStepper::resized()
{
    auto area = getLocalBounds().reduced (inset); // never below zero in size

    // For example, a 40 px tall control reduces to 34, which is at least 32, so it gets a 13 px
    // caption. A 36 px control reduces to 30 and gets none.
    captionArea =
        area.getHeight() >= minHeightForCaption ? area.removeFromBottom (captionHeight) : juce::Rectangle<int>();

    // Three tenths of the width, in whole pixels.
    const int s = std::min (3 * area.getWidth() / 10, maxButtonSide);
    // Centres an s×s square in its column, both horizontally and vertically.
    auto placeSquare = [s] (juce::Rectangle<int> column, juce::Component& button) {
        button.setBounds (column.getX() + (column.getWidth() - s) / 2, column.getY() + (column.getHeight() - s) / 2, s,
                          s);
    };
    // Each column is s wide, or whatever width is left when the area is narrower.
    placeSquare (area.removeFromLeft (std::min (s, area.getWidth())), minusButton);
    placeSquare (area.removeFromRight (std::min (s, area.getWidth())), plusButton);
    valueArea = area;
}

void TransposeStepper::paint (juce::Graphics& g)
{
    const auto caption = captionText();
    if (caption.isNotEmpty())
    {
        g.setColour (theme::textMuted);
        g.setFont (theme::font (9.0f, true).withExtraKerningFactor (0.1f));
        g.drawText (caption, captionArea.toFloat(), juce::Justification::centred, false);
    }

    // A non-zero value is drawn brighter than zero.
    const bool nonZero = binding.current() != 0;
    g.setColour (nonZero ? theme::textPrimary : theme::textSecondary);
    g.setFont (theme::font (18.0f, true));
    // One line only, squeezed to as little as 0.6 of its width before being cut.
    g.drawFittedText (valueText(), valueArea, juce::Justification::centred, 1, 0.6f);
}
} // namespace kzr
