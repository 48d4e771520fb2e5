/*
 * Builds the pads sheet: a folder row, a grid of one tone button per pad key, a stop button, a
 * volume slider and a status line, all reading and writing the session's pad library and chosen
 * key. refresh rebuilds the folder text, every tone's toggle, enabled state, colour and tooltip,
 * and the status line from the session. Each action calls refresh after changing the session, and
 * a timer calls it when the chosen key or the set of failed keys has changed since its last look.
 * The volume slider is attached to the processor's pads volume parameter, and a finished drag also
 * stores its value in the settings. Long presses on the slider and on the stop button open the
 * MIDI learn menu for their parameter.
 */
#include "panels/PadsComponent.h"

#include "controls/MidiLearnMenu.h"
#include "controls/Theme.h"
#include "engine/PadKeys.h"
#include "engine/PadLibrary.h"
#include "engine/PlayerProcessor.h"
#include "panels/Limits.h"
#include "session/AppSettings.h"
#include "session/SessionController.h"
#include "shell/FileAccess.h"

#include <algorithm>

namespace kzr
{
namespace
{
    void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour)
    {
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
    }

    // Paths compare without regard to case, so the factory folder is recognised even when its path
    // differs from the stored one only in case.
    bool isSameFolder (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }
} // namespace

// The long-press lambdas check their parameter for null because the processor may not provide it.
// A null factory function falls back to PadLibrary::getFactoryFolder.
PadsComponent::PadsComponent (SessionController& controller, FileAccess& access, std::function<juce::File()> factory)
    : session (controller)
    , fileAccess (access)
    , volumeLongPress (
          [this] (juce::Point<int> screen)
          {
              if (volumeParam != nullptr)
                  showMidiLearnMenuForId (*this, volumeParam->getParameterID(), screen);
          })
    , stopLongPress (
          [this] (juce::Point<int> screen)
          {
              if (padsOnParam != nullptr)
                  showMidiLearnMenuForId (*this, padsOnParam->getParameterID(), screen);
          })
    , factoryFolder (factory != nullptr ? std::move (factory)
                                        : std::function<juce::File()> (PadLibrary::getFactoryFolder))
{
    hintLabel.setText (juce::String::fromUTF8 ("Escolha o tom — o pad toca continuamente, sem depender do teclado."),
                       juce::dontSendNotification);
    styleLabel (hintLabel, theme::font (12.5f), theme::textSecondary);
    styleLabel (folderLabel, theme::font (11.5f), theme::textMuted);
    volumeCaption.setText ("VOLUME", juce::dontSendNotification);
    styleLabel (volumeCaption, theme::font (10.0f, true).withExtraKerningFactor (0.12f), theme::textMuted);
    styleLabel (statusLabel, theme::font (11.5f), theme::textMuted);

    chooseFolderButton.onClick = [this] { chooseFolder(); };
    factoryButton.setTooltip ("Volta para os pads que vem com o Korvala Player.");
    factoryButton.onClick = [this] { useFactoryFolder(); };
    stopButton.setTooltip ("Para os pads (fade). Clique direito (ou toque longo) para mapear num botao ou pedal: ele "
                           "toca e para a secao.");
    stopButton.onClick = [this] { selectKey (-1); };

    // Clicks do not toggle a tone by themselves: its lit state only follows the session through
    // refresh. Clicking the lit key sends -1, which stops the pads.
    for (int k = 0; k < padKeys::count; ++k)
    {
        auto* tone = toneButtons.add (new juce::TextButton (padKeys::names[static_cast<size_t> (k)]));
        tone->setClickingTogglesState (false);
        tone->setColour (juce::TextButton::buttonColourId, theme::panelRaised);
        tone->setColour (juce::TextButton::buttonOnColourId, theme::accentBlue.withAlpha (panels::padsToneOnAlpha));
        tone->setColour (juce::TextButton::textColourOffId, theme::textSecondary);
        tone->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
        tone->onClick = [this, k] { selectKey (chosenKey() == k ? -1 : k); };
    }

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, panels::padsTextBoxWidth,
                                  panels::padsTextBoxHeight);
    volumeSlider.setTextValueSuffix (" dB");
    volumeSlider.setTooltip (
        "Volume da secao PADS. Clique direito (ou toque longo) para mapear num knob do controlador.");
    // The value is stored only when a drag ends, and storeVolume further skips drags that did not
    // begin with a plain press.
    volumeSlider.onDragEnd = [this] { storeVolume(); };

    auto& parameters = session.getProcessor().parameters;
    volumeParam = parameters.pads_volume;
    padsOnParam = parameters.pads_on;
    // The attachment keeps the slider and the parameter in step, so it is made only when the
    // parameter exists.
    if (volumeParam != nullptr)
        volumeAttachment = std::make_unique<juce::SliderParameterAttachment> (*volumeParam, volumeSlider);

    addAndMakeVisible (hintLabel);
    addAndMakeVisible (chooseFolderButton);
    addAndMakeVisible (factoryButton);
    addAndMakeVisible (folderLabel);
    for (auto* tone : toneButtons)
        addAndMakeVisible (tone);
    addAndMakeVisible (stopButton);
    addAndMakeVisible (volumeCaption);
    addAndMakeVisible (volumeSlider);
    addAndMakeVisible (statusLabel);

    // These listeners only watch the slider and the button, and the destructor removes them before
    // the members go.
    volumeSlider.addMouseListener (&volumeLongPress, false);
    volumeSlider.addMouseListener (&volumePointer, false);
    stopButton.addMouseListener (&stopLongPress, false);

    refresh();
    startTimer (panels::padsTimerMs);
}

