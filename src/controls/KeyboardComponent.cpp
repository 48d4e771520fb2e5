/*
 * An on-screen piano between two octave buttons. It plays notes on an AudioEngine from mouse or
 * touch and from a row of computer keys, and lights keys from the engine's held-note state.
 * rebuildLayout turns the width into key rectangles starting at lowestNote; keyAt, velocityFor and
 * paint all use those rectangles, shifted by the left button's width. Pointers and computer keys
 * each keep a map from their source to the note they started, so each noteOff reaches the note its
 * noteOn began. A timer polls the engine and repaints only when a lit state changes.
 */
#include "controls/KeyboardComponent.h"

#include "controls/KeyboardLayout.h"
#include "controls/Limits.h"
#include "controls/Theme.h"
#include "engine/AudioEngine.h"
#include "engine/Limits.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kzr
{
namespace
{
    // Every note of this keyboard goes to every layer as channel 1.
    constexpr int noteChannel = 1;
    // The highest MIDI velocity; a press at the very bottom of a key reaches it.
    constexpr int maxVelocity = 127;
    constexpr int highestMidiNote = limits::midiNotes - 1;
    constexpr int octave = 12;

    // The computer keys, in the order of the semitones they play above keyBaseNote.
    constexpr const char* computerKeys = "awsedftgyhujkolp;'";
    // Counted at compile time: 18 keys, playing semitones 0 to 17 above keyBaseNote.
    constexpr int computerKeyCount = (int) std::char_traits<char>::length (computerKeys);

    constexpr float blackKeyWidthRatio = 0.62f;
    constexpr float blackKeyHeightRatio = 0.62f;

    const juce::Colour background{0xff0b0f14};
    const juce::Colour whiteKey{0xfff4f5f7};
    const juce::Colour whiteKeyLit{0xff9fb6ff};
    const juce::Colour blackKey{0xff15191f};
    const juce::Colour blackKeyLit{0xff4b6fe0};
    const juce::Colour blackKeyBorder{0xff2a313b};
    const juce::Colour octaveLabel{0xff6b7280};
    constexpr float keyCorner = 3.0f;
    constexpr float labelFontRatio = 0.45f;
    constexpr float labelMaxFont = 11.0f;
    constexpr int labelBottomOffset = 16;
    constexpr int labelHeight = 14;

    // A note in 0 to highestMidiNote; notes outside are never started and never index litNotes.
    bool isPlayable (int note)
    {
        return note >= 0 && note <= highestMidiNote;
    }

    bool isLit (const std::array<std::uint8_t, limits::midiNotes>& litNotes, int note)
    {
        return isPlayable (note) && litNotes[(size_t) note] != 0;
    }
} // namespace

KeyboardComponent::KeyboardComponent (AudioEngine& engineToPlay)
    : engine (engineToPlay)
{
    // Needed so keyPressed and keyStateChanged reach this component, including after a click.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);

    octaveDownButton.onClick = [this] { shiftOctave (-1); };
    octaveUpButton.onClick = [this] { shiftOctave (1); };
    addAndMakeVisible (octaveDownButton);
    addAndMakeVisible (octaveUpButton);

    // Lit keys follow the engine by polling, not by notification.
    startTimer (controls::keyboardLightPollMs);
}

KeyboardComponent::~KeyboardComponent()
{
    // Any note still held by a pointer or a computer key is stopped, so the engine is left with
    // none sounding.
    releaseAll();
}

void KeyboardComponent::rebuildLayout()
{
    // Keys fill the width between the two buttons.
    const auto area = (float) std::max (getWidth() - 2 * controls::keyboardButtonWidth, 0);
    const auto height = (float) getHeight();

    highestNote = KeyboardLayout::highestNote (lowestNote, KeyboardLayout::whiteKeyCount (area, whiteKeyWidth));

    int whiteKeys = 0;
    // Only white keys take width, so white width = area / whiteKeys stretches them to fill the
    // area exactly.
    for (int note = lowestNote; note <= highestNote; ++note)
        whiteKeys += KeyboardLayout::isBlack (note) ? 0 : 1;

    keys.clear();

    // When too small, `keys` stays empty, so nothing is drawn or hit.
    if (height >= 1.0f && area > 0.0f && whiteKeys > 0)
    {
        const auto whiteWidth = area / (float) whiteKeys;
        const auto blackWidth = blackKeyWidthRatio * whiteWidth;
        int whitesBefore = 0;

        for (int note = lowestNote; note <= highestNote; ++note)
        {
            if (KeyboardLayout::isBlack (note))
            {
                // The left edge of the preceding white key plus a fraction of a white width. For
                // example, whiteWidth 20, whitesBefore 1 and an offset of 0.7 give x = 14. The
                // clamp keeps the key inside the area.
                const auto x =
                    whiteWidth * (float) (whitesBefore - 1) + whiteWidth * KeyboardLayout::blackKeyOffset (note);
                keys.push_back ({note,
                                 true,
                                 {std::clamp (x, 0.0f, std::max (area - blackWidth, 0.0f)), 0.0f, blackWidth,
                                  blackKeyHeightRatio * height}});
            }
            else
            {
                keys.push_back ({note, false, {whiteWidth * (float) whitesBefore, 0.0f, whiteWidth, height}});
                ++whitesBefore;
            }
        }
    }

    repaint();
}

void KeyboardComponent::releaseAll()
{
    // Both maps are emptied after every stop, so no later release stops a note twice.
    for (const auto& [source, note] : mouseNotes)
        stopNote (note);

    for (const auto& [character, note] : keyNotes)
        stopNote (note);

    mouseNotes.clear();
    keyNotes.clear();
}

// The velocity rises with depth into the key: the top edge gives keyboardMinVelocity and the
// bottom edge gives 127. With a 100-pixel key pressed 50 down, the result is the minimum plus half
// the remaining range, rounded.
int KeyboardComponent::velocityFor (const Key& key, float y)
{
    const auto height = key.bounds.getHeight();

    // Written negated so that a NaN height also takes this branch.
    if (!(height > 0.0f))
        return maxVelocity;

    const auto depth = std::clamp ((y - key.bounds.getY()) / height, 0.0f, 1.0f);
    const auto range = (float) (maxVelocity - controls::keyboardMinVelocity);
    return std::min (controls::keyboardMinVelocity + (int) std::lround (range * depth), maxVelocity);
}

const KeyboardComponent::Key* KeyboardComponent::keyAt (juce::Point<float> position) const
{
    // Moves the point into the key area's coordinates, past the left button.
    const auto inArea = position - juce::Point<float> ((float) controls::keyboardButtonWidth, 0.0f);

    // Black keys are searched first because they overlap the white keys beneath them.
    for (const auto black : {true, false})
        for (const auto& key : keys)
            if (key.black == black && key.bounds.contains (inArea))
                return &key;

    return nullptr;
}

void KeyboardComponent::pointerDown (int source, juce::Point<float> position)
{
    // A new press from a pointer always ends what that pointer held.
    pointerUp (source);

    const auto* key = keyAt (position);

    if (key == nullptr || !isPlayable (key->note))
        return;

    // Keyed by pointer index, so each finger of a multi-touch holds its own note.
    mouseNotes[source] = key->note;
    startNote (key->note, velocityFor (*key, position.y));
}

void KeyboardComponent::pointerDragged (int source, juce::Point<float> position)
{
    // Only a pointer that began on a key plays while dragging.
    const auto held = mouseNotes.find (source);

    if (held == mouseNotes.end())
        return;

    // Off the keys the last note goes on sounding until the release.
    const auto* key = keyAt (position);

    // Moving within the same key does not retrigger it.
    if (key == nullptr || !isPlayable (key->note) || key->note == held->second)
        return;

    stopNote (held->second);
    held->second = key->note;
    startNote (key->note, velocityFor (*key, position.y));
}

void KeyboardComponent::pointerUp (int source)
{
    const auto held = mouseNotes.find (source);

    if (held == mouseNotes.end())
        return;

    stopNote (held->second);
    mouseNotes.erase (held);
}

// For each computer key, checks whether its lower- or upper-case character is down; a newly down
// key starts a note and a released one stops its note. With no isKeyDown, every key counts as up,
// so held keys are released. Returns whether anything changed.
bool KeyboardComponent::updateComputerKeys()
{
    bool changed = false;

    for (int index = 0; index < computerKeyCount; ++index)
    {
        const auto character = (juce::juce_wchar) computerKeys[index];
        const auto down = isKeyDown != nullptr && (isKeyDown ((int) character) ||
                                                   isKeyDown ((int) juce::CharacterFunctions::toUpperCase (character)));
        const auto held = keyNotes.find ((int) character);

        if (down && held == keyNotes.end())
        {
            // A held key keeps its note when keyBaseNote moves, so its release always matches.
            const auto note = std::clamp (keyBaseNote + index, 0, highestMidiNote);
            keyNotes[(int) character] = note;
            startNote (note, controls::keyboardComputerKeyVelocity);
            changed = true;
        }
        else if (!down && held != keyNotes.end())
        {
            stopNote (held->second);
            keyNotes.erase (held);
            changed = true;
        }
    }

    return changed;
}

// The three mouse callbacks pass the source index, so each touch is tracked apart.
void KeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    pointerDown (e.source.getIndex(), e.position);
}

void KeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    pointerDragged (e.source.getIndex(), e.position);
}

void KeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    pointerUp (e.source.getIndex());
}

void KeyboardComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);

    // The origin is shifted so key bounds, kept relative to the key area, draw at their place; the
    // saved state undoes the shift.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (controls::keyboardButtonWidth, 0);

    for (const auto& key : keys)
    {
        if (key.black)
            continue;

        const auto& r = key.bounds;
        g.setColour (isLit (litNotes, key.note) ? whiteKeyLit : whiteKey);
        // Half a pixel off each side leaves a thin gap between adjacent white keys.
        g.fillRoundedRectangle (r.getX() + 0.5f, r.getY(), r.getWidth() - 1.0f, r.getHeight() - 1.0f, keyCorner);

        // Each C is labelled with its octave, so note 60 reads "C4" (60 / 12 − 1).
        if (key.note % octave == 0)
        {
            g.setColour (octaveLabel);
            g.setFont (theme::font (std::clamp (labelFontRatio * r.getWidth(), 1.0f, labelMaxFont)));
            g.drawText ("C" + juce::String (key.note / octave - 1),
                        juce::Rectangle<int> ((int) r.getX(), (int) (r.getHeight() - (float) labelBottomOffset),
                                              (int) r.getWidth(), labelHeight),
                        juce::Justification::centred, false);
        }
    }

    // Black keys are painted after every white key so they cover them.
    for (const auto& key : keys)
    {
        if (!key.black)
            continue;

        const auto& r = key.bounds;
        g.setColour (blackKeyBorder);
        // A border one pixel wider on each side and one taller is filled first, then the key on
        // top.
        g.fillRoundedRectangle (r.getX() - 1.0f, r.getY(), r.getWidth() + 2.0f, r.getHeight() + 1.0f, keyCorner);
        g.setColour (isLit (litNotes, key.note) ? blackKeyLit : blackKey);
        g.fillRoundedRectangle (r, keyCorner);
    }
}

