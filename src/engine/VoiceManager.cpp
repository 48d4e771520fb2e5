/*
 * Turns one layer's MIDI events into voice starts, releases and controller state, and renders that
 * voice pool. handleEvent passes events to noteOn, noteOff and controller. noteOn matches regions,
 * releases a retriggered key, quick-releases voices cut off by an exclusive group, steals a voice
 * when the pool is near full and triggers the slot that freeSlot picks. Per-channel bend and
 * modulation depth, the layer pitch ratio and one shared vibrato phase combine into a pitch factor
 * per channel, which render and refreshVoices apply to each voice. noteOn raises
 * mayHaveActiveVoices and voiceEnd, and each render pass narrows them again.
 */
#include "engine/VoiceManager.h"

#include <algorithm>
#include <cmath>

namespace kzr
{
namespace
{
    constexpr double twoPi = 2.0 * 3.14159265358979323846;

    int channelIndex (int channel) noexcept
    {
        // Maps MIDI channels 1..16 to indices 0..15, clamping 0 or below to 0 and 17 or above to
        // 15, so no channel value indexes past the per-channel arrays.
        return channel < 1 ? 0 : (channel > 16 ? 15 : channel - 1);
    }

    bool isReleasing (const Voice& voice) noexcept
    {
        return voice.ampEnvelope.stage == Envelope::Stage::release;
    }

