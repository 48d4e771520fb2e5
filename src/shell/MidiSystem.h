#pragma once

#include <juce_core/juce_core.h>

namespace kzr::midisystem
{
// Why the system's MIDI sequencer cannot be opened (the system's own text),
// empty when it can. The toolkit's input list is silently empty in that case.
juce::String openError();
} // namespace kzr::midisystem