bool KeyboardComponent::keyPressed (const juce::KeyPress& key)
{
    // Lower-cased so that Shift or Caps Lock does not change the meaning.
    const auto character = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());

    // z and x move only the computer keys' octave, not the shown range, once
    // per stroke: the presses a held key repeats move nothing.
    if (character == 'z' || character == 'x')
    {
        // A repeat from the same still-held key is consumed without moving anything.
        if (character == octaveKeyHeld && isKeyDown != nullptr && isKeyDown (key.getKeyCode()))
            return true;

        octaveKeyHeld = character;

        // Example: keyBaseNote 5 with z gives max(5, 12) − 12 = 0, never negative; x stops at
        // keyboardMaxLowestNote.
        if (character == 'z')
            keyBaseNote = std::max (keyBaseNote, octave) - octave;
        else
            keyBaseNote = std::min (keyBaseNote, controls::keyboardMaxLowestNote - octave) + octave;

        return true;
    }

    // The note itself starts in keyStateChanged.
    return character != 0 && juce::String (computerKeys).containsChar (character);
}

bool KeyboardComponent::keyStateChanged (bool)
{
    // Once the octave key is released, its next stroke counts again.
    if (octaveKeyHeld != 0 && isKeyDown != nullptr && !isKeyDown ((int) octaveKeyHeld) &&
        !isKeyDown ((int) juce::CharacterFunctions::toUpperCase (octaveKeyHeld)))
        octaveKeyHeld = 0;

    return updateComputerKeys();
}

