#pragma once

#include <cstdint>
#include <cstring>

// Four floats in one vector register (GCC and Clang vector extensions, so the
// same code builds to SSE on x86 and NEON on ARM). The voice loop renders four
// output samples at a time with these. Audio thread helpers; no state.

// The voice loop's hot functions are built twice on x86-64: for processors
// with AVX2 and FMA (fused multiply-adds, a wider integer load) and for any
// other; the loader picks one when the program starts. Not under
// ThreadSanitizer: the clone resolver runs before its runtime is up and crashes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KZR_VOICE_LOOP_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define KZR_VOICE_LOOP_CLONES
#endif

namespace kzr::four
{
using Vec4 = float __attribute__ ((vector_size (16)));
// Eight floats: one register with AVX, two without.
using Vec8 = float __attribute__ ((vector_size (32)));
// Four read positions and their whole parts.
using Double4 = double __attribute__ ((vector_size (32)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using UInt4 = std::uint32_t __attribute__ ((vector_size (16)));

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
    // Widened as the low half of eight: one sign-extending load with AVX2,
    // a compare and an interleave on plain SSE2.
    using Long2 = long long __attribute__ ((vector_size (16)));
    using Short8 = std::int16_t __attribute__ ((vector_size (16)));
    using Int8 = std::int32_t __attribute__ ((vector_size (32)));
    long long bits;
    std::memcpy (&bits, p, sizeof (bits));
    const auto wide = __builtin_convertvector((Short8) Long2{bits, 0}, Int8);
    return __builtin_convertvector(__builtin_shufflevector (wide, wide, 0, 1, 2, 3), Vec4);
}

inline void store (float* p, Vec4 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// The four points around each of four read positions, as four vectors of one
// point each: first[k] is the point at index[k] - 1 of position k, second[k]
// the one at index[k], and so on.
struct Points
{
    Vec4 first, second, third, fourth;
};

inline Points transposed (Vec4 a, Vec4 b, Vec4 c, Vec4 d) noexcept
{
    const Vec4 abLow = __builtin_shufflevector (a, b, 0, 4, 1, 5), abHigh = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Vec4 cdLow = __builtin_shufflevector (c, d, 0, 4, 1, 5), cdHigh = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    return {__builtin_shufflevector (abLow, cdLow, 0, 1, 4, 5), __builtin_shufflevector (abLow, cdLow, 2, 3, 6, 7),
            __builtin_shufflevector (abHigh, cdHigh, 0, 1, 4, 5), __builtin_shufflevector (abHigh, cdHigh, 2, 3, 6, 7)};
}

template <typename T, typename Index>
inline Points gather (const T* data, const Index& index) noexcept
{
    return transposed (load (data + index[0] - 1), load (data + index[1] - 1), load (data + index[2] - 1),
                       load (data + index[3] - 1));
}

// Four Catmull-Rom values, one per lane: the points of each position and its
// fraction. The curve as a weight per point: the weights depend on the
// fraction alone, so they are ready before the points are read and only two
// steps follow the reads (a long chain after each read kept too few groups of
// samples in flight). The same steps as one value at a time, lane by lane.
inline Vec4 catmullRom (const Points& p, Vec4 f) noexcept
{
    const Vec4 f2 = f * f;
    const Vec4 w1 = ((-0.5f * f + 1.0f) * f - 0.5f) * f;
    const Vec4 w2 = (1.5f * f - 2.5f) * f2 + 1.0f;
    const Vec4 w3 = ((-1.5f * f + 2.0f) * f + 0.5f) * f;
    const Vec4 w4 = (0.5f * f - 0.5f) * f2;
    return (w1 * p.first + w2 * p.second) + (w3 * p.third + w4 * p.fourth);
}

} // namespace kzr::four
