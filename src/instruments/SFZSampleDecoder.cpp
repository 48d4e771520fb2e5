#include "instruments/SFZSampleDecoder.h"

#include "instruments/Limits.h"
#include "instruments/SFZValues.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace kzr
{
namespace
{
    // A float file may hold anything; the voices and the effect lines after
    // them must only ever see finite values of a bounded size.
    float playableValue (float value)
    {
        if (!std::isfinite (value))
            return 0.0f;

        return juce::jlimit (-limits::sfzMaxFloatSample, limits::sfzMaxFloatSample, value);
    }

    bool hasKey (const juce::StringPairArray& metadata, const char* key)
    {
        return metadata.getAllKeys().contains (key);
    }

    std::int64_t integerValue (const juce::StringPairArray& metadata, const juce::String& key)
    {
        return sfzvalues::readInteger (metadata.getValue (key, "0"));
    }

    // Readers whose header would make JUCE's own decoding misbehave: the WAV
    // and AIFF readers divide by the frame size (0 for odd bit depths), copy
    // only 8, 16, 24 and 32 bits, and never finish frames wider than their
    // buffer.
    bool readerIsUsable (const juce::AudioFormatReader& reader)
    {
        if (reader.lengthInSamples < 2 || reader.numChannels == 0 || reader.numChannels > limits::sfzMaxFileChannels)
            return false;

        const auto format = reader.getFormatName();

        if (format.startsWith ("WAV") || format.startsWith ("AIFF"))
        {
            const auto bits = reader.bitsPerSample;
            return bits == 8 || bits == 16 || bits == 24 || bits == 32;
        }

        return true;
    }

    bool isPcmFormat (const juce::AudioFormatReader& reader)
    {
        const auto format = reader.getFormatName();
        return format.startsWith ("WAV") || format.startsWith ("AIFF");
    }

    // Whether the file is long enough for the frames its header claims: the
    // stored bytes for plain PCM, a bounded compression ratio otherwise. A
    // header that claims more describes a damaged or lying file.
    bool fileCanHold (const juce::AudioFormatReader& reader, std::int64_t frames, std::int64_t costBytes,
                      std::int64_t fileBytes)
    {
        if (fileBytes < 0)
            return true; // unknown length: the reads tell

        if (isPcmFormat (reader))
        {
            const auto frameBytes = (std::int64_t) reader.numChannels * (std::int64_t) (reader.bitsPerSample / 8);
            return frames <= fileBytes / juce::jmax ((std::int64_t) 1, frameBytes);
        }

        return costBytes / limits::sfzMaxCompressionRatio <= fileBytes;
    }

    // The capacity, in frames, that frames up to `end` grow one of `capacity`
    // to: double, at least `end`, and the whole claim at once when that
    // would pass half of it. The last step then copies at most half the
    // claim, so old and new together stay within 1.5 times the claim.
    std::int64_t grownCapacity (std::int64_t end, std::int64_t capacity, std::int64_t claimed)
    {
        const auto doubled = juce::jmax (end, capacity * 2);
        return doubled > claimed / 2 ? claimed : doubled;
    }

    // The most frames held at once (old and new buffer during a growth)
    // while `claimed` frames are read block by block; what the budget must
    // cover, not only the frames that stay.
    std::int64_t peakFrames (std::int64_t claimed, bool takeAllAtOnce)
    {
        if (takeAllAtOnce)
            return claimed;

        constexpr std::int64_t block = limits::sfzDecodeBlockFrames;
        std::int64_t capacity = 0, peak = 0;

        while (capacity < claimed)
        {
            // The first block that ends past the capacity asks for room.
            const auto end = juce::jmin (claimed, (capacity / block + 1) * block);
            const auto grown = grownCapacity (end, capacity, claimed);
            peak = juce::jmax (peak, capacity + grown);
            capacity = grown;
        }

        return peak;
    }

    // Planar frames (channel c from c * capacity) that grow as they are
    // read. A length the file was checked to hold is taken at once;
    // otherwise the capacity grows as frames arrive (grownCapacity), never
    // past the claimed length, so that it equals the length when every
    // frame came.
    template <typename Value>
    class PlanarFrames
    {
    public:
        PlanarFrames (std::vector<Value>& storage, int channelCount, std::int64_t claimedFrames, bool trusted)
            : values (storage)
            , channels (channelCount)
            , claimed (claimedFrames)
            , takeAllAtOnce (trusted)
        {
        }

        // Room for the frames before `end`, keeping the `filled` frames
        // read so far. Throws std::bad_alloc.
        void makeRoom (std::int64_t end, std::int64_t filled)
        {
            if (end <= capacity)
                return;

            const auto grown = takeAllAtOnce ? claimed : grownCapacity (end, capacity, claimed);
            std::vector<Value> larger ((std::size_t) grown * (std::size_t) channels);

            for (int c = 0; c < channels; ++c)
                std::copy_n (values.data() + c * capacity, filled, larger.data() + c * grown);

            values.swap (larger);
            capacity = grown;
        }

        Value* at (int channel, std::int64_t frame) { return values.data() + channel * capacity + frame; }

    private:
        std::vector<Value>& values;
        int channels;
        std::int64_t claimed;
        bool takeAllAtOnce;
        std::int64_t capacity = 0;
    };

    double usableSampleRate (double rate)
    {
        return std::isfinite (rate) && rate > 0.0 && rate <= limits::sfzMaxSampleRate ? rate : 44100.0;
    }
} // namespace

SFZSampleDecoder::SFZSampleDecoder()
{
    formats.registerBasicFormats();
}

std::unique_ptr<juce::AudioFormatReader> SFZSampleDecoder::findReader (std::unique_ptr<WatchedInputStream> stream)
{
    const auto position = stream->getPosition();

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        if (auto* reader = formats.getKnownFormat (i)->createReaderFor (stream.get(), false))
        {
            stream.release(); // the reader owns it now
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }

        stream->setPosition (position);
    }

    return nullptr;
}

