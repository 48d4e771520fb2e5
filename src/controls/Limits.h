#pragma once

// Fixed figures of the controls and the look.
namespace kzr::controls
{
constexpr int layerColourCount = 10;

// theme::font: fonts shrink by the global scale raised to this power, at most
// by this factor.
constexpr float fontShrinkExponent = 0.65f;
constexpr float maxFontCompensation = 1.35f;

// Icons: design box and stroke width in pixels.
constexpr float iconDesignSize = 24.0f;
constexpr float iconStrokeWidth = 1.8f;
constexpr int iconKindCount = 19;

// Icon button: inner margin, largest icon, caption font height.
constexpr int iconButtonMargin = 6;
constexpr int iconButtonMaxIcon = 20;
constexpr float iconButtonCaptionHeight = 12.5f;
constexpr float buttonCorner = 6.0f;

// Long press: hold time and the drag distance that cancels it.
constexpr int longPressMs = 600;
constexpr int longPressCancelDistance = 9;

// Look and feel: the slider margin kept at both ends of a linear travel.
constexpr int sliderThumbRadius = 12;

// On-screen keyboard: width of each octave button, the narrowest range in
// white keys, the highest first note of the range, the poll of the lit keys,
// the softest mouse velocity and the velocity of the computer keys.
constexpr int keyboardButtonWidth = 22;
constexpr int keyboardMinWhiteKeys = 7;
constexpr int keyboardMaxLowestNote = 108;
constexpr int keyboardLightPollMs = 33;
constexpr int keyboardMinVelocity = 40;
constexpr int keyboardComputerKeyVelocity = 100;

// Wheels: highest reported values, travel (height less a margin, never less
// than the minimum), and the spring-back's tick, step towards the centre and
// the distance from which it lands on the centre.
constexpr int pitchWheelMax = 16383;
constexpr int modWheelMax = 127;
constexpr int wheelTravelMargin = 24;
constexpr int wheelMinTravel = 20;
constexpr int wheelSpringIntervalMs = 16;
constexpr float wheelSpringStep = 0.35f;
constexpr float wheelSpringSnap = 0.002f;
} // namespace kzr::controls
