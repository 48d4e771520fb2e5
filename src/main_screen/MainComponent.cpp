#include "main_screen/MainComponent.h"

#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "instruments/SoundFontLoader.h"
#include "main_screen/BrandTexts.h"
#include "main_screen/MainScreenPainting.h"
#include "main_screen/RandomTimbre.h"
#include "panels/PresetFiles.h"
#include "session/AppSettings.h"
#include "session/JsonFile.h"
#include "session/LibraryManager.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "shell/AudioDeviceHost.h"
#include "shell/Limits.h"
#include "shell/MidiManager.h"

namespace kzr
{
namespace
{
    constexpr int refreshIntervalMs = 500;
    constexpr int maxLayers = 10;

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

    juce::String transposeText (int value)
    {
        return value > 0 ? "+" + juce::String (value) : juce::String (value);
    }

    void styleCaption (juce::Component& parent, juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (theme::font (10.0f, true).withExtraKerningFactor (0.12f));
        label.setColour (juce::Label::textColourId, theme::textMuted);
        parent.addAndMakeVisible (label);
    }

    // Takes at most `size` pixels from the top (or bottom) of what is left.
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromTop (juce::jmin (size, area.getHeight()));
    }

    juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromBottom (juce::jmin (size, area.getHeight()));
    }
} // namespace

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
    sheets = {&librarySheet, &presetsSheet, &settingsSheet, &layerSheet,
              &masterSheet,  &saveSheet,    &padsSheet,     &transposeSheet};

    if (deviceHost != nullptr)
    {
        devices = std::make_unique<DevicesComponent> (*deviceHost);
        devicesSheet = std::make_unique<OverlayPanel> ("DISPOSITIVOS", *devices);
        sheets.push_back (devicesSheet.get());
    }

    setLookAndFeel (&lookAndFeel);
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    addAndMakeVisible (header);

    actionBar.onOpenLibrary = [this]
    {
        refreshLibraryPanel();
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
    actionBar.hasDevices = deviceHost != nullptr;
    actionBar.resized();
    actionBar.onKeyboardToggled = [this] (bool on)
    {
        keyboardShown = on;
        resized();
    };
    actionBar.onNewTimbre = [this] { confirmNewTimbre(); };
    actionBar.onRandomTimbre = [this] { applyRandomTimbre(); };
    addAndMakeVisible (actionBar);

    sidePanelsButton.setClickingTogglesState (true);
    sidePanelsButton.setTooltip ("Esconde os pads e o master para dar espaco aos layers");
    sidePanelsButton.onClick = [this]
    {
        sidePanelsHidden = sidePanelsButton.getToggleState();
        resized();
    };
    addChildComponent (sidePanelsButton);

    presetBar.setVisible (jsonfile::toBool (session.getSettings().getValue ("ui.presetBar", true), true));
    addChildComponent (presetBar);

    for (int layer = 0; layer < maxLayers; ++layer)
    {
        auto* strip = layerStrips.add (new LayerComponent (layer, session));
        strip->onChooseInstrument = [this] (int l) { openLibraryFor (l); };
        strip->onOpenDetail = [this] (int l) { showLayerDetail (l); };
        layerStripArea.addAndMakeVisible (strip);
    }

    for (auto* viewport : {&layerViewport, &mixerViewport})
    {
        viewport->setScrollBarsShown (false, false, false, true);
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    }

    layerViewport.setViewedComponent (&layerStripArea, false);
    addAndMakeVisible (layerViewport);

    addAndMakeVisible (masterPanel);
    padStrip.onOpenPads = [this] { openPads(); };
    addAndMakeVisible (padStrip);

    addLayerButton.setTooltip ("Adicionar um layer (ate " + juce::String (maxLayers) + "); fica salvo no preset");
    removeLayerButton.setTooltip ("Remover o ultimo layer (o timbre carregado nele e descarregado)");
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
    addChildComponent (mixerViewport);

    wireControls();
    setUpKeyboardRow();

    for (auto* sheet : sheets)
    {
        sheet->onClose = [this] { closeSheets(); };
        addChildComponent (sheet);
    }

    browser.onLoaded = [this] (int) { closeSheets(); };
    presetList.onLoaded = [this] { closeSheets(); };
    session.addChangeListener (this);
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

    if (deviceHost != nullptr)
    {
        if (auto* midi = deviceHost->getMidiManager())
            midi->addChangeListener (this);

        deviceHost->onDevicesChanged = [this] { refreshOutputs(); };
    }

    changeListenerCallback (nullptr);
    setSize (limits::contentWidth, limits::contentHeight);
    startTimer (refreshIntervalMs);
}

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

    layerDetail.onLayerChanged = [this]
    {
        layerSheet.setTitle ("LAYER " + juce::String (layerDetail.getLayerIndex() + 1));
        layerSheet.resized();
        layerSheet.repaint();
    };
    layerSheet.inlineTitle = true;
    layerSheet.resized();
    addChildComponent (masterStrip);
    layerDetail.onChooseInstrument = [this] (int l) { openLibraryFor (l); };

    if (devices != nullptr)
        devices->onClose = [this] { closeSheets(); };

    savePreset.onSave = [this] (const juce::String& name, const juce::String& description)
    {
        // The handler may replace or clear itself while it runs.
        if (auto handler = pendingSaveHandler)
        {
            handler (name, description);
            return;
        }

        if (const auto saved = session.savePresetAs (name, description); saved.failed())
        {
            savePreset.showError (presetfiles::saveFailedText (saved.getErrorMessage()));
            return;
        }

        closeSheets();
    };
    savePreset.onCancel = [this] { closeSheets(); };
    presetList.onAskName =
        [this] (const juce::String& title, const juce::String& initialName, PresetListComponent::NameHandler onName)
    { askPresetName (title, initialName, std::move (onName)); };

    if (devices != nullptr)
        devices->onOpenSettings = [this]
        {
            settings.refresh();
            showSheet (settingsSheet);
        };

    pitchWheel.onChange = [this] (int value) { processor.engine.events.pitchWheel (value); };
    modWheel.onChange = [this] (int value) { processor.engine.events.modulationWheel (value); };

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
    keyboard.lowestNote = 36;
    keyboard.rebuildLayout();
    addAndMakeVisible (keyboard);

    styleCaption (*this, velocityCurveLabel, "VELOCITY CURVE");
    styleCaption (*this, outputLabel, "OUTPUT");

    velocityCurveBox.addItem ("Normal", 1);
    velocityCurveBox.addItem ("Soft", 2);
    velocityCurveBox.addItem ("Hard", 3);
    velocityCurveBox.addItem ("Fixa", 4);
    selectCurrentCurve();
    velocityCurveBox.onChange = [this] { curveChosen(); };
    addAndMakeVisible (velocityCurveBox);

    outputBox.onChange = [this] { outputChosen(); };
    addAndMakeVisible (outputBox);
    refreshOutputs();

    styleCaption (*this, taglineLabel, juce::String (brand::tagline).toUpperCase());
    taglineLabel.setJustificationType (juce::Justification::centred);
}

