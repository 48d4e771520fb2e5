/*
 * Builds the main window's content and connects it to the session, the audio processor, the
 * optional device host and the library. The constructor creates every strip and sheet up front and
 * routes each control's callback into the sheet methods. Those methods clear all sheets before
 * opening one and give the computer keys back to the on-screen keyboard when they close. Session
 * and MIDI manager broadcasts, plus a half-second timer, refresh the preset texts, the transpose,
 * pad, wheel and device indicators, and a log of layer changes. The save sheet serves two callers:
 * the session's own save, and the preset list's name requests through pendingSaveHandler.
 */
#include "main_screen/MainComponent.h"

#include "controls/Alerts.h"
#include "controls/Theme.h"
#include "engine/Limits.h"
#include "engine/PlayerProcessor.h"
#include "instruments/SoundFontLoader.h"
#include "main_screen/BrandTexts.h"
#include "main_screen/ClickFocus.h"
#include "main_screen/MainScreenPainting.h"
#include "main_screen/RandomTimbre.h"
#include "main_screen/Semitones.h"
#include "panels/PresetFiles.h"
#include "panels/ReplaceQuestion.h"
#include "session/AppSettings.h"
#include "session/JsonFile.h"
#include "session/LibraryManager.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "shell/AudioDeviceHost.h"
#include "shell/Limits.h"
#include "shell/MidiManager.h"

#include <algorithm>

namespace kzr
{
namespace
{
    // Period of timerCallback, which polls values that may change with no broadcast, such as
    // transpose, pads, wheels and device status.
    constexpr int refreshIntervalMs = 500;
    // Strips are built for this many layers at construction, and logLayerChanges never looks past
    // this index whatever the session's count.
    constexpr int maxLayers = limits::layerCount;

    // Turns a LayerStatus state into the word used in the layer log; any value not listed, empty
    // included, gives "vazio".
    juce::String stateWord (std::int32_t state)
    {
        switch (state)
        {
            case LayerStatus::loading:
                return "carregando";
            case LayerStatus::ready:
                return "pronto";
            case LayerStatus::error:
                return "erro";
            default:
                return "vazio";
        }
    }

