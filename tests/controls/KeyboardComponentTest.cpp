/*
 * Drives KeyboardComponent against a real AudioEngine and reads back the note events it queues.
 * The fixture replaces isKeyDown with a set that hold and lift edit, so computer-key state is set
 * by the test rather than by the real keyboard. Each call to sent drains the events queued since
 * the previous call; tests also call it just to discard events already checked. Key bounds are
 * relative to a key area that starts 22 px right of the component's edge, and on() adds that
 * offset back.
 */
#include "controls/KeyboardComponent.h"
#include "controls/KeyboardLayout.h"
#include "engine/AudioEngine.h"
#include "support/RepaintRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace kzr;

namespace
{
using Events = std::vector<std::string>;

// What the keyboard sent since the last look, as the audio thread collects it:
// "on 60 v100" or "off 60". Also sets the engine's held notes.
Events sent (AudioEngine& engine)
{
    Events out;
    // The empty argument yields a count of events now in blockEvents. A second call returns only
    // later events, which the back-to-back checks in the sliding test rely on.
    const auto count = engine.events.collectEvents ({});

    for (int i = 0; i < count; ++i)
    {
        const auto& e = engine.events.blockEvents[(size_t) i].event;
        const auto note = std::to_string ((int) e.data1);
        // data1 is the note number; data2 is the velocity, shown only for note starts.
        out.push_back (e.isNoteStart() ? "on " + note + " v" + std::to_string ((int) e.data2) : "off " + note);
    }

    return out;
}

struct Keyboard : ::testing::Test
{
    void SetUp() override
    {
        keyboard = std::make_unique<KeyboardComponent> (engine);
        // Makes the component's view of which keys are down come from keysDown, not from the real
        // keyboard.
        keyboard->isKeyDown = [this] (int code) { return keysDown.count (code) > 0; };
        keyboard->setSize (900, 120);
    }

    // A linear search over the built keys. On a miss it records a failure and returns the first
    // key so the calling test can carry on.
    const KeyboardComponent::Key& keyFor (int note) const
    {
        for (const auto& key : keyboard->keys)
            if (key.note == note)
                return key;

        ADD_FAILURE() << "no key for note " << note;
        return keyboard->keys.front();
    }

    // A point on a key, in the keyboard's coordinates; fx and fy are fractions of the key.
    juce::Point<float> on (int note, float fx = 0.5f, float fy = 0.9f) const
    {
        const auto& r = keyFor (note).bounds;
        // 22 px is the left margin before the key area. The width checks below show 44 px taken in
        // all, 22 on each side.
        return {22.0f + r.getX() + fx * r.getWidth(), r.getY() + fy * r.getHeight()};
    }

    // The set is changed before keyStateChanged is called, because the component asks isKeyDown
    // what is held.
    void hold (char c)
    {
        keysDown.insert (c);
        keyboard->keyStateChanged (true);
    }

    void lift (char c)
    {
        keysDown.erase (c);
        keyboard->keyStateChanged (false);
    }

    AudioEngine engine;
    std::set<int> keysDown;
    std::unique_ptr<KeyboardComponent> keyboard;
};
} // namespace

TEST (KeyboardLayout, BlackKeysAndTheirOffsetsFollowThePitchClass)
{
    const std::set<int> blackClasses{1, 3, 6, 8, 10};

    // The double modulo keeps negative notes in 0..11; for example, -2 gives -2 + 12 = 10, an A#.
    for (int note = -24; note < 140; ++note)
        EXPECT_EQ (KeyboardLayout::isBlack (note), blackClasses.count (((note % 12) + 12) % 12) > 0) << note;

    // Each black key has its own offset by pitch class, and octaves below C-1 use the same table.
    EXPECT_FLOAT_EQ (KeyboardLayout::blackKeyOffset (61), 0.60f);
    EXPECT_FLOAT_EQ (KeyboardLayout::blackKeyOffset (63), 0.72f);
    EXPECT_FLOAT_EQ (KeyboardLayout::blackKeyOffset (66), 0.58f);
    EXPECT_FLOAT_EQ (KeyboardLayout::blackKeyOffset (68), 0.66f);
    EXPECT_FLOAT_EQ (KeyboardLayout::blackKeyOffset (-2), 0.74f); // A#, counted down from C-1
}

