#pragma once

#include "engine/RelaxedAtomic.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace kzr
{
// One or two columns of lamp segments (green, yellow, red at the top) showing
// engine levels with a falling level and a held peak. Polls the levels every
// 33 ms; the audio thread keeps writing them. Message thread.
class LevelMeterComponent : public juce::Component, public juce::Timer
{
public:
    // `source` points at the first of `channels` level values (linear
    // amplitude, left then right) and must outlive the meter. While `running`
    // (when given) reads false nobody writes the levels any more: the meter
    // falls to silence, peaks with it, instead of freezing at the last levels.
    LevelMeterComponent (const RelaxedAtomic<float>* source, int channels, int segments,
                         const std::atomic<bool>* running = nullptr);
    ~LevelMeterComponent() override;

    // Vertical columns (false, the default) or rows lit from left to right.
    void setHorizontal (bool horizontal);

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // The lamp colour of segment s (0 at the bottom) of `segments`.
    static juce::Colour segmentColour (int segment, int segments);

    const RelaxedAtomic<float>* const source;
    const std::atomic<bool>* const running;
    const int channels;
    const int segments;
    float levels[2] = {0.0f, 0.0f};
    float peaks[2] = {0.0f, 0.0f};
    int holdTicks[2] = {0, 0};
    bool horizontal = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterComponent)
};
} // namespace kzr
