#pragma once

namespace kzr
{
class AudioEngine;

// Ending the output without a click at quit.
namespace quitfade
{
    // Message thread, before the device stops: when the output sounds, fades
    // it to silence on the audio thread and waits for the silence, at most
    // limits::quitFadeMaxWaitMs. Returns at once when nothing sounds.
    void fadeOut (AudioEngine& engine);
} // namespace quitfade
} // namespace kzr
