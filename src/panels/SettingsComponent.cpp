/*
 * Builds and lays out the settings page inside a scrolling viewport. With a device host there is
 * an audio column (status lines and a device selector) beside or above a MIDI column; without one,
 * only the MIDI column. Choices in the boxes and toggles go to the host's MIDI manager or, without
 * a host, to the engine and the stored settings. A timer runs while the page shows: it refreshes
 * the status lines and now and then rescans the outputs, rebuilding the selector when they change.
 * Layout lives in resized, guarded by layingOut, and the selector's own resizing is fed back
 * through an asynchronous relayout.
 */
#include "panels/SettingsComponent.h"

#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "instruments/SystemMemory.h"
#include "panels/SettingsLimits.h"
#include "panels/SettingsText.h"
#include "session/AppSettings.h"
#include "session/MidiLearn.h"
#include "session/SessionController.h"
#include "shell/AudioDeviceHost.h"
#include "shell/Paths.h"
#include "shell/WindowState.h"

#include <algorithm>

namespace kzr
{
namespace
{
    // Extra letter spacing for the upper-case section headers.
    constexpr float headerKerning = 0.08f;

    void styleHeader (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (theme::font (13.0f, true).withExtraKerningFactor (headerKerning));
        label.setColour (juce::Label::textColourId, theme::textSecondary);
    }

    void styleNote (juce::Label& label, float height)
    {
        label.setFont (theme::font (height));
        label.setColour (juce::Label::textColourId, theme::textMuted);
        label.setJustificationType (juce::Justification::topLeft);
    }

    // Fills a column from its top; rows keep their height.
    struct Column
    {
        // Left edge, next free y and width of the column; y grows as rows and gaps are taken, so
        // rows stack in call order.
        int x = 0, y = 0, width = 0;

        juce::Rectangle<int> row (int height)
        {
            const juce::Rectangle<int> r (x, y, width, height);
            y += height;
            return r;
        }

        // A narrower row for buttons: the width is capped to the column and floored at zero. For
        // example, rowWidth 300 in a 200-wide column gives 200, and a negative column width gives
        // 0.
        juce::Rectangle<int> row (int height, int rowWidth)
        {
            const juce::Rectangle<int> r (x, y, std::max (std::min (rowWidth, width), 0), height);
            y += height;
            return r;
        }

        void gap (int height) { y += height; }
    };