TEST_F (Keyboard, LayoutFillsTheKeyAreaFromTheWidth)
{
    struct Case
    {
        int width;
        int lowestNote;
        int whiteKeys; // 0: no keys at all
        int highestNote;
    };

    // The key area is width - 44 and a white key is nominally 24 px. For 900 px, 856 / 24 = 35.67
    // gives 35 white keys, five octaves from 36 (C2) to 95 (B6). For 236 px, 192 / 24 = 8 whites
    // end on C3 (48), and C# 49 is added. From 108 only C8..G9 remain, 12 white keys up to note
    // 127.
    const Case cases[] = {
        {44, 36, 0, 47},    // no key area; the range still spans the narrowest octave
        {114, 36, 7, 47},   // 70 px: two nominal keys fit, seven are shown
        {900, 36, 35, 95},  // 856 px / 24 = 35 white keys: C2 to B6
        {236, 36, 8, 49},   // 8 white keys end on C3; the C# right after it belongs to the range
        {900, 108, 12, 127} // fewer white keys than fit remain above 108
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        keyboard->lowestNote = c.lowestNote;
        keyboard->setSize (c.width, 100);

        EXPECT_EQ (keyboard->highestNote, c.highestNote);

        int whites = 0;
        float rightEdge = 0.0f;
        for (size_t i = 0; i < keyboard->keys.size(); ++i)
        {
            const auto& key = keyboard->keys[i];
            // Keys are stored one per semitone in ascending order, black keys included, with no
            // gaps.
            EXPECT_EQ (key.note, c.lowestNote + (int) i);
            EXPECT_EQ (key.black, KeyboardLayout::isBlack (key.note));
            EXPECT_GE (key.bounds.getX(), 0.0f);

            if (!key.black)
            {
                ++whites;
                EXPECT_FLOAT_EQ (key.bounds.getHeight(), 100.0f);
                rightEdge = key.bounds.getRight();
            }
            else
            {
                // Black keys are 62 of the 100 px height, which leaves the lower part of the
                // overlap to the white key.
                EXPECT_FLOAT_EQ (key.bounds.getHeight(), 62.0f);
            }
        }

        EXPECT_EQ (whites, c.whiteKeys);
        if (c.whiteKeys > 0)
        {
            EXPECT_EQ ((int) keyboard->keys.size(), c.highestNote - c.lowestNote + 1);
            // White keys are widened from their nominal 24 px so the last one ends exactly at the
            // right margin.
            EXPECT_NEAR (rightEdge, (float) (c.width - 44), 1.0e-3f); // white keys stretched to fill the area
        }
    }
}

TEST_F (Keyboard, WithoutAKeyAreaPressesDoNothing)
{
    // Widths of 44 and 30 leave no key area, and a height of 0 leaves no key height; each gives an
    // empty key list.
    for (const auto size : {juce::Point<int> (44, 100), juce::Point<int> (30, 100), juce::Point<int> (600, 0)})
    {
        keyboard->setSize (size.x, size.y);
        EXPECT_TRUE (keyboard->keys.empty());

        keyboard->pointerDown (0, {22.0f, 0.0f});
        keyboard->pointerDown (1, {(float) size.x / 2.0f, (float) size.y / 2.0f});
        keyboard->pointerUp (0);
        keyboard->pointerUp (1);
    }

    EXPECT_TRUE (sent (engine).empty());
    EXPECT_TRUE (keyboard->mouseNotes.empty());
}

TEST_F (Keyboard, WhereABlackKeyOverlapsAWhiteOneTheBlackKeyPlays)
{
    const auto& cSharp = keyFor (61).bounds;
    const auto& c = keyFor (60).bounds;
    ASSERT_LT (cSharp.getX(), c.getRight()); // C# lies over the right part of C

    // The midpoint between C#'s left edge and C's right edge at y 10 lies on both keys. At y 110,
    // below the black key, it lies on C alone.
    const auto overlap = juce::Point<float> (22.0f + (cSharp.getX() + c.getRight()) / 2.0f, 10.0f);
    const auto belowIt = juce::Point<float> (overlap.x, 110.0f);

    ASSERT_NE (keyboard->keyAt (overlap), nullptr);
    EXPECT_EQ (keyboard->keyAt (overlap)->note, 61);
    EXPECT_EQ (keyboard->keyAt (belowIt)->note, 60);
    EXPECT_EQ (keyboard->keyAt ({10.0f, 50.0f}), nullptr); // on the "<" button

    keyboard->pointerDown (0, overlap);
    keyboard->pointerUp (0);
    keyboard->pointerDown (0, belowIt);
    keyboard->pointerUp (0);

    const auto events = sent (engine);
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0].substr (0, 6), "on 61 ");
    EXPECT_EQ (events[1], "off 61");
    EXPECT_EQ (events[2].substr (0, 6), "on 60 ");
    EXPECT_EQ (events[3], "off 60");
}

