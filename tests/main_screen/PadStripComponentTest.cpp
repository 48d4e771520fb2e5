/*
 * Exercises the pad strip's arrows, surface click, layout and key line against a StripSession's
 * controller and processor. Each arrow test fills a pad folder through usePadFolder and builds a
 * PadStripComponent on the controller. It then sets the key the pad player reports, clicks an
 * arrow and drains posted messages. Only then does it read the controller's pad key, the pads_on
 * parameter and how often onOpenPads fired. Keys are numbered as the cases show: C is 0, E is 4, G
 * is 7 and B is 11.
 */
#include "main_screen/PadStripComponent.h"
#include "controls/Theme.h"
#include "engine/PadKeys.h"
#include "StripSession.h"
#include "support/AudioFileWriter.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <set>

using namespace kzr;

namespace
{
// A pad folder holding a short, playable file for each named key (a file the
// pads cannot play would switch them off again).
void usePadFolder (test::StripSession& s, const juce::StringArray& keys)
{
    // The folder is created under the session's folder before any file is written into it.
    const auto folder = s.folder.child ("pads");
    folder.createDirectory();
    // One "<key>.wav" per named key, at 44100 Hz, with every sample the lambda gives at 0.0f; an
    // empty key list leaves the folder empty, which the no-file test relies on.
    for (const auto& key : keys)
        ASSERT_TRUE (test::writeAudioFile (folder.getChildFile (key + ".wav"), 44100.0, 1, 2000, 16,
                                           [] (int, int) { return 0.0f; }));
    // The library is pointed at the folder only after every file is written, so they are all there
    // whenever it looks.
    s.controller->getPadLibrary().setFolder (folder);
}
} // namespace