    // Small bold muted caption with wide letter spacing, added to the parent and shown.
    void styleCaption (juce::Component& parent, juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (theme::font (10.0f, true).withExtraKerningFactor (0.12f));
        label.setColour (juce::Label::textColourId, theme::textMuted);
        parent.addAndMakeVisible (label);
    }
} // namespace

// Members are built in the header's declaration order, not this list's. Each sheet's content
// component is declared before the sheets, so it already exists when its sheet is built around it.
MainComponent::MainComponent (SessionController& sessionToUse, AudioDeviceHost* host, LibraryManager& libraryToUse,
                              FileAccess& fileAccess)
    : session (sessionToUse)
    , processor (sessionToUse.getProcessor())
    , deviceHost (host)
    , library (libraryToUse)
    , presetBar (session)
    , masterPanel (processor)
    , padStrip (session)
    , addLayerButton (icons::Kind::plus, theme::accentBlue)
    , removeLayerButton (icons::Kind::minus, theme::accentBlue)
    , masterStrip (processor)
    , sidePanelsButton (icons::Kind::chevronRight, theme::accentBlue)
    , pitchWheel (WheelComponent::Mode::pitch, "PITCH")
    , modWheel (WheelComponent::Mode::modulation, "MOD")
    , keyboard (processor.engine)
    , browser (session, library, fileAccess)
    , presetList (session)
    , pads (session, fileAccess)
    , settings (deviceHost, session)
    , layerDetail (session)
    , masterSheetContent (processor)
    , librarySheet ("BIBLIOTECA SF2/SFZ", browser)
    , presetsSheet ("PRESETS", presetList)
    , settingsSheet ("CONFIG", settings)
    , layerSheet ("LAYER", layerDetail)
    , masterSheet ("MASTER", masterSheetContent)
    , saveSheet ("SALVAR PRESET", savePreset)
    , padsSheet ("PADS", pads)
    , transposeSheet ("TRANSPOSE", transposePanel)
{
    // Every sheet is listed here so closeSheets, offerKeysToKeyboard and the focus setup below can
    // walk them all; the devices sheet joins only when there is a device host.
    sheets = {&librarySheet, &presetsSheet, &settingsSheet, &layerSheet,
              &masterSheet,  &saveSheet,    &padsSheet,     &transposeSheet};

    // Without a host, devices and devicesSheet stay null, and onOpenDevices checks for that.
    if (deviceHost != nullptr)
    {
        devices = std::make_unique<DevicesComponent> (*deviceHost);
        devicesSheet = std::make_unique<OverlayPanel> ("DISPOSITIVOS", *devices);
        sheets.push_back (devicesSheet.get());
    }

    // Set both here and as the desktop default so windows outside this tree use it too; the
    // destructor undoes both before the lookAndFeel member is destroyed.
    setLookAndFeel (&lookAndFeel);
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    addAndMakeVisible (header);

    actionBar.onOpenLibrary = [this]
    {
        browser.getLibraryPanel().lookForMissingFiles();
        showSheet (librarySheet);
    };
    actionBar.onSavePreset = [this] { saveDialog(); };
    actionBar.onOpenSettings = [this]
    {
        settings.refresh();
        showSheet (settingsSheet);
    };
    actionBar.onOpenPads = [this] { openPads(); };
    actionBar.onOpenPresets = [this] { openPresets(); };
    actionBar.onPresetStep = [this] (int direction) { session.loadNeighbourPreset (direction); };
    actionBar.onOpenDevices = [this]
    {
        if (devicesSheet != nullptr)
            showSheet (*devicesSheet);
    };
    // The flag is set before actionBar.resized() so the bar is laid out again knowing whether it
    // has a devices button.
    actionBar.hasDevices = deviceHost != nullptr;
    actionBar.resized();
    // Only records the choice; the layout reads keyboardShown.
    actionBar.onKeyboardToggled = [this] (bool on)
    {
        keyboardShown = on;
        resized();
    };
    actionBar.onNewTimbre = [this] { confirmNewTimbre(); };
    actionBar.onRandomTimbre = [this] { applyRandomTimbre(); };
    addAndMakeVisible (actionBar);

    // A toggle: its state is copied into sidePanelsHidden and the screen is laid out again. It
    // starts hidden; the layout decides when it shows.
    sidePanelsButton.setClickingTogglesState (true);
    sidePanelsButton.setTooltip ("Esconde os pads e o master para dar espaco aos layers");
    sidePanelsButton.onClick = [this]
    {
        sidePanelsHidden = sidePanelsButton.getToggleState();
        resized();
    };
    addChildComponent (sidePanelsButton);

    // Reads "ui.presetBar", defaulting to true and falling back to true when the stored value
    // cannot be read as a bool; onPresetBarToggled reads it the same way.
    presetBar.setVisible (jsonfile::toBool (session.getSettings().getValue ("ui.presetBar", true), true));
    addChildComponent (presetBar);

    // One strip per possible layer, all in layerStripArea, which the viewport scrolls; each
    // callback receives the strip's own layer index.
    for (int layer = 0; layer < maxLayers; ++layer)
    {
        auto* strip = layerStrips.add (new LayerComponent (layer, session));
        strip->onChooseInstrument = [this] (int l) { openLibraryFor (l); };
        strip->onOpenDetail = [this] (int l) { showLayerDetail (l); };
        layerStripArea.addAndMakeVisible (strip);
    }

    // No scroll bars, and only horizontal scrolling without a bar, by dragging outside hover mode.
    for (auto* viewport : {&layerViewport, &mixerViewport})
    {
        viewport->setScrollBarsShown (false, false, false, true);
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    }

    // false: the viewport does not delete the area, which is a member of this class.
    layerViewport.setViewedComponent (&layerStripArea, false);
    addAndMakeVisible (layerViewport);

    addAndMakeVisible (masterPanel);
    padStrip.onOpenPads = [this] { openPads(); };
    addAndMakeVisible (padStrip);

    addLayerButton.setTooltip ("Adicionar um layer (ate " + juce::String (maxLayers) + "); fica salvo no preset");
    removeLayerButton.setTooltip ("Remover o ultimo layer (o timbre carregado nele e descarregado)");
    // Nothing here clamps the count; add and remove just ask the session for one more or one less.
    addLayerButton.onClick = [this] { session.setLayerCount (session.getLayerCount() + 1); };
    removeLayerButton.onClick = [this] { session.setLayerCount (session.getLayerCount() - 1); };
    addChildComponent (addLayerButton);
    addChildComponent (removeLayerButton);

    for (int layer = 0; layer < maxLayers; ++layer)
    {
        auto* strip = mixerStrips.add (new MixerStripComponent (layer, session));
        strip->onChooseInstrument = [this] (int l) { openLibraryFor (l); };
        strip->onOpenDetail = [this] (int l) { showLayerDetail (l); };
        mixerStripArea.addAndMakeVisible (strip);
    }

    mixerViewport.setViewedComponent (&mixerStripArea, false);
    // Added hidden; the layout chooses between the layer viewport and this one.
    addChildComponent (mixerViewport);

    wireControls();
    setUpKeyboardRow();

    // Every sheet starts hidden and closes through closeSheets, so closing one closes all.
    for (auto* sheet : sheets)
    {
        sheet->onClose = [this] { closeSheets(); };
        addChildComponent (sheet);
    }

    // A load from the library or the preset list closes the sheet it came from.
    browser.onLoaded = [this] (int) { closeSheets(); };
    presetList.onLoaded = [this] { closeSheets(); };
    // Session broadcasts arrive in changeListenerCallback.
    session.addChangeListener (this);
    // Cleared in the destructor, since the session's MIDI learn may outlive this component.
    session.getMidiLearn().onChanged = [this]
    {
        repaint();
        settings.refreshMidiLearn();
    };
    settings.onVelocityCurveChanged = [this] { selectCurrentCurve(); };
    settings.onPresetBarToggled = [this]
    {
        presetBar.setVisible (jsonfile::toBool (session.getSettings().getValue ("ui.presetBar", true), true));
        rescanPresets();
        resized();
    };

    // MIDI manager broadcasts also go to changeListenerCallback, which re-reads the velocity
    // curve; a device change refills the output box.
    if (deviceHost != nullptr)
    {
        if (auto* midi = deviceHost->getMidiManager())
            midi->addChangeListener (this);

        deviceHost->onDevicesChanged = [this] { refreshOutputs(); };
    }

    // Clicks and Tab on the main screen leave the computer keys with the
    // on-screen keyboard, its one control that takes them (a click in a window
    // where nothing has the keys hands them to the keyboard); a press on the
    // keyboard itself still takes them. The sheets keep the usual focus (they
    // give it back to the keyboard as they close).
    setMouseClickGrabsKeyboardFocus (false);
    // Runs after every child has been added. The keyboard is one of these children, so its own
    // focus settings are set again after the loop.
    for (auto* child : getChildren())
        if (std::find (sheets.begin(), sheets.end(), child) == sheets.end())
            clickfocus::leaveAlone (*child);
    keyboard.setWantsKeyboardFocus (true);
    keyboard.setMouseClickGrabsKeyboardFocus (true);
    // First in the focus order: a window that takes the focus with nothing
    // focused in it (at start) hands it to the keyboard whenever its row shows.
    keyboard.setExplicitFocusOrder (1);

    // Fills the preset texts, curve and layer log once at start, and lays out if the session's
    // count differs from shownLayerCount, which starts at 5.
    changeListenerCallback (nullptr);
    // setSize lays the screen out for the first time.
    setSize (limits::contentWidth, limits::contentHeight);
    startTimer (refreshIntervalMs);
}

// Callbacks and listeners in objects that may outlive this component are removed first, so none of
// them reach a destroyed this.
MainComponent::~MainComponent()
{
    session.getMidiLearn().onChanged = nullptr;

    if (deviceHost != nullptr)
    {
        deviceHost->onDevicesChanged = nullptr;

        if (auto* midi = deviceHost->getMidiManager())
            midi->removeChangeListener (this);
    }

    session.removeChangeListener (this);
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MainComponent::wireControls()
{
    masterStrip.onOpenMaster = [this] { openMaster(); };
    masterPanel.onOpenMaster = [this] { openMaster(); };
    actionBar.onOpenTranspose = [this] { showSheet (transposeSheet); };

    // The title is 1-based: layer index 2 shows "LAYER 3". resized and repaint let the sheet's
    // title row follow the new text.
    layerDetail.onLayerChanged = [this]
    {
        layerSheet.setTitle ("LAYER " + juce::String (layerDetail.getLayerIndex() + 1));
        layerSheet.resized();
        layerSheet.repaint();
    };
    layerSheet.inlineTitle = true;
    layerSheet.resized();
    // The master strip starts hidden; the layout shows it.
    addChildComponent (masterStrip);
    layerDetail.onChooseInstrument = [this] (int l) { openLibraryFor (l); };

    if (devices != nullptr)
        devices->onClose = [this] { closeSheets(); };

    // mayReplace is true for the session's own save (no handler) or a request that allows
    // replacing after asking. Otherwise replaced stays empty and the name goes straight to
    // saveNamed, where the request's handler decides. Example: own save under a name another
    // preset file holds gives a non-empty replaced, so the question is asked.
    savePreset.onSave = [this] (const juce::String& name, const juce::String& description)
    {
        // Saving over an existing preset file asks first, unless it is the
        // session's own holding that name. "Cancelar" leaves the sheet as it is.
        const bool mayReplace =
            pendingSaveHandler == nullptr || pendingReplacing == PresetListComponent::Replacing::afterAsking;
        const auto replaced =
            mayReplace ? presetfiles::presetReplacedBy (session.getPresetManager(), session.getOwnPresetFile(), name)
                       : juce::String();

        if (replaced.isEmpty())
        {
            saveNamed (name, description);
            return;
        }

        // The question is about the name: once it is answered without
        // replacing, the keys come back to the name field (an alert hands the
        // focus back to what had it as it opened).
        if (savePreset.nameEditor.isShowing())
            savePreset.nameEditor.grabKeyboardFocus();

        // The answer arrives later, so the callback keeps name and description by value and saves
        // only if this component still exists and the save sheet is still open.
        replacequestion::ask (*this, replaced,
                              [safe = juce::Component::SafePointer<MainComponent> (this), name, description]
                              {
                                  if (safe != nullptr && safe->saveSheet.isVisible())
                                      safe->saveNamed (name, description);
                              });
    };
    savePreset.onCancel = [this] { closeSheets(); };
    // Name requests from the preset list reuse the save sheet through askPresetName.
    presetList.onAskName = [this] (const juce::String& title, const juce::String& initialName,
                                   PresetListComponent::NameHandler onName, PresetListComponent::Replacing replacing)
    { askPresetName (title, initialName, std::move (onName), replacing); };

    if (devices != nullptr)
        devices->onOpenSettings = [this]
        {
            settings.refresh();
            showSheet (settingsSheet);
        };

    // Wheel moves go straight to the engine's event handling.
    pitchWheel.onChange = [this] (int value) { processor.engine.events.pitchWheel (value); };
    modWheel.onChange = [this] (int value) { processor.engine.events.modulationWheel (value); };

    // Only when the processor has a transpose parameter. The stored value is read from
    // "transpose", defaulting to 0 and clamped to -12..12, then pushed as a normalised value
    // through the parameter's own range.
    if (auto* transpose = processor.parameters.transpose)
    {
        transposePanel.attachTo (transpose);
        const auto stored = jsonfile::toInt (session.getSettings().getValue ("transpose", 0), 0, -12, 12);
        transpose->setValueNotifyingHost (transpose->convertTo0to1 ((float) stored));
        transposeStepper.attachTo (transpose);
    }
}

void MainComponent::setUpKeyboardRow()
{
    addAndMakeVisible (transposeStepper);
    addAndMakeVisible (pitchWheel);
    addAndMakeVisible (modWheel);
    // rebuildLayout follows the change so the keys are laid out from the new lowest note.
    keyboard.lowestNote = 36;
    keyboard.rebuildLayout();
    addAndMakeVisible (keyboard);

    styleCaption (*this, velocityCurveLabel, "VELOCITY CURVE");
    styleCaption (*this, outputLabel, "OUTPUT");

    // ComboBox ids cannot be 0, so each id is the curve number plus one: curve 0 is id 1,
    // "Normal".
    velocityCurveBox.addItem ("Normal", 1);
    velocityCurveBox.addItem ("Soft", 2);
    velocityCurveBox.addItem ("Hard", 3);
    velocityCurveBox.addItem ("Fixa", 4);
    // Selected before onChange is set, and without notification, so start-up does not write the
    // curve back.
    selectCurrentCurve();
    velocityCurveBox.onChange = [this] { curveChosen(); };
    addAndMakeVisible (velocityCurveBox);

    outputBox.onChange = [this] { outputChosen(); };
    addAndMakeVisible (outputBox);
    // Runs after onChange is set, but it selects without notification, so it does not change the
    // device.
    refreshOutputs();

    styleCaption (*this, taglineLabel, juce::String (brand::tagline).toUpperCase());
    taglineLabel.setJustificationType (juce::Justification::centred);
}

MidiLearn* MainComponent::getMidiLearn()
{
    return &session.getMidiLearn();
}

// The engine's curve, replaced by the MIDI manager's when a host provides one; id = curve + 1.
void MainComponent::selectCurrentCurve()
{
    int curve = processor.engine.events.velocityCurve;

    if (deviceHost != nullptr)
        if (auto* midi = deviceHost->getMidiManager())
            curve = (int) midi->getVelocityCurve();

    velocityCurveBox.setSelectedId (curve + 1, juce::dontSendNotification);
}

// With nothing selected the id is 0, giving -1, and nothing changes. With a MIDI manager the
// change goes there only; without a host the engine's field is set and saved under
// "midi.velocityCurve".
void MainComponent::curveChosen()
{
    const auto curve = velocityCurveBox.getSelectedId() - 1;

    if (curve < 0)
        return;

    if (deviceHost != nullptr)
    {
        if (auto* midi = deviceHost->getMidiManager())
            midi->setVelocityCurve ((VelocityCurve) curve);

        return;
    }

    processor.engine.events.velocityCurve = curve;
    session.getSettings().setValue ("midi.velocityCurve", curve);
    session.getSettings().save();
}

void MainComponent::openFile (const juce::File& file)
{
    // Loaded, it would reach the library, the recent files and presets under
    // a name that names no file once they are read back. The log names the
    // whole path: the toolkit may cut such a path at the wrong place.
    if (!FileReference::forFile (file).isStorable())
    {
        refuseUnstorableName (file.getFullPathName(), file.getFileName());
        return;
    }

    SF2Info info;
    auto error = SoundFontLoader::listPresets (file, info);

    // A file that opens but lists no presets is treated as a missing preset.
    if (error == LoadError::ok && info.presets.empty())
        error = LoadError::presetNotFound;

    if (error != LoadError::ok)
    {
        const auto message = describe (error, causeOf (error, FileReference::forFile (file)));
        juce::Logger::writeToLog ("KZR erro: " + file.getFileName() + ": " + message);
        showAlert (file.getFileName(), message);
        return;
    }

    // Imported without a bookmark; a failed library save does not stop the load.
    auto reference = FileReference::forFile (file);
    reference.bookmark = {};
    library.importReference (reference, {});
    library.save(); // a failure is logged, and the panel's status line keeps it
    refreshLibraryPanel();

    // Layer index 0 and preset index 0 of the list just read, under that preset's name.
    session.loadIntoLayer (0, FileReference::forFile (file), 0, info.presets.front().name);
}

void MainComponent::refuseUnstorableName (const juce::String& shownPath, const juce::String& shownName)
{
    refuseNamedPath (shownPath, shownName, unstorableNameText());
}

void MainComponent::refuseNamedPath (const juce::String& shownPath, const juce::String& shownName,
                                     const juce::String& reason)
{
    juce::Logger::writeToLog ("KZR erro: " + shownPath + ": " + reason);
    showAlert (shownName, reason);
}

void MainComponent::showAlert (const juce::String& title, const juce::String& message)
{
    alerts::showWarning (title, message, this);
}

void MainComponent::refreshLibraryPanel()
{
    browser.getLibraryPanel().refresh();
}

void MainComponent::showLibraryImport (const LibraryManager::ImportResult& result)
{
    browser.getLibraryPanel().showFolderImport (result);
}

// The box is cleared without notification, so refilling it never calls outputChosen.
void MainComponent::refreshOutputs()
{
    outputBox.clear (juce::dontSendNotification);

    if (deviceHost == nullptr)
    {
        outputBox.addItem ("DAW", 1);
        outputBox.setSelectedId (1, juce::dontSendNotification);
        outputBox.setEnabled (false);
        return;
    }

    auto& manager = deviceHost->getDeviceManager();
    juce::AudioIODeviceType* type = nullptr;

    // The type whose name matches the current one, else the first available.
    for (auto* candidate : manager.getAvailableDeviceTypes())
        if (candidate->getTypeName() == manager.getCurrentAudioDeviceType())
            type = candidate;

    if (type == nullptr && !manager.getAvailableDeviceTypes().isEmpty())
        type = manager.getAvailableDeviceTypes().getFirst();

    const auto names = type != nullptr ? type->getDeviceNames (false) : juce::StringArray();
    const auto setup = manager.getAudioDeviceSetup();
    int current = 0;

    // Item ids follow each name's position plus one, and empty names are skipped without shifting
    // later ids. Example: names "A","B" with output "B" give current 2.
    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i].isNotEmpty())
            outputBox.addItem (names[i], i + 1);

