#pragma once

#include "controls/IconButton.h"
#include "controls/KeyboardComponent.h"
#include "controls/KzrLookAndFeel.h"
#include "controls/WheelComponent.h"
#include "main_screen/ActionBarComponent.h"
#include "main_screen/HeaderComponent.h"
#include "main_screen/LayerComponent.h"
#include "main_screen/LayerDetailComponent.h"
#include "main_screen/LayoutMode.h"
#include "main_screen/MasterComponent.h"
#include "main_screen/MasterStripComponent.h"
#include "main_screen/MixerStripComponent.h"
#include "main_screen/OverlayPanel.h"
#include "main_screen/PadStripComponent.h"
#include "main_screen/SavePresetComponent.h"
#include "main_screen/TransposePanel.h"
#include "main_screen/TransposeStepper.h"
#include "panels/BrowserComponent.h"
#include "panels/DevicesComponent.h"
#include "panels/PadsComponent.h"
#include "panels/PresetBarComponent.h"
#include "panels/PresetListComponent.h"
#include "panels/SettingsComponent.h"
#include "session/MidiLearn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace kzr
{
class AudioDeviceHost;
class FileAccess;
class LibraryManager;
class PlayerProcessor;
class SessionController;

// The main window's content: header, layer or mixer strips, master and pad
// strips, the keyboard row and every sheet over them. Holds no model of its own;
// reaches the session, the processor, the device host and the library through
// references. Message thread only.
class MainComponent : public juce::Component, public MidiLearnHost, private juce::ChangeListener, private juce::Timer
{
public:
    // deviceHost may be null (no device host: no devices sheet, "DAW" output).
    MainComponent (SessionController& session, AudioDeviceHost* deviceHost, LibraryManager& library,
                   FileAccess& fileAccess);
    ~MainComponent() override;

    MidiLearn* getMidiLearn() override;

    // A file named on the command line or by a second launch: when it lists at
    // least one preset it goes into the library (saved at once; a failed save
    // shows on the library panel's status line) and its first preset loads
    // into layer 1. Otherwise the loader's message, or for a path that is not
    // UTF-8 unstorableNameText, is logged ("KZR erro: ") and shown in an
    // alert over the window that does not wait for an answer.
    void openFile (const juce::File& file);
    // A named file whose name the library could not keep (not UTF-8): logged
    // ("KZR erro: " with the path as shown) and said in an alert titled with
    // the file's name as shown.
    void refuseUnstorableName (const juce::String& shownPath, const juce::String& shownName);
    // The same for any reason a named path is not opened (the reason's text).
    void refuseNamedPath (const juce::String& shownPath, const juce::String& shownName, const juce::String& reason);

    // Fills the output box from the device host (or "DAW", disabled, without one).
    void refreshOutputs();

    // The library panel shows the library's current entries again.
    void refreshLibraryPanel();
    // The same after a folder import made outside the panel, with what it left out.
    void showLibraryImport (const LibraryManager::ImportResult& result);

    // Sheets: at most one visible at a time.
    void showSheet (OverlayPanel& sheet);
    void closeSheets();
    void showLayerDetail (int layer);
    void openLibraryFor (int layer);
    void openPresets();
    void openMaster();
    void openPads();
    void saveDialog();
    // The save sheet asks for a name; it stays open, with the line onName
    // answers under its fields, for as long as onName fails.
    void askPresetName (const juce::String& title, const juce::String& initialName,
                        PresetListComponent::NameHandler onName,
                        PresetListComponent::Replacing replacing = PresetListComponent::Replacing::never);
    // The save sheet's save once no question stands in the way: the waiting
    // name request's handler, or the session saved under the name.
    void saveNamed (const juce::String& name, const juce::String& description);
    void confirmNewTimbre();
    void applyRandomTimbre();

    void paint (juce::Graphics& g) override;
    void resized() override;

    SessionController& session;
    PlayerProcessor& processor;
    AudioDeviceHost* const deviceHost;
    LibraryManager& library;

    // The save sheet's save calls this instead of saving through the session
    // while a name request of the preset list waits for its answer. A save
    // that fails keeps the sheet open with its reason under the fields.
    std::function<void (const juce::String& name, const juce::String& description)> pendingSaveHandler;
    // Whether that request may replace another preset's file after asking.
    PresetListComponent::Replacing pendingReplacing = PresetListComponent::Replacing::never;

    KzrLookAndFeel lookAndFeel;
    LayoutMode layoutMode = LayoutMode::Wide;
    int shownLayerCount = 5;

    HeaderComponent header;
    ActionBarComponent actionBar;
    PresetBarComponent presetBar;
    juce::OwnedArray<LayerComponent> layerStrips;
    juce::Component layerStripArea;
    juce::Viewport layerViewport;
    MasterComponent masterPanel;
    PadStripComponent padStrip;
    IconButton addLayerButton;
    IconButton removeLayerButton;
    juce::OwnedArray<MixerStripComponent> mixerStrips;
    juce::Component mixerStripArea;
    juce::Viewport mixerViewport;
    MasterStripComponent masterStrip;
    int lastMixerLayoutCount = 0;
    IconButton sidePanelsButton;
    bool sidePanelsHidden = false;
    bool keyboardShown = false;
    WheelComponent pitchWheel;
    WheelComponent modWheel;
    TransposeStepper transposeStepper;
    int lastStoredTranspose = 0;
    KeyboardComponent keyboard;
    juce::Label velocityCurveLabel;
    juce::Label outputLabel;
    juce::Label taglineLabel;
    juce::Rectangle<int> wordmarkArea;
    juce::ComboBox velocityCurveBox;
    juce::ComboBox outputBox;

    BrowserComponent browser;
    PresetListComponent presetList;
    PadsComponent pads;
    SettingsComponent settings;
    LayerDetailComponent layerDetail;
    MasterComponent masterSheetContent;
    TransposePanel transposePanel;
    std::unique_ptr<DevicesComponent> devices;
    SavePresetComponent savePreset;

    OverlayPanel librarySheet;
    OverlayPanel presetsSheet;
    OverlayPanel settingsSheet;
    OverlayPanel layerSheet;
    OverlayPanel masterSheet;
    OverlayPanel saveSheet;
    OverlayPanel padsSheet;
    OverlayPanel transposeSheet;
    std::unique_ptr<OverlayPanel> devicesSheet;
    std::vector<OverlayPanel*> sheets;
    juce::Rectangle<int> footerArea;

    // No part of the screen would show a tooltip without one.
    juce::TooltipWindow tooltipWindow{this};

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    void wireControls();
    void setUpKeyboardRow();
    void showPresetTexts();
    void selectCurrentCurve();
    void logLayerChanges();
    void focusNameEditorLater();
    void showAlert (const juce::String& title, const juce::String& message);
    void outputChosen();
    void curveChosen();
    void layoutKeyboardBar (juce::Rectangle<int> area, bool compact);
    void layoutPortrait (juce::Rectangle<int> body);
    void layoutSmall (juce::Rectangle<int> body);
    void layoutWide (juce::Rectangle<int> body, bool useMixerStrips);
    void hideKeyboardRow();
    void offerKeysToKeyboard();
    void layoutActionBar (LayoutMode mode, bool tight);
    void rescanPresets();

    // Each layer's word and title as last logged, so that only changes are logged.
    std::array<juce::String, 10> loggedLayerStates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace kzr
