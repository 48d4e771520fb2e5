#pragma once

#include "engine/PadFile.h"
#include "engine/RelaxedAtomic.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

namespace kzr
{
class ReleasePool;

// Plays the pad: one decoded pad looped with a crossfade at its loop point,
// faded in and out over two seconds when it changes, at the pads volume.
class PadPlayer
{
public:
    struct Voice
    {
        PadFilePtr file;
        double position = 0.0;
        float gain = 0.0f;
        float gainStep = 0.0f;
        float targetGain = 0.0f;
    };

    static constexpr int numVoices = 3;
    static constexpr double fadeSeconds = 2.0;
    static constexpr double loopCrossfadeSeconds = 1.5;
    static constexpr int minimumFrames = 1000;
    static constexpr float silentBelowDb = -40.0f;

    explicit PadPlayer (ReleasePool* pool);
    ~PadPlayer();

    // Message thread. A pad and its key 0-11 start it; null and -1 stop the pads.
    void play (PadFilePtr pad, int key);

    // Message thread: the last play handed over a pad (it sounds or is about to).
    bool hasPad() const noexcept { return currentFile != nullptr; }

    // Before the device starts (not while rendering). The pad of the current
    // key, if one sounds, plays on from its beginning, faded in again.
    void prepare (double sampleRate);

    // Audio thread: adds the pads into the dry mix (the same pointer twice
    // for a mono mix). Takes a waiting hand-over only if the lock is free.
    void renderSlice (float* left, float* right, int numSamples) noexcept;

    // Any thread; read once per slice.
    void setVolumeDb (float db) noexcept { volumeDb.store (db, std::memory_order_relaxed); }
    float getVolumeDb() const noexcept { return volumeDb.load (std::memory_order_relaxed); }

    // The key now sounding, -1 for none; written by the audio thread.
    std::atomic<int> currentKey{-1};

    // A voice held a pad (fading counts) after the last slice; stored by the
    // audio thread, read by the screen.
    RelaxedAtomic<bool> sounding{false};

    // Audio thread or tests: how many voices hold a pad.
    int activeVoices() const noexcept;

    // Drops every pad reference (engine shut-down, message thread).
    void releaseAll();

private:
    bool renderVoice (Voice& voice, float* left, float* right, int numSamples, float gainStart,
                      float gainStep) noexcept;
    void takeHandOver() noexcept;
    void startFadeIn (Voice& voice, PadFilePtr pad) noexcept;
    float volumeGain() const noexcept;

    std::array<Voice, numVoices> voices;
    double sampleRate = 44100.0;
    float currentGain = 0.0f;

    juce::SpinLock lock;
    PadFilePtr pendingFile;
    int pendingKey = -1;
    bool hasPending = false;

    std::atomic<float> volumeDb{-6.0f};
    PadFilePtr currentFile;
    ReleasePool* releasePool = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PadPlayer)
};
} // namespace kzr