MidiLearn* MainComponent::getMidiLearn()
{
    return &session.getMidiLearn();
}

void MainComponent::selectCurrentCurve()
{
    int curve = processor.engine.events.velocityCurve;

    if (deviceHost != nullptr)
        if (auto* midi = deviceHost->getMidiManager())
            curve = (int) midi->getVelocityCurve();

    velocityCurveBox.setSelectedId (curve + 1, juce::dontSendNotification);
}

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
    SF2Info info;
    auto error = SoundFontLoader::listPresets (file, info);

    if (error == LoadError::ok && info.presets.empty())
        error = LoadError::presetNotFound;

    if (error != LoadError::ok)
    {
        const auto message = describe (error);
        juce::Logger::writeToLog ("KZR erro: " + file.getFileName() + ": " + message);
        showAlert (file.getFileName(), message);
        return;
    }

    auto reference = FileReference::forFile (file);
    reference.bookmark = {};
    library.importReference (reference, {});
    library.save(); // a failure is logged, and the panel's status line keeps it
    refreshLibraryPanel();

    session.loadIntoLayer (0, FileReference::forFile (file), 0, info.presets.front().name);
}

void MainComponent::showAlert (const juce::String& title, const juce::String& message)
{
    // The toolkit cannot place an alert window without a display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    // Asynchronous: the message loop, and with it the sound, goes on meanwhile.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}

void MainComponent::refreshLibraryPanel()
{
    browser.getLibraryPanel().refresh();
}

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

    for (auto* candidate : manager.getAvailableDeviceTypes())
        if (candidate->getTypeName() == manager.getCurrentAudioDeviceType())
            type = candidate;

    if (type == nullptr && !manager.getAvailableDeviceTypes().isEmpty())
        type = manager.getAvailableDeviceTypes().getFirst();

    const auto names = type != nullptr ? type->getDeviceNames (false) : juce::StringArray();
    const auto setup = manager.getAudioDeviceSetup();
    int current = 0;

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i].isNotEmpty())
            outputBox.addItem (names[i], i + 1);

        if (names[i] == setup.outputDeviceName)
            current = i + 1;
    }

    if (names.isEmpty())
        outputBox.addItem ("Stereo", 1);

    outputBox.setSelectedId (current < 2 ? 1 : current, juce::dontSendNotification);
}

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

