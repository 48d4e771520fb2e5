#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kzr::test
{
// Plays silence, on whatever thread the device calls it, and counts its cycles.
struct Silence : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int outputCount,
                                           int samples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < outputCount; ++i)
            juce::FloatVectorOperations::clear (outputs[i], samples);

        cycles.fetch_add (1);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> cycles{0};
};

// The toolkit's JACK device on the server's playback ports, playing: a
// client with ports for the server to take away as it stops, and that hears
// the server's end itself (it stops playing then).
struct PlayingJackDevice
{
    // A scan opens and closes a client of its own.
    void scan()
    {
        type.reset (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        type->scanForDevices();
    }

    // Scanned first unless it was.
    void open()
    {
        if (type == nullptr)
            scan();

        device.reset (type->createDevice ("system", ""));
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (device->open ({}, juce::BigInteger (0b11), 48000.0, 256), juce::String());
        device->start (&silence);
        ASSERT_TRUE (device->isPlaying());
    }

    Silence silence;
    std::unique_ptr<juce::AudioIODeviceType> type;
    std::unique_ptr<juce::AudioIODevice> device;
};
} // namespace kzr::test
