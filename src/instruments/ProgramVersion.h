#pragma once

namespace kzr::version
{
inline constexpr const char* text = "1.1.0";
inline constexpr const char* build = "40";
} // namespace kzr::version
