/*
 * Tests for the main screen. Each builds a Session that wires a processor, settings, presets and a
 * library into a SessionController as start-up does, then drives a MainComponent through its
 * members: opening files, resizing it into a layout mode, opening sheets, clicking, scrolling,
 * turning wheels and tearing it down. Results are read back through the controller's layer status,
 * the library's entries, files in the temporary folder, captured log lines, component visibility
 * and bounds, and the processor's event queue. Tests in the OnDisplay group need a real display
 * and send input through the window's peer; the others mostly call the components' callbacks
 * directly.
 */
#include "main_screen/MainComponent.h"
#include "controls/MouseEvents.h"
#include "engine/PlayerProcessor.h"
#include "panels/SettingsRig.h"
#include "session/AppSettings.h"
#include "session/LibraryManager.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "shell/DesktopFileAccess.h"
#include "shell/Diagnostics.h"
#include "shell/LaunchPath.h"
#include "support/AudioFileWriter.h"
#include "support/Display.h"
#include "support/LogCapture.h"
#include "support/OddNames.h"
#include "support/PeerInput.h"
#include "support/Scoped.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"
#include "support/XNotices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <typeinfo>

using namespace kzr;

namespace
{
// The objects the main component works with, built as start-up builds them.
struct Session
{
    // Members are built in declaration order: processor, settings, presets, then the empty
    // controller pointer, the library and the file access. All of them exist before this body
    // runs, so the body can create the preset folder, scan it and only then build the controller
    // on top of them.
    explicit Session (const test::TempFolder& folder)
        : settings (folder.child ("settings.json"))
        , presets (folder.child ("Presets"))
        , library (folder.child ("library.json"))
    {
        // The preset folder is made before the scan, so the scan and the later file counts in
        // several tests both work on an existing, empty folder.
        presets.folder.createDirectory();
        presets.scan();
        // The controller is built here rather than in the initialiser list so that it starts from
        // a preset manager that has already scanned its folder.
        controller = std::make_unique<SessionController> (processor, presets, settings);
        // Only a pointer is handed over; the library member is already constructed, since all
        // members are built before the constructor body runs.
        controller->setLibrary (&library);
    }

    PlayerProcessor processor;
    AppSettings settings;
    PresetManager presets;
    // Held by pointer so its construction can wait until the preset folder exists and has been
    // scanned.
    std::unique_ptr<SessionController> controller;
    LibraryManager library;
    DesktopFileAccess fileAccess;
};
} // namespace

// Writes a short sine WAV, an SFZ that plays it and a plain text file, then checks that only the
// SFZ is accepted, stored, saved and loaded. The screen is built without a device host, which is
// why its output box reads "DAW" and stays disabled.
TEST (MainComponent, OpenFileImportsSavesAndLoadsTheFirstPresetIntoLayerOne)
{
    test::TempFolder folder;
    const auto sounds = folder.child ("sounds");
    ASSERT_TRUE (sounds.createDirectory());
    // One channel of a sine at amplitude 0.25, so the SFZ below has real audio to load.
    ASSERT_TRUE (test::writeAudioFile (sounds.getChildFile ("tone.wav"), 44100.0, 1, 4410, 16,
                                       [] (int, int frame) { return 0.25f * std::sin ((float) frame * 0.06f); }));
    const auto sfz = sounds.getChildFile ("Soft Tone.sfz");
    // The region names tone.wav by a relative path, so the WAV must sit in the same folder as the
    // SFZ for the load to succeed.
    ASSERT_TRUE (sfz.replaceWithText ("<region> sample=tone.wav pitch_keycenter=60\n"));
    const auto notInstrument = sounds.getChildFile ("notes.txt");
    ASSERT_TRUE (notInstrument.replaceWithText ("nothing to play"));

    // Started before the session and the screen, so lines logged while they are built and while
    // files are opened are caught as well.
    test::LogCapture log;
    Session s (folder);
    // The second argument is the device host; with nullptr there are no devices to list.
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    EXPECT_EQ (main.getWidth(), 1536);
    EXPECT_EQ (main.getHeight(), 1024);
    EXPECT_EQ (main.outputBox.getText(), "DAW");
    EXPECT_FALSE (main.outputBox.isEnabled());

    // Neither an unknown file nor a missing one nor a FIFO reaches the library
    // or a layer; the FIFO is said to be no file, not an unreadable one.
    const auto fifo = sounds.getChildFile ("Fila.sf2");
    // A named pipe with an instrument's extension: its name alone does not rule it out, so only
    // the check of the file's type can refuse it. The assertion stops the test where mkfifo fails.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Three refusals in a row: an unknown kind of file, a path that does not exist and the pipe.
    // None of them may add a library entry or touch layer 1.
    main.openFile (notInstrument);
    main.openFile (sounds.getChildFile ("gone.sfz"));
    main.openFile (fifo);
    // The expected line is written as UTF-8 bytes and converted before the search; only the pipe's
    // refusal is matched word for word.
    EXPECT_TRUE (log.contains (juce::String::fromUTF8 (
        "KZR erro: Fila.sf2: N\xc3\xa3o foi poss\xc3\xadvel abrir o arquivo (n\xc3\xa3o \xc3\xa9 um arquivo comum).")));
    EXPECT_TRUE (s.library.entries.empty());
    // No refusal writes the library file, so it still does not exist.
    EXPECT_FALSE (s.library.getFile().exists());
    EXPECT_EQ (s.controller->getLayerStatus (0).state, LayerStatus::empty);

    // The SFZ is accepted: it becomes the only library entry under its full path, the library is
    // written to disk at once, and layer 1 starts loading it.
    main.openFile (sfz);
    ASSERT_EQ (s.library.entries.size(), 1u);
    EXPECT_EQ (s.library.entries[0].ref.path, sfz.getFullPathName());
    EXPECT_TRUE (s.library.getFile().existsAsFile()); // saved at once

    // The load finishes later, so the test polls until the status of layer index 0 turns ready.
    // The log names that same layer "layer=1", counting from one.
    ASSERT_TRUE (test::waitUntil ([&] { return s.controller->getLayerStatus (0).state == LayerStatus::ready; }));
    ASSERT_TRUE (test::waitUntil ([&] { return log.contains ("KZR layer: layer=1 pronto \"Soft Tone\""); }));
    EXPECT_TRUE (log.contains ("KZR layer: layer=1 pronto \"Soft Tone\""));
    // Opening a file fills layer 1 only; the second layer stays empty.
    EXPECT_EQ (s.controller->getLayerStatus (1).state, LayerStatus::empty);
}