TEST_F (Keyboard, VelocityRisesFromTheTopOfAKeyToItsBottom)
{
    struct Case
    {
        float fraction; // of the key's height
        int velocity;
    };

    // Velocity is 40 + 87 × fraction, rounded. Half way gives 83.5, which rounds to 84. The bottom
    // edge gives 40 + 86.99, which rounds to 127.
    const Case cases[] = {{0.0f, 40}, {0.5f, 84}, {0.9999f, 127}};

    for (const auto& c : cases)
        for (const auto note : {60, 61})
        {
            const auto& key = keyFor (note);
            EXPECT_EQ (KeyboardComponent::velocityFor (key, key.bounds.getY() + c.fraction * key.bounds.getHeight()),
                       c.velocity)
                << note << " at " << c.fraction;
        }

    // A key of zero height gives full velocity, and a point above the key clamps to the minimum of
    // 40.
    const KeyboardComponent::Key flat{60, false, {0.0f, 40.0f, 20.0f, 0.0f}};
    EXPECT_EQ (KeyboardComponent::velocityFor (flat, 40.0f), 127);
    EXPECT_EQ (KeyboardComponent::velocityFor (keyFor (60), -30.0f), 40); // clamped above the key

    keyboard->pointerDown (0, on (64, 0.5f, 0.0f));
    EXPECT_EQ (sent (engine), (Events{"on 64 v40"}));
}

TEST_F (Keyboard, SlidingGlidesFromKeyToKeyAndOffTheKeysKeepsTheLastNote)
{
    // A fraction of 20/87 gives 40 + 20 = 60.
    keyboard->pointerDown (0, on (60, 0.5f, 1.0f / 87.0f * 20.0f)); // velocity 60
    keyboard->pointerDragged (0, on (60, 0.2f, 0.5f));              // same key: nothing
    keyboard->pointerDragged (0, on (62, 0.5f, 0.0f));
    // Dragging off the keys, below or to the left, sends nothing and the pointer keeps 62
    // sounding.
    keyboard->pointerDragged (0, {500.0f, 400.0f}); // below the keyboard
    keyboard->pointerDragged (0, {-50.0f, 30.0f});  // left of it
    EXPECT_EQ (sent (engine), (Events{"on 60 v60", "off 60", "on 62 v40"}));
    // mouseNotes maps pointer index to the note it holds.
    EXPECT_EQ (keyboard->mouseNotes.at (0), 62);

    keyboard->pointerUp (0);
    EXPECT_EQ (sent (engine), (Events{"off 62"}));
    EXPECT_TRUE (keyboard->mouseNotes.empty());

    // With no press recorded for pointer 0, the drag starts nothing and the release has nothing to
    // end.
    keyboard->pointerDragged (0, on (64)); // a drag without a press plays nothing
    keyboard->pointerUp (0);
    EXPECT_TRUE (sent (engine).empty());
}

TEST_F (Keyboard, EachPointerHoldsItsOwnNote)
{
    // Presses on a key's top edge give velocity 40, which is why the expected strings below end in
    // v40.
    keyboard->pointerDown (0, on (60, 0.5f, 0.0f));
    keyboard->pointerDown (1, on (64, 0.5f, 0.0f));
    EXPECT_EQ (sent (engine), (Events{"on 60 v40", "on 64 v40"}));

    // A second press from the same pointer first ends what it held.
    keyboard->pointerDown (1, on (67, 0.5f, 0.0f));
    EXPECT_EQ (sent (engine), (Events{"off 64", "on 67 v40"}));

    keyboard->pointerDragged (0, on (62, 0.5f, 0.0f));
    EXPECT_EQ (sent (engine), (Events{"off 60", "on 62 v40"}));

    keyboard->pointerUp (0);
    EXPECT_EQ (sent (engine), (Events{"off 62"}));
    // Only pointer 1's entry is left after pointer 0 lets go.
    EXPECT_EQ (keyboard->mouseNotes, (std::map<int, int>{{1, 67}}));

    keyboard->pointerUp (1);
    EXPECT_EQ (sent (engine), (Events{"off 67"}));
}