void SFZSampleDecoder::readMetadata (const juce::StringPairArray& metadata, Result& result)
{
    if (hasKey (metadata, "MidiUnityNote"))
        result.rootKey = (std::int32_t) juce::jlimit ((std::int64_t) 0, (std::int64_t) 127,
                                                      integerValue (metadata, "MidiUnityNote"));

    if (integerValue (metadata, "NumSampleLoops") < 1)
        return;

    if (hasKey (metadata, "Loop0Start"))
    {
        // The sampler chunk stores the loop's last frame.
        result.loopStart = integerValue (metadata, "Loop0Start");
        result.loopEnd = integerValue (metadata, "Loop0End") + 1;
        return;
    }

    // AIFF names its sustain loop by two markers; the frames are the markers'
    // positions, the end marker standing just after the loop's last frame.
    if (hasKey (metadata, "Loop0StartIdentifier") && integerValue (metadata, "Loop0Type") != 0)
    {
        const auto startId = integerValue (metadata, "Loop0StartIdentifier");
        const auto endId = integerValue (metadata, "Loop0EndIdentifier");
        std::int64_t start = -1, end = -1;
        const auto markers = integerValue (metadata, "NumCuePoints");

        for (std::int64_t i = 0; i < markers && i < 65536; ++i)
        {
            const auto prefix = "Cue" + juce::String (i);
            const auto id = integerValue (metadata, prefix + "Identifier");

            if (id == startId && start < 0)
                start = integerValue (metadata, prefix + "Offset");

            if (id == endId && end < 0)
                end = integerValue (metadata, prefix + "Offset");
        }

        if (start >= 0 && end > start)
        {
            result.loopStart = start;
            result.loopEnd = end;
        }
    }
}

