#pragma once

// Fixed figures of the main screen's sheets and controls.
namespace kzr::limits
{
// A sheet frame narrower or lower than this uses its compact card (8 px in
// from every edge); otherwise the card is centred and at most this wide.
inline constexpr int sheetCompactWidth = 700;
inline constexpr int sheetCompactHeight = 520;
inline constexpr int sheetMaxCardWidth = 980;
inline constexpr int sheetMaxCardHeight = 640;

// The card's title row; the content leaves the title's width plus this free
// when it shares that row.
inline constexpr int sheetHeaderHeight = 44;
inline constexpr int sheetTitleGap = 18;

// Save-preset sheet: the fields never grow wider than this, the buttons take
// this width at the right end of each row.
inline constexpr int savePresetMaxWidth = 720;
inline constexpr int savePresetButtonWidth = 140;
} // namespace kzr::limits

namespace kzr::limits
{
// Strips and master sections: how often they look at the engine.
inline constexpr int masterPollMs = 100;
inline constexpr int layerLightPollMs = 250;

// Lamp segments of the meters.
inline constexpr int layerStripMeterSegments = 18;
inline constexpr int mixerStripMeterSegments = 20;
inline constexpr int masterStripMeterSegments = 20;
inline constexpr int masterMeterSegments = 22;

// Volume faders stick to 0 dB within this many dB.
inline constexpr double volumeDetentWindowDb = 2.0;
} // namespace kzr::limits

namespace kzr::limits
{
// The layer sheet on its own (not in a sheet frame) is compact below this height.
inline constexpr int layerSheetCompactHeight = 380;
// Page limits of the layer sheet's fader bank: items a page when compact,
// groups a page otherwise.
inline constexpr int layerSheetCompactFaders = 5;
inline constexpr int layerSheetGroupsPerPage = 3;
} // namespace kzr::limits
