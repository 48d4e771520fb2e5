#include "controls/WheelComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kzr;

namespace
{
struct Wheel
{
    Wheel (WheelComponent::Mode mode, int height)
        : wheel (mode, mode == WheelComponent::Mode::pitch ? "PITCH" : "MOD")
    {
        wheel.setSize (40, height);
        wheel.onChange = [this] (int v) { reported.push_back (v); };
    }

    // Press, drag dy pixels (positive downwards), release.
    void drag (float dy)
    {
        wheel.beginDrag();
        wheel.dragBy (dy);
        wheel.endDrag();
    }

    WheelComponent wheel;
    std::vector<int> reported;
};

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downAt, now, 1, at != downAt);
}
} // namespace

TEST (WheelComponent, StartsAtRestAndMapsPositionsToIntegers)
{
    WheelComponent pitch (WheelComponent::Mode::pitch, "PITCH");
    WheelComponent mod (WheelComponent::Mode::modulation, "MOD");
    EXPECT_FLOAT_EQ (pitch.value, 0.5f);
    EXPECT_FLOAT_EQ (mod.value, 0.0f);
    EXPECT_FALSE (pitch.isTimerRunning());

    struct Case
    {
        float position;
        int pitch;
        int mod;
    };

    const Case cases[] = {{0.5f, 8192, 64}, {0.0f, 0, 0},       {1.0f, 16383, 127},
                          {-0.5f, 0, 0},    {3.0f, 16383, 127}, {0.25f, 4096, 32}};

    for (const auto& c : cases)
    {
        EXPECT_EQ (pitch.integerValue (c.position), c.pitch) << c.position;
        EXPECT_EQ (mod.integerValue (c.position), c.mod) << c.position;
    }
}

TEST (WheelComponent, DraggingThePitchWheelCoversItsRangeAndClamps)
{
    struct Case
    {
        int height;
        float dy; // from a press at the centre
        int reported;
    };

    // Travel is the height less 24 px, but never under 20 px.
    const Case cases[] = {
        {130, -106.0f, 16383}, {130, 106.0f, 0},     {130, -400.0f, 16383},
        {130, 400.0f, 0},      {130, -53.0f, 16383}, {124, -24.6f, 12287}, // rounded to 25 px of 100: 0.75
        {30, -10.0f, 16383},   {30, 10.0f, 0},       {10, -5.0f, 12287},   // 20 px of travel
    };

    for (const auto& c : cases)
    {
        Wheel w (WheelComponent::Mode::pitch, c.height);
        w.wheel.beginDrag();
        w.wheel.dragBy (c.dy);
        ASSERT_EQ (w.reported.size(), 1u) << c.height << " " << c.dy;
        EXPECT_EQ (w.reported[0], c.reported) << c.height << " " << c.dy;

        w.wheel.dragBy (c.dy < 0 ? -1000.0f : 1000.0f); // far past the end
        EXPECT_LE (w.reported.size(), 2u);
        EXPECT_EQ (w.reported.back(), c.dy < 0 ? 16383 : 0);
    }
}

TEST (WheelComponent, ShortWheelMapsTwentyPixelsToTheFullModulationRange)
{
    Wheel w (WheelComponent::Mode::modulation, 30);
    w.drag (-20.0f);
    w.drag (10.0f);
    w.drag (-100.0f);
    w.drag (-3.0f); // already at the top
    EXPECT_EQ (w.reported, (std::vector<int>{127, 64, 127}));
}