void MainComponent::showSheet (OverlayPanel& sheet)
{
    closeSheets();
    sheet.setBounds (getLocalBounds());
    sheet.setVisible (true);
    sheet.toFront (true);
}

void MainComponent::closeSheets()
{
    for (auto* sheet : sheets)
        sheet->setVisible (false);

    rescanPresets();

    if (keyboard.isShowing())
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

void MainComponent::openLibraryFor (int layer)
{
    browser.setTargetLayer (juce::jlimit (0, maxLayers - 1, layer));
    refreshLibraryPanel();
    showSheet (librarySheet);
}

void MainComponent::openPresets()
{
    presetList.refresh();
    showSheet (presetsSheet);
}

void MainComponent::openPads()
{
    pads.refresh();
    showSheet (padsSheet);
}

void MainComponent::openMaster()
{
    masterSheetContent.layout = 3;
    masterSheetContent.compact = true;
    masterSheetContent.resized();
    showSheet (masterSheet);
}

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

void MainComponent::askPresetName (const juce::String& title, const juce::String& initialName,
                                   PresetListComponent::NameHandler onName)
{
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

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showPresetTexts();
    selectCurrentCurve();
    logLayerChanges();

    if (session.getLayerCount() != shownLayerCount)
        resized();
}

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

        const auto text = transposeText (value);

        if (actionBar.transposeButton.getButtonText() != text)
        {
            actionBar.transposeButton.setButtonText (text);
            actionBar.transposeButton.setToggleState (value != 0, juce::dontSendNotification);
        }
    }

    auto& pads = processor.engine.padPlayer;
    actionBar.padsButton.setToggleState (pads.sounding.load() || pads.currentKey.load (std::memory_order_relaxed) >= 0,
                                         juce::dontSendNotification);

    const auto key = processor.engine.padPlayer.currentKey.load (std::memory_order_relaxed);

    if (key != padStrip.shownKey)
    {
        padStrip.shownKey = key;
        padStrip.repaint();
    }

    const auto follow = [] (WheelComponent& wheel, float v)
    {
        v = juce::jlimit (0.0f, 1.0f, v);

        if (std::abs (v - wheel.value) >= 0.0001f)
            wheel.setValue (v);
    };
    follow (pitchWheel, (float) processor.engine.events.pitchBendValue / 16383.0f);
    follow (modWheel, (float) processor.engine.events.modWheelValue / 127.0f);

    if (deviceHost != nullptr)
    {
        const auto status = deviceHost->getStatus();
        actionBar.devicesButton.setToggleState ((status.running && status.usb) || !status.midiInputs.isEmpty(),
                                                juce::dontSendNotification);
    }

    logLayerChanges();
}

void MainComponent::paint (juce::Graphics& g)
{
    mainscreen::paint (g, getLocalBounds(), wordmarkArea, footerArea, layoutMode);
}

void MainComponent::hideKeyboardRow()
{
    wordmarkArea = {};

    for (auto* c : std::initializer_list<juce::Component*>{&keyboard, &pitchWheel, &modWheel, &velocityCurveLabel,
                                                           &velocityCurveBox, &outputLabel, &outputBox, &taglineLabel,
                                                           &transposeStepper})
        c->setVisible (false);
}

void MainComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto minSide = juce::jmin (w, h);

    for (auto* sheet : sheets)
        sheet->setBounds (0, 0, w, h);

    const auto mode = h > w ? LayoutMode::Portrait : (minSide < 600 || w < 1100) ? LayoutMode::Small : LayoutMode::Wide;
    const bool compactHeader = minSide < 600 || w < 900 || (h < 800 && keyboardShown);
    layoutMode = mode;
    header.compact = compactHeader;
    header.repaint();
    layoutActionBar (mode, minSide < 600);

    shownLayerCount = juce::jlimit (1, maxLayers, session.getLayerCount());
    const bool small = mode == LayoutMode::Small;
    const bool useMixerStrips = small || (mode == LayoutMode::Wide && session.getLayerCount() > 5);

    layerViewport.setVisible (!useMixerStrips);
    mixerViewport.setVisible (useMixerStrips);
    masterPanel.setVisible (!small);
    masterStrip.setVisible (small && !sidePanelsHidden);
    padStrip.setVisible (!(small && sidePanelsHidden));
    sidePanelsButton.setVisible (small);
    sidePanelsButton.setToggleState (sidePanelsHidden, juce::dontSendNotification);

    for (int i = 0; i < maxLayers; ++i)
    {
        layerStrips[i]->setVisible (!useMixerStrips && i < shownLayerCount);
        mixerStrips[i]->setVisible (useMixerStrips && i < shownLayerCount);
    }

    addLayerButton.setEnabled (shownLayerCount < maxLayers);
    removeLayerButton.setEnabled (shownLayerCount > 1);
    layerViewport.setScrollOnDragMode (mode == LayoutMode::Portrait ? juce::Viewport::ScrollOnDragMode::nonHover
                                                                    : juce::Viewport::ScrollOnDragMode::never);

    auto area = getLocalBounds();

    if (small)
        footerArea = {};
    else
        footerArea = takeBottom (area, 28);

    header.setVisible (!small);

    if (!small)
        header.setBounds (takeTop (area, compactHeader ? 60 : 100).withX (0).withWidth (w));

    actionBar.showWordmark = small;
    actionBar.repaint();
    actionBar.setBounds (takeTop (area, minSide < 600 ? 44 : 54));

    if (presetBar.isVisible())
        presetBar.setBounds (takeTop (area, minSide < 600 ? 28 : 32));

    if (mode == LayoutMode::Portrait)
    {
        layoutKeyboardBar (takeBottom (area, 120), true);
    }
    else if (keyboardShown && small)
    {
        const auto rest = area.getHeight();
        layoutKeyboardBar (takeBottom (area, rest < 228 ? 76 : juce::jmin (rest / 3, 120)), true);
    }
    else if (keyboardShown)
    {
        layoutKeyboardBar (takeBottom (area, w < 1400 ? 130 : 150), false);
    }
    else
    {
        hideKeyboardRow();
    }

    if (mode == LayoutMode::Portrait)
        layoutPortrait (area);
    else if (small)
        layoutSmall (area);
    else
        layoutWide (area, useMixerStrips);

    transposeStepper.setVisible (false);
    repaint();
}

void MainComponent::layoutActionBar (LayoutMode mode, bool tight)
{
    actionBar.tight = tight;
    const std::array<std::pair<IconButton*, const char*>, 4> captions{{{&actionBar.savePresetButton, "SALVAR"},
                                                                       {&actionBar.randomButton, "RANDOM"},
                                                                       {&actionBar.settingsButton, "CONFIG"},
                                                                       {&actionBar.padsButton, "PADS"}}};

    for (const auto& [button, caption] : captions)
        button->setButtonText (tight ? juce::String() : juce::String (caption));

    actionBar.small = mode == LayoutMode::Small;
    actionBar.wide = mode == LayoutMode::Wide;
    actionBar.keyboardButton.setVisible (mode != LayoutMode::Portrait);
    actionBar.keyboardButton.setToggleState (keyboardShown, juce::dontSendNotification);
    actionBar.showTranspose = true;
    actionBar.transposeButton.setVisible (true);
    actionBar.resized();
}

void MainComponent::layoutPortrait (juce::Rectangle<int> body)
{
    const auto cw = juce::jmax (body.getWidth() - 16, 0);
    const auto ch = juce::jmax (body.getHeight() - 8, 0);
    const auto t = body.getY() + 4;
    int rest = ch;

    masterPanel.layout = 1;
    masterPanel.compact = true;
    const auto mh = juce::jmin (ch, 250);
    masterPanel.setBounds (8, t + ch - mh, cw, mh);
    masterPanel.resized();
    rest -= mh;

    rest -= juce::jmin (rest, 6);
    const auto ph = juce::jmin (rest, 120);
    padStrip.setBounds (8, t + rest - ph, cw, ph);
    rest -= ph;

    rest -= juce::jmin (rest, 6);
    const auto r = juce::jmin (rest, 30);
    const auto ry = t + rest - r;
    const auto by = ry - (30 - r) / 2 + 1;
    const auto bx = (cw - 72) / 2;
    addLayerButton.setBounds (bx + 9, by, 28, 28);
    removeLayerButton.setBounds (bx + 43, by, 28, 28);
    addLayerButton.setVisible (true);
    removeLayerButton.setVisible (true);
    rest -= r;

    rest -= juce::jmin (rest, 6);
    layerViewport.setBounds (8, t, cw, rest);
    layerViewport.setScrollBarsShown (false, false, false, true);
    layerStripArea.setBounds (0, 0, cw, shownLayerCount * 448 - 8);

    for (int i = 0; i < maxLayers; ++i)
    {
        layerStrips[i]->setDensity (LayerComponent::Compact);
        layerStrips[i]->setBounds (0, i * 448, cw, 440);
    }
}

