#pragma once

// Fixed figures of the panels: sizes, thresholds and colours, in one place.
#include <juce_graphics/juce_graphics.h>

namespace kzr::panels
{
// The library browser sheet.
inline constexpr int targetButtonCount = 10;
inline constexpr int targetRadioGroup = 1001;
inline constexpr int targetButtonGap = 6;
inline constexpr int targetButtonMinWidth = 76;
inline constexpr int targetButtonMaxWidth = 110;
inline constexpr int targetRowTallHeight = 34;
inline constexpr int targetRowLowHeight = 30;
inline constexpr int browserTallAbove = 479; // higher than this: the hint shows
inline constexpr int browserHintHeight = 18;
inline constexpr float browserHintFontHeight = 11.5f;

// The library panel.
inline constexpr int libraryMargin = 8;
inline constexpr int libraryCompactBelow = 480; // inner height
inline constexpr int libraryNarrowBelow = 520;  // inner width: taller and wider chips
// Inner width of the one-row button layout with every button at its full
// width (150 + 6 + 130 + 6 + 130 + 6 + 125 + 6 + 150 + 18 + 80); narrower
// panels stack the buttons in three rows.
inline constexpr int libraryOneRowMinWidth = 807;
inline constexpr int libraryTallAbove = 479; // panel height: the access rules show
inline constexpr int fileRowHeight = 24;
inline constexpr int instrumentRowHeight = 22;
inline constexpr int searchBoxHeight = 26;
inline constexpr int libraryGap = 6;
inline constexpr int chipHeight = 28;
inline constexpr int chipNarrowHeight = 34;
inline constexpr int chipMinWidth = 56;
inline constexpr int chipNarrowMinWidth = 64;
inline constexpr int chipTextPadding = 24;
inline constexpr int chipScrollBarThickness = 8;
inline constexpr int libraryButtonRowHeight = 30;
inline constexpr int libraryNarrowRowHeight = 40;
inline constexpr float libraryStatusFontHeight = 12.0f;
inline constexpr float fileNameFontHeight = 14.0f;
inline constexpr float fileDetailFontHeight = 12.0f;
inline constexpr float instrumentFontHeight = 13.0f;
// Missing entries looked up on disk again as the sheet opens: at most this
// many, within this time, per turn of the message loop, so that a library of
// thousands on a slow disk keeps the sheet answering.
inline constexpr int missingChecksPerTurn = 500;
inline constexpr double missingCheckTurnMs = 5.0;

namespace libraryColours
{
    inline const juce::Colour background{0xff0e1319};
    inline const juce::Colour row{0xff10151b};
    inline const juce::Colour fileSelected{0x592f6bff};
    inline const juce::Colour instrumentSelected{0x597a3cff};
    inline const juce::Colour missingName{0xffff4a2d};
    inline const juce::Colour name{0xffffffff};
    inline const juce::Colour detail{0xff8a94a3};
    inline const juce::Colour status{0xff8a94a3};
    inline const juce::Colour audition{0xff6a95ff};
    inline const juce::Colour placeholder{0xff808080};
    inline const juce::Colour chipOn{0xff2f6bff};
    inline const juce::Colour loadText{0xd9000000};
    inline constexpr juce::uint8 loadAlpha = 0xd9;
} // namespace libraryColours
} // namespace kzr::panels

namespace kzr::panels
{
// Program change reaches presets 1 to 128: the preset bar shows at most this
// many chips and the preset list numbers only these rows.
inline constexpr int programChangePresets = 128;

// Alpha byte of a selected preset row's and a lit chip's accent fill, and of
// the numbers of rows that program change cannot reach.
inline constexpr juce::uint8 presetSelectedAlpha = 0x59;
inline constexpr juce::uint8 unreachableNumberAlpha = 0x66;

// The preset list: rows, the button row under them and the gaps.
inline constexpr int presetRowHeight = 40;
inline constexpr int presetButtonRowHeight = 36;
inline constexpr int presetButtonColumns = 4;
inline constexpr int presetButtonGap = 8;
inline constexpr int presetListGap = 8;
// The line saying why a deletion failed, between the list and the buttons.
inline constexpr int presetErrorHeight = 20;

// The preset bar: a chip is its text plus padding, at least the minimum and
// at most the text cap plus padding wide; chips stand this far apart (and the
// first this far from the left) and this far from the bar's top and bottom,
// never lower than the minimum bar height allows.
inline constexpr int presetChipMinWidth = 54;
inline constexpr int presetChipMinTextWidth = 28;
inline constexpr int presetChipMaxTextWidth = 164;
inline constexpr int presetChipPadding = 26;
inline constexpr int presetChipGap = 4;
inline constexpr int presetChipInset = 3;
inline constexpr int presetChipMinBarHeight = 24;
inline constexpr int presetBarHintInset = 12;
} // namespace kzr::panels

namespace kzr::panels
{
// The pads sheet: the engine's key is looked at this often; the bands from
// the top and the tone grid. Contents narrower than padsNarrowBelow + the
// margins lay the twelve tones out in two rows of six.
inline constexpr int padsTimerMs = 250;
inline constexpr int padsMargin = 4;
inline constexpr int padsHintHeight = 22;
inline constexpr int padsHintGap = 6;
inline constexpr int padsRowHeight = 30;
inline constexpr int padsFolderButtonWidth = 150;
inline constexpr int padsFolderGap = 8;
inline constexpr int padsGridGap = 14;
inline constexpr int padsNarrowBelow = 640;
inline constexpr int padsToneGap = 6;
inline constexpr int padsGridReserve = 90; // height kept for the rows under the grid
inline constexpr int padsToneTallFrom = 50;
inline constexpr int padsToneLowHeight = 44;
inline constexpr int padsToneMaxCell = 90;
inline constexpr int padsGridPadding = 8;
inline constexpr int padsStopWidth = 110;
inline constexpr int padsStopGap = 16;
inline constexpr int padsCaptionWidth = 64;
inline constexpr int padsSliderMaxWidth = 320;
inline constexpr int padsStatusGap = 6;
inline constexpr int padsStatusHeight = 20;
inline constexpr int padsTextBoxWidth = 70;
inline constexpr int padsTextBoxHeight = 22;
inline constexpr juce::uint8 padsToneOnAlpha = 0xd9;
inline constexpr float padsLearnDotInset = 4.0f;
inline constexpr float padsLearnDotDiameter = 7.0f;
} // namespace kzr::panels
