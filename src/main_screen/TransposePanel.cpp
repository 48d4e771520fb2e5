/*
 * Builds the transpose sheet around a SemitoneBinding. The minus and plus buttons step it by one
 * semitone, ZERAR sets it to 0, and a note sits at the bottom. resized() stacks the layout from
 * the bottom up: note, gap, zero-button row, gap, then a height-capped band holding minus, the
 * display and plus. paint() draws a card in displayArea, with the bound value in its colour and a
 * caption along the card's bottom. Changes made here repaint when the binding reports them; the
 * binding's own callback repaints for changes made elsewhere.
 */
#include "main_screen/TransposePanel.h"

#include "controls/Theme.h"
#include "main_screen/Semitones.h"

namespace kzr
{
namespace
{
    constexpr int insetX = 8;
    constexpr int insetY = 6;
    constexpr int noteHeight = 20;
    constexpr int noteGap = 8;
    constexpr int rowGap = 10;
    constexpr int maxRowHeight = 44;
    constexpr int zeroButtonWidth = 160;
    constexpr int maxBandHeight = 170;
    // Content narrower than this (less the insets) gets fixed narrow side columns.
    constexpr int narrowWidth = 256;
    constexpr int narrowColumn = 64;
    constexpr int maxColumn = 140;
    constexpr int buttonInset = 3;
    constexpr int displayInset = 8;
    constexpr float displayCorner = 10.0f;
    constexpr float maxValueHeight = 78.0f;
    constexpr int captionStrip = 16;
    const juce::Colour highlight{0x09ffffff};
} // namespace

TransposePanel::TransposePanel()
{
    auto setUpStep = [this] (juce::TextButton& b, const juce::String& text, int delta)
    {
        b.setButtonText (text);
        b.setColour (juce::TextButton::buttonColourId, theme::panelRaised);
        b.setColour (juce::TextButton::textColourOffId, theme::textPrimary);
        b.onClick = [this, delta]
        {
            // Repaints only when step() returns true.
            if (binding.step (delta))
                repaint();
        };
        addAndMakeVisible (b);
    };
    setUpStep (minusButton, "-", -1);
    setUpStep (plusButton, "+", 1);

    zeroButton.setButtonText ("ZERAR");
    zeroButton.setColour (juce::TextButton::buttonColourId, theme::panelInset);
    zeroButton.setColour (juce::TextButton::textColourOffId, theme::textSecondary);
    // Goes through setValue, so the binding limits and sets the value the same way as any other
    // set.
    zeroButton.onClick = [this] { setValue (0); };
    addAndMakeVisible (zeroButton);

    noteLabel.setText (juce::String::fromUTF8 ("Vale para todas as layers e não entra no preset."),
                       juce::dontSendNotification);
    noteLabel.setFont (theme::font (12.0f));
    noteLabel.setColour (juce::Label::textColourId, theme::textMuted);
    noteLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (noteLabel);
}

TransposePanel::~TransposePanel() = default;

void TransposePanel::attachTo (juce::RangedAudioParameter* p)
{
    binding.attachTo (p);
    repaint();
}

void TransposePanel::setValue (int value)
{
    if (binding.set (value))
        repaint();
}

int TransposePanel::currentValue() const
{
    return binding.current();
}

juce::String TransposePanel::valueText() const
{
    return semitones::toText (currentValue());
}

juce::Colour TransposePanel::valueColour() const
{
    return currentValue() == 0 ? theme::textPrimary : theme::accentOrange;
}

juce::String TransposePanel::captionText() const
{
    return currentValue() == 0 ? "TOM ORIGINAL" : "SEMITONS";
}

void TransposePanel::resized()
{
    auto area = getLocalBounds().reduced (insetX, insetY); // never below zero in size
    const int w = area.getWidth();

    noteLabel.setBounds (area.removeFromBottom (noteHeight));
    area.removeFromBottom (noteGap);

    // The zero button's height comes from the room above its row.
    const int h2 = area.getHeight();
    // The row is one fifth of the room left, capped at 44. For example, 200 px of room gives a row
    // of 40.
    const auto row = area.removeFromBottom (std::min (h2 / 5, maxRowHeight));
    // The button height comes from what remains above the row: with 160 left, it is 32, centred in
    // the 40 px row. It is centred horizontally across the full inner width `w`, so w = 300 puts
    // it at 8 + 70 = 78.
    const int buttonHeight = std::min (area.getHeight() / 5, maxRowHeight);
    zeroButton.setBounds (row.getX() + (w - zeroButtonWidth) / 2, row.getY() + (row.getHeight() - buttonHeight) / 2,
                          zeroButtonWidth, buttonHeight);
    area.removeFromBottom (rowGap);

    const int h4 = area.getHeight();
    const int bandHeight = std::min (h4, maxBandHeight);
    // The band is centred in the remaining height. For example, 250 px left gives a 170 px band
    // with 40 px trimmed above it.
    auto band = area.withTrimmedTop ((h4 - bandHeight) / 2).withHeight (bandHeight);

    // Inner widths under 256 get 64 px columns. Otherwise a column is a quarter of the width
    // capped at 140: w = 400 gives 100, and w = 800 gives 140.
    const int side = getWidth() - 2 * insetX < narrowWidth ? narrowColumn : std::min (w / 4, maxColumn);
    // Each column is limited to the band's remaining width, so a narrow band is never overrun. The
    // plus button takes what the minus button leaves.
    minusButton.setBounds (band.removeFromLeft (std::min (side, band.getWidth())).reduced (buttonInset));
    plusButton.setBounds (band.removeFromRight (std::min (side, band.getWidth())).reduced (buttonInset));
    displayArea = band.reduced (displayInset, 0);
}

void TransposePanel::paint (juce::Graphics& g)
{
    const auto d = displayArea.toFloat();
    g.setColour (theme::panelInset);
    g.fillRoundedRectangle (d, displayCorner);
    g.setColour (theme::border);
    g.drawRoundedRectangle (d.reduced (0.5f), displayCorner, 1.0f);
    g.setColour (highlight);
    // The highlight starts and ends one corner radius in, so it stays on the flat top edge.
    g.drawLine (d.getX() + displayCorner, d.getY() + 1.0f, d.getRight() - displayCorner, d.getY() + 1.0f, 1.0f);

    g.setColour (valueColour());
    // The font is the display height, capped at 78, less 14. A 60 px display gives 46, and a 100
    // px display gives 64.
    g.setFont (theme::font (std::min (d.getHeight(), maxValueHeight) - 14.0f, true));
    // The value is kept to one line and may squeeze to half its width before being cut.
    g.drawFittedText (valueText(), displayArea, juce::Justification::centred, 1, 0.5f);

    g.setColour (theme::textMuted);
    g.setFont (theme::font (11.0f, true).withExtraKerningFactor (0.12f));
    // The caption fills the bottom 16 px of the display, on top of the value area.
    g.drawText (captionText(),
                juce::Rectangle<int> (displayArea.getX(), displayArea.getBottom() - captionStrip,
                                      displayArea.getWidth(), captionStrip),
                juce::Justification::centred, true);
}
} // namespace kzr
