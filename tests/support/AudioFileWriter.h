#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace kzr::test
{
// Writes an audio file (format chosen by the file's extension: .wav, .flac,
// .aif/.aiff, .ogg) whose sample (channel, frame) is value (channel, frame),
// -1 to 1. False when no writer could be made or a write failed.
inline bool writeAudioFile (const juce::File& file, double sampleRate, int channels, int frames, int bitsPerSample,
                            const std::function<float (int channel, int frame)>& value)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr)
        return false;

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (!stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    if (writer->isFloatingPoint())
    {
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, value (c, i));

        return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    // Integer formats take left-justified 32-bit samples: scaling by 2^31
    // keeps values such as k / 32768 exact at every bit depth.
    std::vector<std::vector<int>> samples (static_cast<size_t> (channels),
                                           std::vector<int> (static_cast<size_t> (frames)));
    std::vector<const int*> pointers;
    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < frames; ++i)
            samples[(size_t) c][(size_t) i] = static_cast<int> (
                juce::jlimit (-2147483648.0, 2147483647.0, static_cast<double> (value (c, i)) * 2147483648.0));
        pointers.push_back (samples[(size_t) c].data());
    }
    pointers.push_back (nullptr);

    return writer->write (pointers.data(), frames);
}
} // namespace kzr::test
