#pragma once

#include "session/MidiLearn.h"
#include "shell/AudioDeviceHost.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

// The settings sheet's computed texts.
namespace kzr::settingstext
{
// "<device>   <rate> Hz   <buffer> amostras (<ms> ms)   CPU <n> %   falhas <xruns>",
// or "Áudio parado" when the device does not play.
juce::String audioStatus (const AudioDeviceHost::Status& status);

// Half the physical memory in MiB, never below 1024.
int ceilingMegabytes (std::int64_t physicalBytes);
// "Timbres na memória: <used> MB   ·   cabem <ceiling> MB por timbre".
juce::String memoryStatus (std::int64_t usedBytes, std::int64_t physicalBytes);

// The name of a learnable control as the mapping list shows it.
juce::String learnLabel (const juce::String& id);
// One line of the mapping list: label, "  -  ", controller and channel, mode suffix.
juce::String learnLine (const juce::String& id, const MidiLearn::Mapping& mapping);
// The whole list, one line per mapping; the hint when there is none.
juce::String learnList (const std::vector<std::pair<juce::String, MidiLearn::Mapping>>& mappings);

// The four lines of the about text; withHost false adds "  (plugin)".
juce::String about (bool withHost);
} // namespace kzr::settingstext
