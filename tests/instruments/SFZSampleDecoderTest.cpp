#include "instruments/SFZSampleDecoder.h"
#include "instruments/Limits.h"
#include "support/AudioFileWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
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
