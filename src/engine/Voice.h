#pragma once

#include "engine/Envelope.h"
#include "engine/FourSamples.h"
#include "instruments/Instrument.h"

#include <cstdint>

namespace kzr
{
// Layer-wide values every voice of a layer reads; the layer engine writes them
// once per slice.
struct LayerVoiceControls
{
    double pitchRatio = 1.0;      // the layer's vibe effect
    float cutoffHz = 20000.0f;    // the layer's cutoff, smoothed
    float releaseSeconds = 0.01f; // 0.01001 or less: the regions' own release
};

// One region of an instrument sounding for one note: four-point interpolated
// sample playback with loops, a resonant low-pass that follows its filter
// envelope, an amplitude envelope and constant-power pan. Audio thread only;
// the instrument it reads stays alive while the voice plays it.
class Voice
{
public:
    enum class ReleaseStyle
    {
        noteOff, // a voice already releasing is left alone
        pedal    // the filter envelope and the loop follow even then
    };

    // Starts the voice for a region; returns false (and starts nothing) when
    // the region's sample has fewer than 2 frames or no valid rate.
    bool trigger (const Instrument& newInstrument, const Region& newRegion, int key, int velocity, int midiChannel,
                  std::uint32_t newSerial, double outputRate, const LayerVoiceControls& controls,
                  double pitchBendRatio);

    void release (ReleaseStyle style);
    // Cut within 5 ms.
    void quickRelease();
    // Silence at once.
    void kill();

    // Recomputes the filter from the region, the filter envelope and the layer cutoff.
    void computeFilter (const LayerVoiceControls& controls);

    // One interpolated value of one channel at index + fraction, indices mapped
    // into the playable range (wrapped into the loop while looping).
    template <typename T>
    float interpolate (const T* data, std::int64_t index, float fraction) const;

    // Adds count samples of the voice into the two outputs; given controls,
    // first takes the filter from them as computeFilter() does.
    void render (float* left, float* right, int count, const LayerVoiceControls* controls = nullptr);

    const Instrument* instrument = nullptr;
    const Region* region = nullptr;
    const SampleData* sample = nullptr;
    bool active = false;
    bool onPreviousInstrument = false;
    bool sustainedByPedal = false;
    bool looping = false;
    bool filterActive = false;
    bool filterReset = false;
    std::int32_t note = 0;
    std::int32_t channel = 1;
    std::uint32_t serial = 0;
    double sampleRate = 44100.0;
    double position = 0.0;
    double increment = 1.0;
    double baseRatio = 1.0;
    std::int64_t start = 0, end = 0;
    std::int64_t loopStart = 0, loopEnd = 0;
    float gainLeft = 0.0f, gainRight = 0.0f;
    Envelope ampEnvelope;
    Envelope filterEnvelope;
    float g = 0.0f, k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1eq[2] = {0.0f, 0.0f};
    float ic2eq[2] = {0.0f, 0.0f};
    float lastCutoff = -1.0f;
    // Taken when the voice starts and when the filter envelope moves.
    double damping = 1.0 / 0.7071;
    float envelopeLevelTaken = -1.0f;
    double envelopeFactor = 1.0;
    // The frequency the filter's gain (a tangent) was last taken for.
    double gainFrequency = -1.0;
    double filterGain = 0.0;

    // The same filter stepped four samples at a time: the four outputs and the
    // state four samples on, each as weights of the state and the four inputs.
    // Each row holds the four outputs' weights, then the two states', then two
    // zeros, so one eight-wide pass yields outputs and state. Follows the
    // coefficients above.
    struct FilterBlock
    {
        four::Vec8 fromS1{}, fromS2{}, fromX[4]{};
    };
    FilterBlock filterBlock;

private:
    void updateFilter (const LayerVoiceControls& controls);
    void computeFilterBlock();

    // Adds count samples of the voice's own signal (interpolated, filtered),
    // scaled by the envelope levels and the two gains, to the outputs; returns
    // how many it added before the sample ended.
    template <typename T, bool stereo, bool filtered>
    int renderSamples (float* left, float* right, const float* levels, float gainL, float gainR, int count);

    std::int64_t mapIndex (std::int64_t index) const noexcept;
};
} // namespace kzr