        if (names[i] == setup.outputDeviceName)
            current = i + 1;
    }

    if (names.isEmpty())
        outputBox.addItem ("Stereo", 1);

    // A device that is not found (0) or is first (1) both select id 1.
    outputBox.setSelectedId (current < 2 ? 1 : current, juce::dontSendNotification);
}

// Compares by the item's text and reopens the device only when the name differs; true marks it as
// the user's choice.
void MainComponent::outputChosen()
{
    if (outputBox.getSelectedId() < 1 || deviceHost == nullptr)
        return;

    auto& manager = deviceHost->getDeviceManager();
    auto setup = manager.getAudioDeviceSetup();
    const auto text = outputBox.getItemText (outputBox.getSelectedItemIndex());

    if (text != setup.outputDeviceName)
    {
        setup.outputDeviceName = text;
        manager.setAudioDeviceSetup (setup, true);
    }
}

// Closing first keeps at most one sheet open. The sheet covers the whole screen and takes the
// focus as it comes to the front.
void MainComponent::showSheet (OverlayPanel& sheet)
{
    closeSheets();
    sheet.setBounds (getLocalBounds());
    sheet.setVisible (true);
    sheet.toFront (true);
}

// Every close also rescans the presets, so the preset bar shows any file written while a sheet was
// open.
void MainComponent::closeSheets()
{
    for (auto* sheet : sheets)
        sheet->setVisible (false);

    rescanPresets();

    if (keyboard.isShowing())
        keyboard.grabKeyboardFocus();
}

