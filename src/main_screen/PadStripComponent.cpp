/*
 * Builds and runs the pads strip of the mixer row. The constructor binds the fader to the pads
 * volume parameter and the power button to the pads-on parameter, and a long press on that button
 * opens the MIDI learn menu for the pads-on parameter. step walks round the keys from the key the
 * engine reports and selects one through the session, so the strip keeps no key of its own. paint
 * draws whatever key the owner last wrote into shownKey. onOpenPads runs both on a plain click and
 * when step finds no key to try.
 */
#include "main_screen/PadStripComponent.h"

#include "controls/MidiLearnMenu.h"
#include "controls/Theme.h"
#include "engine/PadKeys.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/Limits.h"
#include "main_screen/StripPainting.h"
#include "session/SessionController.h"

namespace kzr
{
namespace
{
    constexpr int insetX = 4;
    constexpr int insetY = 6;
    constexpr int titleHeight = 18;
    constexpr int keyRowHeight = 22;
    constexpr int chevronWidth = 16;
    constexpr int playSide = 26;
    constexpr int playGap = 4;
} // namespace

PadStripComponent::PadStripComponent (SessionController& s)
    : session (s)
    , playButton (icons::Kind::power, theme::accentBlue)
    , powerLongPress (
          [this] (juce::Point<int> at)
          {
              // Without a pads-on parameter the long press does nothing, since there is no
              // parameter ID to map.
              if (padsOnParameter != nullptr)
                  showMidiLearnMenuForId (*this, padsOnParameter->getParameterID(), at);
          })
    , prevButton (icons::Kind::chevronLeft, theme::ledGreen)
    , nextButton (icons::Kind::chevronRight, theme::ledGreen)
{
    auto& params = session.getProcessor().parameters;

    fader.slider.setColour (theme::valueColourId, theme::accentBlue);
    fader.narrowForm = true;
    fader.valueLabel.setFont (theme::font (10.0f));
    // Laid out again here so that the narrow form and the smaller value font set just above take
    // effect before the first real resize.
    fader.resized();
    if (juce::RangedAudioParameter* volume = params.pads_volume)
    {
        fader.attachTo (*volume);
        // The mark sits at the volume's default, converted from its normalised default into the
        // parameter's own units, and the detent window comes from the limits.
        fader.setReferenceMark (volume->convertFrom0to1 (volume->getDefaultValue()), limits::volumeDetentWindowDb);
    }
    addAndMakeVisible (fader);

    playButton.setClickingTogglesState (true);
    playButton.setFlat (true);
    playButton.setTooltip ("Toca / para os pads. Clique direito (ou toque longo) para mapear num botao ou pedal.");
    padsOnParameter = params.pads_on;
    if (padsOnParameter != nullptr)
        playAttachment = std::make_unique<juce::ButtonParameterAttachment> (*padsOnParameter, playButton);
    // Added as a listener alongside the click, so a short press still toggles the button through
    // the attachment.
    playButton.addMouseListener (&powerLongPress, false);
    addAndMakeVisible (playButton);

    prevButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    prevButton.setTooltip ("Tom anterior");
    nextButton.setTooltip ("Proximo tom");
    prevButton.setFlat (true);
    nextButton.setFlat (true);
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);
}

PadStripComponent::~PadStripComponent()
{
    // powerLongPress is declared after playButton and so is destroyed first; removing it here
    // keeps the button from holding a listener that no longer exists.
    playButton.removeMouseListener (&powerLongPress);
}

bool PadStripComponent::isAvailable (int key) const
{
    // A file that failed to decode would only fail again: the arrows step
    // past it (the pads sheet still offers it).
    const auto& library = session.getPadLibrary();
    return library.getFile (key).existsAsFile() && library.getFailure (key).isEmpty();
}