TEST (PadStripComponent, StepsToTheNextKeyWithAFileFromTheKeyPlaying)
{
    // With files C, E and G (keys 0, 4, 7), E playing with direction +1 gives 7, and G with +1
    // wraps to 0. Key 5 has no file, yet +1 from it gives 7, so stepping starts from the playing
    // key whether or not it has a file. A playing key of -1 goes to the first key forward and to
    // the last key backward.
    struct Case
    {
        const char* what;
        juce::StringArray files;
        int playing, direction, selected;
    };
    const Case cases[] = {
        {"C playing, next", {"C", "E", "G"}, 0, 1, 4},
        {"E playing, next", {"C", "E", "G"}, 4, 1, 7},
        {"G playing, next wraps", {"C", "E", "G"}, 7, 1, 0},
        {"C playing, previous wraps", {"C", "E", "G"}, 0, -1, 7},
        {"G playing, previous", {"C", "E", "G"}, 7, -1, 4},
        {"only the playing key, next", {"E"}, 4, 1, 4},
        {"only the playing key, previous", {"E"}, 4, -1, 4},
        {"none playing, next", {"C", "E", "G"}, -1, 1, 0},
        {"none playing, previous", {"C", "E", "G"}, -1, -1, 7},
        {"playing a key without a file", {"C", "E", "G"}, 5, 1, 7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::StripSession s;
        usePadFolder (s, c.files);
        PadStripComponent strip (*s.controller);
        int opened = 0;
        strip.onOpenPads = [&] { ++opened; };

        // Written straight into the pad player, so the strip reads it without any audio being
        // rendered.
        s.processor.engine.padPlayer.currentKey = c.playing;
        (c.direction > 0 ? strip.nextButton : strip.prevButton).triggerClick();
        // The selection lands through posted messages, so they are drained before the key is read.
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (s.controller->getPadKey(), c.selected);
        // A step that finds a file also switches the pads on.
        EXPECT_TRUE (s.processor.parameters.pads_on->get());
        // With a file to step to, the pads sheet is never asked for.
        EXPECT_EQ (opened, 0);
    }
}

TEST (PadStripComponent, WithoutAnyPadFileSteppingOpensThePadsSheet)
{
    test::StripSession s;
    usePadFolder (s, {});
    PadStripComponent strip (*s.controller);
    const int keyBefore = s.controller->getPadKey();

    // With onOpenPads still unset, a step that finds no file does nothing; counting starts only
    // once the hook is assigned.
    strip.step (1); // no hook: nothing
    int opened = 0;
    strip.onOpenPads = [&] { ++opened; };
    // -1 means no key playing and 3 is a key without a file; both directions from each make four
    // steps, and each must open the sheet once.
    for (const int playing : {-1, 3})
    {
        s.processor.engine.padPlayer.currentKey = playing;
        strip.step (1);
        strip.step (-1);
    }
    EXPECT_EQ (opened, 4);
    // None of the failed steps may change the selected key.
    EXPECT_EQ (s.controller->getPadKey(), keyBefore);
}

TEST (PadStripComponent, ArrowsStepPastAKeyWhoseFileFailedToDecode)
{
    struct Case
    {
        const char* what;
        juce::StringArray damaged; // tried once before the arrows are used
        int playing, direction, selected;
        // Set when no file is left to step to, so each click must open the pads sheet instead.
        bool opensPads;
    };
    // Next from C (0) skips D's failed file at 2 and lands on E at 4. Previous from C wraps, skips
    // B at 11 and lands on A at 9. A selected value of -1 means no key may be chosen at all.
    const Case cases[] = {
        {"next from C passes a damaged D", {"D"}, 0, 1, 4, false},
        {"previous from E passes a damaged D", {"D"}, 4, -1, 0, false},
        {"previous from C wraps past a damaged B", {"B"}, 0, -1, 9, false},
        {"none playing, next passes a damaged C", {"C"}, -1, 1, 2, false},
        {"every other key damaged: nothing moves", {"D", "E", "F", "G", "A", "B"}, 0, 1, -1, false},
        {"every other key damaged, previous: nothing moves", {"D", "E", "F", "G", "A", "B"}, 0, -1, -1, false},
        {"none playing, every key damaged: the pads sheet", {"C", "D", "E", "F", "G", "A", "B"}, -1, 1, -1, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::StripSession s;
        usePadFolder (s, {"C", "D", "E", "F", "G", "A", "B"});
        auto& library = s.controller->getPadLibrary();

        // Each damaged file is overwritten with text, then selected once so the library tries it;
        // waiting for its recorded failure means the arrows later see that key as failed.
        for (const auto& key : c.damaged)
        {
            const auto file = library.getFolder().getChildFile (key + ".wav");
            ASSERT_TRUE (file.replaceWithText ("RIFF but not really a wave file"));
            const int k = padKeys::fromFileName (file.getFileName());
            s.controller->selectPadKey (k);
            ASSERT_TRUE (test::waitUntil ([&] { return library.getFailure (k).isNotEmpty(); }));
        }

        // Clearing the selection gives every case the same key before the clicks, whichever
        // damaged key was tried last.
        s.controller->selectPadKey (-1);
        const int keyBefore = s.controller->getPadKey();
        PadStripComponent strip (*s.controller);
        int opened = 0;
        strip.onOpenPads = [&] { ++opened; };
        s.processor.engine.padPlayer.currentKey = c.playing;

        // Two clicks: the second must not land on a damaged key either.
        for (int click = 0; click < 2; ++click)
        {
            // A fresh capture for each click, so the check at the end sees only what this click
            // and its waits logged.
            test::LogCapture log;
            (c.direction > 0 ? strip.nextButton : strip.prevButton).triggerClick();
            ASSERT_TRUE (test::drainMessages());

            if (c.opensPads)
            {
                // Each click with nothing to step to must open the sheet again, so the count
                // follows the click number.
                EXPECT_EQ (opened, click + 1);
            }
            else if (c.selected < 0)
            {
                // Nothing was asked for: the playing pad goes on untouched.
                EXPECT_EQ (s.controller->getPadKey(), keyBefore);
                EXPECT_EQ (opened, 0);
            }
            else
            {
                ASSERT_EQ (s.controller->getPadKey(), c.selected);
                EXPECT_EQ (opened, 0);
                // Its pad was decoded and answered, so any decode asked for has ended.
                ASSERT_TRUE (test::waitUntil ([&] { return library.getCached (c.selected) != nullptr; }));
                // Drained once more so anything the finished decode posted has run before the log
                // is checked.
                ASSERT_TRUE (test::drainMessages());
            }

            // No damaged file was decoded again.
            EXPECT_FALSE (log.contains ("KZR pads: ")) << log.lines().joinIntoString ("\n");
        }
    }
}

TEST (PadStripComponent, OnlyAPlainClickOnTheSurfaceOpensThePadsSheet)
{
    test::StripSession s;
    PadStripComponent strip (*s.controller);
    // 58 wide, so the click at x 29 below lands in the strip's middle.
    strip.setSize (58, 400);
    int opened = 0;
    strip.onOpenPads = [&] { ++opened; };

    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        bool dragged;
        int opens;
    };
    const Case cases[] = {
        {"plain", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), false, 1},
        {"right", juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), false, 0},
        {"ctrl", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), false,
         0},
        {"dragged", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reset for each case, since the strip and its hook are shared by all of them.
        opened = 0;
        // Only the mouse-up is sent; the dragged flag tells whether the press moved before
        // release.
        strip.mouseUp (test::mouseUpAt (strip, {29, 10}, c.mods, c.dragged));
        EXPECT_EQ (opened, c.opens);
    }
}