    // One line height per mapping line plus a small margin, never below the configured minimum.
    // refreshMidiLearn keeps the count at least 1, so an empty list still gets a line.
    int learnListHeight (int lines)
    {
        return std::max (limits::settingsLearnLineHeight * lines + 4, limits::settingsLearnListMin);
    }
} // namespace

// Every control goes into content, not into this component, because the viewport scrolls content;
// the viewport is the only direct child.
SettingsComponent::SettingsComponent (AudioDeviceHost* host, SessionController& session)
    : deviceHost (host)
    , sessionController (session)
{
    auto& settings = sessionController.getSettings();

    for (auto* label : {&audioStatusLabel, &memoryStatusLabel})
    {
        label->setFont (theme::font (11.0f));
        label->setColour (juce::Label::textColourId, theme::textMuted);
        content.addAndMakeVisible (*label);
    }
    styleHeader (audioHeader, "AUDIO");
    content.addAndMakeVisible (audioHeader);

    // Builds the selector before any layout; without a host it returns at once.
    rebuildAudioSelector();

    // false: the viewport does not delete content, which is a member and goes with this object.
    viewport.setViewedComponent (&content, false);
    // Vertical bar only; resized sizes content to the width left beside the bar, so nothing
    // scrolls sideways.
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    styleHeader (midiHeader, "MIDI");
    content.addAndMakeVisible (midiHeader);

    // Ids start at 1 because a ComboBox treats 0 as no selection; curveChosen subtracts one to get
    // curve 0..3.
    curveBox.addItem ("Normal", 1);
    curveBox.addItem ("Soft", 2);
    curveBox.addItem ("Hard", 3);
    curveBox.addItem ("Fixa", 4);
    curveBox.onChange = [this] { curveChosen(); };
    content.addAndMakeVisible (curveBox);
    curveLabel.setText ("Curva de velocidade", juce::dontSendNotification);
    curveLabel.setColour (juce::Label::textColourId, theme::textSecondary);
    content.addAndMakeVisible (curveLabel);

    // Id 1 is omni and ids 2..17 are channels 1..16, so id minus one gives 0 for omni and the
    // channel number otherwise.
    channelBox.addItem ("Omni (todos os canais)", 1);
    for (int channel = 1; channel <= 16; ++channel)
        channelBox.addItem ("Canal " + juce::String (channel), channel + 1);
    channelBox.onChange = [this] { inputChannelChosen(); };
    content.addAndMakeVisible (channelBox);
    channelLabel.setText ("Canal de entrada", juce::dontSendNotification);
    channelLabel.setColour (juce::Label::textColourId, theme::textSecondary);
    content.addAndMakeVisible (channelLabel);

    // The toolkit has no pairing dialogue on Linux (open only asserts), so the
    // button shows only where pairing is available; pair with the system's tools.
    bluetoothButton.setButtonText ("Parear Bluetooth MIDI...");
    bluetoothButton.onClick = [] { juce::BluetoothMidiDevicePairingDialogue::open(); };
    content.addChildComponent (bluetoothButton);
    // Added hidden, then shown only after this check; resized reads isVisible to decide whether
    // the button gets a row.
    bluetoothButton.setVisible (deviceHost != nullptr && juce::BluetoothMidiDevicePairingDialogue::isAvailable());

    aboutLabel.setText (settingstext::about (deviceHost != nullptr), juce::dontSendNotification);
    content.addAndMakeVisible (aboutLabel);

    styleHeader (learnHeader, "MIDI LEARN");
    content.addAndMakeVisible (learnHeader);
    styleNote (learnListLabel, 11.5f);
    content.addAndMakeVisible (learnListLabel);

    clearLearnButton.setButtonText ("Limpar mapeamentos MIDI");
    clearLearnButton.onClick = [this] { clearMappings(); };
    content.addAndMakeVisible (clearLearnButton);

    presetBarToggle.setButtonText ("Barra de presets na tela");
    // Shown by default when the setting was never stored.
    presetBarToggle.setToggleState (static_cast<bool> (settings.getValue ("ui.presetBar", true)),
                                    juce::dontSendNotification);
    // Stores and saves at once so the choice survives a restart, then lets the owner show or hide
    // the bar.
    presetBarToggle.onClick = [this]
    {
        auto& s = sessionController.getSettings();
        s.setValue ("ui.presetBar", presetBarToggle.getToggleState());
        s.save();
        if (onPresetBarToggled)
            onPresetBarToggled();
    };
    content.addAndMakeVisible (presetBarToggle);

    programChangeToggle.setButtonText ("Trocar preset por Program Change");
    programChangeToggle.setToggleState (sessionController.isProgramChangeEnabled(), juce::dontSendNotification);
    // Only stores and saves the setting; no callback is raised from here.
    programChangeToggle.onClick = [this]
    {
        auto& s = sessionController.getSettings();
        s.setValue ("midi.programChange", programChangeToggle.getToggleState());
        s.save();
    };
    content.addAndMakeVisible (programChangeToggle);

    programChangeHint.setText ("Program Change 1..128 do teclado ou da DAW carrega o preset de mesmo numero na lista "
                               "(ordem das setas < >).",
                               juce::dontSendNotification);
    styleNote (programChangeHint, 11.0f);
    content.addAndMakeVisible (programChangeHint);

    // Fills the learn list and its line count before the first layout needs them.
    refreshMidiLearn();

    exportButton.setButtonText (juce::String::fromUTF8 ("Enviar diagnóstico"));
    exportButton.setTooltip (juce::String::fromUTF8 ("Gera um arquivo de texto com o que o app registrou (timbres, "
                                                     "tempos, memória, erros) para você enviar ao suporte."));
    // Reads from the app data folder and writes into the system temp folder. exportDiagnostics
    // takes both as parameters, so other folders can be passed.
    exportButton.onClick = [this]
    { exportDiagnostics (paths::getAppDataDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory)); };
    content.addAndMakeVisible (exportButton);
    exportHint.setText (juce::String::fromUTF8 ("Texto puro: nomes de arquivos, tempos, memória e erros. Sem áudio e "
                                                "sem dados pessoais — dá para ler antes de enviar."),
                        juce::dontSendNotification);
    styleNote (exportHint, 11.0f);
    content.addAndMakeVisible (exportHint);