PadsComponent::~PadsComponent()
{
    volumeSlider.removeMouseListener (&volumeLongPress);
    volumeSlider.removeMouseListener (&volumePointer);
    stopButton.removeMouseListener (&stopLongPress);
    stopTimer();
}

int PadsComponent::chosenKey() const
{
    return session.getChosenPadKey();
}

// A key counts as mapped only while its file exists on disk, so every refresh checks each key's
// file again.
bool PadsComponent::isKeyMapped (int key)
{
    return session.getPadLibrary().getFile (key).existsAsFile();
}

void PadsComponent::refresh()
{
    const auto& folder = session.getPadLibrary().getFolder();
    int mapped = 0;
    for (int k = 0; k < padKeys::count; ++k)
        mapped += isKeyMapped (k) ? 1 : 0;

    const auto factory = factoryFolder();
    const auto hasFolder = folder.getFullPathName().isNotEmpty();
    const auto isFactory = hasFolder && isSameFolder (folder, factory);
    // The total is always twelve tones, whatever the folder holds.
    const auto count = "   (" + juce::String (mapped) + " de 12 tons)";

    if (!hasFolder)
        folderLabel.setText (
            juce::String::fromUTF8 ("Nenhuma pasta escolhida — use arquivos nomeados pelo tom (C.ogg, F#.wav…)"),
            juce::dontSendNotification);
    else if (isFactory)
        folderLabel.setText (juce::String::fromUTF8 ("Pads do Korvala (incluídos)") + count,
                             juce::dontSendNotification);
    else
        folderLabel.setText (folder.getFullPathName() + count, juce::dontSendNotification);

    // The factory button shows only when another folder is in use and the factory folder exists.
    // Its visibility changes the folder label's width, so the layout is redone whenever it flips.
    const auto showFactory = !isFactory && factory.isDirectory();
    if (factoryButton.isVisible() != showFactory)
    {
        factoryButton.setVisible (showFactory);
        resized();
    }

    // The key asked for, also while its pad is still being decoded: lit, and
    // PARAR stops it.
    const auto chosen = chosenKey();
    for (int k = 0; k < toneButtons.size(); ++k)
    {
        auto& tone = *toneButtons[k];
        tone.setToggleState (k == chosen, juce::dontSendNotification);
        // A key with no file cannot be chosen, even if it is the one chosen.
        tone.setEnabled (isKeyMapped (k));

        // A key whose file failed stays choosable, for another try.
        const auto failure = session.getPadLibrary().getFailure (k);
        tone.setColour (juce::TextButton::textColourOffId,
                        failure.isEmpty() ? theme::textSecondary : theme::accentOrange);
        tone.setTooltip (failure);
    }
    // Remembered so that the timer refreshes only when the set of failed keys changes.
    lastFailed = failedKeys();
    stopButton.setEnabled (chosen >= 0);

    juce::String status;
    if (chosen >= 0)
        status = "Tocando em " + juce::String (padKeys::names[static_cast<size_t> (std::min (chosen, 11))]);
    else if (mapped > 0)
        status = "Parado";
    // With no key chosen and nothing mapped, the status line is empty.
    statusLabel.setText (status, juce::dontSendNotification);
}

// Polls the session every padsTimerMs and refreshes only on a change, because the chosen key and
// pad failures can change outside this sheet. lastKey is updated only here.
void PadsComponent::timerCallback()
{
    const auto chosen = chosenKey();
    if (chosen != lastKey || failedKeys() != lastFailed)
    {
        lastKey = chosen;
        refresh();
    }
}

// Bit k is set when key k has a failure text; for example, failures on keys 0 and 3 give 0b1001,
// which is 9.
int PadsComponent::failedKeys()
{
    int mask = 0;
    for (int k = 0; k < padKeys::count; ++k)
        if (session.getPadLibrary().getFailure (k).isNotEmpty())
            mask |= 1 << k;
    return mask;
}

void PadsComponent::chooseFolder()
{
    // The chooser answers later, so the SafePointer drops the answer if the sheet is gone by then;
    // an empty or non-directory answer, as on cancel, changes nothing.
    fileAccess.pickFolder (
        FileAccess::FolderKind::pads,
        [safe = juce::Component::SafePointer<PadsComponent> (this)] (const juce::File& folder, const juce::String&)
        {
            if (safe == nullptr || folder.getFullPathName().isEmpty() || !folder.isDirectory())
                return;
            safe->session.getPadLibrary().setFolder (folder);
            safe->refresh();
        });
}