// Runs each name through a full start, a quit and a restart, each time in a fresh temporary folder
// so no case sees files left by another.
TEST (MainComponent, OddFileNamesAtStartReachTheirFileAfterARestartOrAreRefused)
{
    // A file named at start goes into the library, layer 1 and the recent
    // files; after a restart each of them must still name that very file.
    // A name that is not UTF-8 cannot be stored as it is: refused instead.
    struct Case
    {
        const char* what;
        std::string name; // raw bytes
        bool storable;
    };
    // Two names with control characters that UTF-8 can hold, and one with bytes that are not valid
    // UTF-8.
    const Case cases[] = {
        {"a line break", "new\nline.sfz", true},
        {"a tab", "tab\tname.sfz", true},
        {"bytes that are not UTF-8", "bad\xff\xfename.sfz", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::TempFolder folder;
        const auto sounds = folder.child ("sounds");
        ASSERT_TRUE (sounds.createDirectory());
        ASSERT_TRUE (test::writeAudioFile (sounds.getChildFile ("tone.wav"), 44100.0, 1, 4410, 16,
                                           [] (int, int frame) { return 0.25f * std::sin ((float) frame * 0.06f); }));
        // The full path as raw bytes. The checks after the restart compare stored paths with these
        // bytes, so any change to a line break or a tab in storage shows up.
        const auto bytes = test::pathIn (sounds, c.name);
        // The file is created under the raw name itself, so the later load can only succeed if the
        // stored path still names those exact bytes.
        ASSERT_TRUE (test::writeFileNamed (sounds, c.name, "<region> sample=tone.wav pitch_keycenter=60\n"));

        test::LogCapture log;

        {
            // Inner scope: the session and the screen are destroyed before the files are read
            // again, as they would be when the program quits.
            Session s (folder);
            MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
            // The path is handed over the way a start-up argument is, built from the raw bytes
            // rather than from a juce::String.
            launchpath::openAtStart (commandline::pathFrom (bytes, {}), main, s.library);

            if (c.storable)
            {
                ASSERT_TRUE (
                    test::waitUntil ([&] { return s.controller->getLayerStatus (0).state == LayerStatus::ready; }));
            }
            else
            {
                // The expected line is built with the same helpers the program uses for refused
                // names, so the test does not depend on their exact wording.
                EXPECT_TRUE (
                    log.contains ("KZR erro: " + diagnostics::oneLineOfBytes (bytes) + ": " + unstorableNameText()));
                EXPECT_EQ (s.controller->getLayerStatus (0).state, LayerStatus::empty);
                EXPECT_TRUE (s.library.entries.empty());
            }

            // The library is saved explicitly here, as at quit, so the reload after the restart
            // has a file to read.
            EXPECT_TRUE (s.library.save()); // as at quit
        }

        // The restart reads both files again.
        AppSettings settings (folder.child ("settings.json"));
        // Fresh objects load from the same two files, standing in for a restarted program.
        settings.load();
        LibraryManager library (folder.child ("library.json"));
        library.load();

        // For a refused name, neither file may hold the name in any form; the reload check below
        // does not apply, so the case ends here.
        if (!c.storable)
        {
            EXPECT_TRUE (library.entries.empty());
            EXPECT_TRUE (settings.recentFiles.isEmpty());
            continue;
        }

        ASSERT_EQ (library.entries.size(), 1u);
        // Compared as raw UTF-8 bytes, so a stored path that was escaped, trimmed or re-encoded
        // fails even if it prints the same.
        EXPECT_EQ (std::string (library.entries[0].ref.path.toRawUTF8()), bytes);
        EXPECT_FALSE (library.entries[0].missing);
        ASSERT_EQ (settings.recentFiles.size(), 1);
        EXPECT_EQ (std::string (settings.recentFiles[0].toRawUTF8()), bytes);

        // And the stored reference loads again, in a session of its own.
        Session again (folder);
        // The reference comes from the reloaded library, not from the first session, so this load
        // proves that the stored form still reaches the file.
        again.controller->loadIntoLayer (0, library.entries[0].ref, 0, {});
        // Waits for the load to end either way; the status is then checked for ready, and the
        // layer's detail text is printed when it is not.
        ASSERT_TRUE (
            test::waitUntil ([&] { return again.controller->getLayerStatus (0).state != LayerStatus::loading; }));
        EXPECT_EQ (again.controller->getLayerStatus (0).state, LayerStatus::ready)
            << again.controller->getLayerStatus (0).detail;
    }
}

namespace
{
// Reads the component's own visibility flag only, so a child of a hidden parent still counts as
// shown. Where that matters, the tests also check the parent.
bool shows (const juce::Component& c)
{
    return c.isVisible();
}

// Counts the sheets whose own flag is set; the tests use it to prove that only one sheet is open
// at a time.
int visibleSheets (MainComponent& main)
{
    return (int) std::count_if (main.sheets.begin(), main.sheets.end(), [] (auto* s) { return s->isVisible(); });
}

// The event most recently pushed from the message thread.
MidiEvent lastQueued (EventCollector& events)
{
    // Reads every ready item of the queue through the prepareToRead and finishedRead pair and
    // returns the newest. The ready items can wrap around the end of the buffer into two blocks:
    // in a buffer of eight, four items at indices 6, 7, 0 and 1 give a first block of start 6 and
    // size 2 and a second of start 0 and size 2, so the newest is at index 1.
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    const auto ready = events.eventQueue.getNumReady();
    events.eventQueue.prepareToRead (ready, start1, size1, start2, size2);
    const auto last = size2 > 0 ? start2 + size2 - 1 : start1 + size1 - 1;
    // Marks everything ready as read, so the next call sees only events pushed after this one.
    events.eventQueue.finishedRead (size1 + size2);
    return events.queuedEvents[(size_t) last];
}
} // namespace

// Steps one screen through a table of window sizes and checks which parts each layout mode shows.
TEST (MainComponent, LayoutModeDecidesWhatIsShown)
{
    struct Case
    {
        int w, h;
        LayoutMode mode;
        // What each flag expects, going by the table: 1100 x 600 is wide; one pixel less in either
        // width or height gives small; a square 700 x 700 is also small, while 600 x 601 is
        // portrait.
        bool header, layerStrips, mixerStrips, masterPanel, masterStrip, sideToggle, keyboard, pads;
    };
    // A portrait window this low leaves the strips' view room before the pads.
    const Case cases[] = {
        {1100, 600, LayoutMode::Wide, true, true, false, true, false, false, false, true},
        {1099, 600, LayoutMode::Small, false, false, true, false, true, true, false, true},
        {1100, 599, LayoutMode::Small, false, false, true, false, true, true, false, true},
        {700, 700, LayoutMode::Small, false, false, true, false, true, true, false, true},
        {600, 601, LayoutMode::Portrait, true, true, false, true, false, false, true, false},
        {600, 900, LayoutMode::Portrait, true, true, false, true, false, false, true, true},
    };

    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);

    for (const auto& c : cases)
    {
        // The trace names the size, so a failing row of the table can be told apart in the output.
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        main.setSize (c.w, c.h);
        EXPECT_EQ (main.layoutMode, c.mode);
        EXPECT_EQ (shows (main.header), c.header);
        EXPECT_EQ (shows (main.layerViewport), c.layerStrips);
        EXPECT_EQ (shows (main.mixerViewport), c.mixerStrips);
        EXPECT_EQ (shows (main.masterPanel), c.masterPanel);
        EXPECT_EQ (shows (main.masterStrip), c.masterStrip);
        EXPECT_EQ (shows (main.sidePanelsButton), c.sideToggle);
        EXPECT_EQ (shows (main.keyboard), c.keyboard);
        EXPECT_EQ (shows (main.padStrip), c.pads);
        EXPECT_EQ (main.actionBar.keyboardButton.isVisible(), c.mode != LayoutMode::Portrait);

        // Every sheet, shown or hidden, covers the whole screen in every mode.
        for (auto* sheet : main.sheets)
            EXPECT_EQ (sheet->getBounds(), main.getLocalBounds());
    }

    // The strips toggle of the small layout hides the master and pad strips.
    main.setSize (1000, 700);
    // The state is set first without notification and the handler is then called directly, so the
    // handler sees the toggled state just as it would after a real click.
    main.sidePanelsButton.setToggleState (true, juce::dontSendNotification);
    main.sidePanelsButton.onClick();
    EXPECT_FALSE (shows (main.masterStrip));
    EXPECT_FALSE (shows (main.padStrip));
}

// The small layout hides the header and puts the word mark into the action
// bar; every change of that flag lays the bar out again, whether or not the
// bar's own size changed.
TEST (MainComponent, ActionBarMakesRoomForTheWordMarkOnlyWhileItShowsIt)
{
    // Walks the screen through sizes that change the word-mark flag at almost every step,
    // including a return to an earlier size, to check that the bar is laid out anew on each
    // change.
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    const auto& bar = main.actionBar;

    struct Step
    {
        int w, h;
        bool mark;
    };
    // By the steps: 590 x 500 and 900 x 500 show the mark, while 590 x 600, 1536 x 1024 and 500 x
    // 900 do not.
    for (const auto& step : {Step{590, 500, true}, Step{590, 600, false}, Step{590, 500, true}, Step{1536, 1024, false},
                             Step{900, 500, true}, Step{500, 900, false}})
    {
        SCOPED_TRACE (juce::String (step.w) + " x " + juce::String (step.h));
        main.setSize (step.w, step.h);
        EXPECT_EQ (bar.showWordmark, step.mark);
        EXPECT_EQ (!bar.wordmarkArea.isEmpty(), step.mark);
        // With the mark shown, the library button starts to the right of the mark's area; without
        // it, the button starts 16 pixels from the left edge.
        if (step.mark)
            EXPECT_GT (bar.libraryButton.getX(), bar.wordmarkArea.getRight());
        else
            EXPECT_EQ (bar.libraryButton.getX(), 16); // no gap where the mark was
    }
}