void MainComponent::layoutSmall (juce::Rectangle<int> body)
{
    const auto cw = juce::jmax (body.getWidth() - 16, 0);
    const auto ch = juce::jmax (body.getHeight() - 8, 0);
    const auto t = body.getY() + 4;
    int rest = cw;

    if (!sidePanelsHidden)
    {
        const auto n = juce::jmin (shownLayerCount, 5);
        const auto msw = juce::jmin (cw, juce::jmax ((cw - 6 * n) / (n + 1), 64));
        masterStrip.setBounds (8 + cw - msw, t, msw, ch);
        rest -= msw;
        rest -= juce::jmin (rest, 6);
        const auto pw = juce::jmin (rest, 52);
        padStrip.setBounds (8 + rest - pw, t, pw, ch);
        rest -= pw;
        rest -= juce::jmin (rest, 6);
    }

    const auto c = juce::jmin (rest, 26);
    const auto cx = rest - (c + (26 - c) / 2);
    const auto bt = t + (ch - 96) / 2;
    sidePanelsButton.setBounds (cx + 8, bt, 26, 26);
    addLayerButton.setBounds (cx + 9, bt + 33, 24, 28);
    removeLayerButton.setBounds (cx + 9, bt + 67, 24, 28);
    addLayerButton.setVisible (true);
    removeLayerButton.setVisible (true);
    rest -= c;
    rest -= juce::jmin (rest, 4);

    const auto vw = rest;
    mixerViewport.setBounds (8, t, vw, ch);
    mixerViewport.setScrollBarsShown (false, false, false, true);
    mixerViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);

    const auto n = shownLayerCount;
    const auto sw = juce::jmax ((vw - 6 * n + 6) / n, 58);
    const auto cwid = (sw + 6) * n - 6;
    mixerStripArea.setBounds (0, 0, juce::jmax (cwid, vw), ch);

    for (int i = 0; i < maxLayers; ++i)
        mixerStrips[i]->setBounds (i * (sw + 6), 0, sw, mixerStripArea.getHeight());

    if (shownLayerCount > lastMixerLayoutCount)
        mixerViewport.setViewPosition (juce::jmax (cwid - vw, 0), 0);

    lastMixerLayoutCount = shownLayerCount;
}

void MainComponent::layoutWide (juce::Rectangle<int> body, bool useMixerStrips)
{
    const auto w = getWidth();
    const auto cw = juce::jmax (body.getWidth() - 32, 0);
    const auto ch = juce::jmax (body.getHeight() - 16, 0);
    const auto t = body.getY() + 8;
    const bool narrow = w < 1400;
    int rest = cw;

    masterPanel.layout = narrow ? 1 : 0;
    masterPanel.compact = narrow;
    const auto mw = juce::jmin (cw, narrow ? 200 : 250);
    masterPanel.setBounds (16 + cw - mw, t, mw, ch);
    masterPanel.resized();
    rest -= mw;

    rest -= juce::jmin (rest, 10);
    const auto pw = juce::jmin (rest, 58);
    padStrip.setBounds (16 + rest - pw, t, pw, ch);
    rest -= pw;

    rest -= juce::jmin (rest, 8);
    const auto c = juce::jmin (rest, 32);
    const auto cx = rest - (c + (32 - c) / 2);
    const auto bt = t + (ch - 64) / 2;
    addLayerButton.setBounds (cx + 17, bt + 1, 30, 28);
    removeLayerButton.setBounds (cx + 17, bt + 35, 30, 28);
    addLayerButton.setVisible (true);
    removeLayerButton.setVisible (true);
    rest -= c;
    rest -= juce::jmin (rest, 6);

    const auto vw = rest;
    const auto n = shownLayerCount;

    if (useMixerStrips)
    {
        const auto sw = juce::jmax ((vw - 8 * n + 8) / n, 72);
        const auto cwid = (sw + 8) * n - 8;
        mixerViewport.setBounds (16, t, vw, ch);
        mixerViewport.setScrollBarsShown (false, cwid > vw, false, true);
        mixerStripArea.setBounds (0, 0, juce::jmax (cwid, vw),
                                  ch - (cwid > vw ? mixerViewport.getScrollBarThickness() : 0));

        for (int i = 0; i < maxLayers; ++i)
            mixerStrips[i]->setBounds (i * (sw + 8), 0, sw, mixerStripArea.getHeight());

        return;
    }

    const auto sw = juce::jmax (narrow ? 176 : 200, (vw - 10 * n + 10) / n);
    const auto cwid = (sw + 10) * n - 10;
    layerViewport.setBounds (16, t, vw, ch);
    layerViewport.setScrollBarsShown (false, cwid > vw, false, true);
    layerStripArea.setBounds (0, 0, juce::jmax (cwid, vw),
                              ch - (cwid > vw ? layerViewport.getScrollBarThickness() : 0));

    for (int i = 0; i < maxLayers; ++i)
    {
        layerStrips[i]->setDensity (narrow ? LayerComponent::Compact : LayerComponent::Regular);
        layerStrips[i]->setBounds (i * (sw + 10), 0, sw, layerStripArea.getHeight());
    }
}