    styleNote (aboutLabel, 11.5f);

    if (deviceHost != nullptr)
    {
        // The destructor dereferences deviceHost to remove this listener, so the host must outlive
        // the page.
        deviceHost->getMidiManager()->addChangeListener (this);
    }
    else
    {
        // Without a host the audio column and the input channel box have nothing to act on, so
        // they are hidden and the MIDI header is renamed.
        for (juce::Component* c :
             {static_cast<juce::Component*> (&audioHeader), static_cast<juce::Component*> (&audioStatusLabel),
              static_cast<juce::Component*> (&memoryStatusLabel), static_cast<juce::Component*> (&channelLabel),
              static_cast<juce::Component*> (&channelBox)})
            c->setVisible (false);
        midiHeader.setText ("TECLADO", juce::dontSendNotification);
    }

    // Also sets the curve box from the current value and runs the first layout.
    rebuildDeviceToggles();
}

SettingsComponent::~SettingsComponent()
{
    // Stops listening for device changes and tells the host the selector no longer shows, before
    // the members are destroyed.
    if (deviceHost != nullptr)
    {
        deviceHost->getMidiManager()->removeChangeListener (this);
        deviceHost->setSelectorShowing (false);
    }

    // Detaches this page from the selector it still owns here, before the members are destroyed.
    if (audioSelector != nullptr)
        audioSelector->removeComponentListener (this);
}

//==============================================================================
void SettingsComponent::curveChosen()
{
    // Ids 1..4 map to curves 0..3; the clamp turns no selection (id 0, giving -1) into 0, the
    // Normal curve.
    const int curve = std::clamp (curveBox.getSelectedId() - 1, 0, 3);

    // With a host, the MIDI manager takes the curve; no settings write and no callback happen
    // here.
    if (deviceHost != nullptr)
    {
        deviceHost->getMidiManager()->setVelocityCurve (static_cast<VelocityCurve> (curve));
        return;
    }

    // Without a host, the curve goes straight to the engine's event settings and is persisted
    // under "midi.velocityCurve".
    sessionController.getProcessor().engine.events.velocityCurve.store (curve);
    auto& settings = sessionController.getSettings();
    settings.setValue ("midi.velocityCurve", curve);
    settings.save();

    if (onVelocityCurveChanged)
        onVelocityCurveChanged();
}

void SettingsComponent::inputChannelChosen()
{
    // Id 1 (omni) gives 0 and id 17 gives 16, and the clamp keeps no selection at 0. Without a
    // host the box is hidden, so nothing is stored.
    if (deviceHost != nullptr)
        deviceHost->getMidiManager()->setInputChannel (std::clamp (channelBox.getSelectedId() - 1, 0, 16));
}

void SettingsComponent::clearMappings()
{
    // Does nothing when empty; otherwise saves and reports the change itself.
    sessionController.getMidiLearn().clearAll();
}