// Focus held by this component or a child of it, or by nothing, is moved to the keyboard. Focus in
// another window or in a text field stays where it is.
void MainComponent::offerKeysToKeyboard()
{
    // The keys stay where a sheet, a text field, a menu or another window has them.
    if (!keyboard.isShowing() || keyboard.hasKeyboardFocus (true) || isCurrentlyBlockedByAnotherModalComponent())
        return;

    if (std::any_of (sheets.begin(), sheets.end(), [] (auto* sheet) { return sheet->isVisible(); }))
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && (!isParentOf (focused) || dynamic_cast<juce::TextEditor*> (focused) != nullptr))
        return;

    keyboard.grabKeyboardFocus();
}

void MainComponent::rescanPresets()
{
    session.getPresetManager().scan();
    presetBar.rebuild();
}

void MainComponent::showLayerDetail (int layer)
{
    layerDetail.setLayer (layer);
    layerSheet.setTitle ("LAYER " + juce::String (layerDetail.getLayerIndex() + 1));
    layerSheet.resized();
    layerSheet.repaint();
    showSheet (layerSheet);
}

// Out-of-range layers are clamped, so -1 targets layer index 0.
void MainComponent::openLibraryFor (int layer)
{
    browser.setTargetLayer (juce::jlimit (0, maxLayers - 1, layer));
    browser.getLibraryPanel().lookForMissingFiles();
    showSheet (librarySheet);
}

