#include "instruments/SFZSampleDecoder.h"
#include "instruments/Limits.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileWriter.h"
#include "support/ClaimedLength.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace kzr;

TEST (SFZSampleDecoder, FloatFileWithNonFiniteOrHugeValuesDecodesToPlayableValues)
{
    // One NaN or infinity in a float file would otherwise reach the voices and,
    // through the effect lines' feedback, silence the whole output for good.
    test::TempFolder folder;
    const auto file = folder.child ("hostile.wav");
    const float values[] = {0.25f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3.0e38f,
                            -3.0e38f,
                            -0.5f,
                            1.5f};
    constexpr int frames = (int) std::size (values);
    ASSERT_TRUE (test::writeAudioFile (file, 44100.0, 2, frames, 32, [&] (int, int i) { return values[i]; }));

    SFZSampleDecoder decoder;
    SampleData sample;
    const auto result = decoder.decode (std::make_unique<juce::FileInputStream> (file), "hostile", 1 << 20, {}, sample);
    ASSERT_EQ (result.status, SFZSampleDecoder::Status::ok);
    ASSERT_EQ (sample.format, SampleData::Format::float32);
    ASSERT_EQ (sample.floatData.size(), (size_t) (2 * frames));

    for (int c = 0; c < 2; ++c)
    {
        const float* data = sample.floatChannel (c);
        for (int i = 0; i < frames; ++i)
        {
            EXPECT_TRUE (std::isfinite (data[i])) << i;
            EXPECT_LE (std::abs (data[i]), limits::sfzMaxFloatSample) << i;
        }

        // Ordinary values, even above full scale, stay as they are.
        EXPECT_EQ (data[0], 0.25f);
        EXPECT_EQ (data[6], -0.5f);
        EXPECT_EQ (data[7], 1.5f);
        EXPECT_EQ (data[1], 0.0f);
    }
}

TEST (SFZSampleDecoder, FileThatEndsBeforeItsFramesIsAReadFailure)
{
    // The toolkit's readers fill what a short file lacks with silence and
    // report success; a cut file must not load as if it were whole.
    test::TempFolder folder;
    constexpr int frames = 44100;
    juce::Random random (7);
    std::vector<float> noise ((size_t) frames);
    for (auto& value : noise)
        value = random.nextFloat() * 1.6f - 0.8f;

    struct Case
    {
        const char* name;
        int bits;
        bool truncationSeen; // false: a whole file that must still decode
    };

    const Case formats[] = {
        {"tone.wav", 16, true},  {"tone24.wav", 24, true},  {"tone.aif", 16, true},
        {"tone.flac", 16, true}, {"tone24.flac", 24, true}, {"tone.ogg", 16, false},
    };

    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto file = folder.child (format.name);
        ASSERT_TRUE (test::writeAudioFile (file, 44100.0, 1, frames, format.bits,
                                           [&] (int, int i) { return noise[(size_t) i]; }));
        juce::MemoryBlock whole;
        ASSERT_TRUE (file.loadFileAsData (whole));

        auto decode = [&] (size_t keptBytes)
        {
            SFZSampleDecoder decoder;
            SampleData sample;
            auto stream = std::make_unique<juce::MemoryInputStream> (whole.getData(), keptBytes, false);
            return decoder.decode (std::move (stream), format.name, 1 << 30, {}, sample).status;
        };

        EXPECT_EQ (decode (whole.getSize()), SFZSampleDecoder::Status::ok);

        if (!format.truncationSeen)
            continue;

        for (const auto kept : {whole.getSize() / 8, whole.getSize() / 2, whole.getSize() - 3})
            EXPECT_EQ (decode (kept), SFZSampleDecoder::Status::readFailed) << kept << " of " << whole.getSize();
    }
}

