/*
 * Lays out and draws the octave control and provides the formatting and sizing rules it uses. The
 * two buttons step the bound tune by plus or minus 12 semitones through SemitoneBinding, which
 * also repaints the control when the parameter changes. paint reads the current value back from
 * the binding. resized puts the up button at the top and the down button just above the caption,
 * leaving valueArea between them for paint.
 */
#include "main_screen/OctaveButtons.h"

#include "controls/Theme.h"
#include "main_screen/Semitones.h"

namespace kzr
{
namespace
{
    constexpr int octaveSemitones = 12;
    constexpr int sideInset = 4;
    constexpr int captionHeight = 18;
    constexpr int valueInset = 4;
    constexpr int unitHeight = 14;
    // Below this height the buttons keep their smallest size; above it they
    // share what the value and caption leave, up to the largest.
    constexpr int growFromHeight = 146;
    constexpr int smallButton = 34;
    constexpr int largeButton = 52;
    constexpr int valueAndCaption = 78;
} // namespace

namespace octave
{
    Display display (int st)
    {
        // Zero gets its own label, and a whole number of octaves is shown in octaves; for example,
        // 24 shows semitones::toText(2) with "OITAVAS", and 7 shows toText(7) with "SEMITONS".
        if (st == 0)
            return {"0", "NO TOM"};
        if (st % octaveSemitones == 0)
            return {semitones::toText (st / octaveSemitones), "OITAVAS"};
        return {semitones::toText (st), "SEMITONS"};
    }

    int buttonHeight (int height)
    {
        // Under 146 px, each button is 34 px; from there, each gets half of what remains after the
        // 78 px for value and caption, capped at 52. For example, 146 gives (146 - 78) / 2 = 34,
        // and 200 gives 61, capped to 52.
        return height < growFromHeight ? smallButton : std::min ((height - valueAndCaption) / 2, largeButton);
    }
} // namespace octave

OctaveButtons::OctaveButtons()
{
    const auto setUp = [this] (juce::TextButton& b, const juce::String& text, int semitones)
    {
        b.setButtonText (text);
        b.setColour (juce::TextButton::buttonColourId, theme::panelRaised);
        b.setColour (juce::TextButton::textColourOffId, theme::textPrimary);
        // Each button captures its own step size, so both share step().
        b.onClick = [this, semitones] { step (semitones); };
        addAndMakeVisible (b);
    };
    setUp (upButton, "+8va", octaveSemitones);
    setUp (downButton, "-8va", -octaveSemitones);
}

OctaveButtons::~OctaveButtons() = default;

void OctaveButtons::attachTo (juce::RangedAudioParameter* p)
{
    binding.attachTo (p);
    repaint();
}

void OctaveButtons::step (int semitones)
{
    binding.step (semitones);
}

void OctaveButtons::resized()
{
    const int w = getWidth(), h = getHeight();
    const int x = sideInset;
    const int width = std::max (w - 2 * sideInset, 0);

    // area is the height above the 18 px caption and is never negative.
    const int area = std::max (h, captionHeight) - captionHeight;
    const int b = octave::buttonHeight (h);
    // When area is too small for both buttons, the up button is served first and the down button
    // gets what is left, possibly zero; for example, area 50 with b 34 gives up 34 and down 16.
    const int up = std::min (area, b);
    const int down = std::min (area - up, b);
    upButton.setBounds (x, 0, width, up);
    downButton.setBounds (x, area - down, width, down);

    const int top = up + valueInset;
    // valueArea spans the space between the buttons after a 4 px inset below the up one, with its
    // height clamped at zero.
    valueArea = {x, top, width, std::max (area - down - valueInset - top, 0)};
}

void OctaveButtons::paint (juce::Graphics& g)
{
    const int st = binding.current();
    const auto shown = octave::display (st);

    g.setColour (st == 0 ? theme::textPrimary : theme::accentOrange);
    g.setFont (st == 0 ? theme::font (20.0f, true) : theme::font (22.0f, true));
    g.drawFittedText (shown.number, valueArea, juce::Justification::centred, 1, 0.6f);

    g.setColour (theme::textMuted);
    g.setFont (theme::font (10.0f, true).withExtraKerningFactor (0.1f));
    // The unit line sits in the bottom 14 px of valueArea, beneath the fitted number.
    g.drawText (
        shown.unit,
        juce::Rectangle<int> (valueArea.getX(), valueArea.getBottom() - unitHeight, valueArea.getWidth(), unitHeight),
        juce::Justification::centred, true);

    // The caption shrinks to the component's height when that is under 18 px.
    const int captionH = std::min (getHeight(), captionHeight);
    g.setColour (theme::textSecondary);
    g.setFont (theme::font (12.0f, true));
    g.drawText ("OITAVA", juce::Rectangle<int> (0, getHeight() - captionH, getWidth(), captionH),
                juce::Justification::centred, true);
}
} // namespace kzr