// The focus is taken after showSheet, whose closeSheets hands it to the keyboard.
void MainComponent::openPresets()
{
    presetList.refresh();
    showSheet (presetsSheet);
    // The list answers the arrow keys and Return from the start.
    presetList.list.grabKeyboardFocus();
}

void MainComponent::openPads()
{
    pads.refresh();
    showSheet (padsSheet);
}

// The sheet's content is set up and laid out again before it is shown.
void MainComponent::openMaster()
{
    masterSheetContent.layout = 3;
    masterSheetContent.compact = true;
    masterSheetContent.resized();
    showSheet (masterSheet);
}

// Deferred so that it runs after showSheet's own focus changes. It is skipped if the sheet has
// closed or this component is gone; selecting all lets typing replace the name.
void MainComponent::focusNameEditorLater()
{
    juce::Component::SafePointer<MainComponent> safe (this);

    juce::MessageManager::callAsync (
        [safe]
        {
            if (safe == nullptr || !safe->saveSheet.isVisible())
                return;

            safe->savePreset.nameEditor.grabKeyboardFocus();
            safe->savePreset.nameEditor.selectAll();
        });
}

// Clearing the handler sends the save through the session. The name is filled in only when the
// current preset's file exists on disk.
void MainComponent::saveDialog()
{
    const auto& file = session.getCurrentPresetFile();
    const auto existing = file != juce::File() && file.existsAsFile();

    pendingSaveHandler = nullptr;
    saveSheet.setTitle ("SALVAR PRESET");
    saveSheet.resized();
    saveSheet.repaint();
    savePreset.reset (existing ? session.getCurrentPresetName() : juce::String(), session.getCurrentDescription(), true,
                      "SALVAR");
    showSheet (saveSheet);
    focusNameEditorLater();
}

