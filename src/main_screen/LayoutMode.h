#pragma once

namespace kzr
{
// The main window's arrangement, chosen from its size by the main component.
enum class LayoutMode
{
    Wide = 0,
    Small = 1,
    Portrait = 2
};
} // namespace kzr
