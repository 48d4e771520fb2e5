/*
 * Checks screenfit::fitToScreen against a usable display area. A display too narrow for the
 * content gets a global scale and a fixed content width. A wide enough display, or no usable
 * display at all, keeps the content size and sets no scale.
 */
#include "shell/ScreenFit.h"
#include "shell/Limits.h"

#include <gtest/gtest.h>

namespace kzr
{
namespace
{
    TEST (ScreenFit, WorkedValuesForCommonDisplays)
    {
        struct Case
        {
            float userWidth, userHeight;
            bool setsScale;
            float scale;
            int width, height;
        };

        // Worked numbers: for a 1440 wide area the scale is (1440 - 16) / 1536 = 0.9270833. A 1552
        // wide area gives (1552 - 16) / 1536 = 1, so from that width on no scale is set.
        const Case cases[]{
            {1440, 875, true, 0.9270833f, 1536, 883},
            {1280, 775, true, 0.8229167f, 1536, 874},
            {1366, 743, true, 0.87890625f, 1536, 782},
            {1920, 1055, false, 1.0f, 1536, 999},
            {2560, 1415, false, 1.0f, 1536, 1024},
            {1552, 1080, false, 1.0f, 1536, 1024},    // the smallest area that keeps the full size
            {1551.6f, 1080, false, 1.0f, 1536, 1024}, // rounds to 1552
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.userWidth) + " x " + juce::String (c.userHeight));
            // The area starts 25 pixels down. The values checked are width, height and scale, not
            // position.
            const auto fit = screenfit::fitToScreen (juce::Rectangle<float> (0, 25, c.userWidth, c.userHeight),
                                                     limits::contentWidth, limits::contentHeight);

            EXPECT_EQ (fit.setsGlobalScale, c.setsScale);
            EXPECT_NEAR (fit.globalScale, c.scale, 1.0e-6f);
            EXPECT_EQ (fit.width, c.width);
            EXPECT_EQ (fit.height, c.height);
        }
    }

    TEST (ScreenFit, ScaledWidthOnScreenIsTheUsableWidth)
    {
        // Steps through widths that are all below 1552, the first width that keeps full size in
        // the cases above, so every one of them must set a scale.
        for (int userWidth = 400; userWidth < 1552; userWidth += 37)
        {
            const auto fit = screenfit::fitToScreen (juce::Rectangle<float> (0, 0, (float) userWidth, 900.0f),
                                                     limits::contentWidth, limits::contentHeight);
            ASSERT_TRUE (fit.setsGlobalScale);
            // The scaled content width, rounded, must equal the area's width minus 16. For 400
            // that is 1536 times the scale, rounding to 384.
            EXPECT_EQ (juce::roundToInt ((float) fit.width * fit.globalScale), userWidth - 16) << userWidth;
        }
    }

    TEST (ScreenFit, NoUsableDisplayKeepsTheContentSize)
    {
        // No area at all, and an area only 10 wide, where 10 - 16 leaves no usable width; both
        // keep 1536 by 1024 unscaled.
        for (const auto& area : {std::optional<juce::Rectangle<float>>(),
                                 std::optional<juce::Rectangle<float>> (juce::Rectangle<float> (0, 0, 10, 800))})
        {
            const auto fit = screenfit::fitToScreen (area, limits::contentWidth, limits::contentHeight);
            EXPECT_FALSE (fit.setsGlobalScale);
            EXPECT_EQ (fit.width, 1536);
            EXPECT_EQ (fit.height, 1024);
        }
    }
} // namespace
} // namespace kzr
