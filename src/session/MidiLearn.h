#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kzr
{
class AppSettings;
class ControlQueue;
class PlayerProcessor;

// Binds hardware controllers (a controller number on one channel) to
// parameters, switches and two preset-stepping actions, and hands program
// changes on. Drains the processor's control queue every 15 ms. Message thread.
class MidiLearn : private juce::Timer
{
public:
    enum class Mode
    {
        toggle = 0,
        follow = 1
    };

    struct Mapping
    {
        int cc = -1;
        int channel = 0;
        Mode mode = Mode::toggle;

        juce::String describe() const; // "CC 7 - canal 1"
    };

    MidiLearn (PlayerProcessor& processor, AppSettings& settings);
    MidiLearn (juce::AudioProcessor& processor, ControlQueue& controlQueue, AppSettings& settings);
    ~MidiLearn() override;

    static bool isAction (const juce::String& id);
    static bool isLearnable (const juce::String& id);
    static bool isSwitch (const juce::String& id);
    static const juce::StringArray& learnableIds();

    void startLearning (const juce::String& id);
    void cancelLearning();
    void removeMapping (const juce::String& id);
    void clearAll();
    void setMappingMode (const juce::String& id, Mode mode);

    std::optional<Mapping> getMapping (const juce::String& id) const;
    std::vector<std::pair<juce::String, Mapping>> getMappings() const;
    const juce::String& getLearnTarget() const { return learnTarget; }

    // Registers (or, with an empty function, removes) an action.
    void setAction (const juce::String& id, std::function<void()> fn);

    // Writes "midi.ccMap" and saves the settings file; false when the file
    // could not be written (the settings log it). Every change of the
    // mappings saves at once; isSaved() tells a screen whether the last
    // of these saves worked.
    bool save();
    bool isSaved() const { return saved; }

    // Drains the control queue now (the timer does this every 15 ms).
    void drainControlQueue();

    std::function<void()> onChanged;
    std::function<void (int program, int channel)> onProgramChange;

private:
    struct Slot
    {
        juce::RangedAudioParameter* param = nullptr;
        bool isAction = false;
        int cc = -1;
        int channel = 0;
        Mode mode = Mode::toggle;
        float lastValue = -1.0f;
        bool isSwitch = false;
    };

    void timerCallback() override;
    void restore();
    void handleController (int number, int channel, int value);
    void bindLearnTarget (int number, int channel);
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    void changed() const;

    juce::AudioProcessor& processor;
    ControlQueue& controlQueue;
    AppSettings& settings;
    std::map<juce::String, Slot> slots;
    std::map<juce::String, std::function<void()>> actions;
    juce::String learnTarget;
    bool saved = true;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};

// Implemented by the main window; controls find it among their parents.
class MidiLearnHost
{
public:
    virtual ~MidiLearnHost() = default;
    virtual MidiLearn* getMidiLearn() = 0;
};
} // namespace kzr