SFZSampleDecoder::Result SFZSampleDecoder::decode (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                                                   std::int64_t bytesAvailable, const std::function<bool()>& shouldStop,
                                                   SampleData& sample)
{
    Result result;

    if (stream == nullptr)
        return result;

    auto watchedStream = std::make_unique<WatchedInputStream> (std::move (stream));
    auto& watched = *watchedStream;
    auto reader = findReader (std::move (watchedStream));

    if (reader == nullptr || !readerIsUsable (*reader))
        return result;

    const auto frames = (std::int64_t) reader->lengthInSamples;
    const auto channels = (int) juce::jmin (reader->numChannels, 2u);
    const bool asInt16 = reader->bitsPerSample <= 16 && !reader->usesFloatingPointData;
    const auto format = asInt16 ? SampleData::Format::int16 : SampleData::Format::float32;
    result.costBytes = frames * channels * (asInt16 ? 2 : 4);

    if (!fileCanHold (*reader, frames, result.costBytes, watched.getTotalLength()))
    {
        result.status = Status::readFailed;
        return result;
    }

    // Plain PCM was checked to hold its frames, so their memory is taken at
    // once. A compressed file's length is a claim: its frames grow as they
    // are decoded, so memory follows what the file really holds, and the
    // budget must hold the growth's peak.
    const bool pcm = isPcmFormat (*reader);
    const auto peakBytes = frames < limits::sfzMaxSampleFrames ? peakFrames (frames, pcm) * channels * (asInt16 ? 2 : 4)
                                                               : result.costBytes;

    result.budgetBytes = peakBytes;

    if (frames >= limits::sfzMaxSampleFrames || peakBytes > bytesAvailable)
    {
        result.status = Status::tooLarge;
        return result;
    }

    constexpr int block = limits::sfzDecodeBlockFrames;

    sample.name = name;
    sample.sampleRate = usableSampleRate (reader->sampleRate);
    sample.allocate (format, channels, 0);
    PlanarFrames<std::int16_t> int16Frames (sample.int16Data, channels, frames, pcm);
    PlanarFrames<float> floatFrames (sample.floatData, channels, frames, pcm);

    // Plain PCM is read exactly, so any short read means the file ended
    // early. The FLAC decoder reads in large pieces (the last one short) and
    // asks whether the stream has ended only when a frame needs more than
    // is left. The Ogg Vorbis reader decodes in windows and asks for more
    // only for frames past the last it holds: a whole file's last window may
    // reach past its end, an earlier one only when the file claims more
    // frames than it holds.
    const auto formatName = reader->getFormatName();
    const bool flac = formatName.startsWith ("FLAC");
    const bool ogg = formatName.startsWith ("Ogg");
    watched.startWatching();

    try
    {
        if (asInt16)
            scratch.resize ((std::size_t) block * 2);

        for (std::int64_t start = 0; start < frames; start += block)
        {
            if (shouldStop != nullptr && shouldStop())
            {
                result.status = Status::cancelled;
                return result;
            }

            const auto count = (int) juce::jmin ((std::int64_t) block, (std::int64_t) (frames - start));
            bool read = false;

            if (asInt16)
            {
                int16Frames.makeRoom (start + count, start);
                int* destination[2] = {scratch.data(), scratch.data() + block};
                read = reader->read (destination, channels, start, count, false);

                // The reader gives left-justified 32-bit values: keep the upper half.
                for (int c = 0; read && c < channels; ++c)
                {
                    auto* target = int16Frames.at (c, start);

                    for (int i = 0; i < count; ++i)
                        target[i] = (std::int16_t) (destination[c][i] >> 16);
                }
            }
            else
            {
                floatFrames.makeRoom (start + count, start);
                float* destination[2] = {};

                for (int c = 0; c < channels; ++c)
                    destination[c] = floatFrames.at (c, start);

                read = reader->read (destination, channels, start, count);

                for (int c = 0; read && c < channels; ++c)
                    for (int i = 0; i < count; ++i)
                        destination[c][i] = playableValue (destination[c][i]);
            }

            const bool endedEarly =
                (pcm && watched.hadShortRead()) || (flac && watched.wantedMoreThanThere()) ||
                (ogg && watched.wantedMoreThanThere() && start + count + limits::oggReadWindowFrames <= frames);

            if (!read || endedEarly)
            {
                result.status = Status::readFailed;
                return result;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        result.status = Status::outOfMemory;
        return result;
    }
    catch (const std::length_error&)
    {
        result.status = Status::outOfMemory;
        return result;
    }

    sample.frames = (std::int32_t) frames;
    readMetadata (reader->metadataValues, result);
    result.status = Status::ok;
    return result;
}
} // namespace kzr