namespace
{
// Planar float frames of every kept channel, read in one piece by the
// toolkit's own reader: what a decode must hold.
std::vector<float> readWhole (const juce::File& file, int keptChannels, std::int64_t& frames)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    frames = reader != nullptr ? (std::int64_t) reader->lengthInSamples : 0;
    juce::AudioBuffer<float> buffer (keptChannels, (int) frames);
    if (reader != nullptr)
        reader->read (&buffer, 0, (int) frames, 0, true, keptChannels > 1);

    std::vector<float> values;
    for (int c = 0; c < keptChannels; ++c)
        values.insert (values.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + frames);
    return values;
}

std::vector<float> decodedValues (const SampleData& sample)
{
    std::vector<float> values;
    for (int c = 0; c < sample.channels; ++c)
        for (std::int32_t i = 0; i < sample.frames; ++i)
            values.push_back (sample.format == SampleData::Format::int16 ? sample.int16Channel (c)[i] / 32768.0f
                                                                         : sample.floatChannel (c)[i]);
    return values;
}

struct CompressedCase
{
    const char* name;
    int channels;
    int bits;
    int frames;
};

juce::File writeCase (const test::TempFolder& folder, const CompressedCase& c,
                      const std::function<float (int channel, int frame)>& value)
{
    const auto file = folder.child (c.name);
    EXPECT_TRUE (test::writeAudioFile (file, 44100.0, c.channels, c.frames, c.bits, value));
    return file;
}
} // namespace

TEST (SFZSampleDecoder, CompressedFileDecodesToExactlyWhatItsReaderReads)
{
    // Compressed frames grow as they are decoded: both channels must land
    // in place however many reads and growths the length takes.
    const CompressedCase cases[] = {
        {"mono.flac", 1, 16, 1000},
        {"one-block.flac", 2, 16, 65536},
        {"blocks.flac", 2, 16, 150001},
        {"float.flac", 2, 24, 70000},
        {"short.ogg", 2, 16, 4000},
        {"block-and-a-bit.ogg", 2, 16, 65636},
        {"two-blocks-less.ogg", 1, 16, 131062},
        {"blocks.ogg", 2, 16, 140000},
    };

    test::TempFolder folder;
    juce::Random random (11);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeCase (folder, c,
                                     [&] (int channel, int i) {
                                         return 0.5f * std::sin (0.01f * (float) i * (float) (channel + 1)) +
                                                0.2f * (random.nextFloat() - 0.5f);
                                     });

        SFZSampleDecoder decoder;
        SampleData sample;
        const auto result =
            decoder.decode (std::make_unique<juce::FileInputStream> (file), c.name, 1 << 30, {}, sample);
        ASSERT_EQ (result.status, SFZSampleDecoder::Status::ok);

        std::int64_t frames = 0;
        const auto expected = readWhole (file, c.channels, frames);
        ASSERT_EQ (sample.frames, frames);
        EXPECT_EQ (result.costBytes, sample.memoryCost());
        EXPECT_EQ (sample.int16Data.size() + sample.floatData.size(), (size_t) (frames * c.channels))
            << "nothing reserved beyond the frames";
        EXPECT_TRUE (decodedValues (sample) == expected);
    }
}

