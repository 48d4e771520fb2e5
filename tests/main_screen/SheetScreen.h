#pragma once

// The main screen on the display with every sheet it can open, for tests of
// the keys and the focus inside the sheets.

#include "main_screen/MainComponent.h"
#include "panels/SettingsRig.h"
#include "session/LibraryManager.h"
#include "shell/DesktopFileAccess.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace kzr::test
{
// The main screen with a device host (so that the devices sheet exists) in a
// window of its own on the display.
struct ScreenOnDisplay
{
    explicit ScreenOnDisplay (int w, int h)
        : library (rig.folder.child ("library.json"))
    {
        rig.controller->setLibrary (&library);
        main = std::make_unique<MainComponent> (*rig.controller, &rig.startHost(), library, fileAccess);
        window.setSize (w, h);
        window.addAndMakeVisible (*main);
        main->setBounds (window.getLocalBounds());
        main->actionBar.onKeyboardToggled (true);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~ScreenOnDisplay()
    {
        window.removeFromDesktop();
        main.reset();
    }

    juce::ComponentPeer& peer() { return *window.getPeer(); }

    SettingsRig rig;
    LibraryManager library;
    DesktopFileAccess fileAccess;
    std::unique_ptr<MainComponent> main;
    juce::Component window;
};

// The component with the keyboard focus, and a name for it in messages.
inline juce::Component* focused()
{
    return juce::Component::getCurrentlyFocusedComponent();
}

inline std::string describe (juce::Component* c)
{
    if (c == nullptr)
        return "nothing";
    return std::string (typeid (*c).name()) + " \"" + c->getName().toStdString() + "\"";
}

// One sheet: how the main screen opens it and which frame it is.
struct SheetCase
{
    const char* name;
    std::function<void (MainComponent&)> open;
    std::function<OverlayPanel&(MainComponent&)> sheet;
};

inline const std::vector<SheetCase>& sheetCases()
{
    static const std::vector<SheetCase> cases = {
        {"save", [] (MainComponent& m) { m.saveDialog(); },
         [] (MainComponent& m) -> OverlayPanel& { return m.saveSheet; }},
        {"transpose", [] (MainComponent& m) { m.actionBar.onOpenTranspose(); },
         [] (MainComponent& m) -> OverlayPanel& { return m.transposeSheet; }},
        {"layer detail", [] (MainComponent& m) { m.showLayerDetail (0); },
         [] (MainComponent& m) -> OverlayPanel& { return m.layerSheet; }},
        {"master", [] (MainComponent& m) { m.openMaster(); },
         [] (MainComponent& m) -> OverlayPanel& { return m.masterSheet; }},
        {"settings", [] (MainComponent& m) { m.actionBar.onOpenSettings(); },
         [] (MainComponent& m) -> OverlayPanel& { return m.settingsSheet; }},
        {"devices", [] (MainComponent& m) { m.actionBar.onOpenDevices(); },
         [] (MainComponent& m) -> OverlayPanel& { return *m.devicesSheet; }},
        {"library", [] (MainComponent& m) { m.openLibraryFor (0); },
         [] (MainComponent& m) -> OverlayPanel& { return m.librarySheet; }},
        {"presets", [] (MainComponent& m) { m.openPresets(); },
         [] (MainComponent& m) -> OverlayPanel& { return m.presetsSheet; }},
        {"pads", [] (MainComponent& m) { m.openPads(); },
         [] (MainComponent& m) -> OverlayPanel& { return m.padsSheet; }},
    };
    return cases;
}
} // namespace kzr::test
