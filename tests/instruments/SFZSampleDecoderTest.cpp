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
