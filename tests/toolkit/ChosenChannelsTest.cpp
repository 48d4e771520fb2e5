// The toolkit's device manager as this project builds it: the state of a
// set-up applied as chosen names the channels it asked for, whatever the
// device reads back as active (JACK's device: the ports connected at that
// moment, which PipeWire's JACK layer links one after the other).
#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kzr
{
namespace
{
    // A device whose active outputs are those asked for that the test lets
    // show (the links made so far), and no inputs.
    class HalfLinkedDevice : public juce::AudioIODevice
    {
    public:
        HalfLinkedDevice (const juce::BigInteger& shownOutputs)
            : juce::AudioIODevice ("Four", "Linked")
            , shown (shownOutputs)
        {
        }

        juce::StringArray getOutputChannelNames() override { return {"a", "b", "c", "d"}; }
        juce::StringArray getInputChannelNames() override { return {"in"}; }
        juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
        juce::Array<int> getAvailableBufferSizes() override { return {256}; }
        int getDefaultBufferSize() override { return 256; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
        {
            asked = outputs;
            isOpenNow = true;
            return {};
        }
        void close() override { isOpenNow = false; }
        bool isOpen() override { return isOpenNow; }
        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            callback = newCallback;
            if (callback != nullptr)
                callback->audioDeviceAboutToStart (this);
        }
        void stop() override
        {
            if (auto* old = std::exchange (callback, nullptr))
                old->audioDeviceStopped();
        }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 256; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return asked & shown; }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        juce::BigInteger asked, shown;
        juce::AudioIODeviceCallback* callback = nullptr;
        bool isOpenNow = false;
    };

    class HalfLinkedType : public juce::AudioIODeviceType
    {
    public:
        explicit HalfLinkedType (const juce::BigInteger& shownOutputs)
            : juce::AudioIODeviceType ("Linked")
            , shown (shownOutputs)
        {
        }

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool inputs) const override
        {
            return inputs ? juce::StringArray() : juce::StringArray ("Four");
        }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* device, bool inputs) const override
        {
            return device != nullptr && !inputs ? 0 : -1;
        }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
        {
            return output == "Four" ? new HalfLinkedDevice (shown) : nullptr;
        }

    private:
        juce::BigInteger shown;
    };

    juce::BigInteger bits (int value)
    {
        return juce::BigInteger (value);
    }
} // namespace

// Outputs chosen while only some of their links show: the state names the
// outputs asked for, the set-up the outputs the device reads back. A set-up
// applied as not chosen leaves the state as it was.
TEST (ToolkitChosenChannels, TheStateOfAChoiceNamesTheChannelsAskedFor)
{
    struct Case
    {
        const char* name;
        int asked;
        int shown;
    };

    for (const auto& c :
         {Case{"3+4 chosen, the link of 3 only shown", 0b1100, 0b0100},
          Case{"1+2 chosen, the link of 2 only shown", 0b0011, 0b0010},
          Case{"1+2 chosen, no link shown yet", 0b0011, 0}, Case{"3+4 chosen, both shown", 0b1100, 0b1111}})
    {
        SCOPED_TRACE (c.name);
        juce::AudioDeviceManager manager;
        manager.addAudioDeviceType (std::make_unique<HalfLinkedType> (bits (c.shown)));
        ASSERT_TRUE (manager.initialise (0, 2, nullptr, true).isEmpty());

        auto setup = manager.getAudioDeviceSetup();
        setup.useDefaultOutputChannels = false;
        setup.outputChannels = bits (c.asked);
        ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());

        const auto state = manager.createStateXml();
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("audioDeviceOutChans"), bits (c.asked).toString (2));
        EXPECT_EQ (manager.getAudioDeviceSetup().outputChannels, bits (c.asked & c.shown));

        // Not chosen: the state stays the choice's.
        setup.outputChannels = bits (0b0011);
        ASSERT_TRUE (manager.setAudioDeviceSetup (setup, false).isEmpty());
        EXPECT_EQ (manager.createStateXml()->getStringAttribute ("audioDeviceOutChans"), bits (c.asked).toString (2));
    }
}
} // namespace kzr