//==============================================================================
void SettingsComponent::rebuildDeviceToggles()
{
    // Without a host there are no input rows; only the curve box is resynced from the engine, with
    // id = curve + 1.
    if (deviceHost == nullptr)
    {
        curveBox.setSelectedId (sessionController.getProcessor().engine.events.velocityCurve.load() + 1,
                                juce::dontSendNotification);
        resized();
        return;
    }

    auto& midi = *deviceHost->getMidiManager();
    // Set without notification so that resyncing a box never writes its value back to the manager.
    curveBox.setSelectedId (static_cast<int> (midi.getVelocityCurve()) + 1, juce::dontSendNotification);
    channelBox.setSelectedId (midi.getInputChannel() + 1, juce::dontSendNotification);

    // Each rebuild drops all rows and makes new ones from the manager's current list. Deleting a
    // component removes it from content.
    deviceToggles.clear();
    deviceChannelBoxes.clear();

    for (const auto& device : midi.getDevices())
    {
        // Copied by value: the callbacks outlive this loop and address the device by identifier,
        // not by row index.
        const auto identifier = device.identifier;

        auto toggle = std::make_unique<juce::ToggleButton> (device.name);
        toggle->setToggleState (device.enabled, juce::dontSendNotification);
        // The raw pointers stay valid for as long as the callbacks can run, because each callback
        // belongs to the very component it points at.
        auto* togglePointer = toggle.get();
        toggle->onClick = [this, identifier, togglePointer]
        {
            if (deviceHost != nullptr)
                deviceHost->getMidiManager()->setDeviceEnabled (identifier, togglePointer->getToggleState());
        };
        content.addAndMakeVisible (*toggle);
        deviceToggles.push_back (std::move (toggle));

        // Id 1 "Canal orig." keeps the device's own channel; ids 2..17 rewrite to channels 1..16.
        auto box = std::make_unique<juce::ComboBox>();
        box->addItem ("Canal orig.", 1);
        for (int channel = 1; channel <= 16; ++channel)
            box->addItem ("Canal " + juce::String (channel), channel + 1);
        box->setSelectedId (device.channel + 1, juce::dontSendNotification);
        box->setTooltip ("Reescreve o canal MIDI deste controlador (configuracao do aparelho, nao entra no preset)");
        auto* boxPointer = box.get();
        box->onChange = [this, identifier, boxPointer]
        {
            // The id is floored at 1, reduced by one and capped at 16: id 1 gives 0, id 17 gives
            // 16, and no selection (0) gives 0.
            if (deviceHost != nullptr)
                deviceHost->getMidiManager()->setDeviceChannel (
                    identifier, std::min (std::max (boxPointer->getSelectedId(), 1) - 1, 16));
        };
        content.addAndMakeVisible (*box);
        deviceChannelBoxes.push_back (std::move (box));
    }

    // With no devices, one disabled placeholder row keeps the section from being empty. It has no
    // channel box, so resized gives it the whole row.
    if (deviceToggles.empty())
    {
        auto placeholder = std::make_unique<juce::ToggleButton> ("(nenhum dispositivo MIDI conectado)");
        placeholder->setEnabled (false);
        content.addAndMakeVisible (*placeholder);
        deviceToggles.push_back (std::move (placeholder));
    }

    resized();
}

// Any change reported by the MIDI manager, such as a device arriving or leaving, rebuilds the
// whole input list.
void SettingsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildDeviceToggles();
}

void SettingsComponent::refreshMidiLearn()
{
    // Taken once, so that the text, the button visibility and the line count all come from the
    // same list.
    const auto mappings = sessionController.getMidiLearn().getMappings();
    learnListLabel.setText (settingstext::learnList (mappings), juce::dontSendNotification);
    clearLearnButton.setVisible (!mappings.empty());
    // At least one line, so the text for an empty list still gets room.
    learnLineCount = std::max (static_cast<int> (mappings.size()), 1);
    resized();
}

//==============================================================================
void SettingsComponent::exportDiagnostics (const juce::File& dataFolder, const juce::File& tempRoot)
{
    const auto result = diagnosticsexport::writeReport (dataFolder, tempRoot);

    // hasContent false means nothing was recorded; the hint text then changes instead of a file
    // being shown.
    if (result.hasContent)
    {
        // With revealReport unset, a written report is simply not shown.
        if (revealReport)
            revealReport (result.report);
        return;
    }

    exportHint.setText (juce::String::fromUTF8 ("Ainda não há nada registrado nesta sessão."),
                        juce::dontSendNotification);
}

