/*
 * Host-facing processor around the engine. Each float block first copies the parameters into the
 * engine. When the engine is prepared, it then renders the block in slices no longer than the
 * engine's slice size, giving each slice only its own events with rebased offsets. Last, it
 * forwards program changes and controllers to the control queue. State is a value tree holding a
 * version, the session as JSON and each identified parameter's normalised value. Restoring sets
 * and syncs the parameters, then hands a session that names a file to onSessionRestore.
 */
#include "engine/PlayerProcessor.h"

#include "session/JsonFile.h"
#include "session/Preset.h"
#include "session/PresetBridge.h"

namespace kzr
{
namespace
{
    const juce::Identifier stateType { "KZRState" };
    const juce::Identifier versionId { "version" };
    const juce::Identifier sessionId { "session" };
    const juce::Identifier paramsType { "params" };

    // A parameter without an ID gives an empty string, which the state code skips when saving and
    // restoring.
    juce::String idOf (juce::AudioProcessorParameter* p)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            return withId->getParameterID();

        return {};
    }

    // A restored session in which no layer names a file is not passed on.
    bool anyLayerNamesAFile (const Preset& preset)
    {
        for (const auto& layer : preset.layers)
            if (layer.file.namesAFile())
                return true;

        return false;
    }
} // namespace

PlayerProcessor::PlayerProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (createAndAddParameters (*this))
{
    // The engine starts from the parameters' defaults before any state arrives.
    syncParametersToEngine();
}

PlayerProcessor::~PlayerProcessor() = default;

void PlayerProcessor::syncParametersToEngine()
{
    for (size_t i = 0; i < parameters.layers.size(); ++i)
    {
        const auto& p = parameters.layers[i];
        auto& e = engine.layerParameters[i];

        e.volumeDb = p.volume->get();
        e.pan = p.pan->get();
        // Rounded to a whole number: 2.6 becomes 3.0.
        e.tune = static_cast<float> (juce::roundToInt (p.tune->get()));
        e.reverb = p.reverb->get();
        e.delay = p.delay->get();
        e.cutoff = p.cutoff->get();
        e.release = p.release->get();
        e.chorus = p.chorus->get();
        e.autopan = p.autopan->get();
        e.autopanRate = p.autopan_rate->get();
        e.tremolo = p.tremolo->get();
        e.tremoloRate = p.tremolo_rate->get();
        e.vibe = p.vibe->get();
        e.vibeRate = p.vibe_rate->get();
        e.comp = p.comp->get();
        e.low = p.low->get();
        e.mid = p.mid->get();
        e.high = p.high->get();
        e.midiChannel = juce::roundToInt (p.midich->get());
        e.enabled = p.enabled->get();
        e.solo = p.solo->get();
        e.mute = p.mute->get();
    }

    auto& m = engine.masterParameters;
    m.volumeDb = parameters.master_volume->get();
    m.lowDb = parameters.master_low->get();
    m.midDb = parameters.master_mid->get();
    m.highDb = parameters.master_high->get();
    m.reverb = parameters.master_reverb->get();
    m.delay = parameters.master_delay->get();
    m.delayTime = parameters.master_delay_time->get();
    m.delayTail = parameters.master_delay_tail->get();
    m.chorus = parameters.master_chorus->get();
    m.limiter = parameters.master_limiter->get();

    engine.padPlayer.setVolumeDb (parameters.pads_volume->get());
    // Rounded, then clamped: 13.4 rounds to 13 and is stored as 12.
    engine.events.transpose = juce::jlimit (-12, 12, juce::roundToInt (parameters.transpose->get()));
}

void PlayerProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    engine.prepare (sampleRate, maximumBlockSize);
    updateLatency();
}

void PlayerProcessor::updateLatency()
{
    // The master's latency is reported only while the limiter is on; otherwise it is zero.
    const int latency = parameters.master_limiter->get() ? engine.master.getLatencySamples() : 0;

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void PlayerProcessor::releaseResources() { engine.releaseResources(); }

bool PlayerProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto set = layouts.getMainOutputChannelSet();
    // Only mono or stereo main outputs are accepted; a layout with no output bus is refused first.
    return set == juce::AudioChannelSet::stereo() || set == juce::AudioChannelSet::mono();
}

void PlayerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    // Runs every block, so host automation reaches the engine once per block.
    syncParametersToEngine();

    const int numSamples = buffer.getNumSamples();

    if (engine.isPrepared() && numSamples > 0 && buffer.getNumChannels() > 0)
    {
        // Events for the whole block are gathered once, and each slice below picks out its own.
        const int count = engine.collectEvents (midi);
        const auto& blockEvents = engine.events.blockEvents;

        for (int start = 0; start < numSamples;)
        {
            // The last slice may be shorter: with a slice size of 128, a 500-sample block gives
            // three full slices and one of 116.
            const int length = std::min (engine.getSliceSize(), numSamples - start);
            int inSlice = 0;

            for (int i = 0; i < count; ++i)
            {
                const auto& timed = blockEvents[static_cast<size_t> (i)];

                // An event at offset 300, in the slice starting at 256, lands in that slice with
                // offset 44.
                if (timed.sampleOffset >= start && timed.sampleOffset < start + length)
                {
                    auto& copy = sliceEvents[static_cast<size_t> (inSlice++)];
                    copy = timed;
                    copy.sampleOffset -= start;
                }
            }

            engine.processSlice (buffer, start, length, sliceEvents.data(), inSlice);
            start += length;
        }
    }
    else if (! buffer.hasBeenCleared())
    {
        // An unprepared engine or an empty buffer gives silence; the buffer is cleared only if it
        // is not clear already.
        buffer.clear();
    }

    // Runs even when the engine is not prepared, so the control queue still receives messages.
    postControlWords (midi);
}

void PlayerProcessor::postControlWords (const juce::MidiBuffer& midi) noexcept
{
    // The bytes are read in place: making a MidiMessage of a long message
    // (system exclusive) would allocate on this thread.
    for (const auto metadata : midi)
    {
        // A program change needs two bytes and a controller three, so anything shorter than two
        // cannot be either.
        if (metadata.numBytes < 2)
            continue;

        const auto* bytes = metadata.data;
        // The high nibble is the message type; the low nibble is the channel, stored as 1 to 16.
        const int status = bytes[0] & 0xf0;
        ControlQueue::Word word;
        word.channel = static_cast<std::uint8_t> ((bytes[0] & 0x0f) + 1);

        if (status == 0xc0)
        {
            word.kind = ControlQueue::Word::programChange;
            word.number = static_cast<std::uint8_t> (bytes[1] & 0x7f);
        }
        else if (status == 0xb0 && metadata.numBytes >= 3)
        {
            word.kind = ControlQueue::Word::controller;
            word.number = static_cast<std::uint8_t> (bytes[1] & 0x7f);
            word.value = static_cast<std::uint8_t> (bytes[2] & 0x7f);
        }
        else
        {
            continue;
        }

        controlQueue.push (word.pack()); // a full queue drops the word
    }
}

void PlayerProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::ValueTree state (stateType);
    state.setProperty (versionId, 2, nullptr);

    const auto session = PresetBridge::capture (parameters, engine.instruments);
    // The session, captured from the parameters and instruments, is stored as JSON text.
    state.setProperty (sessionId, jsonfile::toText (session.toVar()), nullptr);

    juce::ValueTree params (paramsType);

    // Normalised values keyed by parameter ID, so restoring matches each parameter by ID, not by
    // position.
    for (auto* p : getParameters())
        if (const auto id = idOf (p); id.isNotEmpty())
            params.setProperty (id, static_cast<double> (p->getValue()), nullptr);

    state.addChild (params, -1, nullptr);

    // The block is emptied and the stream writes from its start, so it holds only this state.
    destination.reset();
    juce::MemoryOutputStream out (destination, false);
    state.writeToStream (out);
}

void PlayerProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto state = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));

    // Data that does not parse, or whose root is not "KZRState", is ignored entirely.
    if (! state.isValid() || ! state.hasType (stateType))
        return;

    if (const auto params = state.getChildWithName (paramsType); params.isValid())
    {
        for (auto* p : getParameters())
        {
            const auto id = idOf (p);

            if (id.isEmpty() || ! params.hasProperty (id))
                continue;

            const double value = params.getProperty (id);
            // A saved value is clamped to 0..1, and a non-finite one becomes 0. Parameters absent
            // from the state keep their present values.
            p->setValueNotifyingHost (static_cast<float> (juce::jlimit (0.0, 1.0, std::isfinite (value) ? value : 0.0)));
        }
    }

    // The engine holds the restored values before the session callback runs.
    syncParametersToEngine();

    if (state.hasProperty (sessionId))
    {
        Preset session;

        // Fires only if the JSON parses, a layer names a file and a callback is set.
        if (Preset::fromJson (state.getProperty (sessionId).toString(), session) && anyLayerNamesAFile (session)
            && onSessionRestore)
            onSessionRestore (session);
    }
}
} // namespace kzr