// Portrait stacks the strips far below a view about 280 px high (700 x 1000):
// the wheel over a strip scrolls down to layer 1's buttons, then to layer 2,
// and on to the last strip; a thin bar shows the view's place.
TEST (MainComponent, PortraitStripsScrollDownToEveryLayer)
{
    // Uses one screen for both sizes; the view is scrolled back to its top at the start of each
    // size.
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);

    for (const auto& [w, h] : {std::pair<int, int> (700, 1000), {560, 800}})
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        main.setSize (w, h);
        auto& view = main.layerViewport;
        // Resets the scroll, since the second size would otherwise start from wherever the first
        // one left the view.
        view.setViewPosition (0, 0);
        ASSERT_EQ (main.layoutMode, LayoutMode::Portrait);
        // A view under 300 pixels high cannot hold a whole strip, so the strips must scroll and
        // the scroll bar must be shown.
        EXPECT_LT (view.getViewHeight(), 300);
        EXPECT_TRUE (view.isVerticalScrollBarShown());
        EXPECT_EQ (view.getScrollBarThickness(), 6);
        // The strips' area is exactly as wide as the view's usable width, so the scroll bar covers
        // no part of a strip.
        EXPECT_EQ (main.layerStripArea.getWidth(), view.getViewWidth()); // nothing hides under the bar
        EXPECT_EQ (view.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);

        auto& first = *main.layerStrips[0];
        auto& second = *main.layerStrips[1];
        // Moves an area from a strip's own coordinates into those of the scrolled content by
        // adding the strip's position, then checks that the visible part of the view holds all of
        // it.
        const auto inView = [&] (juce::Component& strip, juce::Rectangle<int> area)
        { return view.getViewArea().contains (area + strip.getPosition()); };
        // The solo and detail buttons together stand for a strip's button row; at the top of the
        // scroll, the first strip's row is out of view.
        const auto buttonsOfFirst = first.soloButton.getBounds().getUnion (first.detailButton.getBounds());
        EXPECT_FALSE (inView (first, buttonsOfFirst));

        // One notch down at a time, over the strip's empty margin.
        juce::MouseWheelDetails notch{};
        // A negative vertical delta scrolls the view down; the same small notch is sent every
        // time.
        notch.deltaY = -50.0f / 256.0f;
        int notches = 0, toButtons = -1, toSecond = -1;
        // Runs until the view's bottom reaches the end of the strips, with a cap of 100 notches so
        // that a wheel that does nothing cannot loop forever; the cap is asserted against
        // afterwards.
        while (view.getViewArea().getBottom() < main.layerStripArea.getHeight() && notches < 100)
        {
            // Picks the strip under the view's top edge by dividing the scroll offset by 448,
            // capped at index 9, so the notch goes to a strip that is actually under the pointer.
            auto& under = *main.layerStrips[juce::jmin (9, view.getViewPositionY() / 448)];
            // Three pixels in from the strip's left edge and 20 below the view's top, in the
            // strip's coordinates: on the empty margin, where no control takes the wheel first.
            const juce::Point<float> margin (3.0f, (float) (view.getViewPositionY() - under.getY() + 20));
            under.mouseWheelMove (test::mouseEventOn (under, margin, {}), notch);
            ++notches;
            // Remembers the first notch that brings each target into view, so the order can be
            // checked afterwards: the first strip's buttons must appear before the second strip's
            // title.
            if (toButtons < 0 && inView (first, buttonsOfFirst))
                toButtons = notches;
            if (toSecond < 0 && inView (second, second.titleArea))
                toSecond = notches;
        }
        EXPECT_GT (toButtons, 0);
        EXPECT_GT (toSecond, toButtons);
        // The scroll stops exactly at the foot of the last strip, neither short of it nor past it.
        EXPECT_EQ (view.getViewArea().getBottom(), main.layerStripArea.getHeight()); // the last strip's foot
        EXPECT_LT (notches, 100);
    }

    // Back in the wide layout the strips fill the view, no bar between.
    main.setSize (1536, 1024);
    // In the wide layout the strips' area is exactly the view's height, so nothing scrolls and
    // dragging never scrolls either.
    EXPECT_EQ (main.layerStripArea.getHeight(), main.layerViewport.getHeight());
    EXPECT_EQ (main.layerViewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
}

namespace
{
// How far a fader's cap travels along its track, in pixels.
int travelOf (const Fader& fader)
{
    // Works on vertical and horizontal sliders alike, because it takes the absolute distance
    // between the positions of the slider's maximum and minimum, rounded to whole pixels.
    const auto& s = fader.slider;
    return juce::roundToInt (std::abs (s.getPositionOfValue (s.getMaximum()) - s.getPositionOfValue (s.getMinimum())));
}

// Pairs of visible children of `parent` that overlap, and visible children
// that are empty or reach outside it.
juce::StringArray crowdedChildren (juce::Component& parent)
{
    // Overlay panels are left out because sheets cover the whole screen and would overlap every
    // other child.
    juce::StringArray found;
    std::vector<juce::Component*> shown;
    for (auto* c : parent.getChildren())
        if (c->isVisible() && dynamic_cast<OverlayPanel*> (c) == nullptr)
            shown.push_back (c);

    // Labels a component by its compiler type name and its bounds, so a failure message shows
    // which two pieces collided and where.
    const auto name = [] (juce::Component* c)
    { return juce::String (typeid (*c).name()) + " " + c->getBounds().toString(); };
    // Each pair is tested once, since j starts after i. A child is also reported on its own when
    // it is empty or not wholly inside the parent.
    for (size_t i = 0; i < shown.size(); ++i)
    {
        if (shown[i]->getBounds().isEmpty() || !parent.getLocalBounds().contains (shown[i]->getBounds()))
            found.add ("out of place: " + name (shown[i]));
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                found.add (name (shown[i]) + " over " + name (shown[j]));
    }
    return found;
}
} // namespace

