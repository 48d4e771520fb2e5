// Renders a MIDI file through the engine as fast as it can and prints the
// real-time factor, the block times against the block's real-time budget, the
// peak voice count and the heap allocations made while rendering. The last
// line is for scripts:
//   realtime_factor=X p99_ms=X max_ms=X peak_voices=N allocations=N
//
//   render_bench --file PATH --preset N --midi PATH [--layers N] [--block N] [--out PATH.wav]
//   render_bench --make-midi PATH
#include "PianoPart.h"

#include "../tests/support/AllocationCounter.h"
#include "engine/Limits.h"
#include "engine/PlayerProcessor.h"
#include "instruments/LoadTypes.h"
#include "instruments/SoundFontLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// Rendered after the last event, so that the releases and the pedal's tail end.
constexpr double tailSeconds = 2.0;
// Device blocks above the engine's slice size are rendered in slices, as a device's would be.
constexpr int maxBlock = 8192;

struct Options
{
    juce::File file, midi, out, makeMidi;
    int preset = 0;
    int layers = 1;
    int block = 256;
};

void printUsage()
{
    std::fprintf (stderr, "usage: render_bench --file PATH --preset N --midi PATH [--layers N] [--block N] "
                          "[--out PATH.wav]\n       render_bench --make-midi PATH\n");
}

bool parseOptions (int argc, char** argv, Options& options)
{
    const auto path = [] (const char* text) { return juce::File::getCurrentWorkingDirectory().getChildFile (text); };

    for (int i = 1; i < argc; ++i)
    {
        const juce::String name (argv[i]);
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];

        if (name == "--file")
            options.file = path (value);
        else if (name == "--midi")
            options.midi = path (value);
        else if (name == "--out")
            options.out = path (value);
        else if (name == "--make-midi")
            options.makeMidi = path (value);
        else if (name == "--preset")
            options.preset = juce::String (value).getIntValue();
        else if (name == "--layers")
            options.layers = juce::String (value).getIntValue();
        else if (name == "--block")
            options.block = juce::String (value).getIntValue();
        else
            return false;
    }

    if (options.makeMidi != juce::File())
        return true;
    return options.file != juce::File() && options.midi != juce::File() && options.layers >= 1 &&
           options.layers <= kzr::limits::layerCount && options.block >= 1 && options.block <= maxBlock;
}

bool writeMidi (const juce::File& target)
{
    target.deleteFile();
    juce::FileOutputStream stream (target);
    if (!stream.openedOk() || !kzr::bench::makePianoPart().writeTo (stream))
        return false;
    stream.flush();
    return stream.getStatus().wasOk();
}

// The file's messages on one time line, in samples at the render rate.
struct TimedMessage
{
    juce::int64 sample = 0;
    juce::MidiMessage message;
};

bool readMidi (const juce::File& source, std::vector<TimedMessage>& messages)
{
    juce::FileInputStream stream (source);
    juce::MidiFile file;
    if (!stream.openedOk() || !file.readFrom (stream))
        return false;

    file.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence all;
    for (int t = 0; t < file.getNumTracks(); ++t)
        all.addSequence (*file.getTrack (t), 0.0);

    for (const auto* holder : all)
    {
        const auto& message = holder->message;
        if (message.isMetaEvent() || message.isSysEx())
            continue;
        messages.push_back ({juce::roundToInt (message.getTimeStamp() * sampleRate), message});
    }
    return true;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
}