//==============================================================================
juce::StringArray SettingsComponent::scanOutputs() const
{
    if (deviceHost == nullptr)
        return {};

    auto* type = deviceHost->getDeviceManager().getCurrentDeviceTypeObject();
    if (type == nullptr)
        return {};

    // Rescans before listing the output names (false asks for outputs), so each call sees the
    // current devices.
    type->scanForDevices();
    return type->getDeviceNames (false);
}

void SettingsComponent::refresh()
{
    updateMemoryStatus();

    if (deviceHost == nullptr)
    {
        rebuildDeviceToggles();
        return;
    }

    // Stores the outputs first so that later scan ticks react only to real changes.
    knownOutputNames = scanOutputs();
    rebuildAudioSelector();
    rebuildDeviceToggles();
    updateAudioStatus();

    // The main screen refreshes the page just before it shows the sheet;
    // then the sheet's showing starts the timer.
    if (isShowing())
        startTimer (limits::settingsTimerMs);
}

void SettingsComponent::showingChanged (bool showing)
{
    // A tick behind a closed sheet would scan and rescan the devices for
    // nobody, also while the device is lost.
    if (showing && deviceHost != nullptr)
        startTimer (limits::settingsTimerMs);
    else
        stopTimer();

    // The host is told of every change of visibility, also when there is no timer to run.
    if (deviceHost != nullptr)
        deviceHost->setSelectorShowing (showing);
}

void SettingsComponent::timerCallback()
{
    // The sheet's closing stops the timer, but a minimised window says nothing
    // on X11: nobody sees the lines then, nor needs a rescan.
    if (windowstate::canBeSeen (*this))
        tick();
}

void SettingsComponent::tick()
{
    // The memory line updates even without a host, but the timer has nothing else to do then, so
    // it is stopped.
    updateMemoryStatus();

    if (deviceHost == nullptr)
    {
        stopTimer();
        return;
    }

    updateAudioStatus();

    // Only every settingsScanEveryTicks-th tick goes on to the device scan; with a value of 3,
    // ticks 3, 6 and 9 do.
    if (++tickCount % limits::settingsScanEveryTicks != 0)
        return;

    // A type that lists its devices only once is replaced by a fresh one; the
    // selector refers to the old type, so it goes first and comes back at once.
    const bool swapped = deviceHost->freshTypeDiffers();
    if (swapped)
    {
        if (audioSelector != nullptr)
            audioSelector->removeComponentListener (this);
        audioSelector.reset();
        deviceHost->swapInFreshType();
    }

    const auto names = scanOutputs();
    // Unchanged outputs need no rescan, but after a swap the selector was destroyed and must be
    // rebuilt on the fresh type.
    if (names == knownOutputNames)
    {
        if (swapped)
            rebuildAudioSelector();
        return;
    }

    // New outputs: remember them, let the host rescan its devices and rebuild the selector so its
    // lists show the change.
    knownOutputNames = names;
    deviceHost->rescanAudioDevices();
    rebuildAudioSelector();
}

void SettingsComponent::updateAudioStatus()
{
    if (deviceHost == nullptr)
        return;

    audioStatusLabel.setText (settingstext::audioStatus (deviceHost->getStatus()), juce::dontSendNotification);
}

void SettingsComponent::updateMemoryStatus()
{
    // Shows the instruments' memory use against the machine's physical memory.
    memoryStatusLabel.setText (
        settingstext::memoryStatus (sessionController.getInstrumentMemoryBytes(), systemmemory::physicalBytes()),
        juce::dontSendNotification);
}