// Every portrait window, from the smallest the main window allows (360 wide,
// so 361 high) up, keeps the strips' view high enough for a strip's header
// and its buttons, lays no control over another and leaves every fader of
// the master and pad bands a usable travel. Where the stacked bands fit (560
// x 800 and taller) they keep their place.
TEST (MainComponent, EveryPortraitWindowKeepsTheStripsAndFadersWithinReach)
{
    // The screen is resized in place from one case to the next, so the bounds in the kept lists
    // must come from the layout alone and not from an earlier size.
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);

    struct Band
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
    };
    struct Case
    {
        int w, h;
        // Only the two larger cases list bounds that must stay fixed; the other sizes are checked
        // by the general rules alone.
        std::vector<Band> kept; // bounds that must not move
    };
    const Case cases[] = {
        {360, 361, {}},
        {420, 560, {}},
        {590, 600, {}},
        {600, 601, {}},
        {640, 760, {}},
        {560,
         800,
         {{&main.masterPanel, {8, 398, 544, 250}},
          {&main.padStrip, {8, 272, 544, 120}},
          {&main.addLayerButton, {245, 237, 28, 28}},
          {&main.removeLayerButton, {279, 237, 28, 28}},
          {&main.layerViewport, {8, 136, 544, 94}},
          {&main.keyboard, {100, 658, 452, 108}}}},
        {700,
         1000,
         {{&main.masterPanel, {8, 598, 684, 250}},
          {&main.padStrip, {8, 472, 684, 120}},
          {&main.addLayerButton, {315, 437, 28, 28}},
          {&main.removeLayerButton, {349, 437, 28, 28}},
          {&main.layerViewport, {8, 150, 684, 280}},
          {&main.keyboard, {100, 858, 592, 108}}}},
        {899, 900, {}},
        {1000, 1600, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        main.setSize (c.w, c.h);
        ASSERT_EQ (main.layoutMode, LayoutMode::Portrait);
        // A picture of each size is also written, for a person to look over.
        EXPECT_TRUE (test::writeScreenshot (main, "portrait-" + juce::String (c.w) + "x" + juce::String (c.h)));

        // A strip's header and its button row fit in the view together.
        const auto& strip = *main.layerStrips[0];
        // The height from the top of the strip to the bottom of its title, plus the height from
        // the top of the solo button to the strip's foot: the header and the button row without
        // the space between them.
        const auto needed = strip.titleArea.getBottom() + (strip.getHeight() - strip.soloButton.getY());
        EXPECT_GE (main.layerViewport.getHeight(), needed);
        EXPECT_TRUE (shows (main.layerViewport));
        EXPECT_TRUE (shows (main.addLayerButton));
        EXPECT_TRUE (shows (main.removeLayerButton));

        // No two visible children of the screen may overlap, and none may reach outside it; an
        // empty list joins into an empty string.
        EXPECT_EQ (crowdedChildren (main).joinIntoString ("; "), "");
        // A band that is hidden at this size is skipped rather than checked.
        for (auto* band : std::initializer_list<juce::Component*>{&main.masterPanel, &main.padStrip})
        {
            if (!shows (*band))
                continue;
            EXPECT_EQ (crowdedChildren (*band).joinIntoString ("; "), "");
        }

        for (auto* fader : {&main.masterPanel.volumeFader, &main.padStrip.fader})
        {
            // A fader is skipped when it or its band is hidden, since only the component's own
            // flag is read.
            if (!shows (*fader) || !shows (*fader->getParentComponent()))
                continue;
            // At least 60 pixels of travel, measured between the slider's minimum and maximum
            // positions; on failure the band's bounds are printed.
            EXPECT_GE (travelOf (*fader), 60) << fader->getParentComponent()->getBounds().toString();
            EXPECT_GE (juce::jmin (fader->slider.getWidth(), fader->slider.getHeight()), 20); // room for the cap
        }

        // These exact bounds were taken at the two sizes where the stacked bands fit; any change
        // to the portrait layout must keep them.
        for (const auto& band : c.kept)
            EXPECT_EQ (band.c->getBounds(), band.bounds) << typeid (*band.c).name();
    }
}

namespace
{
// Components under `root` that a click or Tab would give the keyboard focus.
void focusTakers (juce::Component& root, juce::StringArray& found, const juce::String& path)
{
    // Builds a path from component names, or type names where a component has none, so a failure
    // shows where in the tree the focus-taking component sits.
    const auto here = path + "/" + (root.getName().isNotEmpty() ? root.getName() : juce::String (typeid (root).name()));
    // Either flag counts: the first gives the focus on a click, the second makes the component a
    // Tab stop.
    if (root.getMouseClickGrabsKeyboardFocus() || root.getWantsKeyboardFocus())
        found.add (here);
    for (auto* child : root.getChildren())
        focusTakers (*child, found, here);
}
} // namespace

// The computer keys play the on-screen keyboard only while it has the focus:
// a click on a button, chip, fader, box or strip of the main screen leaves the
// focus where it was (before, any click took it and the keys went silent), and
// Tab passes them all by (before, it stopped at the keyboard's octave buttons
// and then at the screen's buttons, and Return pressed them).
TEST (MainComponent, ClicksOnTheMainScreenLeaveTheKeyboardFocusAlone)
{
    // Checks every component of the main screen, outside the sheets and the keyboard itself, for
    // either focus flag, then again after events that rebuild the combo boxes' text parts.
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    // A saved preset gives the preset bar chips to check; they appear once closing the sheets
    // rescans the presets.
    ASSERT_TRUE (s.controller->savePresetAs ("Coral", {}));
    main.closeSheets(); // rescans: the preset bar makes its chips anew
    ASSERT_FALSE (main.presetBar.chips.isEmpty());

    // Sheets are skipped because their controls are meant to take the focus, and the keyboard is
    // skipped because it is meant to be the single stop; the keyboard's own children are still
    // checked, one level down.
    const auto takersOnTheScreen = [&main]
    {
        juce::StringArray takers;
        if (main.getMouseClickGrabsKeyboardFocus() || main.getWantsKeyboardFocus())
            takers.add ("main");
        for (auto* child : main.getChildren())
        {
            // A child counts as a sheet when it is one of the screen's sheet pointers.
            const bool sheet = std::find (main.sheets.begin(), main.sheets.end(), child) != main.sheets.end();
            if (!sheet && child != &main.keyboard)
                focusTakers (*child, takers, "main");
        }
        for (auto* child : main.keyboard.getChildren()) // its octave buttons
            focusTakers (*child, takers, "keyboard");
        return takers.joinIntoString (", ").toStdString();
    };
    EXPECT_EQ (takersOnTheScreen(), "");

    // The window taking the screen makes every combo box's text box anew (so
    // does a look change); the new ones leave the focus alone too.
    const juce::Component::SafePointer<juce::Component> firstChannelText (
        main.layerStrips[0]->channelBox.getChildComponent (0));
    // After main is added to a parent, the safe pointer to the first channel box's old text part
    // reads null, which shows that the box made a new one; that new one is checked too.
    juce::Component window;
    window.addAndMakeVisible (main);
    EXPECT_EQ (firstChannelText, nullptr);
    EXPECT_EQ (takersOnTheScreen(), "");
    // A look change likewise makes the boxes' text parts anew; those are checked once more.
    main.sendLookAndFeelChange();
    EXPECT_EQ (takersOnTheScreen(), "");

    // Playing the keyboard takes the keys, and it is the screen's one Tab stop.
    EXPECT_TRUE (main.keyboard.getMouseClickGrabsKeyboardFocus());
    // The keyboard is the only component expected to want the focus on a click or through Tab.
    EXPECT_TRUE (main.keyboard.getWantsKeyboardFocus());
    // A sheet's controls and text fields still take the focus.
    EXPECT_TRUE (main.pads.chooseFolderButton.getWantsKeyboardFocus());
    // Inside a sheet, a button and a text editor keep taking the focus.
    EXPECT_TRUE (main.savePreset.nameEditor.getMouseClickGrabsKeyboardFocus());
}

namespace
{
int openMenus()
{
    // An open combo-box list counts among the modal components, so a count above zero means a list
    // is open.
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}
} // namespace

