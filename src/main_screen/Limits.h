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

// Word mark: width over height when the mark cannot be made.
inline constexpr float wordmarkFallbackRatio = 7.0f;
// The word beside the mark: its height and baseline as parts of the mark's.
inline constexpr float wordmarkWordScale = 0.55f;
inline constexpr float wordmarkBaseline = 0.74f;
// Gap between mark and word, as a part of the mark's height.
inline constexpr float wordmarkGapScale = 0.2f;

// Header banner: mark height and side margin, full and compact; room for the
// tagline under the mark; the motto column's widest, its inset from top and
// bottom, bar width and gap to the text.
inline constexpr float headerMarkHeight = 62.0f;
inline constexpr float headerCompactMarkHeight = 34.0f;
inline constexpr float headerMargin = 24.0f;
inline constexpr float headerCompactMargin = 14.0f;
inline constexpr float headerTaglineRoom = 18.0f;
inline constexpr float headerTaglineHeight = 14.0f;
inline constexpr float headerMottoWidth = 190.0f;
inline constexpr float headerMottoInset = 8.0f;
inline constexpr float headerMottoBar = 3.0f;
inline constexpr float headerMottoGap = 14.0f;
// The accent line along the bottom edge of the header and the action bar.
inline constexpr float accentLineHeight = 2.0f;

// Action bar: side margin, row inset from top and bottom, the library
// button's width and gaps, the gaps between right-hand items (tight and not),
// the transpose button's extra width, the tight word mark's largest height.
inline constexpr int barMargin = 16;
inline constexpr int barRowInset = 8;
inline constexpr int barLibraryWidth = 40;
inline constexpr int barLibraryInset = 12;
inline constexpr int barLibraryGap = 16;
inline constexpr int barTightLibraryGap = 6;
inline constexpr int barGap = 8;
inline constexpr int barTightGap = 6;
inline constexpr int barTransposeExtra = 22;
inline constexpr int barTightTransposeExtra = 18;
inline constexpr int barMarkHeight = 26;
inline constexpr int barMarkGap = 12;
inline constexpr int barPresetTextGap = 4;
inline constexpr float barCorner = 6.0f;
inline constexpr float barDotInset = 4.0f;
inline constexpr float barDotDiameter = 6.0f;

// Footer text: side inset of the name and version.
inline constexpr int footerInset = 24;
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
