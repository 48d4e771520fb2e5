#pragma once

// Fixed figures of the settings and devices sheets.
namespace kzr::limits
{
// Settings sheet: both timers tick once a second; the output list is scanned
// every this many ticks.
inline constexpr int settingsTimerMs = 1000;
inline constexpr int settingsScanEveryTicks = 3;

// Settings page: two columns from this usable width on; the MIDI column's
// share and floor; the column width without a device host.
inline constexpr int settingsTwoColumnWidth = 640;
inline constexpr int settingsMidiColumnMin = 260;
inline constexpr int settingsColumnGap = 16;
inline constexpr int settingsNoHostColumnWidth = 420;

// Settings page: the selector's place, its smallest height and the height
// assumed before it exists; its item height.
inline constexpr int settingsSelectorTop = 42;
inline constexpr int settingsSelectorMinHeight = 120;
inline constexpr int settingsSelectorDefaultHeight = 240;
inline constexpr int settingsSelectorItemHeight = 28;

// Settings page rows.
inline constexpr int settingsHeaderRow = 24;
inline constexpr int settingsCaptionRow = 18;
inline constexpr int settingsBoxRow = 30;
inline constexpr int settingsDeviceRow = 30;
inline constexpr int settingsDeviceRowGap = 2;
inline constexpr int settingsDeviceBoxWidth = 118;
inline constexpr int settingsDeviceToggleGap = 6;
inline constexpr int settingsLearnLineHeight = 16;
inline constexpr int settingsLearnListMin = 36;
inline constexpr int settingsWideButtonWidth = 190;
inline constexpr int settingsButtonRow = 28;
inline constexpr int settingsHintRow = 34;
inline constexpr int settingsExportHintRow = 30;
inline constexpr int settingsAboutRow = 76;
inline constexpr int settingsBottomMargin = 8;
// Room added below the estimate while rows are placed.
inline constexpr int settingsProvisionalExtra = 4000;

// Physical memory: the per-instrument ceiling is half of it, never below this (MiB).
inline constexpr int settingsMinCeilingMiB = 1024;

// Devices sheet: button row, help band, gaps and tile spacing.
inline constexpr int devicesTimerMs = 1000;
inline constexpr int devicesButtonRow = 40;
inline constexpr int devicesButtonWidth = 120;
inline constexpr int devicesButtonGap = 8;
inline constexpr int devicesHelpRow = 34;
inline constexpr int devicesBandGap = 6;
inline constexpr int devicesTileGap = 10;
} // namespace kzr::limits