// The computer keys stay with the on-screen keyboard while a combo box of the
// main screen opens and closes, however it closes (before, the click on the
// box's text handed the focus to a button of the strip, and the keys went
// silent until the keyboard was clicked). A click on the list itself moves the
// system's focus to the list's window: `MenuFocusOnDisplay` and the end-to-end
// keyboard script cover that.
TEST (MainComponentOnDisplay, OpeningAndClosingAComboBoxLeavesTheKeysWithTheKeyboard)
{
    // Opens each of two combo boxes by a real click on its text and closes it in each of three
    // ways, checking after each that the on-screen keyboard still holds the focus.
    KZR_NEEDS_DISPLAY();

    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    // A plain component put on the desktop stands in for the program's window, so input can go
    // through its peer.
    juce::Component window; // takes the screen as the program's window does
    window.setSize (1200, 700);
    window.addAndMakeVisible (main);
    main.setBounds (window.getLocalBounds());
    // Turning the keyboard row on is needed for the velocity-curve box to show.
    main.actionBar.onKeyboardToggled (true);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_NE (window.getPeer(), nullptr);
    ASSERT_TRUE (main.velocityCurveBox.isShowing());
    // Sends keys and clicks through the window's peer, the same route that real input takes.
    test::PeerInput input{*window.getPeer()};

    struct Closing
    {
        const char* what;
        std::function<void()> close;
        // Only the closing by keys picks a new item; Escape and the click outside the list must
        // leave the selection as it was.
        bool chooses;
    };
    const Closing closings[] = {
        {"Escape", [&] { input.key (juce::KeyPress::escapeKey); }, false},
        {"a click outside its list", [&] { input.click (main.header); }, false},
        {"choosing the next item by keys",
         [&]
         {
             input.key (juce::KeyPress::downKey);
             input.key (juce::KeyPress::returnKey);
         },
         true},
    };
    const std::pair<const char*, juce::ComboBox*> boxes[] = {{"layer 1's channel", &main.layerStrips[0]->channelBox},
                                                             {"velocity curve", &main.velocityCurveBox}};

    for (const auto& [name, box] : boxes)
        for (const auto& c : closings)
        {
            SCOPED_TRACE (juce::String (name) + ", " + c.what);
            // The keyboard is given the focus again before each case, so a failure in one case
            // does not spread to the next.
            main.keyboard.grabKeyboardFocus();
            ASSERT_TRUE (main.keyboard.hasKeyboardFocus (false));
            // The window hears from the server that it has the system's focus
            // before a list opens: heard while a list is open, the notice sends
            // that focus to the list's window.
            ASSERT_TRUE (test::handleXNotices());
            // Remembered here so the test can tell whether closing the list changed the choice.
            const auto idBefore = box->getSelectedId();

            // Child 0 is asserted to be a Label, so the click lands on the box's text rather than
            // somewhere else.
            auto* text = box->getChildComponent (0); // the box's text, most of its face
            ASSERT_NE (dynamic_cast<juce::Label*> (text), nullptr);
            input.click (*text);
            // The list opens through the message loop, so the test waits until a modal component
            // exists.
            ASSERT_TRUE (test::waitUntil ([&] { return openMenus() > 0; }));
            ASSERT_TRUE (test::handleXNotices()); // all the server said of the list's window
            EXPECT_TRUE (main.keyboard.hasKeyboardFocus (false)) << "while open";

            c.close();
            // Waits until no modal component is left and the box reports its list closed, then
            // lets queued messages and server notices run before the focus is checked.
            ASSERT_TRUE (test::waitUntil ([&] { return openMenus() == 0 && !box->isPopupActive(); }));
            ASSERT_TRUE (test::drainMessages());
            ASSERT_TRUE (test::handleXNotices());
            // The selected id changes only for the closing that picks an item.
            EXPECT_EQ (box->getSelectedId() != idBefore, c.chooses);
            EXPECT_TRUE (main.keyboard.hasKeyboardFocus (false))
                << "focus on "
                << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                        ? typeid (*juce::Component::getCurrentlyFocusedComponent()).name()
                        : "nothing");
        }

    // Taken off the desktop before the window goes out of scope.
    window.removeFromDesktop();
}

// Portrait, where the strips scroll: a mouse drag that starts on a strip's
// empty area scrolls them (and is no tap that opens the library); a drag on a
// strip's fader moves the fader and leaves the strips where they are.
TEST (MainComponentOnDisplay, PortraitDragsScrollTheStripsExceptOnAFader)
{
    // Presses on three spots of the first strip in a 700 x 1000 portrait window, drags upward in
    // eight steps, and checks whether the strips scroll or the fader moves.
    KZR_NEEDS_DISPLAY();

    struct Case
    {
        const char* what;
        // The start point is given in the strip's own coordinates and converted to the window's
        // coordinates later.
        std::function<juce::Point<int> (LayerComponent&)> start; // in the strip
        int dragY;
        bool scrolls;
    };
    const Case cases[] = {
        {"the strip's margin", [] (LayerComponent&) { return juce::Point<int> (3, 200); }, -120, true},
        {"the instrument area", [] (LayerComponent& strip) { return strip.instrumentArea.getCentre(); }, -120, true},
        {"the fader",
         [] (LayerComponent& strip)
         {
             // The slider's bounds are converted into the strip's coordinates; the press lands at
             // the slider's centre, 40 pixels below its top.
             const auto fader = strip.getLocalArea (&strip.fader.slider, strip.fader.slider.getLocalBounds());
             return juce::Point<int> (fader.getCentreX(), fader.getY() + 40);
         },
         -40, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case builds its own folder, session and window, so every drag starts with the view
        // at its top and the fader at its starting value.
        test::TempFolder folder;
        Session s (folder);
        MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
        juce::Component window;
        window.setSize (700, 1000);
        window.addAndMakeVisible (main);
        main.setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
        ASSERT_EQ (main.layoutMode, LayoutMode::Portrait);
        test::PeerInput input{*window.getPeer()};

        auto& view = main.layerViewport;
        auto& strip = *main.layerStrips[0];
        int taps = 0;
        // Counts the taps that would open the library, so a drag that scrolls can be shown not to
        // be a tap as well.
        strip.onChooseInstrument = [&taps] (int) { ++taps; };
        const auto volumeBefore = strip.fader.slider.getValue();

        const auto from = window.getLocalPoint (&strip, c.start (strip)).toFloat();
        // The press must land at least 20 pixels inside the view's top and bottom, or the case
        // would test nothing.
        ASSERT_TRUE (view.getScreenBounds().reduced (0, 20).contains (from.roundToInt() + window.getScreenPosition()))
            << "the press must land in the view";
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        // The pointer moves in eight equal steps using integer division: a drag of -120 moves it
        // to -15, -30 and so on down to -120, and a drag of -40 moves it to -5, -10 and so on.
        input.send (from, left);
        for (int step = 1; step <= 8; ++step)
            input.send (from.translated (0.0f, (float) (c.dragY * step / 8)), left);
        // The scroll offset is read before the release, so the check covers what the drag itself
        // did.
        const auto scrolledBy = view.getViewPositionY();
        // A move with no buttons held ends the drag.
        input.send (from.translated (0.0f, (float) c.dragY), {});

        if (c.scrolls)
        {
            // For a 120-pixel drag the view must have moved at least 110 pixels.
            EXPECT_GE (scrolledBy, -c.dragY - 10); // the strips followed the pointer
            EXPECT_EQ (strip.fader.slider.getValue(), volumeBefore);
            EXPECT_EQ (taps, 0);
        }
        else
        {
            // A drag on the fader must leave the view at its top, both during the drag and after
            // the release.
            EXPECT_EQ (scrolledBy, 0);
            EXPECT_EQ (view.getViewPositionY(), 0);
            EXPECT_NE (strip.fader.slider.getValue(), volumeBefore);
        }
        window.removeFromDesktop();
    }
}

// Starts in a wide 1200 x 700 window: turning the keyboard row on takes the header from 100 to 60
// pixels high and shows the keyboard, the velocity box and the word mark. Then the layer count is
// changed to check strips, mixer and buttons.
TEST (MainComponent, HeaderKeyboardRowAndLayerCountFollowTheState)
{
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);

    main.setSize (1200, 700);
    EXPECT_EQ (main.header.getHeight(), 100);
    EXPECT_FALSE (shows (main.keyboard));
    main.actionBar.onKeyboardToggled (true);
    EXPECT_EQ (main.header.getHeight(), 60);
    EXPECT_TRUE (shows (main.keyboard));
    EXPECT_TRUE (shows (main.velocityCurveBox));
    EXPECT_FALSE (main.wordmarkArea.isEmpty());
    EXPECT_TRUE (main.actionBar.keyboardButton.getToggleState());

    main.setSize (1536, 1024);
    struct Count
    {
        int layers;
        bool mixer, canAdd, canRemove;
    };

    // By the cases: five layers use the layer strips and six switch to the mixer; adding stops at
    // ten, and removing stops at one.
    for (const auto& c : {Count{5, false, true, true}, Count{6, true, true, true}, Count{10, true, false, true},
                          Count{1, false, true, false}})
    {
        SCOPED_TRACE (c.layers);
        s.controller->setLayerCount (c.layers);
        // The screen learns of the count through a message, so the test waits until the count it
        // shows matches.
        ASSERT_TRUE (test::waitUntil ([&] { return main.shownLayerCount == c.layers; }));
        EXPECT_EQ (shows (main.mixerViewport), c.mixer);
        EXPECT_EQ (main.addLayerButton.isEnabled(), c.canAdd);
        EXPECT_EQ (main.removeLayerButton.isEnabled(), c.canRemove);

        int shownStrips = 0;
        // Only the set of strips in use is counted, adding 0 or 1 for each of the ten strips.
        for (int i = 0; i < 10; ++i)
            shownStrips += c.mixer ? main.mixerStrips[i]->isVisible() : main.layerStrips[i]->isVisible();
        EXPECT_EQ (shownStrips, c.layers);
    }
}