TEST (WheelComponent, SubPixelDragSendsNothing)
{
    Wheel w (WheelComponent::Mode::pitch, 130);
    w.wheel.beginDrag();
    w.wheel.dragBy (0.4f);
    w.wheel.dragBy (-0.49f);
    EXPECT_TRUE (w.reported.empty());
    EXPECT_FLOAT_EQ (w.wheel.value, 0.5f);

    // Through the mouse handlers: 0.3 px from the press point is no move either.
    const juce::Point<float> down (20.0f, 65.0f);
    w.wheel.mouseDown (mouseAt (w.wheel, down, down));
    w.wheel.mouseDrag (mouseAt (w.wheel, {20.0f, 65.3f}, down));
    EXPECT_TRUE (w.reported.empty());
    w.wheel.mouseDrag (mouseAt (w.wheel, {20.0f, 12.0f}, down)); // 53 px up
    EXPECT_EQ (w.reported, (std::vector<int>{16383}));
}

TEST (WheelComponent, ReleasedPitchWheelSpringsBackToExactlyTheCentre)
{
    Wheel w (WheelComponent::Mode::pitch, 130);
    w.drag (-106.0f);
    ASSERT_EQ (w.reported, (std::vector<int>{16383}));
    EXPECT_TRUE (w.wheel.isTimerRunning());

    w.reported.clear();
    for (int tick = 0; tick < 100 && w.wheel.isTimerRunning(); ++tick)
        w.wheel.timerCallback();

    EXPECT_FALSE (w.wheel.isTimerRunning());
    ASSERT_GE (w.reported.size(), 3u);
    EXPECT_EQ (w.reported.back(), 8192);

    // Each value lies 35 % closer to the centre than the one before.
    double distance = 16383.0 - 8191.5;
    for (size_t i = 0; i + 1 < w.reported.size(); ++i)
    {
        distance *= 0.65;
        EXPECT_NEAR (w.reported[i], 8191.5 + distance, 1.5) << i;
        if (i > 0)
        {
            EXPECT_LT (w.reported[i], w.reported[i - 1]);
        }
    }
    EXPECT_LT (distance, 0.01 * 16383.0); // the last step before the centre was already close

    // A press stops a running spring-back.
    w.drag (60.0f);
    EXPECT_TRUE (w.wheel.isTimerRunning());
    w.wheel.beginDrag();
    EXPECT_FALSE (w.wheel.isTimerRunning());
}

TEST (WheelComponent, ModulationWheelStaysWhereItIsLeft)
{
    Wheel w (WheelComponent::Mode::modulation, 124); // 100 px of travel
    w.drag (-50.0f);
    EXPECT_EQ (w.reported, (std::vector<int>{64}));
    EXPECT_FALSE (w.wheel.isTimerRunning());
    EXPECT_FLOAT_EQ (w.wheel.value, 0.5f);

    // The next drag starts from where the last one left it.
    w.drag (25.4f);
    EXPECT_EQ (w.reported, (std::vector<int>{64, 32}));
}

TEST (WheelComponent, SetValueMovesSilentlyAndTheSpringBackGoesOnFromThere)
{
    Wheel w (WheelComponent::Mode::pitch, 130);
    w.wheel.setValue (0.8f);
    w.wheel.setValue (5.0f);
    EXPECT_FLOAT_EQ (w.wheel.value, 1.0f);
    w.wheel.setValue (0.99995f); // closer than 1e-4: kept
    EXPECT_FLOAT_EQ (w.wheel.value, 1.0f);
    w.wheel.setValue (-1.0f);
    EXPECT_FLOAT_EQ (w.wheel.value, 0.0f);
    EXPECT_FALSE (w.wheel.isTimerRunning());

    w.drag (-106.0f); // to the top, released
    w.reported.clear();
    w.wheel.timerCallback();
    w.wheel.setValue (0.9f);
    EXPECT_EQ (w.reported.size(), 1u);
    w.wheel.timerCallback();
    ASSERT_EQ (w.reported.size(), 2u);
    EXPECT_EQ (w.reported[1], w.wheel.integerValue (0.9f + (0.5f - 0.9f) * 0.35f));

    // Moved to the centre from outside, the spring-back ends without a value.
    w.wheel.setValue (0.5f);
    w.wheel.timerCallback();
    EXPECT_FALSE (w.wheel.isTimerRunning());
    EXPECT_EQ (w.reported.size(), 2u);
}
