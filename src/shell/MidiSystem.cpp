/*
 * Tests the ALSA sequencer by opening it for input without blocking and closing it at once,
 * keeping only the error text.
 */
#include "shell/MidiSystem.h"

#include <alsa/asoundlib.h>

namespace kzr::midisystem
{
juce::String openError()
{
    snd_seq_t* sequencer = nullptr;
    const auto result = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);

    if (result < 0 || sequencer == nullptr)
        return juce::String::fromUTF8 (snd_strerror (result));

    snd_seq_close (sequencer);
    return {};
}
} // namespace kzr::midisystem