void SettingsComponent::rebuildAudioSelector()
{
    if (deviceHost == nullptr)
        return;

    if (audioSelector != nullptr)
        audioSelector->removeComponentListener (this);

    audioSelector.reset(); // the old selector goes before the new one watches the manager
    // No input channels and exactly two output channels. No MIDI input or output options (MIDI has
    // its own column). Channels are shown as stereo pairs, and advanced options are not hidden
    // behind a button.
    audioSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceHost->getDeviceManager(), 0, 0, 2, 2,
                                                                          false, false, true, false);
    audioSelector->setItemHeight (limits::settingsSelectorItemHeight);
    content.addAndMakeVisible (*audioSelector);
    // Watches the selector's own size changes; see componentMovedOrResized.
    audioSelector->addComponentListener (this);
    resized();
}

// The selector fits its height to its rows by itself (for instance after
// another device type was chosen); the page must follow or the selector
// runs into the MIDI column.
void SettingsComponent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Moves are ignored, and so are resizes made by resized itself, which would otherwise loop.
    if (!wasResized || layingOut)
        return;

    // Posted rather than run now, so the relayout comes after the selector finishes its own
    // resize; the SafePointer drops it if the page was deleted meanwhile.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<SettingsComponent> (this)]
        {
            if (safe != nullptr)
                safe->resized();
        });
}

//==============================================================================
int SettingsComponent::selectorHeightFor (int width)
{
    if (audioSelector == nullptr)
        return limits::settingsSelectorDefaultHeight;

    // Setting the width with a token height lets the selector fit its height to its rows. That
    // height is read back, raised to at least the minimum.
    audioSelector->setBounds (0, limits::settingsSelectorTop, std::max (width, 0), 10);
    return std::max (audioSelector->getHeight(), limits::settingsSelectorMinHeight);
}