TEST_F (Keyboard, MouseHandlersPlayTheMainPointer)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = on (60, 0.5f, 0.0f);
    const auto now = juce::Time::getCurrentTime();
    // A press on C's top edge from the desktop's main mouse source, so mouseDown and mouseUp go
    // through the same path as pointer 0.
    const juce::MouseEvent press (source, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, keyboard.get(), keyboard.get(), now, at,
                                  now, 1, false);

    keyboard->mouseDown (press);
    keyboard->mouseUp (press);
    EXPECT_EQ (sent (engine), (Events{"on 60 v40", "off 60"}));
}

TEST_F (Keyboard, ComputerKeysPlayFromTheirBaseNote)
{
    // With keyBaseNote 60, 'a' is the base note and 'w' is one semitone above. ''' is 17 above,
    // giving 77.
    hold ('a');
    hold ('W'); // either case
    EXPECT_EQ (sent (engine), (Events{"on 60 v100", "on 61 v100"}));

    lift ('W');
    hold ('\'');
    EXPECT_EQ (sent (engine), (Events{"off 61", "on 77 v100"}));
    // keyStateChanged reports false when no playing key went down or up since the last call.
    EXPECT_FALSE (keyboard->keyStateChanged (false)); // nothing changed
    lift ('\'');
    EXPECT_EQ (sent (engine), (Events{"off 77"}));

    // x moves the computer keys up an octave; the held C goes on and ends on its release.
    EXPECT_TRUE (keyboard->keyPressed (juce::KeyPress ('x')));
    // 'x' raises the computer-key base by 12. The note already sounding keeps its number and ends
    // only on release; pressing 'a' again then plays 72.
    EXPECT_EQ (keyboard->keyBaseNote, 72);
    EXPECT_FALSE (keyboard->keyStateChanged (true));
    EXPECT_TRUE (sent (engine).empty());
    lift ('a');
    hold ('a');
    EXPECT_EQ (sent (engine), (Events{"off 60", "on 72 v100"}));
    EXPECT_EQ (keyboard->lowestNote, 36); // the shown range stays

    EXPECT_TRUE (keyboard->keyPressed (juce::KeyPress ('Z')));
    EXPECT_EQ (keyboard->keyBaseNote, 60);
}

TEST_F (Keyboard, ComputerKeyOctaveStopsAtBothEnds)
{
    struct Case
    {
        int base;
        int key;
        int after;
    };

    // The base clamps to 0..108 rather than wrapping; 5 goes down to 0 and 100 goes up to 108.
    const Case cases[] = {{0, 'z', 0}, {5, 'z', 0}, {12, 'z', 0}, {108, 'x', 108}, {100, 'x', 108}, {96, 'x', 108}};

    for (const auto& c : cases)
    {
        keyboard->keyBaseNote = c.base;
        EXPECT_TRUE (keyboard->keyPressed (juce::KeyPress (c.key)));
        EXPECT_EQ (keyboard->keyBaseNote, c.after) << c.base << " " << (char) c.key;
    }

    // The top keys at the highest base clamp to 127.
    hold ('p');
    // The last case left the base at 108, so 'p' (+15) gives 123 and ';' (+16) gives 124. At base
    // 115, ''' (+17) would be 132 and is clamped to 127.
    hold (';');
    EXPECT_EQ (sent (engine), (Events{"on 123 v100", "on 124 v100"}));
    keyboard->keyBaseNote = 115;
    hold ('\'');
    EXPECT_EQ (sent (engine), (Events{"on 127 v100"}));
}