// The copy keeps the handler alive if it clears pendingSaveHandler while running.
void MainComponent::saveNamed (const juce::String& name, const juce::String& description)
{
    // The handler may replace or clear itself while it runs.
    if (auto handler = pendingSaveHandler)
    {
        handler (name, description);
        return;
    }

    // A failure keeps the sheet open with its reason; success closes it.
    if (const auto saved = session.savePresetAs (name, description); saved.failed())
    {
        savePreset.showError (presetfiles::saveFailedText (saved.getErrorMessage()));
        return;
    }

    closeSheets();
}

// The description field is ignored. A failed answer keeps the sheet open with the answer's
// message; success clears the handler and reopens the preset list, which closes the save sheet.
void MainComponent::askPresetName (const juce::String& title, const juce::String& initialName,
                                   PresetListComponent::NameHandler onName, PresetListComponent::Replacing replacing)
{
    pendingReplacing = replacing;
    pendingSaveHandler = [this, onName = std::move (onName)] (const juce::String& name, const juce::String&)
    {
        if (const auto answered = onName (name); answered.failed())
        {
            savePreset.showError (answered.getErrorMessage());
            return;
        }

        // Taken out first: clearing the handler destroys this lambda and its captures.
        const auto keep = std::exchange (pendingSaveHandler, nullptr);
        openPresets();
    };

    saveSheet.setTitle (title.toUpperCase());
    saveSheet.resized();
    saveSheet.repaint();
    savePreset.reset (initialName, {}, false, "OK");
    showSheet (saveSheet);
    focusNameEditorLater();
}

