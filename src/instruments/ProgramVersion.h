#pragma once

namespace kzr::version
{
// The application's name as the desktop shell reports it.
inline constexpr const char* applicationName = "Korvala Player";
inline constexpr const char* text = "1.1.0";
inline constexpr const char* build = "40";
} // namespace kzr::version
