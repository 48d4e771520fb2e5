#pragma once

#include "shell/VelocityCurve.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <map>
#include <optional>

// The MIDI manager's rules that need no device: what happens to one incoming
// message, and how its settings are written as text.
namespace kzr::midirules
{
// Per-input channel map: device identifier to rewrite channel 1..16.
using DeviceChannelMap = std::map<juce::String, int>;

// The status byte moved to rewriteChannel (1..16). System bytes (0xF0 and up)
// and a rewrite channel of 0 leave it unchanged.
std::uint8_t rewriteStatus (std::uint8_t status, int rewriteChannel);

// Whether a message with this status byte passes the input-channel filter
// (0 lets everything pass; system messages always pass).
bool passesInputChannel (std::uint8_t status, int inputChannel);

// One incoming message through both rules: the (possibly rewritten) copy to
// pass on, or nothing when the filter drops it. Any thread; takes no lock.
std::optional<juce::MidiMessage> applyInputRules (const juce::MidiMessage& message, int rewriteChannel,
                                                  int inputChannel);

// Channel settings are clamped to 0..16 (0: keep / all channels).
int clampChannel (int channel);

// "midi.velocityCurve" as read from the settings, clamped to a valid curve.
VelocityCurve velocityCurveFromSetting (const juce::var& value);
// Any integer clamped to a valid curve, so it can index the engine's tables.
VelocityCurve clampVelocityCurve (int value);

// "midi.inputChannel" as read from the settings, clamped to 0..16.
int inputChannelFromSetting (const juce::var& value);

// "midi.disabledDevices": identifiers joined with "\n"; empty or blank pieces are dropped.
juce::StringArray parseDisabledDevices (const juce::String& text);
juce::String formatDisabledDevices (const juce::StringArray& identifiers);

// "midi.deviceChannels": one "identifier<TAB>channel" line per entry, in map order.
// A line counts when its identifier is not empty and its channel reads as at
// least 1; channels above 16 become 16; a later line replaces an earlier one.
DeviceChannelMap parseDeviceChannels (const juce::String& text);
juce::String formatDeviceChannels (const DeviceChannelMap& channels);
} // namespace kzr::midirules