    // Age in voice starts, safe across the counter's wrap.
    std::uint32_t ageOf (const Voice& voice, std::uint32_t counter) noexcept
    {
        // Unsigned subtraction wraps modulo 2^32, so a voice with serial 4294967295 has age 2 once
        // the counter reads 1.
        return counter - voice.serial;
    }
} // namespace

VoiceManager::VoiceManager()
{
    // Until reset gives the real rate, the vibrato step uses the default 44100.
    pitchBendRatio.fill (1.0);
    vibratoIncrement = vibratoIncrementFor (sampleRate);
}

double VoiceManager::vibratoIncrementFor (double rate)
{
    // A 5 Hz vibrato.
    return 10.0 * 3.14159265358979323846 / (rate > 0.0 ? rate : 44100.0);
}

void VoiceManager::reset (double newSampleRate)
{
    // Voices are killed rather than released, so all stop at once; mayHaveActiveVoices and
    // voiceEnd stay as they are until the next render pass finds no voice and clears them.
    sampleRate = newSampleRate;
    for (auto& voice : voices)
        voice.kill();
    sustainPedal.fill (false);
    pitchBendRatio.fill (1.0);
    modulationDepth.fill (0.0);
    vibratoPhase = 0.0;
    vibratoIncrement = vibratoIncrementFor (newSampleRate);
}

int VoiceManager::countActiveVoices() const noexcept
{
    int count = 0;
    for (const auto& voice : voices)
        count += voice.active ? 1 : 0;
    return count;
}

std::array<double, limits::midiChannels> VoiceManager::channelFactors() const
{
    // Pitch factor of each channel, taken once per span.
    std::array<double, limits::midiChannels> factor{};
    bool modulated = false;
    for (const double depth : modulationDepth)
        modulated = modulated || depth > 0.0;
    // Only a channel with modulation reads the vibrato's sine.
    const double sine = modulated ? std::sin (vibratoPhase) : 0.0;

    for (size_t c = 0; c < factor.size(); ++c)
    {
        // Depth 0..1 swings the pitch by up to half a semitone either way: depth 1 at sine 1 gives
        // 2^(0.5/12), about 1.0293.
        const double vibrato = modulationDepth[c] > 0.0 ? std::pow (2.0, modulationDepth[c] * 0.5 * sine / 12.0) : 1.0;
        factor[c] = controls.pitchRatio * pitchBendRatio[c] * vibrato;
    }
    return factor;
}

bool VoiceManager::takePitch (Voice& voice, const std::array<double, limits::midiChannels>& factor) const
{
    if (voice.onPreviousInstrument)
        return false;

    // For example, a base ratio of 0.5 with a factor of 2^(2/12) gives an increment of about
    // 0.5612.
    voice.increment = voice.baseRatio * factor[(size_t) channelIndex (voice.channel)];
    return true;
}

void VoiceManager::refreshVoice (Voice& voice, const std::array<double, limits::midiChannels>& factor)
{
    if (takePitch (voice, factor))
        voice.computeFilter (controls);
}

void VoiceManager::refreshVoices()
{
    if (!mayHaveActiveVoices)
        return;

    const auto factor = channelFactors();
    for (auto& voice : voices)
        if (voice.active)
            refreshVoice (voice, factor);
}

void VoiceManager::handleEvent (const MidiEvent& event)
{
    const int channel = event.channel;

    switch (event.type)
    {
        case MidiEvent::Type::noteOn:
            // A note-on with velocity 0 counts as a note-off.
            if (event.data2 > 0)
                noteOn (event.data1, event.data2, channel);
            else
                noteOff (event.data1, channel);
            break;

        case MidiEvent::Type::noteOff:
            noteOff (event.data1, channel);
            break;

        case MidiEvent::Type::pitchBend:
        {
            // The 14-bit value centres on 8192: 0 gives the full downward range, 12288 gives half
            // the upward range, and 16383 falls just short of the full upward range.
            const double semitones = limits::pitchBendSemitones * ((double) event.pitchBend - 8192.0) / 8192.0;
            pitchBendRatio[(size_t) channelIndex (channel)] = std::pow (2.0, semitones / 12.0);
            // Refreshes every active voice, which also recomputes each voice's filter.
            refreshVoices();
            break;
        }

        case MidiEvent::Type::controller:
            controller (event.data1, event.data2, channel);
            break;

        case MidiEvent::Type::allNotesOff:
            releaseAll();
            break;
    }
}

void VoiceManager::noteOn (int key, int velocity, int channel)
{
    if (instrument == nullptr || instrument->regions.empty())
        return;

    const auto sampleCount = (std::int64_t) instrument->samples.size();
    size_t matched = 0;

    for (const auto& region : instrument->regions)
    {
        // Key and velocity bounds are inclusive, and a region whose sample index is out of range
        // never sounds.
        if (key >= region.loKey && key <= region.hiKey && velocity >= region.loVel && velocity <= region.hiVel &&
            region.sampleIndex >= 0 && region.sampleIndex < sampleCount)
        {
            matchedRegions[matched++] = &region;
            // Matching stops once the array is full, so later regions for this note are dropped.
            if (matched == matchedRegions.size())
                break;
        }
    }

    if (matched == 0)
        return;

    // A retriggered key on the same channel releases its earlier voices first. Voices that are
    // already releasing are left alone.
    for (auto& voice : voices)
        if (voice.active && voice.note == key && voice.channel == channel)
            voice.release (Voice::ReleaseStyle::noteOff);

    // Every voice this note-on starts gets a serial above counterBefore. With counterBefore 10, a
    // new voice with serial 11 gives a signed difference of 1 and is spared by the group cut
    // below.
    const std::uint32_t counterBefore = voiceCounter;
    const double bend = pitchBendRatio[(size_t) channelIndex (channel)];

    for (size_t m = 0; m < matched; ++m)
    {
        const Region& region = *matchedRegions[m];

        // Group 0 means no exclusive group.
        if (region.group != 0)
        {
            // Voices this note-on started are spared.
            for (auto& voice : voices)
                if (voice.active && voice.region->offBy == region.group && !isReleasing (voice) &&
                    (std::int32_t) (voice.serial - counterBefore) <= 0)
                    voice.quickRelease();
        }

        // Stealing only quick-releases a voice and does not free a slot. freeSlot then picks the
        // slot, possibly that same releasing voice.
        if (countActiveVoices() >= limits::voiceStealThreshold)
            stealVoice();

        Voice& slot = freeSlot();
        // freeSlot may return a voice that is still sounding, so it is cleared before the new
        // trigger.
        slot.kill();
        // The counter moves before trigger, so each voice gets a new serial one above the last one
        // handed out.
        ++voiceCounter;
        mayHaveActiveVoices = true;
        // Widens the render range to cover this slot's index.
        voiceEnd = std::max (voiceEnd, (int) (&slot - voices.data()) + 1);
        slot.trigger (*instrument, region, key, velocity, channel, voiceCounter, sampleRate, controls, bend);
    }
}

void VoiceManager::stealVoice()
{
    Voice* oldestHeld = nullptr;
    Voice* oldestFree = nullptr;

    for (auto& voice : voices)
    {
        // Inactive and releasing voices are skipped, and so are voices whose age is below
        // limits::unstealableNewestVoices, so the newest notes are never cut.
        if (!voice.active || isReleasing (voice) || ageOf (voice, voiceCounter) < limits::unstealableNewestVoices)
            continue;

        auto*& best = voice.sustainedByPedal ? oldestHeld : oldestFree;
        if (best == nullptr || ageOf (voice, voiceCounter) > ageOf (*best, voiceCounter))
            best = &voice;
    }

    // The oldest pedal-held voice is taken before the oldest voice whose key is still down. When
    // every voice was skipped, nothing is released.
    if (auto* chosen = oldestHeld != nullptr ? oldestHeld : oldestFree)
        chosen->quickRelease();
}

Voice& VoiceManager::freeSlot()
{
    // Slots are chosen in this order: any inactive voice, then the quietest releasing voice, then
    // the oldest voice by serial.
    for (auto& voice : voices)
        if (!voice.active)
            return voice;

    Voice* quietest = nullptr;
    for (auto& voice : voices)
        if (isReleasing (voice) && (quietest == nullptr || voice.ampEnvelope.level < quietest->ampEnvelope.level))
            quietest = &voice;

    if (quietest != nullptr)
        return *quietest;

    Voice* oldest = &voices[0];
    for (auto& voice : voices)
        if (ageOf (voice, voiceCounter) > ageOf (*oldest, voiceCounter))
            oldest = &voice;
    return *oldest;
}

void VoiceManager::noteOff (int key, int channel)
{
    const bool pedalDown = sustainPedal[(size_t) channelIndex (channel)];

    for (auto& voice : voices)
    {
        if (!voice.active || voice.note != key || voice.channel != channel)
            continue;

        // With the pedal up the voice releases now. With it down, a voice that is not already
        // releasing is only marked, and the pedal-up in controller releases it.
        if (!pedalDown)
            voice.release (Voice::ReleaseStyle::noteOff);
        else if (!isReleasing (voice))
            voice.sustainedByPedal = true;
    }
}

void VoiceManager::controller (int number, int value, int channel)
{
    const auto c = (size_t) channelIndex (channel);

    switch (number)
    {
        case 1:
            // Depth is value/127, so 64 gives about 0.504. Values at or below 0 leave the vibrato
            // off, because only depths above 0 read the sine.
            modulationDepth[c] = std::min (value, 127) / 127.0;
            refreshVoices();
            break;

        case 64:
            sustainPedal[c] = value >= 64;
            if (value < 64)
            {
                for (auto& voice : voices)
                {
                    if (voice.active && voice.sustainedByPedal && voice.channel == channel)
                    {
                        voice.sustainedByPedal = false;
                        // Pedal style lets the filter envelope and the loop follow even for a
                        // voice that is already releasing.
                        voice.release (Voice::ReleaseStyle::pedal);
                    }
                }
            }
            break;

        case 120:
            // Controller 120 stops every voice on every channel, not just the controller's
            // channel.
            for (auto& voice : voices)
                voice.kill();
            break;

        case 123:
            releaseAll();
            break;

        default:
            break;
    }
}

void VoiceManager::releaseAll()
{
    for (auto& voice : voices)
    {
        if (!voice.active)
            continue;
        // Clearing the mark keeps a later pedal-up from releasing the voice a second time.
        voice.sustainedByPedal = false;
        voice.release (Voice::ReleaseStyle::pedal);
    }
}

void VoiceManager::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples < 1)
        return;

    // Each voice takes its pitch and filter for the span, then renders: one
    // pass over the pool. Without voices the buffer is not touched, so a
    // cleared one stays marked clear and the stages after skip it.
    if (mayHaveActiveVoices)
    {
        float* left = buffer.getWritePointer (0, startSample);
        // With a mono buffer both pointers point at channel 0, so each voice adds both of its
        // sides into it.
        float* right = buffer.getWritePointer (buffer.getNumChannels() > 1 ? 1 : 0, startSample);
        const auto factor = channelFactors();
        int end = 0;
        for (int v = 0; v < voiceEnd; ++v)
        {
            auto& voice = voices[(size_t) v];
            if (!voice.active)
                continue;
            // As refreshVoice(), with the filter taken inside render().
            voice.render (left, right, numSamples, takePitch (voice, factor) ? &controls : nullptr);
            // A voice can end during render, so end keeps only the last index still active, and
            // the next pass scans no further.
            if (voice.active)
                end = v + 1;
        }
        voiceEnd = end;
        mayHaveActiveVoices = end > 0;
    }

    // The vibrato advances even when no voice is sounding, so its phase keeps running across
    // silence.
    advanceVibrato (numSamples);
}

void VoiceManager::advanceVibrato (int numSamples) noexcept
{
    vibratoPhase += vibratoIncrement * numSamples;
    if (vibratoPhase > twoPi)
        vibratoPhase -= twoPi * std::floor (vibratoPhase / twoPi);
}
} // namespace kzr