// The box answers later, so a SafePointer guards the callback; only result 1 (yes) resets,
// applying an empty preset named "Init" tied to no file.
void MainComponent::confirmNewTimbre()
{
    juce::Component::SafePointer<MainComponent> safe (this);

    juce::NativeMessageBox::showYesNoBox (
        juce::MessageBoxIconType::QuestionIcon, "Novo",
        juce::String::fromUTF8 ("Esvaziar todas as layers para montar um timbre novo?\n\nOs presets que voce salvou "
                                "continuam na biblioteca. So o que esta montado agora e perdido."),
        this,
        juce::ModalCallbackFunction::create (
            [safe] (int result)
            {
                if (safe == nullptr || result != 1)
                    return;

                Preset preset;
                preset.name = "Init";
                safe->session.applyPreset (preset, juce::File());
            }));
}

void MainComponent::applyRandomTimbre()
{
    // Seeded from the clock, so each press gives a different timbre built from the current one; it
    // is applied with no file.
    juce::Random random (juce::Time::currentTimeMillis());
    const auto preset = randomtimbre::make (session.capturePreset(), session.buildInstrumentPool (8), random);
    session.applyPreset (preset, juce::File());
}

void MainComponent::showPresetTexts()
{
    const auto description = session.getCurrentDescription();
    const auto dirty = session.isDirty();
    actionBar.presetName = session.getCurrentPresetName();
    actionBar.presetDescription = description;
    actionBar.dirty = dirty;
    actionBar.repaint();
}