TEST (PadStripComponent, LayoutAndBindings)
{
    test::StripSession s;
    PadStripComponent strip (*s.controller);
    strip.setSize (58, 400);

    // Inner (4, 6, 50, 388): title 18, key row 22, play row at the bottom.
    EXPECT_EQ (strip.prevButton.getBounds(), juce::Rectangle<int> (4, 24, 16, 22));
    // From the inner box, 4 + 50 - 16 = 38, so the next arrow sits against the inner right edge
    // and x 20 to 38 is left for the key name.
    EXPECT_EQ (strip.nextButton.getBounds(), juce::Rectangle<int> (38, 24, 16, 22));
    // The 26-pixel square is centred, 4 + (50 - 26) / 2 = 16, and sits on the inner bottom, 6 +
    // 388 - 26 = 368.
    EXPECT_EQ (strip.playButton.getBounds(), juce::Rectangle<int> (16, 368, 26, 26));
    // The fader takes the rest: from the key row's bottom at 46 down to 364, four pixels above the
    // play button.
    EXPECT_EQ (strip.fader.getBounds(), juce::Rectangle<int> (4, 46, 50, 318));
    EXPECT_TRUE (strip.fader.narrowForm);
    EXPECT_TRUE (strip.fader.hasReference);
    EXPECT_EQ (strip.fader.referenceValue, -6.0);
    // shownKey holds -2 before anything is shown; the key-line test expects muted ink and no blue
    // for it.
    EXPECT_EQ (strip.shownKey, -2);

    auto& padsOn = *s.processor.parameters.pads_on;
    // The play button mirrors pads_on: turning the parameter on sets its toggle, and a click turns
    // the parameter off.
    padsOn.setValueNotifyingHost (1.0f);
    EXPECT_TRUE (strip.playButton.getToggleState());
    strip.playButton.triggerClick();
    ASSERT_TRUE (test::drainMessages());
    EXPECT_FALSE (padsOn.get());
}

TEST (PadStripComponent, KeyLineShowsTheKeyOrADash)
{
    test::StripSession s;
    PadStripComponent strip (*s.controller);
    strip.setSize (58, 400);

    // The key's ink: blue for a key, muted for none.
    auto inkOf = [&] (int key)
    {
        strip.shownKey = key;
        // The rectangle is the key row between the arrows, x 20 to 38, so only the key name's
        // pixels are sampled.
        const auto image = strip.createComponentSnapshot ({20, 24, 18, 22}, false);
        std::set<juce::uint32> seen;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                seen.insert (image.getPixelAt (x, y).getARGB());
        return seen;
    };
    // With shownKey at -2 the line has no blue ink but some muted ink; with key 1 blue appears.
    EXPECT_EQ (inkOf (-2).count (theme::accentBlue.getARGB()), 0u);
    EXPECT_GT (inkOf (-2).count (theme::textMuted.getARGB()), 0u);
    EXPECT_GT (inkOf (1).count (theme::accentBlue.getARGB()), 0u);
    // Key 1 is named C# and key 11 is B.
    EXPECT_EQ (padKeys::name (1), "C#");
    EXPECT_EQ (padKeys::name (11), "B");
}
