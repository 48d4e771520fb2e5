#pragma once

#include <cstdint>
#include <cstring>

// Four floats in one vector register (GCC and Clang vector extensions, so the
// same code builds to SSE on x86 and NEON on ARM). The voice loop renders four
// output samples at a time with these. Audio thread helpers; no state.
namespace kzr::four
{
using Vec4 = float __attribute__ ((vector_size (16)));

inline Vec4 splat (float value) noexcept
{
    return Vec4{value, value, value, value};
}

inline Vec4 load (const float* p) noexcept
{
    Vec4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline Vec4 load (const std::int16_t* p) noexcept
{
    // The four values as the low half of a register, each doubled into a
    // 32-bit lane and shifted down with its sign: plain SSE2 has no direct
    // widening load.
    using Long2 = long long __attribute__ ((vector_size (16)));
    using Short8 = std::int16_t __attribute__ ((vector_size (16)));
    using Int4 = std::int32_t __attribute__ ((vector_size (16)));
    long long bits;
    std::memcpy (&bits, p, sizeof (bits));
    const auto v = (Short8) Long2{bits, 0};
    const auto doubled = (Int4) __builtin_shufflevector (v, v, 0, 0, 1, 1, 2, 2, 3, 3);
    return __builtin_convertvector(doubled >> 16, Vec4);
}

inline void store (float* p, Vec4 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// The four-point Catmull-Rom weights of the points at i - 1, i, i + 1 and
// i + 2 for a fraction f between i and i + 1.
inline Vec4 catmullRomWeights (float f) noexcept
{
    const Vec4 c3{-0.5f, 1.5f, -1.5f, 0.5f};
    const Vec4 c2{1.0f, -2.5f, 2.0f, -0.5f};
    const Vec4 c1{-0.5f, 0.0f, 0.5f, 0.0f};
    const Vec4 c0{0.0f, 1.0f, 0.0f, 0.0f};
    const Vec4 x = splat (f);
    return ((c3 * x + c2) * x + c1) * x + c0;
}

// {sum of a, sum of b, sum of c, sum of d}.
inline Vec4 sums (Vec4 a, Vec4 b, Vec4 c, Vec4 d) noexcept
{
    const Vec4 ab = __builtin_shufflevector (a, b, 0, 4, 1, 5) + __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Vec4 cd = __builtin_shufflevector (c, d, 0, 4, 1, 5) + __builtin_shufflevector (c, d, 2, 6, 3, 7);
    return __builtin_shufflevector (ab, cd, 0, 1, 4, 5) + __builtin_shufflevector (ab, cd, 2, 3, 6, 7);
}

// The four interpolated values of one channel at four read positions: the
// points from index[k] - 1 on, weighted by weights[k].
template <typename T>
Vec4 interpolate (const T* data, const std::int64_t (&index)[4], const Vec4 (&weights)[4]) noexcept
{
    return sums (load (data + index[0] - 1) * weights[0], load (data + index[1] - 1) * weights[1],
                 load (data + index[2] - 1) * weights[2], load (data + index[3] - 1) * weights[3]);
}
} // namespace kzr::four