// Only layers below both the session's count and maxLayers are checked. A layer that has never
// been logged and is empty is stored but not written. Example: index 1 changing to loading "Piano"
// writes "KZR layer: layer=2 carregando \"Piano\"".
void MainComponent::logLayerChanges()
{
    for (int layer = 0; layer < session.getLayerCount() && layer < maxLayers; ++layer)
    {
        const auto& status = session.getLayerStatus (layer);
        // One log line per change, so that a support log shows what each layer did.
        const auto logged = stateWord (status.state) + " \"" + status.title + "\"";

        if (logged != loggedLayerStates[(size_t) layer])
        {
            if (loggedLayerStates[(size_t) layer].isNotEmpty() || status.state != LayerStatus::empty)
                juce::Logger::writeToLog ("KZR layer: layer=" + juce::String (layer + 1) + " " + logged);

            loggedLayerStates[(size_t) layer] = logged;
        }
    }
}

// Also called once with null from the constructor; a full layout happens only when the layer count
// differs from shownLayerCount.
void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showPresetTexts();
    selectCurrentCurve();
    logLayerChanges();

    if (session.getLayerCount() != shownLayerCount)
        resized();
}

// Transpose goes into the settings only when it changes. The button text and toggle are set only
// when the text differs, and the toggle lights for any value other than 0.
void MainComponent::timerCallback()
{
    showPresetTexts();

    if (auto* transpose = processor.parameters.transpose)
    {
        const auto value = transpose->get();

        if (value != lastStoredTranspose)
        {
            lastStoredTranspose = value;
            session.getSettings().setValue ("transpose", value);
        }

        const auto text = semitones::toText (value);

        if (actionBar.transposeButton.getButtonText() != text)
        {
            actionBar.transposeButton.setButtonText (text);
            actionBar.transposeButton.setToggleState (value != 0, juce::dontSendNotification);
        }
    }

    // The pads button lights while a pad sounds or while a key is held (currentKey 0 or more).
    auto& padPlayer = processor.engine.padPlayer;
    actionBar.padsButton.setToggleState (padPlayer.sounding.load() ||
                                             padPlayer.currentKey.load (std::memory_order_relaxed) >= 0,
                                         juce::dontSendNotification);

    const auto key = processor.engine.padPlayer.currentKey.load (std::memory_order_relaxed);

    if (key != padStrip.shownKey)
    {
        padStrip.shownKey = key;
        padStrip.repaint();
    }

    // Values are clamped to 0..1, and changes under 0.0001 are ignored to spare repaints. Pitch
    // bend is a 14-bit value: 8192 gives about 0.50003; the mod wheel uses 0..127.
    const auto follow = [] (WheelComponent& wheel, float v)
    {
        v = juce::jlimit (0.0f, 1.0f, v);

        if (std::abs (v - wheel.value) >= 0.0001f)
            wheel.setValue (v);
    };
    follow (pitchWheel, (float) processor.engine.events.pitchBendValue / 16383.0f);
    follow (modWheel, (float) processor.engine.events.modWheelValue / 127.0f);

    // Lit when audio runs over USB or any MIDI input is present.
    if (deviceHost != nullptr)
    {
        const auto status = deviceHost->getStatus();
        actionBar.devicesButton.setToggleState ((status.running && status.usb) || !status.midiInputs.isEmpty(),
                                                juce::dontSendNotification);
    }

    // Also catches layer changes that arrive with no session broadcast.
    logLayerChanges();
}

// Drawing is handed to mainscreen::paint with the word mark and footer areas and the layout mode
// held in members.
void MainComponent::paint (juce::Graphics& g)
{
    mainscreen::paint (g, getLocalBounds(), wordmarkArea, footerArea, layoutMode);
}
} // namespace kzr