void SettingsComponent::resized()
{
    // setBounds on children, the selector above all, can call back into resized; the flag, held
    // for this scope by ScopedValueSetter, makes those calls return at once.
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    using namespace limits;

    viewport.setBounds (getLocalBounds());

    const bool withHost = deviceHost != nullptr;
    // Content is narrower than the page by the scroll bar's thickness, so the bar never covers it.
    const int usable = getWidth() - viewport.getScrollBarThickness();
    const bool twoColumns = withHost && usable >= settingsTwoColumnWidth;
    // The MIDI column takes two fifths of the width but at least settingsMidiColumnMin; w = 1000
    // gives 400 when that minimum is smaller.
    const auto midiShare = [] (int w) { return std::max (2 * w / 5, settingsMidiColumnMin); };

    // The selector is measured at the width it will get: what the MIDI column and the gap leave,
    // or the full width when the columns stack.
    const int selectorHeight =
        selectorHeightFor (twoColumns ? usable - midiShare (usable) - settingsColumnGap : usable);

    // A first guess at the MIDI column's height, built from the parts that vary (learn lines,
    // clear button, input rows, Bluetooth button); it only sizes content provisionally.
    const int midiHeight = learnListHeight (learnLineCount) + (clearLearnButton.isVisible() ? 32 : 0) +
                           (withHost ? 32 * static_cast<int> (deviceToggles.size()) + 138 : 80) +
                           (bluetoothButton.isVisible() ? 36 : 0) + 212;
    // Two columns take the taller of the two. Stacked columns add the MIDI column below the
    // selector. Without a host only the MIDI column counts.
    const int estimate = !withHost    ? midiHeight
                         : twoColumns ? std::max (selectorHeight + 42, midiHeight)
                                      : midiHeight + selectorHeight + 58;

    // A provisional height, at least the viewport's and with extra room, so no row is squeezed
    // during this pass; the real height is set from the children at the end.
    content.setBounds (content.getX(), content.getY(), usable,
                       std::max (estimate, viewport.getHeight()) + settingsProvisionalExtra);
    const int wc = content.getWidth();

    Column audio, midi;
    if (twoColumns)
    {
        // MIDI on the right, audio on the left less the gap; both are clamped so a very narrow
        // page gives no negative width.
        const int right = std::min (midiShare (wc), wc);
        midi = {wc - right, 0, right};
        audio = {0, 0, std::max (wc - right - settingsColumnGap, 0)};
    }
    else if (withHost)
    {
        audio = {0, 0, wc};
        // Stacked: the MIDI column starts below the selector and the audio rows above it.
        midi = {0, selectorHeight + 58, wc};
    }
    else
    {
        // Without a host, only the MIDI column, left-aligned and capped to
        // settingsNoHostColumnWidth.
        midi = {0, 0, std::min (wc, settingsNoHostColumnWidth)};
    }

    if (withHost)
    {
        audioHeader.setBounds (audio.row (settingsHeaderRow));
        audioStatusLabel.setBounds (audio.row (settingsCaptionRow));
        memoryStatusLabel.setBounds (audio.row (settingsCaptionRow));
        if (audioSelector != nullptr)
            audioSelector->setBounds (audio.row (selectorHeight));
    }
    else
    {
        // Hidden labels get empty bounds, so no stale position remains.
        for (auto* label : {&audioHeader, &audioStatusLabel, &memoryStatusLabel})
            label->setBounds ({});
    }

    midiHeader.setBounds (midi.row (settingsHeaderRow));
    curveLabel.setBounds (midi.row (settingsCaptionRow));
    curveBox.setBounds (midi.row (settingsBoxRow));
    midi.gap (8);

    if (withHost)
    {
        channelLabel.setBounds (midi.row (settingsCaptionRow));
        channelBox.setBounds (midi.row (settingsBoxRow));
        midi.gap (10);

        // One row per input. The channel box sits on the right, at most settingsDeviceBoxWidth
        // wide and inset two pixels at top and bottom; the toggle takes what is left less a gap.
        for (size_t i = 0; i < deviceToggles.size(); ++i)
        {
            const auto r = midi.row (settingsDeviceRow);
            midi.gap (settingsDeviceRowGap);

            if (i < deviceChannelBoxes.size())
            {
                const int b = std::min (r.getWidth(), settingsDeviceBoxWidth);
                deviceChannelBoxes[i]->setBounds (r.getRight() - b, r.getY() + 2, b, r.getHeight() - 4);
                const int left = r.getWidth() - b;
                // min(left, gap) keeps the toggle width from going negative: with a gap of 8, left
                // 30 gives 22 and left 5 gives 0.
                deviceToggles[i]->setBounds (r.withWidth (left - std::min (left, settingsDeviceToggleGap)));
            }
            else
            {
                // The placeholder row has no channel box, so it takes the whole row.
                deviceToggles[i]->setBounds (r);
            }
        }
    }

    if (bluetoothButton.isVisible())
    {
        midi.gap (6);
        bluetoothButton.setBounds (midi.row (settingsBoxRow));
    }

    midi.gap (10);
    learnHeader.setBounds (midi.row (settingsHeaderRow));
    learnListLabel.setBounds (midi.row (learnListHeight (learnLineCount)));

    if (clearLearnButton.isVisible())
    {
        clearLearnButton.setBounds (midi.row (settingsButtonRow, settingsWideButtonWidth));
        midi.gap (4);
    }

    midi.gap (8);
    programChangeToggle.setBounds (midi.row (settingsButtonRow));
    programChangeHint.setBounds (midi.row (settingsHintRow));
    presetBarToggle.setBounds (midi.row (settingsButtonRow));
    midi.gap (10);
    exportButton.setBounds (midi.row (settingsButtonRow, settingsWideButtonWidth));
    midi.gap (2);
    exportHint.setBounds (midi.row (settingsExportHintRow));
    midi.gap (6);
    aboutLabel.setBounds (midi.row (settingsAboutRow));

    // The real height is the lowest visible child's bottom plus the margin, and it replaces the
    // provisional estimate. A last child ending at 900 gives 900 + settingsBottomMargin.
    int bottom = 0;
    for (auto* child : content.getChildren())
        if (child->isVisible())
            bottom = std::max (bottom, child->getBottom());

    const int finalHeight = bottom + settingsBottomMargin;
    // Set only when it differs, so a layout that already fits causes no further size change.
    if (finalHeight != content.getHeight())
        content.setBounds (content.getX(), content.getY(), content.getWidth(), finalHeight);
}
} // namespace kzr