void KeyboardComponent::focusLost (FocusChangeType)
{
    releaseComputerKeys();
}

void KeyboardComponent::focusOfChildComponentChanged (FocusChangeType)
{
    // A clicked octave button holds the focus and passes the keys up; when the
    // window goes from there, only the button hears of it.
    if (!hasKeyboardFocus (true))
        releaseComputerKeys();
}

void KeyboardComponent::resized()
{
    // Each button is a full-height strip at one end.
    octaveDownButton.setBounds (0, 0, controls::keyboardButtonWidth, getHeight());
    octaveUpButton.setBounds (getWidth() - controls::keyboardButtonWidth, 0, controls::keyboardButtonWidth,
                              getHeight());
    rebuildLayout();
}

void KeyboardComponent::timerCallback()
{
    bool changed = false;

    // Only the shown range is polled, clamped to valid notes. Each note's engine state is read
    // with an atomic load.
    for (int note = std::max (lowestNote, 0); note <= std::min (highestNote, highestMidiNote); ++note)
    {
        const std::uint8_t lit = engine.events.heldNotes[(size_t) note].load() != 0 ? 1 : 0;

        if (litNotes[(size_t) note] != lit)
        {
            litNotes[(size_t) note] = lit;
            changed = true;
        }
    }

    if (changed)
        repaint();
}

void KeyboardComponent::shiftOctave (int direction)
{
    // Notes end before the range moves, so none is left without its key.
    releaseAll();
    // Snapped to a multiple of 12 by truncating division. For example, 48 moving up gives 60, and
    // 5 moving down gives (−7 / 12) · 12 = 0.
    lowestNote = std::clamp (((lowestNote + direction * octave) / octave) * octave, 0, controls::keyboardMaxLowestNote);
    rebuildLayout();

    // The computer keys follow the shown range by an octave, never below 0 and never above
    // keyboardMaxLowestNote.
    if (direction < 0)
        keyBaseNote = std::min (std::max (keyBaseNote, octave) - octave, controls::keyboardMaxLowestNote);
    else
        keyBaseNote = std::min (std::max (keyBaseNote, -octave) + octave, controls::keyboardMaxLowestNote);
}

void KeyboardComponent::releaseComputerKeys()
{
    // Another window would never send these keys' releases; pointer notes stay.
    for (const auto& [character, note] : keyNotes)
        stopNote (note);

    keyNotes.clear();
    octaveKeyHeld = 0;
}

// Every note goes out on noteChannel, the same channel stopNote uses, so on and off always pair.
void KeyboardComponent::startNote (int note, int velocity)
{
    engine.noteOn (note, velocity, noteChannel);
}

void KeyboardComponent::stopNote (int note)
{
    engine.noteOff (note, noteChannel);
}
} // namespace kzr
