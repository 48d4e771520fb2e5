// Renders a MIDI file through the engine as fast as it can and prints the
// real-time factor, the block times against the block's real-time budget, the
// peak voice count and the heap allocations made while rendering. The last
// line is for scripts:
//   realtime_factor=X p99_ms=X max_ms=X peak_voices=N allocations=N
// With --compare, the render is also measured against an earlier one (same
// file, layers and block size) and a line before the last tells how far the
// two differ, relative to the earlier one's level; the program exits with 3
// when they differ by more than -90 dB.
//
//   render_bench --file PATH --preset N --midi PATH [--layers N] [--block N] [--out PATH.wav]
//                [--compare REFERENCE.wav]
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
#include <cmath>
#include <cstdint>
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
// A render that differs from the reference by less than this, relative to the
// reference's level, counts as the same sound.
constexpr double maxDifferenceDb = -90.0;

struct Options
{
    juce::File file, midi, out, makeMidi, compare;
    int preset = 0;
    int layers = 1;
    int block = 256;
};

void printUsage()
{
    std::fprintf (stderr, "usage: render_bench --file PATH --preset N --midi PATH [--layers N] [--block N] "
                          "[--out PATH.wav]\n"
                          "                    [--compare REFERENCE.wav]\n       render_bench --make-midi PATH\n");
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
        else if (name == "--compare")
            options.compare = path (value);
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

// Level of a difference relative to the reference: peak and RMS, in dB.
struct Difference
{
    double peakDb = 0.0, rmsDb = 0.0;
    bool identical = false;
};

double toDb (double ratio)
{
    return ratio > 0.0 ? 20.0 * std::log10 (ratio) : -400.0;
}

bool compareWith (const juce::File& reference, const juce::AudioBuffer<float>& audio, Difference& difference)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (reference), true));
    if (reader == nullptr || reader->numChannels != 2 || reader->lengthInSamples != audio.getNumSamples())
        return false;

    juce::AudioBuffer<float> earlier (2, audio.getNumSamples());
    if (!reader->read (&earlier, 0, earlier.getNumSamples(), 0, true, true))
        return false;

    // Compared as the 24-bit values of the file: the reference's as read, this
    // render's as the writer makes them (to 32 bits, then the top 24), so that
    // equal renders compare equal.
    const auto stored = [] (float x) { return std::round ((double) x * 8388608.0); };
    const auto quantise = [] (float x)
    { return (double) (juce::roundToInt (2147483647.0 * juce::jlimit (-1.0, 1.0, (double) x)) >> 8); };
    double peakReference = 0.0, peakDifference = 0.0, sumReference = 0.0, sumDifference = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        const float* now = audio.getReadPointer (c);
        const float* before = earlier.getReadPointer (c);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double r = stored (before[i]);
            const double d = quantise (now[i]) - r;
            peakReference = std::max (peakReference, std::abs (r));
            peakDifference = std::max (peakDifference, std::abs (d));
            sumReference += r * r;
            sumDifference += d * d;
        }
    }
    if (peakReference <= 0.0)
        return false;

    difference.identical = peakDifference == 0.0;
    difference.peakDb = toDb (peakDifference / peakReference);
    difference.rmsDb = toDb (std::sqrt (sumDifference / sumReference));
    return true;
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
    int status = 0;
    if (options.compare != juce::File())
    {
        Difference difference;
        if (!compareWith (options.compare, audio, difference))
        {
            std::printf ("cannot compare with %s (not a stereo WAV of the same length)\n",
                         options.compare.getFullPathName().toRawUTF8());
            status = 3;
        }
        else
        {
            const bool same = difference.peakDb < maxDifferenceDb && difference.rmsDb < maxDifferenceDb;
            if (difference.identical)
                std::printf ("difference from %s: none, the same samples\n", options.compare.getFileName().toRawUTF8());
            else
                std::printf ("difference from %s: peak %.1f dB, rms %.1f dB of its level (limit %.0f dB): %s\n",
                             options.compare.getFileName().toRawUTF8(), difference.peakDb, difference.rmsDb,
                             maxDifferenceDb, same ? "unchanged" : "CHANGED");
            status = same ? 0 : 3;
        }
    }

    std::printf ("realtime_factor=%.1f p99_ms=%.4f max_ms=%.4f peak_voices=%d allocations=%lld\n", realtimeFactor, p99,
                 blockMs.back(), peakVoices, (long long) allocations);
    return status;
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
