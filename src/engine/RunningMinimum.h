#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kzr
{
// The smallest of the last `window` values pushed and a ceiling, in amortised
// constant time per value: a queue of the values that can still become the
// smallest, each smaller than the ones before it. Values at or above the
// ceiling never enter. Sized once outside the audio thread; push and clear
// only index.
class RunningMinimum
{
public:
    // Message thread or while audio is stopped: room for a window of `size`
    // values, every one of them at the ceiling.
    void allocate (int size, float newCeiling)
    {
        window = size < 1 ? 1 : size;
        ceiling = newCeiling;
        values.assign ((std::size_t) window, ceiling);
        times.assign ((std::size_t) window, 0);
        clear();
    }

    // As if every value in the window were at the ceiling.
    void clear() noexcept
    {
        head = 0;
        count = 0;
    }

    // Adds a value and returns the smallest of the window's values and the ceiling.
    float push (float value) noexcept
    {
        const std::uint32_t now = clock++;

        // The oldest entry leaves once it is `window` values old, before the
        // new one takes a slot; the clock may wrap, so ages are differences.
        if (count > 0 && now - times[(std::size_t) head] >= (std::uint32_t) window)
        {
            if (++head >= window)
                head = 0;
            --count;
        }

        if (value < ceiling)
        {
            // Values behind the new one that are not smaller can never be the
            // smallest again.
            while (count > 0 && !(values[(std::size_t) back()] < value))
                --count;
            int slot = head + count;
            if (slot >= window)
                slot -= window;
            values[(std::size_t) slot] = value;
            times[(std::size_t) slot] = now;
            ++count;
        }

        return count > 0 ? values[(std::size_t) head] : ceiling;
    }

private:
    int back() const noexcept
    {
        const int slot = head + count - 1;
        return slot >= window ? slot - window : slot;
    }

    std::vector<float> values;
    std::vector<std::uint32_t> times;
    int window = 1;
    int head = 0;
    int count = 0;
    std::uint32_t clock = 0;
    float ceiling = 1.0f;
};
} // namespace kzr