// Builds a screen from stored settings without a host and checks that nothing is written at start.
TEST (MainComponent, ConstructionWithoutHostRestoresTransposeAndWritesNothing)
{
    // Stored transposes are limited to the range -12 to 12: 20 gives 12, -30 gives -12, and 5
    // stays 5.
    for (const auto& [stored, expected] : {std::pair<int, int> (20, 12), {-30, -12}, {5, 5}})
    {
        SCOPED_TRACE (stored);
        test::TempFolder folder;
        Session s (folder);
        s.settings.setValue ("transpose", stored);
        // A velocity curve of 3, set on the engine before the screen exists, is expected to show
        // in the box as "Fixa".
        s.processor.engine.events.velocityCurve = 3;

        MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
        EXPECT_EQ (s.processor.parameters.transpose->get(), expected);
        EXPECT_EQ (main.velocityCurveBox.getText(), "Fixa");
        // Without a host the screen has eight sheets; the test with a device host below finds
        // nine.
        EXPECT_EQ (main.sheets.size(), 8u);
        EXPECT_EQ (visibleSheets (main), 0);
        EXPECT_EQ (main.outputBox.getText(), "DAW");
        EXPECT_FALSE (main.outputBox.isEnabled());
        EXPECT_FALSE (main.actionBar.hasDevices);
        // Reading and applying stored values must not write the settings file.
        EXPECT_FALSE (s.settings.getFile().exists());
        EXPECT_EQ (main.getMidiLearn(), &s.controller->getMidiLearn());
    }
}