TEST (SFZSampleDecoder, CompressedFileClaimingFarMoreFramesIsRefusedWithMemoryForWhatItHolds)
{
    // A header's length is a claim: a 300 KB file claiming 600 M frames
    // must cost what its frames really take, not gigabytes, before it is
    // found out.
    const CompressedCase cases[] = {
        {"lying.flac", 2, 16, 150000},
        {"lying24.flac", 1, 24, 150000},
        {"lying.ogg", 2, 16, 150000},
    };

    test::TempFolder folder;
    juce::Random random (13);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeCase (folder, c, [&] (int, int) { return random.nextFloat() - 0.5f; });
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        // As much as the file could plausibly hold, so that only the frames
        // really decoded can tell.
        const std::int64_t valueBytes = c.bits <= 16 && file.hasFileExtension ("flac") ? 2 : 4;
        const auto frameBytes = valueBytes * c.channels;
        const auto claimed = std::min<std::int64_t> (600000000, (std::int64_t) bytes.getSize() *
                                                                    limits::sfzMaxCompressionRatio / frameBytes);
        ASSERT_GT (claimed, 100 * c.frames);

        const bool patched = file.hasFileExtension ("flac")
                                 ? test::claimedlength::setFlacFrames (bytes, (std::uint64_t) claimed)
                                 : test::claimedlength::setOggFrames (bytes, claimed);
        ASSERT_TRUE (patched);

        SFZSampleDecoder decoder;
        SampleData sample;
        SFZSampleDecoder::Result result;
        std::size_t largest = 0;
        {
            // Anything near the claim fails at once rather than taking the machine's memory.
            const test::LargeAllocationFailure guard (std::size_t (64) << 20);
            const test::AllocationScope allocations (true);
            auto stream = std::make_unique<juce::MemoryInputStream> (bytes, false);
            result = decoder.decode (std::move (stream), c.name, std::int64_t (1) << 40, {}, sample);
            largest = allocations.largest();
        }

        EXPECT_EQ (result.status, SFZSampleDecoder::Status::readFailed);
        EXPECT_LE ((std::int64_t) largest, 4 * (std::int64_t) c.frames * frameBytes)
            << "asked for " << largest << " bytes at once; the file claims " << claimed * frameBytes;
    }
}

TEST (SFZSampleDecoder, CompressedGrowthPeakStaysWithinTheBudget)
{
    // The frames of a compressed file grow as they are decoded, and every
    // growth holds the old buffer beside the new one. The memory held at
    // once, not only the frames that stay, must fit what may be taken.
    // Lengths just under, at and just over a doubling of the first block.
    const CompressedCase cases[] = {
        {"at-a-doubling.flac", 2, 16, 4 * limits::sfzDecodeBlockFrames},
        {"past-a-doubling.flac", 2, 16, 4 * limits::sfzDecodeBlockFrames + 3000},
        {"under-a-doubling.flac", 2, 16, 8 * limits::sfzDecodeBlockFrames - 3000},
        {"float.flac", 1, 24, 6 * limits::sfzDecodeBlockFrames + 100},
        {"long.ogg", 2, 16, 7 * limits::sfzDecodeBlockFrames + 500},
    };

    test::TempFolder folder;
    juce::Random random (17);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeCase (folder, c, [&] (int, int) { return 0.8f * (random.nextFloat() - 0.5f); });
        const std::int64_t valueBytes = c.bits <= 16 && file.hasFileExtension ("flac") ? 2 : 4;
        const auto cost = (std::int64_t) c.frames * c.channels * valueBytes;

        // One decoder, as an instrument's build uses: its scratch buffer is
        // made by the first decode and is no sample memory.
        SFZSampleDecoder decoder;
        {
            SampleData warmUp;
            decoder.decode (std::make_unique<juce::FileInputStream> (file), c.name, cost * 2, {}, warmUp);
        }

        // Exactly the frames' cost, a little more, and room for any growth.
        for (const auto budget : {cost, cost + cost / 4, cost * 2})
        {
            SCOPED_TRACE (budget);
            SampleData sample;
            SFZSampleDecoder::Result result;
            std::int64_t peak = 0;
            {
                const test::AllocationScope allocations (true);
                result = decoder.decode (std::make_unique<juce::FileInputStream> (file), c.name, budget, {}, sample);
                peak = allocations.peakLargeBytes();
            }

            if (result.status == SFZSampleDecoder::Status::tooLarge)
                continue;

            ASSERT_EQ (result.status, SFZSampleDecoder::Status::ok);
            EXPECT_EQ (result.costBytes, cost);
            EXPECT_GE (peak, cost) << "the sample's own buffer was not seen";
            EXPECT_LE (peak, budget) << "held " << peak << " bytes at once with " << budget << " to take";
        }

        // Room for any growth is always enough.
        SampleData sample;
        EXPECT_EQ (decoder.decode (std::make_unique<juce::FileInputStream> (file), c.name, cost * 2, {}, sample).status,
                   SFZSampleDecoder::Status::ok);
    }
}
