/*
 * Decodes one audio file into a shared PadFile of 16-bit planar samples and reports a status and a
 * reason for the log rather than throwing. decode() first checks with stat() that the path is a
 * regular file. openReader() then walks the manager's formats to find one that opens it. The
 * length and channel count are checked, the buffer is sized, and readAll() copies the data block
 * by block, asking shouldStop between blocks. Any bad_alloc or length_error on that path becomes
 * outOfMemory.
 */
#include "engine/PadDecoder.h"

#include "engine/Limits.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

namespace kzr::padDecoder
{
namespace
{
    // Why the file cannot be opened at all, or empty. A FIFO or device with
    // an audio file's name would block the thread: only regular files are read.
    juce::String unopenable (const juce::File& file)
    {
        struct stat info;

        // stat() follows symbolic links, so a link to a regular audio file is accepted; any stat
        // failure, not only a missing file, gives the same reason.
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return "arquivo nao encontrado";

        return S_ISREG (info.st_mode) ? juce::String() : juce::String ("nao e um arquivo comum");
    }

    Result failed (Result::Status status, const char* reason)
    {
        Result result;
        result.status = status;
        result.reason = reason;
        return result;
    }

    std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
    {
        // Formats are tried in registration order. A format that claims the extension but fails to
        // open the stream or make a reader lets the next one try.
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        {
            auto* format = formats.getKnownFormat (i);

            if (!format->canHandleFile (file))
                continue;

            auto stream = std::make_unique<juce::FileInputStream> (file);

            if (!stream->openedOk())
                continue;

            // The reader owns the stream when it is made; otherwise it is freed.
            if (auto* reader = format->createReaderFor (stream.release(), true))
                return std::unique_ptr<juce::AudioFormatReader> (reader);
        }

        return nullptr;
    }

    std::int16_t fromFloat (float value)
    {
        // The result is clamped before rounding, so 1.0 gives 32767, -1.0 gives -32767, and an
        // overshoot such as 1.5 clamps to 32767 instead of wrapping.
        const auto scaled = value * 32767.0f;

        // NaN would pass through jlimit, and lround has no defined result for it, so it becomes
        // silence.
        if (std::isnan (scaled))
            return 0;

        return static_cast<std::int16_t> (std::lround (juce::jlimit (-32768.0f, 32767.0f, scaled)));
    }

    Result::Status readAll (juce::AudioFormatReader& reader, SampleData& sample,
                            const std::function<bool()>& shouldStop)
    {
        constexpr int block = limits::padReadBlockFrames;
        const auto frames = static_cast<std::int64_t> (sample.frames);
        const auto channels = sample.channels;

        // Two channels of 32-bit values: integers, or the bits of floats.
        std::vector<int> scratch (static_cast<size_t> (2 * block));
        int* const destinations[2] = {scratch.data(), scratch.data() + block};

        for (std::int64_t start = 0; start < frames; start += block)
        {
            if (shouldStop())
                return Result::Status::cancelled;

            const auto count = static_cast<int> (std::min<std::int64_t> (block, frames - start));

            // Only the first `channels` channels (1 or 2) are asked for, which is how extra
            // channels are dropped; a false return leaves no partial pad.
            if (!reader.read (destinations, channels, start, count, false))
                return Result::Status::unreadable;

            for (int c = 0; c < channels; ++c)
            {
                // Planar layout: channel c starts at c * frames, so with 1000 frames the right
                // channel's sample 5 lands at index 1005.
                auto* target = sample.int16Data.data() + static_cast<size_t> (c) * static_cast<size_t> (frames) +
                               static_cast<size_t> (start);
                const auto* source = destinations[c];

                if (reader.usesFloatingPointData)
                {
                    for (int i = 0; i < count; ++i)
                    {
                        float value;
                        std::memcpy (&value, source + i, sizeof (value));
                        target[i] = fromFloat (value);
                    }
                }
                else
                {
                    // Integer data arrives left-justified in 32 bits, so a 24-bit sample 0x123456
                    // is held as 0x12345600 and keeps 0x1234.
                    for (int i = 0; i < count; ++i)
                        target[i] = static_cast<std::int16_t> (source[i] >> 16);
                }
            }
        }

        return Result::Status::ok;
    }
} // namespace

Result decode (juce::AudioFormatManager& formats, const juce::File& file, const std::function<bool()>& shouldStop)
{
    Result result;

    if (const auto why = unopenable (file); why.isNotEmpty())
    {
        result.reason = why;
        return result;
    }

    try
    {
        const auto reader = openReader (formats, file);

        if (reader == nullptr || reader->numChannels < 1)
            return failed (Result::Status::unreadable, "formato de audio nao reconhecido");

        // Files that are too short fail before anything is allocated; files that are too long are
        // cut to padMaxFrames below rather than failing.
        if (reader->lengthInSamples < limits::padMinFrames)
            return failed (Result::Status::unreadable, "curto demais para um pad");

        auto pad = std::make_shared<PadFile>();
        pad->name = file.getFileNameWithoutExtension();
        pad->path = file.getFullPathName();
        pad->sampleRate = reader->sampleRate > 0.0 && std::isfinite (reader->sampleRate) ? reader->sampleRate : 44100.0;

        const auto channels = reader->numChannels > 1 ? 2 : 1;
        const auto frames = std::min<juce::int64> (reader->lengthInSamples, limits::padMaxFrames);
        pad->sample.allocate (SampleData::Format::int16, channels, static_cast<std::int32_t> (frames));

        result.status = readAll (*reader, pad->sample, shouldStop);

        // On cancelled the pad is dropped and the reason stays empty; unreadable here means a
        // block read failed partway through.
        if (result.status == Result::Status::ok)
            result.pad = std::move (pad);
        else if (result.status == Result::Status::unreadable)
            result.reason = "a leitura parou no meio do arquivo";
    }
    catch (const std::bad_alloc&)
    {
        result = failed (Result::Status::outOfMemory, "memoria insuficiente");
    }
    catch (const std::length_error&)
    {
        result = failed (Result::Status::outOfMemory, "memoria insuficiente");
    }

    return result;
}
} // namespace kzr::padDecoder
