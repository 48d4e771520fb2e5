#pragma once

#include "engine/Limits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kzr
{
class AudioEngine;

// The on-screen piano keyboard. Mouse and touch presses play the key under the
// pointer (higher on the key is softer) and glide from key to key; two rows of
// computer keys play a chromatic octave and a half; "<" and ">" shift the shown
// range by an octave. Every note it starts is stopped again: on release, on a
// second press from the same pointer, on an octave shift, when the keyboard
// focus goes (computer keys only) and when the component is destroyed.
// Keys of every note the engine holds, from any source, are drawn lit.
// Message thread only; notes reach the audio thread through the engine's queue.
class KeyboardComponent : public juce::Component, private juce::Timer
{
public:
    struct Key
    {
        int note = 0;
        bool black = false;
        juce::Rectangle<float> bounds; // in the key area, which starts right of the "<" button
    };

    explicit KeyboardComponent (AudioEngine& engine);
    ~KeyboardComponent() override;

    // Recomputes highestNote and keys from the width and lowestNote; repaints.
    void rebuildLayout();
    // Note-off for every note started by a pointer or a computer key.
    void releaseAll();

    // What the mouse handlers do, for one pointer (mouse or touch source
    // index) at a position in this component's coordinates.
    void pointerDown (int source, juce::Point<float> position);
    void pointerDragged (int source, juce::Point<float> position);
    void pointerUp (int source);

    // The key under a position in this component's coordinates (black keys
    // first), or null.
    const Key* keyAt (juce::Point<float> position) const;

    // Velocity of a press at height y (this component's coordinates) on a
    // key: softest at its top, loudest at its bottom.
    static int velocityFor (const Key& key, float y);

    // Starts and stops the computer-key notes from the keys now down; true
    // when a note started or stopped.
    bool updateComputerKeys();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    // Losing the focus ends the computer-key notes (their releases would go
    // elsewhere); pointer notes stay. The same when it leaves from an octave button.
    void focusLost (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    void resized() override;
    // Lights the keys of the notes the engine holds; repaints once when any changed.
    void timerCallback() override;

    AudioEngine& engine;
    int lowestNote = 36;
    int highestNote = 96;
    float whiteKeyWidth = 24.0f;
    std::vector<Key> keys;
    std::map<int, int> mouseNotes;                          // pointer source index -> note
    std::map<int, int> keyNotes;                            // computer-key character -> note
    std::array<std::uint8_t, limits::midiNotes> litNotes{}; // 1 where a key is drawn lit
    int keyBaseNote = 60;                                   // note of the computer key "a"
    juce::juce_wchar octaveKeyHeld = 0;                     // "z" or "x" while its stroke lasts
    juce::TextButton octaveDownButton{"<"};
    juce::TextButton octaveUpButton{">"};

    // Whether a key code is held now. Replaceable because the toolkit's own
    // answer needs a display.
    std::function<bool (int keyCode)> isKeyDown = [] (int keyCode)
    { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };

private:
    void shiftOctave (int direction);
    void releaseComputerKeys();
    void startNote (int note, int velocity);
    void stopNote (int note);

    JUCE_DECLARE_NON_COPYABLE (KeyboardComponent)
};
} // namespace kzr
