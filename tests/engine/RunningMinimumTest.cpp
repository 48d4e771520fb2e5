#include "engine/RunningMinimum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>

namespace kzr::test
{
namespace
{
    // The scan the running minimum replaces: every value of the window and the ceiling.
    struct ScannedMinimum
    {
        int window;
        float ceiling;
        std::deque<float> values;

        float push (float value)
        {
            values.push_back (value);
            if ((int) values.size() > window)
                values.pop_front();
            float m = ceiling;
            for (float v : values)
                m = v < m ? v : m;
            return m;
        }
    };

    struct Stream
    {
        const char* name;
        float (*value) (std::mt19937& random, int index);
    };

    const Stream streams[]{
        {"mostly at the ceiling, rare dips",
         [] (std::mt19937& random, int) { return random() % 50 == 0 ? (float) (random() % 1000) / 1000.0f : 1.0f; }},
        {"every value below the ceiling",
         [] (std::mt19937& random, int) { return (float) (random() % 1000) / 1000.0f; }},
        {"falling then rising ramps",
         [] (std::mt19937&, int i) { return std::abs ((float) (i % 200) - 100.0f) / 100.0f; }},
        {"runs of equal values",
         [] (std::mt19937& random, int i) { return i % 30 < 20 ? 0.5f : (float) (random() % 4) / 4.0f; }},
        {"above the ceiling and not numbers",
         [] (std::mt19937& random, int)
         {
             switch (random() % 4)
             {
                 case 0:
                     return 2.0f;
                 case 1:
                     return std::numeric_limits<float>::quiet_NaN();
                 default:
                     return (float) (random() % 1000) / 1000.0f;
             }
         }},
    };
} // namespace

// The running minimum gives exactly the scan's value at every push, for every
// window size, including the window of one and windows larger than the run.
TEST (RunningMinimum, MatchesAScanOfTheWholeWindow)
{
    for (const int window : {1, 2, 3, 49, 257, 5000})
    {
        for (const auto& stream : streams)
        {
            SCOPED_TRACE (testing::Message() << stream.name << ", window " << window);
            std::mt19937 random (7);
            RunningMinimum running;
            running.allocate (window, 1.0f);
            ScannedMinimum scanned{window, 1.0f, {}};

            for (int i = 0; i < 20000; ++i)
            {
                const float value = stream.value (random, i);
                const float expected = scanned.push (value);
                const float got = running.push (value);
                ASSERT_EQ (got, expected) << "at value " << i;
            }
        }
    }
}

// After clear() the window reads as all ceiling again: a low value pushed just
// before it does not come back.
TEST (RunningMinimum, ClearForgetsTheWindow)
{
    RunningMinimum running;
    running.allocate (10, 1.0f);
    EXPECT_EQ (running.push (0.25f), 0.25f);
    EXPECT_EQ (running.push (0.9f), 0.25f);
    running.clear();
    EXPECT_EQ (running.push (1.0f), 1.0f);
    EXPECT_EQ (running.push (0.9f), 0.9f);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (running.push (1.0f), 0.9f);
    EXPECT_EQ (running.push (1.0f), 1.0f);
}
} // namespace kzr::test