void PadsComponent::useFactoryFolder()
{
    const auto folder = factoryFolder();
    // An empty path or a missing folder leaves the current folder as it is.
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return;
    session.getPadLibrary().setFolder (folder);
    refresh();
}

// Key -1 stops the pads; refresh then shows the session's new key at once, without waiting for the
// timer.
void PadsComponent::selectKey (int key)
{
    session.selectPadKey (key);
    refresh();
}

void PadsComponent::PointerWatch::mouseDown (const juce::MouseEvent& e)
{
    // Only a non-popup press counts, so a right-click that opens the learn menu is never stored as
    // a volume change.
    pressed = !isPopupClick (e.mods);
}

void PadsComponent::PointerWatch::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
}

void PadsComponent::storeVolume()
{
    // The slider shows dB, and the parameter takes the value converted to its 0 to 1 range; the
    // settings are saved at once with the dB value.
    if (!volumePointer.pressed)
        return;
    const auto v = static_cast<float> (volumeSlider.getValue());
    if (volumeParam != nullptr)
        volumeParam->setValueNotifyingHost (volumeParam->convertTo0to1 (v));
    auto& settings = session.getSettings();
    settings.setValue ("pads.volume", static_cast<double> (v));
    settings.save();
}

// The learn dots are painted over the children, inset from the top-left corner of the slider and
// of the stop button.
void PadsComponent::paintOverChildren (juce::Graphics& g)
{
    const auto inset = juce::Point<float> (panels::padsLearnDotInset, panels::padsLearnDotInset);
    if (volumeParam != nullptr)
        paintMidiLearnDotForId (g, *this, volumeParam->getParameterID(), volumeSlider.getPosition().toFloat() + inset,
                                panels::padsLearnDotDiameter);
    if (padsOnParam != nullptr)
        paintMidiLearnDotForId (g, *this, padsOnParam->getParameterID(), stopButton.getPosition().toFloat() + inset,
                                panels::padsLearnDotDiameter);
}

void PadsComponent::resized()
{
    using namespace panels;
    const int m = padsMargin;
    // The inner area is never negative in size, even when the sheet is smaller than its margins.
    auto area = juce::Rectangle<int> (m, m, std::max (getWidth() - 2 * m, 0), std::max (getHeight() - 2 * m, 0));

    hintLabel.setBounds (area.removeFromTop (padsHintHeight));
    area.removeFromTop (padsHintGap);

    auto folderRow = area.removeFromTop (padsRowHeight);
    chooseFolderButton.setBounds (folderRow.removeFromLeft (padsFolderButtonWidth));
    folderRow.removeFromLeft (padsFolderGap);
    if (factoryButton.isVisible())
    {
        factoryButton.setBounds (folderRow.removeFromLeft (padsFolderButtonWidth));
        folderRow.removeFromLeft (padsFolderGap);
    }
    folderLabel.setBounds (folderRow);
    area.removeFromTop (padsGridGap);

    // Inner widths under padsNarrowBelow give two rows of six tones, others one row of twelve.
    const bool narrow = getWidth() - 2 * m < padsNarrowBelow;
    const int columns = narrow ? 6 : 12;
    const int rows = narrow ? 2 : 1;
    // Row height comes from what is left above the reserve. For example, an area 250 high in one
    // row gives a candidate of 160, so bh = min(160, 90) - 6 = 84; a candidate under 50 gives 44.
    const int candidate = (area.getHeight() - padsGridReserve) / rows;
    const int bh =
        candidate < padsToneTallFrom ? padsToneLowHeight : std::min (candidate, padsToneMaxCell) - padsToneGap;
    // Width minus the gaps between columns, shared out. For example, width 1000 with 12 columns
    // gives (1000 + 6 - 72) / 12 = 77.
    const int bw = (area.getWidth() + padsToneGap - padsToneGap * columns) / columns;
    const int gridTop = area.getY();
    for (int i = 0; i < toneButtons.size(); ++i)
        toneButtons[i]->setBounds (m + (i % columns) * (bw + padsToneGap), gridTop + (i / columns) * (bh + padsToneGap),
                                   bw, bh);
    // Skips past the grid's rows and gaps plus padding, so the control row starts under the last
    // tone row.
    area.removeFromTop ((bh + padsToneGap) * rows + padsGridPadding);

    auto controlRow = area.removeFromTop (padsRowHeight);
    stopButton.setBounds (controlRow.removeFromLeft (padsStopWidth));
    controlRow.removeFromLeft (padsStopGap);
    volumeCaption.setBounds (controlRow.removeFromLeft (padsCaptionWidth));
    // removeFromLeft takes at most what is left, so on narrow sheets the slider is shorter than
    // padsSliderMaxWidth.
    volumeSlider.setBounds (controlRow.removeFromLeft (padsSliderMaxWidth));
    area.removeFromTop (padsStatusGap);

    statusLabel.setBounds (area.removeFromTop (padsStatusHeight));
}
} // namespace kzr