// Opens the transpose sheet, clicks plus twice, then sets the value back to zero, checking each
// time that the button's caption and toggle state and the in-memory setting follow.
TEST (MainComponent, TimerKeepsTransposeSettingAndButtonInStepWithoutSaving)
{
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    auto& button = main.actionBar.transposeButton;

    main.showSheet (main.transposeSheet);
    main.transposePanel.plusButton.triggerClick();
    main.transposePanel.plusButton.triggerClick();
    // The button is updated by a timer, not by the click itself, so the test waits for its
    // caption.
    ASSERT_TRUE (test::waitUntil ([&] { return button.getButtonText() == "+2"; }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ ((int) s.settings.getValue ("transpose"), 2);
    // The setting changes in memory only; the settings file is still not written.
    EXPECT_FALSE (s.settings.getFile().exists());

    main.transposePanel.setValue (0);
    ASSERT_TRUE (test::waitUntil ([&] { return button.getButtonText() == "0"; }));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ ((int) s.settings.getValue ("transpose"), 0);
    EXPECT_FALSE (s.settings.getFile().exists());
}

// Sends out-of-range values through the wheels' callbacks, then fills the event queue to check
// that further events are counted as dropped instead of being queued.
TEST (MainComponent, WheelsClampTheirEventsAndAFullQueueOnlyCountsDrops)
{
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    auto& events = s.processor.engine.events;

    struct Case
    {
        WheelComponent* wheel;
        int value, expected;
        bool pitch;
    };

    // Pitch is limited to the range 0 to 16383 and modulation to 0 to 127: 20000 gives 16383, -5
    // gives 0, and 200 gives 127.
    for (const auto& c : {Case{&main.pitchWheel, 20000, 16383, true}, Case{&main.pitchWheel, -5, 0, true},
                          Case{&main.modWheel, 200, 127, false}})
    {
        c.wheel->onChange (c.value);
        const auto e = lastQueued (events);
        EXPECT_EQ (c.pitch ? (int) e.pitchBend : (int) e.data2, c.expected) << c.value;
    }

    MidiEvent filler;
    // Pushes default events until the queue has no free space left.
    while (events.eventQueue.getFreeSpace() > 0)
        events.push (filler);

    // With the queue full, each of the two wheel changes adds one to the dropped count and leaves
    // the number of ready events as it was.
    const auto ready = events.eventQueue.getNumReady();
    const int dropped = events.droppedEvents;
    main.pitchWheel.onChange (100);
    main.modWheel.onChange (10);
    EXPECT_EQ (events.eventQueue.getNumReady(), ready);
    EXPECT_EQ ((int) events.droppedEvents, dropped + 2);
}

// Opens several sheets in turn and checks that each one replaces the last, then checks that
// closing a sheet rescans the presets.
TEST (MainComponent, OneSheetAtATimeAndClosingRescansPresets)
{
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);

    main.showSheet (main.settingsSheet);
    // The pad strip's callback opens the pads sheet over the settings sheet.
    main.padStrip.onOpenPads();
    EXPECT_TRUE (main.padsSheet.isVisible());
    main.showSheet (main.masterSheet);
    EXPECT_EQ (visibleSheets (main), 1);
    EXPECT_TRUE (main.masterSheet.isVisible());

    // Layer index 3 gives the title "LAYER 4", counting from one.
    main.showLayerDetail (3);
    EXPECT_EQ (main.layerSheet.getTitle(), "LAYER 4");
    EXPECT_EQ (main.layerDetail.getLayerIndex(), 3);
    EXPECT_EQ (visibleSheets (main), 1);

    ASSERT_TRUE (s.controller->savePresetAs ("Coral", {}));
    // The in-memory preset list is emptied while the file stays on disk; closing the sheet rescans
    // and finds the preset again, and the bar makes its chips anew.
    s.presets.presets.clear();
    main.layerSheet.onClose();
    EXPECT_EQ (visibleSheets (main), 0);
    EXPECT_EQ (s.presets.presets.size(), 1u);
    EXPECT_FALSE (main.presetBar.chips.isEmpty());
}

// First checks that a name request passes the name to its caller, then cancels a second request
// and saves through the save dialog to show that the cancelled caller is never answered.
TEST (MainComponent, NameRequestAnswersItsCallerAndACancelledOneNeverSaves)
{
    test::TempFolder folder;
    Session s (folder);
    auto main = std::make_unique<MainComponent> (*s.controller, nullptr, s.library, s.fileAccess);
    juce::StringArray answers;

    main->askPresetName ("Renomear preset", "Velho",
                         [&] (const juce::String& name)
                         {
                             answers.add (name);
                             return juce::Result::ok();
                         });
    // The title appears in upper case, and the current name is filled into the editor.
    EXPECT_EQ (main->saveSheet.getTitle(), "RENOMEAR PRESET");
    EXPECT_EQ (main->savePreset.nameEditor.getText(), "Velho");
    // A name request hides the description field; a plain save shows it.
    EXPECT_FALSE (main->savePreset.descriptionEditor.isVisible());
    // The description is passed along but ignored; only the name reaches the caller, the handler
    // is then cleared, and the presets sheet shows again with no file written.
    main->savePreset.onSave ("Novo nome", "ignorada");
    EXPECT_EQ (answers, juce::StringArray ("Novo nome"));
    EXPECT_FALSE (main->pendingSaveHandler);
    EXPECT_TRUE (main->presetsSheet.isVisible());
    EXPECT_EQ (s.presets.folder.getNumberOfChildFiles (juce::File::findFiles), 0);

    main->askPresetName ("Salvar preset", {},
                         [&] (const juce::String& name)
                         {
                             answers.add (name);
                             return juce::Result::ok();
                         });
    // Cancelling drops the pending caller, so the save below goes through the ordinary save path
    // and the answers still hold one name.
    main->savePreset.onCancel();
    main->saveDialog();
    EXPECT_EQ (main->saveSheet.getTitle(), "SALVAR PRESET");
    EXPECT_TRUE (main->savePreset.descriptionEditor.isVisible());
    main->savePreset.onSave ("Meu timbre", "quente");
    EXPECT_EQ (answers.size(), 1);
    EXPECT_EQ (visibleSheets (*main), 0);
    // The ordinary save stores the preset and makes it the current one.
    EXPECT_EQ (s.controller->getCurrentPresetName(), "Meu timbre");
    EXPECT_TRUE (s.controller->getCurrentPresetFile().existsAsFile());

    // The focus call posted by the dialog finds the screen gone and does nothing.
    main->saveDialog();
    // The screen is destroyed before the posted call gets its turn in the message loop.
    main.reset();
    test::dispatchPending();
}

// Leaves a changed transpose and an open sheet behind at destruction, then checks that the
// screen's MIDI-learn hook is removed and that no file was written.
TEST (MainComponent, TeardownWithTheTransposeSheetOpenWritesNothingAndClearsItsHooks)
{
    test::TempFolder folder;
    Session s (folder);
    {
        MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
        main.showSheet (main.transposeSheet);
        main.transposePanel.setValue (3);
        // While the screen lives, it has a hook installed on the controller's MIDI learn.
        EXPECT_TRUE (s.controller->getMidiLearn().onChanged != nullptr);
    }
    EXPECT_TRUE (s.controller->getMidiLearn().onChanged == nullptr);
    EXPECT_FALSE (s.settings.getFile().exists());
    EXPECT_FALSE (s.library.getFile().exists());
    EXPECT_EQ (s.presets.folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

// Checks that a change message from the controller does not relay the screen out unless the layer
// count changed.
TEST (MainComponent, OnlyAChangeOfTheLayerCountLaysTheScreenOutAgain)
{
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    const auto laidOut = main.header.getBounds();

    // A bound no layout pass would give: it stays until the next pass.
    const juce::Rectangle<int> moved (3, 5, 7, 11);
    // Bounds that only a direct call could give, so the test can tell whether a layout pass ran.
    main.header.setBounds (moved);
    // The controller broadcasts a change without any change of count; once the queue is drained,
    // the header must still have the odd bounds.
    s.controller->sendSynchronousChangeMessage();
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (main.header.getBounds(), moved);

    // One more layer: the screen is laid out again and the header goes back to its computed
    // bounds.
    s.controller->setLayerCount (s.controller->getLayerCount() + 1);
    ASSERT_TRUE (test::waitUntil ([&] { return main.shownLayerCount == s.controller->getLayerCount(); }));
    EXPECT_EQ (main.header.getBounds(), laidOut);

    main.header.setBounds (moved);
    s.controller->sendSynchronousChangeMessage();
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (main.header.getBounds(), moved);
}

// Builds a screen with a running device host, destroys it, then checks that both hooks it
// installed are removed.
TEST (MainComponent, TeardownWithADeviceHostClearsItsHooksAndStopsListening)
{
    test::SettingsRig rig;
    LibraryManager library (rig.folder.child ("library.json"));
    DesktopFileAccess fileAccess;
    auto& host = rig.startHost();
    {
        MainComponent main (*rig.controller, &host, library, fileAccess);
        ASSERT_TRUE (host.onDevicesChanged != nullptr);
    }
    EXPECT_TRUE (host.onDevicesChanged == nullptr);
    EXPECT_TRUE (rig.controller->getMidiLearn().onChanged == nullptr);

    // Change messages of the MIDI manager and the session reach no listener
    // left behind (under the sanitizers a dangling one would be a fault).
    host.getMidiManager()->sendSynchronousChangeMessage();
    // Both broadcasters send after the screen is gone; draining the queue shows that no listener
    // was left on them.
    rig.controller->sendSynchronousChangeMessage();
    ASSERT_TRUE (test::drainMessages());
}

// Writes one picture of the wide screen with the keyboard row and one for each of eight sheets,
// checking that each sheet opens alone and has a title.
TEST (MainComponent, PicturesOfTheWholeScreenWithTheKeyboardRowAndEachSheet)
{
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    main.setSize (1536, 1024);
    main.actionBar.onKeyboardToggled (true);
    ASSERT_TRUE (shows (main.keyboard));
    EXPECT_TRUE (test::writeScreenshot (main, "main-1536x1024-keyboard"));

    struct Case
    {
        const char* name;
        std::function<void()> open;
        OverlayPanel* sheet;
    };
    // Each case opens its sheet through the same call the screen uses for it.
    const Case cases[] = {
        {"library", [&] { main.openLibraryFor (0); }, &main.librarySheet},
        {"presets", [&] { main.openPresets(); }, &main.presetsSheet},
        {"config", [&] { main.showSheet (main.settingsSheet); }, &main.settingsSheet},
        {"layer", [&] { main.showLayerDetail (0); }, &main.layerSheet},
        {"master", [&] { main.openMaster(); }, &main.masterSheet},
        {"save", [&] { main.saveDialog(); }, &main.saveSheet},
        {"pads", [&] { main.openPads(); }, &main.padsSheet},
        {"transpose", [&] { main.showSheet (main.transposeSheet); }, &main.transposeSheet},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.open();
        EXPECT_TRUE (c.sheet->isVisible());
        EXPECT_EQ (visibleSheets (main), 1);
        EXPECT_TRUE (c.sheet->getTitle().isNotEmpty());
        EXPECT_TRUE (test::writeScreenshot (main, juce::String ("main-1536x1024-sheet-") + c.name));
        // Closed after each case, so the next one starts with no sheet open.
        main.closeSheets();
    }
}

// Both ways into the library sheet look its missing entries up on disk
// again: a file that came back since the start is no longer red.
TEST (MainComponent, OpeningTheLibraryFindsFilesThatCameBack)
{
    // Runs each of the two ways into the library sheet with a fresh folder and screen.
    const std::pair<const char*, std::function<void (MainComponent&)>> openings[] = {
        {"the action bar", [] (MainComponent& main) { main.actionBar.onOpenLibrary(); }},
        {"a layer", [] (MainComponent& main) { main.openLibraryFor (3); }},
    };

    for (const auto& [what, open] : openings)
    {
        SCOPED_TRACE (what);
        test::TempFolder folder;
        Session s (folder);
        const auto sfz = folder.child ("sounds/Soft Tone.sfz");
        LibraryEntry entry;
        // An id padded with zeros to 32 characters; the entry is marked missing when the screen is
        // built.
        entry.id = juce::String ("1").paddedLeft ('0', 32);
        entry.ref = FileReference::forFile (sfz);
        entry.name = "Soft Tone";
        entry.missing = true;
        entry.instruments.push_back ({0, 0, 0, "Soft Tone"});
        s.library.entries.push_back (entry);
        MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
        main.setSize (1536, 1024);

        // The file is created only after the screen exists, so the library must check the disk
        // again when the sheet opens.
        ASSERT_TRUE (sfz.getParentDirectory().createDirectory());
        ASSERT_TRUE (sfz.replaceWithText ("<region> sample=tone.wav\n"));
        open (main);

        EXPECT_TRUE (main.librarySheet.isVisible());
        EXPECT_FALSE (s.library.entries[0].missing);
        // Both the library's entry and the row in the library panel must have lost the missing
        // mark.
        EXPECT_FALSE (main.browser.getLibraryPanel().results[0]->missing);
    }
}

// Stores a value for the preset bar before the screen is built and checks whether the bar shows.
TEST (MainComponent, PresetBarStoredAsHiddenStaysHiddenAtStart)
{
    // Only a stored false hides the bar; true leaves it shown, and so does the string "no".
    for (const auto& [stored, shown] : {std::pair<juce::var, bool> (false, false), {true, true}, {"no", true}})
    {
        SCOPED_TRACE (stored.toString());
        test::TempFolder folder;
        Session s (folder);
        s.settings.setValue ("ui.presetBar", stored);
        MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
        main.setSize (1536, 1024);
        EXPECT_EQ (shows (main.presetBar), shown);
        EXPECT_EQ (main.presetBar.getHeight() > 0, shown);
    }
}

// With a device host, the output box lists the host's outputs and shows the one currently in use;
// once every output is gone and the list is refreshed, it holds the single item "Stereo".
TEST (MainComponent, OutputListShowsTheHostsOutputsOrStereoWhenThereAreNone)
{
    test::SettingsRig rig;
    LibraryManager library (rig.folder.child ("library.json"));
    DesktopFileAccess fileAccess;
    auto& host = rig.startHost();
    MainComponent main (*rig.controller, &host, library, fileAccess);
    // A host adds a ninth sheet to the eight the screen has without one.
    EXPECT_EQ (main.sheets.size(), 9u);
    EXPECT_TRUE (main.actionBar.hasDevices);

    auto items = [&]
    {
        juce::StringArray texts;
        for (int i = 0; i < main.outputBox.getNumItems(); ++i)
            texts.add (main.outputBox.getItemText (i));
        return texts;
    };

    EXPECT_EQ (items(), juce::StringArray ("Built-in", "USB Box"));
    EXPECT_EQ (main.outputBox.getText(), host.getDeviceManager().getAudioDeviceSetup().outputDeviceName);
    EXPECT_TRUE (main.outputBox.isEnabled());

    rig.world->outputs.clear();
    // The refresh is called directly after the rig's outputs are cleared.
    main.refreshOutputs();
    EXPECT_EQ (items(), juce::StringArray ("Stereo"));
    EXPECT_EQ (main.outputBox.getText(), "Stereo");
}

// Presses Escape in the name or description editor, in save mode and in naming mode, and checks
// that the sheet closes each time without saving or answering.
TEST (MainComponent, EscapeInTheSaveSheetsEditorsClosesItInBothModes)
{
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    juce::StringArray answers;

    struct Case
    {
        const char* label;
        bool naming;
        bool inDescription;
    };
    const Case cases[] = {{"saving, name", false, false},
                          {"saving, description", false, true},
                          {"naming for the preset list", true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        if (c.naming)
            main.askPresetName ("Renomear preset", "Velho",
                                [&] (const juce::String& name)
                                {
                                    answers.add (name);
                                    return juce::Result::ok();
                                });
        else
            main.saveDialog();
        ASSERT_TRUE (main.saveSheet.isVisible());

        auto& editor = c.inDescription ? main.savePreset.descriptionEditor : main.savePreset.nameEditor;
        // The editor reports the key as handled; the queue is then drained before the sheet is
        // checked.
        EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        ASSERT_TRUE (test::drainMessages());
        EXPECT_FALSE (main.saveSheet.isVisible());
        EXPECT_EQ (visibleSheets (main), 0);
    }
    // Nothing was saved or answered.
    EXPECT_TRUE (answers.isEmpty());
    // The preset folder stays empty, so no file was written.
    EXPECT_EQ (s.presets.folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

// Saves sixty presets before the screen is built; their names are padded to three digits so they
// sort in the order they were saved.
TEST (MainComponent, ReopeningThePresetsSheetBringsTheSelectedCurrentPresetIntoView)
{
    test::TempFolder folder;
    Session s (folder);
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE (s.controller->savePresetAs ("Preset " + juce::String (i).paddedLeft ('0', 3), {}));
    // The last one saved is the current preset, at the end of the list.
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    // The presets sheet's list; it keeps its scroll position between openings unless the sheet
    // moves it.
    auto& list = main.presetList.list;
    // A row counts as visible only when its whole height lies inside the view, measured by row
    // index times the list's row height.
    auto rowIsVisible = [&list] (int row)
    {
        const auto view = list.getViewport()->getViewArea();
        return view.getY() <= row * list.getRowHeight() && (row + 1) * list.getRowHeight() <= view.getBottom();
    };

    main.openPresets();
    ASSERT_EQ (list.getSelectedRow(), 59);
    ASSERT_TRUE (rowIsVisible (59));

    // Scrolling to the top hides row 59, so reopening the sheet has to bring it back into view.
    list.scrollToEnsureRowIsOnscreen (0);
    ASSERT_FALSE (rowIsVisible (59));
    main.closeSheets();
    main.openPresets();
    EXPECT_EQ (list.getSelectedRow(), 59);
    EXPECT_TRUE (rowIsVisible (59));
}

namespace
{
// The captions of the buttons of the front alert window, in order; empty when none is open.
juce::StringArray frontAlertButtons()
{
    // Returns the captions of the first alert window found among the modal components, in child
    // order, and closes that window so the test leaves nothing open.
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
        {
            juce::StringArray captions;
            for (auto* child : window->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    captions.add (button->getButtonText());
            // Closing the window here keeps a modal alert from outlasting the test.
            window->exitModalState (0);
            return captions;
        }
    return {};
}
} // namespace

TEST (MainComponentOnDisplay, TheNewTimbreQuestionAnswersInPortuguese)
{
    // Asks whether to start a new timbre and checks that the alert's two buttons carry the
    // translated captions.
    KZR_NEEDS_DISPLAY();

    // Translations are in force only for this scope.
    const test::ScopedToolkitTranslations translations;
    test::TempFolder folder;
    Session s (folder);
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);
    main.confirmNewTimbre();
    EXPECT_EQ (frontAlertButtons(), juce::StringArray ("Sim", juce::String::fromUTF8 ("Não")));
    // Lets the closing of the alert finish before the screen is destroyed.
    ASSERT_TRUE (test::drainMessages());
}

// Fills the presets and the library with enough items to scroll, then writes a picture of six
// sheets in a wide and in a portrait window.
TEST (MainComponent, PicturesOfTheSheetsInAWideAndAPortraitWindow)
{
    test::TempFolder folder;
    Session s (folder);
    // Forty presets with a description; the last one saved, index 39, becomes the current preset.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (s.controller->savePresetAs ("Preset " + juce::String (i).paddedLeft ('0', 2), "Piano e cordas"));
    for (int i = 0; i < 30; ++i)
    {
        LibraryEntry e;
        e.id = juce::String (i).paddedLeft ('0', 32);
        // Even indices get one name and odd indices the other; every third entry goes to the
        // "Pianos" folder, and each entry has four instruments.
        e.name = juce::String::fromUTF8 (i % 2 == 0 ? "Piano de Cauda " : "Órgão ") + juce::String (i);
        e.ref.fileName = e.name + ".sf2";
        e.ref.path = "/sons/" + e.ref.fileName;
        e.format = 1;
        e.folder = i % 3 == 0 ? "Pianos" : "Orgaos";
        for (int p = 0; p < 4; ++p)
            e.instruments.push_back ({p, 0, p, e.name + " " + juce::String (p)});
        s.library.entries.push_back (e);
    }
    MainComponent main (*s.controller, nullptr, s.library, s.fileAccess);

    struct Sheet
    {
        const char* name;
        std::function<void()> open;
    };
    const Sheet sheets[] = {
        {"library", [&] { main.openLibraryFor (2); }},
        {"presets", [&] { main.openPresets(); }},
        {"layer", [&] { main.showLayerDetail (0); }},
        {"save", [&] { main.saveDialog(); }},
        {"pads", [&] { main.openPads(); }},
        {"transpose", [&] { main.showSheet (main.transposeSheet); }},
    };
    // The wide size here is 1536 x 944, not the 1536 x 1024 used in the other pictures.
    for (const auto& [w, h] : {std::pair (1536, 944), std::pair (700, 1000)})
    {
        main.setSize (w, h);
        for (const auto& sheet : sheets)
        {
            SCOPED_TRACE (juce::String (sheet.name) + " " + juce::String (w) + "x" + juce::String (h));
            sheet.open();
            // Each sheet replaces the one before it, so exactly one is visible at a time.
            ASSERT_EQ (visibleSheets (main), 1);
            EXPECT_TRUE (test::writeScreenshot (main, juce::String ("sheet-") + sheet.name + "-" + juce::String (w) +
                                                          "x" + juce::String (h)));
        }
        // Every sheet is closed before the checks, which read the panels as they were left.
        main.closeSheets();

        // What the mends give in both windows: the library's buttons at their
        // full width, the current preset in view, a whole channel-box text.
        auto& library = main.browser.getLibraryPanel();
        EXPECT_GE (library.auditionButton.getWidth(), 80);
        EXPECT_GE (library.loadButton.getWidth(), 150);
        auto& list = main.presetList.list;
        const auto view = list.getViewport()->getViewArea();
        // The current preset is row 39, and the view holds that whole row.
        EXPECT_EQ (list.getSelectedRow(), 39);
        EXPECT_LE (view.getY(), 39 * list.getRowHeight());
        EXPECT_GE (view.getBottom(), 40 * list.getRowHeight());
        const auto& box = main.layerDetail.channelBox;
        // The layer sheet's channel box shows the full word only when it fits, and the short form
        // otherwise.
        EXPECT_EQ (box.getText(), box.fullFormFits() ? "Todos" : "TD");
    }
}