void PadStripComponent::step (int direction)
{
    // Read from the engine, not from shownKey, so stepping starts from the key that really plays
    // even before the owner has written it. A negative value means nothing plays.
    const int playing = session.getProcessor().engine.padPlayer.currentKey.load();
    if (playing >= 0)
    {
        bool passedAFailedKey = false;
        // i runs up to count, so the last candidate is the playing key itself, reached only after
        // every other key was tried.
        for (int i = 1; i <= padKeys::count; ++i)
        {
            // The sum wraps both ways: with 12 keys, going forward from 11 gives (11+1)%12 = 0,
            // and going back from 0 gives -1, which becomes 11.
            int k = (playing + direction * i) % padKeys::count;
            if (k < 0)
                k += padKeys::count;
            if (isAvailable (k))
            {
                // Every other key failed to decode: the playing pad stays as
                // it is rather than restarting on its own key.
                if (k == playing && passedAFailedKey)
                    return;
                session.selectPadKey (k);
                return;
            }
            // Only a recorded decode failure counts here; a key with no file at all is passed over
            // without setting the flag.
            passedAFailedKey = passedAFailedKey || session.getPadLibrary().getFailure (k).isNotEmpty();
        }
    }
    else
    {
        for (int i = 0; i < padKeys::count; ++i)
        {
            // With nothing playing, the previous arrow starts from the last key and the next arrow
            // from the first. For example, with 12 keys, -1 tries 11, 10 and so on.
            const int k = direction <= 0 ? padKeys::count - 1 - i : i;
            if (isAvailable (k))
            {
                session.selectPadKey (k);
                return;
            }
        }
    }

    // Reached when no key has a usable file, so the user is sent to the sheet to pick or load one.
    if (onOpenPads)
        onOpenPads();
}

void PadStripComponent::mouseUp (const juce::MouseEvent& e)
{
    // A drag, or a popup click as isPopupClick judges it, leaves the sheet shut.
    if (e.mouseWasDraggedSinceMouseDown() || isPopupClick (e.mods))
        return;
    if (onOpenPads)
        onOpenPads();
}

void PadStripComponent::resized()
{
    auto area = getLocalBounds().reduced (insetX, insetY);
    area.removeFromTop (titleHeight);
    auto keyRow = area.removeFromTop (keyRowHeight);
    prevButton.setBounds (keyRow.removeFromLeft (chevronWidth));
    nextButton.setBounds (keyRow.removeFromRight (chevronWidth));

    const auto playRow = area.removeFromBottom (playSide);
    // The play button is centred in its row: with a strip 80 wide, the area is 72 wide from x 4,
    // so the button's x is 4 + (72-26)/2 = 27.
    playButton.setBounds (playRow.getX() + (playRow.getWidth() - playSide) / 2, playRow.getY(), playSide, playSide);
    area.removeFromBottom (playGap);
    // Wider than tall (the portrait band) an upright fader would have no
    // travel left: it lies across the strip instead.
    const bool lying = getWidth() > getHeight();
    // The fader is only told when the shape actually flips between upright and lying.
    if (fader.horizontal != lying)
        fader.setHorizontal (lying);
    fader.setBounds (area);
}

void PadStripComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    stripPainting::drawCard (g, (float) w, (float) h, theme::panel);

    // Capped by the height so that a very short strip draws the title only in the space it has.
    const int t = std::min (h, titleHeight);
    g.setColour (theme::textMuted);
    g.setFont (theme::font (9.5f, true).withExtraKerningFactor (0.14f));
    g.drawText ("PADS", 0, 0, w, t, juce::Justification::centred, true);

    g.setFont (theme::font (17.0f, true));
    g.setColour (shownKey < 0 ? theme::textMuted : theme::accentBlue);
    // A value past the last key is clamped to that key, and any negative value, the initial -2
    // included, shows a dash.
    g.drawText (shownKey < 0 ? juce::String ("-") : padKeys::name (std::min (shownKey, padKeys::count - 1)), 0, t, w,
                std::min (h - t, keyRowHeight), juce::Justification::centred, true);
}

void PadStripComponent::paintOverChildren (juce::Graphics& g)
{
    // The learn dot sits 2 px in from the power button's top-left corner.
    if (padsOnParameter != nullptr)
        paintMidiLearnDotForId (g, *this, padsOnParameter->getParameterID(),
                                playButton.getPosition().toFloat() + juce::Point<float> (2.0f, 2.0f), 7.0f);
}
} // namespace kzr