void MainComponent::layoutKeyboardBar (juce::Rectangle<int> area, bool compact)
{
    keyboard.setVisible (true);
    pitchWheel.setVisible (true);
    modWheel.setVisible (true);

    const auto m = compact ? 8 : 20;
    const auto ww = compact ? 40 : 50;
    const auto g = compact ? 8 : 16;
    const auto iw = juce::jmax (area.getWidth() - 2 * m, 0);
    const auto ih = juce::jmax (area.getHeight() - 12, 0);
    const auto ty = area.getY() + 6;
    const auto lx = area.getX() + m;

    int x = lx;
    int r = iw;
    const auto take = [&] (int size)
    {
        const auto used = juce::jmin (size, r);
        const auto at = x;
        x += used;
        r -= used;
        return std::pair<int, int> (at, used);
    };

    const auto [px, pwidth] = take (ww);
    pitchWheel.setBounds (px, ty, pwidth, ih);
    take (4);
    const auto [mx, mwidth] = take (ww);
    modWheel.setBounds (mx, ty, mwidth, ih);
    take (g);
    const auto kx = x;

    transposeStepper.setVisible (false);

    if (compact)
    {
        wordmarkArea = {};

        for (auto* c : std::initializer_list<juce::Component*>{&velocityCurveLabel, &velocityCurveBox, &outputLabel,
                                                               &outputBox, &taglineLabel})
            c->setVisible (false);

        keyboard.setBounds (kx, ty, r, ih);
        return;
    }

    const auto h = area.getHeight();
    const auto bw = juce::jmin (r, 200);
    const auto bx = lx + iw - bw;
    const auto reserve = juce::jmin (r, 240);
    const auto s = r - reserve;
    const auto colw = juce::jmin (s, 150);
    const auto colx = kx + s - colw;

    int left = ih;
    int y = ty;
    const auto place = [&] (juce::Component& c, int size)
    {
        const auto used = juce::jmin (size, left);
        c.setBounds (colx, y, colw, used);
        y += used;
        left -= used;
    };
    place (velocityCurveLabel, 16);
    place (velocityCurveBox, 28);
    const auto gap = juce::jmin (8, left);
    y += gap;
    left -= gap;
    place (outputLabel, 16);
    place (outputBox, 28);

    const auto mh = juce::jmin (juce::jmax (h - 32, 0), 44);
    wordmarkArea = {bx + 6, area.getY() + 20, juce::jmax (bw, 12) - 12, juce::jmax (mh - 8, 0)};
    taglineLabel.setBounds (bx, ty + mh + 10, bw, juce::jmin (juce::jmax (h - 32, 0) - mh, 18));

    for (auto* c : std::initializer_list<juce::Component*>{&velocityCurveLabel, &velocityCurveBox, &outputLabel,
                                                           &outputBox, &taglineLabel})
        c->setVisible (true);

    const auto k = (s - colw) - juce::jmin (s - colw, 16);
    keyboard.setBounds (kx, ty, k, ih);
}
} // namespace kzr