// A held key repeats its press (the X server's auto-repeat): a held note key
// keeps its one note, and a held "z" or "x" moves the octave once per stroke.
TEST_F (Keyboard, PressesThatAHeldKeyRepeatsStartNothing)
{
    hold ('a');
    EXPECT_TRUE (keyboard->keyPressed (juce::KeyPress ('a')));

    for (int repeat = 0; repeat < 3; ++repeat)
    {
        // A repeated press with no key-state change reports nothing changed and starts no second
        // note. keyPressed still returns true, so the press is consumed.
        EXPECT_FALSE (keyboard->keyStateChanged (true));
        EXPECT_TRUE (keyboard->keyPressed (juce::KeyPress ('a')));
    }

    lift ('a');
    EXPECT_EQ (sent (engine), (Events{"on 60 v100", "off 60"}));

    struct Stroke
    {
        char key;
        int repeats;
        int baseAfter;
    };
    // Starting from 60, each stroke moves the base by 12 however many repeats follow: 60 → 48 → 36
    // → 48 → 60.
    for (const auto& s : {Stroke{'z', 4, 48}, Stroke{'z', 0, 36}, Stroke{'X', 5, 48}, Stroke{'x', 2, 60}})
    {
        hold (s.key);
        EXPECT_TRUE (keyboard->keyPressed (juce::KeyPress (s.key)));

        for (int repeat = 0; repeat < s.repeats; ++repeat)
        {
            keyboard->keyStateChanged (true);
            EXPECT_TRUE (keyboard->keyPressed (juce::KeyPress (s.key)));
        }

        lift (s.key);
        EXPECT_EQ (keyboard->keyBaseNote, s.baseAfter) << s.key;
    }

    // A stroke that lost the focus on the way counts as over.
    hold ('z');
    // This takes the base from 60 to 48. After focusLost the next press counts as a new stroke,
    // giving 36.
    keyboard->keyPressed (juce::KeyPress ('z'));
    keyboard->focusLost (juce::Component::focusChangedDirectly);
    keyboard->keyPressed (juce::KeyPress ('z'));
    EXPECT_EQ (keyboard->keyBaseNote, 36);
    EXPECT_TRUE (sent (engine).empty());
}

TEST_F (Keyboard, OnlyPlayingAndOctaveKeysAreUsed)
{
    // The playing keys and z/x are accepted in both cases. The four octave keys, taken in order z,
    // x, Z, X, net to no change.
    for (const auto c : juce::String ("awsedftgyhujkolp;'zxAWSEDFTGYHUJKOLPZX"))
        EXPECT_TRUE (keyboard->keyPressed (juce::KeyPress ((int) c))) << (char) c;

    for (const auto c : juce::String ("qrimnbcv1 ,./"))
        EXPECT_FALSE (keyboard->keyPressed (juce::KeyPress ((int) c))) << (char) c;

    EXPECT_FALSE (keyboard->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (keyboard->keyBaseNote, 60); // only z and x moved it, as often up as down
    EXPECT_TRUE (sent (engine).empty());   // pressing alone starts no note
}

TEST_F (Keyboard, LosingTheFocusEndsComputerKeyNotesOnly)
{
    // The mouse holds 50, 'a' gives 60 and 'd' gives 64. The first sent() discards these note
    // starts.
    keyboard->pointerDown (0, on (50, 0.5f, 0.0f));
    hold ('a');
    hold ('d');
    sent (engine);

    keyboard->focusLost (juce::Component::focusChangedDirectly);
    // Only the computer-key notes end; the mouse note 50 keeps sounding.
    EXPECT_EQ (sent (engine), (Events{"off 60", "off 64"}));
    EXPECT_TRUE (keyboard->keyNotes.empty());
    EXPECT_EQ (keyboard->mouseNotes.at (0), 50);

    // Back in focus, keys still down start again; keys let go send nothing more.
    keysDown.erase ('d');
    // 'a' is still in keysDown, so it restarts at velocity 100. 'd' was released while unfocused
    // and sends nothing.
    keyboard->keyStateChanged (true);
    EXPECT_EQ (sent (engine), (Events{"on 60 v100"}));

    // The focus can also leave from an octave button, which took it when clicked.
    keyboard->focusOfChildComponentChanged (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (sent (engine), (Events{"off 60"}));
    EXPECT_TRUE (keyboard->keyNotes.empty());
    EXPECT_EQ (keyboard->mouseNotes.at (0), 50);
}

TEST_F (Keyboard, OctaveButtonsReleaseFirstAndSnapTheRangeToACBetweenZeroAnd108)
{
    struct Case
    {
        int lowest;
        bool up;
        int lowestAfter;
        int base;
        int baseAfter;
    };

    // lowestNote ends on a C stepped by 12 and clamped to 0..108; for example, 37 goes down to 24
    // or up to 48, and 140 down gives 108. keyBaseNote moves by 12 and clamps to 0..108: 5 down
    // gives 0, 130 down gives 108, and -20 up gives 0.
    const Case cases[] = {
        {36, false, 24, 60, 48}, {37, false, 24, 5, 0},     {5, false, 0, 0, 0},        {0, false, 0, 130, 108},
        {36, true, 48, 60, 72},  {37, true, 48, -20, 0},    {100, true, 108, 100, 108}, {108, true, 108, 108, 108},
        {-30, true, 0, 60, 72},  {140, false, 108, 60, 48},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lowest) + (c.up ? " up" : " down"));
        keyboard->lowestNote = c.lowest;
        keyboard->keyBaseNote = c.base;
        // The fields were written directly, so the keys are rebuilt before the click to match
        // lowestNote.
        keyboard->rebuildLayout();
        (c.up ? keyboard->octaveUpButton : keyboard->octaveDownButton).onClick();

        EXPECT_EQ (keyboard->lowestNote, c.lowestAfter);
        EXPECT_EQ (keyboard->keyBaseNote, c.baseAfter);
        // The click rebuilds the layout, so keys run from the new lowest note up to highestNote.
        EXPECT_EQ (keyboard->keys.front().note, c.lowestAfter);
        EXPECT_EQ (keyboard->keys.back().note, keyboard->highestNote);
    }

    // Held notes end before the range moves.
    keyboard->lowestNote = 36;
    keyboard->keyBaseNote = 60;
    keyboard->rebuildLayout();
    keyboard->pointerDown (0, on (40, 0.5f, 0.0f));
    keyboard->pointerDown (1, on (41, 0.5f, 0.0f));
    hold ('a');
    sent (engine);
    keyboard->octaveUpButton.onClick();
    // Both mouse notes and the key note end before the range moves; afterwards neither map holds
    // anything, so the later pointerUp sends nothing.
    EXPECT_EQ (sent (engine), (Events{"off 40", "off 41", "off 60"}));
    EXPECT_TRUE (keyboard->mouseNotes.empty());
    EXPECT_TRUE (keyboard->keyNotes.empty());
    keyboard->pointerUp (0);
    EXPECT_TRUE (sent (engine).empty());
}

