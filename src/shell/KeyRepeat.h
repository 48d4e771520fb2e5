#pragma once

namespace kzr::keyrepeat
{
enum class Outcome
{
    detectable, // the X server sends no release while a key repeats
    refused,    // the server keeps sending a release before every repeat
    noDisplay   // no X display is open: nothing to ask
};

// Asks the toolkit's X display for detectable auto-repeat: a held key then
// sends repeated presses and a single release when it is let go. Without it
// the toolkit can take a repeat's release for a real one, and a held key plays
// its note again and again. Message thread; once at start-up.
Outcome makeDetectable();
} // namespace kzr::keyrepeat