bool writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio)
{
    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target);
    if (!stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

int run (const Options& options)
{
    // The loader thread's own load, here on the main thread.
    kzr::LoadRequest request;
    request.file = options.file;
    request.presetIndex = options.preset;
    const auto loaded = kzr::SoundFontLoader::load (request);
    if (loaded.error != kzr::LoadError::ok)
    {
        std::fprintf (stderr, "%s\n", loaded.getMessage().toRawUTF8());
        return 1;
    }

    std::vector<TimedMessage> messages;
    if (!readMidi (options.midi, messages))
    {
        std::fprintf (stderr, "cannot read the MIDI file %s\n", options.midi.getFullPathName().toRawUTF8());
        return 1;
    }

    const int block = options.block;
    const juce::int64 lastEvent = messages.empty() ? 0 : messages.back().sample;
    const int blocks = (int) ((lastEvent + (juce::int64) (tailSeconds * sampleRate)) / block + 1);

    // The processor as the device would run it, every effect at its default.
    kzr::PlayerProcessor processor;
    for (int layer = 0; layer < options.layers; ++layer)
        processor.engine.setLayerInstrument (layer, loaded.instrument);
    processor.prepareToPlay (sampleRate, block);

    const auto activeVoices = [&processor]
    {
        int count = 0;
        for (const auto& layer : processor.engine.layers)
            count += layer->activeVoices;
        return count;
    };

    // Everything the loop touches exists before it starts.
    juce::AudioBuffer<float> audio (2, blocks * block);
    audio.clear(); // touches every page now rather than inside the loop
    juce::AudioBuffer<float> blockBuffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);
    std::vector<double> blockMs ((size_t) blocks);
    int peakVoices = 0;
    size_t next = 0;

    const double cpuStart = threadSeconds();
    kzr::test::allocations::arm();

    for (int b = 0; b < blocks; ++b)
    {
        const juce::int64 start = (juce::int64) b * block;
        midi.clear();
        for (; next < messages.size() && messages[next].sample < start + block; ++next)
            midi.addEvent (messages[next].message, (int) (messages[next].sample - start));

        const auto begin = juce::Time::getHighResolutionTicks();
        processor.processBlock (blockBuffer, midi);
        const auto end = juce::Time::getHighResolutionTicks();

        blockMs[(size_t) b] = juce::Time::highResolutionTicksToSeconds (end - begin) * 1000.0;
        peakVoices = std::max (peakVoices, activeVoices());
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, (int) start, blockBuffer, c, 0, block);
    }

    kzr::test::allocations::disarm();
    const double cpuSeconds = threadSeconds() - cpuStart;
    const auto allocations = kzr::test::allocations::count();

    if (options.out != juce::File() && !writeWav (options.out, audio))
        std::fprintf (stderr, "cannot write %s\n", options.out.getFullPathName().toRawUTF8());

    const double audioSeconds = (double) blocks * block / sampleRate;
    const double budgetMs = block / sampleRate * 1000.0;
    double sumMs = 0.0;
    for (double ms : blockMs)
        sumMs += ms;
    // Block times are wall-clock: a block the system preempted shows up here.
    const auto slowest = std::max_element (blockMs.begin(), blockMs.end()) - blockMs.begin();
    const double slowestAt = (double) slowest * block / sampleRate;
    std::sort (blockMs.begin(), blockMs.end());
    const double p99 = blockMs[std::min (blockMs.size() - 1, (size_t) (0.99 * (double) blockMs.size()))];
    const double realtimeFactor = audioSeconds / cpuSeconds;

    std::printf ("%s, preset %d (%s), %d layer(s), blocks of %d at %.0f Hz\n", options.file.getFileName().toRawUTF8(),
                 options.preset, loaded.instrument->name.toRawUTF8(), options.layers, block, sampleRate);
    std::printf ("rendered %.1f s of audio in %.3f s of processor time\n", audioSeconds, cpuSeconds);
    std::printf ("block budget %.3f ms: mean %.4f ms, p99 %.4f ms, max %.4f ms (at %.2f s)\n", budgetMs,
                 sumMs / (double) blocks, p99, blockMs.back(), slowestAt);
    std::printf ("realtime_factor=%.1f p99_ms=%.4f max_ms=%.4f peak_voices=%d allocations=%lld\n", realtimeFactor, p99,
                 blockMs.back(), peakVoices, (long long) allocations);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's timers want a message manager, though no loop runs here.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Options options;
    if (!parseOptions (argc, argv, options))
    {
        printUsage();
        return 2;
    }

    if (options.makeMidi != juce::File())
    {
        if (writeMidi (options.makeMidi))
            return 0;
        std::fprintf (stderr, "cannot write %s\n", options.makeMidi.getFullPathName().toRawUTF8());
        return 1;
    }

    return run (options);
}