TEST_F (Keyboard, DestroyingTheKeyboardEndsEveryHeldNote)
{
    keyboard->pointerDown (0, on (40));
    // Pointer 3 holds 45. 'k' is 12 above the base, giving 72.
    keyboard->pointerDown (3, on (45));
    hold ('a');
    hold ('k');
    sent (engine);

    keyboard.reset();

    const auto events = sent (engine);
    // The release order is not fixed, so the notes are compared as a set. The size check below
    // rules out a note released twice.
    EXPECT_EQ (std::set<std::string> (events.begin(), events.end()),
               (std::set<std::string>{"off 40", "off 45", "off 60", "off 72"}));
    EXPECT_EQ (events.size(), 4u);
    // Draining the events after destruction leaves no note held in the engine.
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (engine.events.heldNotes[(size_t) note].load(), 0) << note;
}

TEST_F (Keyboard, LitKeysFollowTheEngineWithinOneTickAndRepaintOncePerChange)
{
    keyboard->setVisible (true);
    // The component owns a cached image once it is set. Clearing it at the end releases the
    // recorder while the keyboard still exists.
    auto* repaints = new test::RepaintRecorder (*keyboard);
    keyboard->setCachedComponentImage (repaints);

    // A note from this keyboard, one held elsewhere and one outside the range.
    keyboard->pointerDown (0, on (60));
    sent (engine);
    // 64 is marked held as if by another source. 20 is below lowestNote 36, so it has no key and
    // must stay unlit.
    engine.events.heldNotes[64] = 1;
    engine.events.heldNotes[20] = 1;

    repaints->reset();
    // One tick copies the engine's held notes for the shown range into litNotes and repaints once
    // for all the changes.
    keyboard->timerCallback();
    EXPECT_EQ (repaints->count, 1);
    EXPECT_EQ (keyboard->litNotes[60], 1);
    EXPECT_EQ (keyboard->litNotes[64], 1);
    EXPECT_EQ (keyboard->litNotes[20], 0);
    EXPECT_EQ (keyboard->litNotes[62], 0);

    keyboard->timerCallback();
    EXPECT_EQ (repaints->count, 1); // nothing changed, nothing repainted

    keyboard->pointerUp (0);
    sent (engine);
    // pointerUp queues off 60, and sent() drains it so the engine no longer holds 60. The next
    // tick unlights it with one more repaint.
    keyboard->timerCallback();
    EXPECT_EQ (repaints->count, 2);
    EXPECT_EQ (keyboard->litNotes[60], 0);
    EXPECT_EQ (keyboard->litNotes[64], 1);

    keyboard->setCachedComponentImage (nullptr);
}
