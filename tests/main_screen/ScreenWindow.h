#pragma once

#include "engine/PlayerProcessor.h"
#include "main_screen/MainComponent.h"
#include "shell/MainWindow.h"
#include "support/MainScreenRig.h"
#include "support/WaitUntil.h"
#include "support/XKeyboard.h"

#include <memory>
#include <string>
#include <vector>

namespace kzr::test
{
using Events = std::vector<std::string>;

// The notes the main screen sent since the last look: "on 60" or "off 60".
inline Events notesSent (MainComponent& main)
{
    auto& events = main.processor.engine.events;
    Events out;
    const auto count = events.collectEvents ({});

    for (int i = 0; i < count; ++i)
    {
        const auto& e = events.blockEvents[(size_t) i].event;

        if (e.isNoteStart() || e.isNoteEnd())
            out.push_back ((e.isNoteStart() ? "on " : "off ") + std::to_string ((int) e.data1));
    }

    return out;
}

// The main screen in the program's own window, which starts at the screen's
// size (the window fits it to the display) and takes the focus as it appears.
struct ScreenWindow
{
    ScreenWindow (MainScreenRig& rig, int w, int h)
        : main (*rig.main)
    {
        main.setSize (w, h);
        window = std::make_unique<MainWindow> ("Korvala Player", rig.main.release());
    }

    void resize (int w, int h) { window->setSize (w, h); }

    juce::ComponentPeer& peer() { return *window->getPeer(); }

    MainComponent& main;
    std::unique_ptr<MainWindow> window;
};

// One real key stroke of "a": true when its note started and stopped.
inline bool keyAPlays (MainComponent& main, XKeyboard& keys)
{
    notesSent (main);
    keys.press ('a');
    const auto started = waitUntil ([&] { return !main.keyboard.keyNotes.empty(); }, 3000);
    keys.release ('a');
    const auto stopped = waitUntil ([&] { return main.keyboard.keyNotes.empty(); }, 3000);
    return started && stopped && notesSent (main) == Events{"on 60", "off 60"};
}
} // namespace kzr::test
