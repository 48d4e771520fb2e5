#pragma once

#include "main_screen/MainComponent.h"
#include "panels/PresetSession.h"
#include "session/LibraryManager.h"
#include "shell/DesktopFileAccess.h"
#include "support/Display.h"

#include <memory>

namespace kzr::test
{
// The main screen over a session, a preset folder and a library in a fresh
// data folder, built as start-up builds them (no device host).
struct MainScreenRig : PresetSession
{
    MainScreenRig()
        : library (folder.child ("library.json"))
    {
        controller->setLibrary (&library);
        main = std::make_unique<MainComponent> (*controller, nullptr, library, fileAccess);
    }

    ~MainScreenRig() { main.reset(); }

    LibraryManager library;
    DesktopFileAccess fileAccess;
    std::unique_ptr<MainComponent> main;
};
} // namespace kzr::test
