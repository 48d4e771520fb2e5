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
} // namespace kzr::controls
