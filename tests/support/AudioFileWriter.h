#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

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

    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, value (c, i));

    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}
} // namespace kzr::test
