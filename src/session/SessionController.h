#pragma once

#include "engine/MidiEvent.h"
#include "engine/PadLibrary.h"
#include "instruments/InstrumentLoader.h"
#include "session/FileIdentity.h"
#include "session/LayerStatus.h"
#include "session/Limits.h"
#include "session/MidiLearn.h"
#include "session/Preset.h"
#include "session/SaveFailureLog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kzr
{
class AppSettings;
class LibraryManager;
class PlayerProcessor;
class PresetManager;
struct LibraryEntry;

// The session behind every screen: what each layer holds and loads, the
// current preset, the audition and the pad key. Owns MIDI learn, the pad
// library and the instrument loader. Message thread, except
// parameterValueChanged. Split by concern over SessionController.cpp,
// SessionLoading.cpp, SessionPresets.cpp and SessionAudition.cpp.
class SessionController : public juce::ChangeBroadcaster,
                          private juce::AudioProcessorParameter::Listener,
                          private juce::Timer
{
public:
    enum class AuditionState : std::int32_t
    {
        idle = 0,
        loading = 1,
        playing = 2,
        error = 3
    };

    SessionController (PlayerProcessor& processor, PresetManager& presets, AppSettings& settings);
    ~SessionController() override;

    // Called after every change of the audition state or text.
    std::function<void()> onAuditionChanged;
    // Called by setStatus.
    std::function<void (int layer, const LayerStatus&)> onLayerStatus;

    // Layers ------------------------------------------------------------
    void requestLoad (int layer, const FileReference& file, int presetIndex, int bank, int program,
                      const juce::String& name);
    void loadIntoLayer (int layer, const FileReference& file, int presetIndex, const juce::String& name);
    void clearLayer (int layer);
    void setStatus (int layer, const LayerStatus& status);
    // The layer's file named by a preset in a string that was not UTF-8: the
    // layer shows it not found, without looking it up.
    void showFileNotUtf8 (int layer, const LayerPreset& preset);

    // The file on disk, looked for by name in the layers', search and library
    // folders and one level below them when it was moved; empty when not found.
    juce::File resolveFile (const FileReference& file) const;

    // Next (+1) or previous (-1) preset of the layer's file, or else the
    // neighbouring library file of the same folder. onEmpty runs instead
    // when the layer holds no file.
    void stepInstrument (int layer, int delta, const std::function<void()>& onEmpty);
    void setLayerCount (int count);

    // Reports, once, every ready layer (and a playing audition) whose file
    // was overwritten in place under its samples: the layer shows the error
    // with its text and keeps its instrument, which now plays silence where
    // pages were lost, or everywhere when the file was rewritten without
    // losing a page (Instrument::checkFile). No reload here: a new load of
    // the file reloads it. Runs on a timer; public so that it can be run at
    // once.
    void checkInstrumentFiles();

    // Sample bytes owned by the layers', the audition's, the cached and the
    // replaced but still kept instruments, each counted once.
    std::int64_t getInstrumentMemoryBytes() const;
    // What the replaced but still kept instruments that neither a layer, the
    // audition nor the cache holds cost against the cache's budget.
    std::int64_t keptInstrumentBytes() const;
    std::vector<InstrumentChoice> buildInstrumentPool (int maxPerFile) const;

    // Presets -----------------------------------------------------------
    Preset capturePreset() const;
    void applyPreset (const Preset& preset, const juce::File& file);
    bool loadPreset (const juce::File& file);
    void loadNeighbourPreset (int delta);
    // Writes the session as a preset under the trimmed name. On failure (a
    // blank name, or the file could not be written: the result says why, in
    // Portuguese) nothing changes: name, description, file and the unsaved
    // baseline stay as they were.
    juce::Result savePresetAs (const juce::String& name, const juce::String& description);
    // A preset file was renamed or deleted: the session's own file follows a
    // rename, with the name the preset now holds, and is forgotten once
    // deleted, so that a save never takes another preset's file for its own.
    // A rename is told only of the file getOwnPresetFile gave before it.
    void presetFileRenamed (const juce::File& from, const juce::File& to, const juce::String& newName);
    void presetFileDeleted (const juce::File& file);
    // The current preset file while it is still the very file the session
    // last read or wrote (same device, inode, size and modification time);
    // an empty file once anything else was put in its place, or it changed,
    // by another program or by another way. Only this file is saved over
    // without asking.
    juce::File getOwnPresetFile() const;
    bool isDirty() const;
    juce::String getCurrentDescription() const;
    bool isProgramChangeEnabled() const;

    // Audition and pads -------------------------------------------------
    void audition (const FileReference& file, int presetIndex, const juce::String& name, bool playPhrase);
    void playAuditionPhrase();
    void stopAudition();
    // A key 0-11 switches the pads on and starts that key's pad (at once from
    // the cache, else once it is decoded); -1 stops the pads.
    void selectPadKey (int key);

    // Accessors ---------------------------------------------------------
    const LayerStatus& getLayerStatus (int layer) const { return statuses[static_cast<size_t> (layer)]; }
    int getLayerCount() const { return layerCount; }
    const juce::File& getCurrentPresetFile() const { return currentPresetFile; }
    const juce::String& getCurrentPresetName() const { return currentPresetName; }
    MidiLearn& getMidiLearn() { return midiLearn; }
    PadLibrary& getPadLibrary() { return padLibrary; }
    PlayerProcessor& getProcessor() { return processor; }
    PresetManager& getPresetManager() { return presetManager; }
    AppSettings& getSettings() { return settings; }
    int getPadKey() const { return padKey; }
    // The key the musician asked to hear and has not stopped since, -1 for
    // none: lit from the choice on, while its pad is still being decoded.
    // Only this key's pad ever starts; a decode that ends after a stop or
    // after another choice is dropped.
    int getChosenPadKey() const { return chosenPadKey; }

    struct AuditionInfo
    {
        AuditionState state = AuditionState::idle;
        juce::String text;
    };
    AuditionInfo getAuditionState() const { return {auditionState, auditionText}; }

    void setLibrary (LibraryManager* newLibrary) { library = newLibrary; }

    // The layer number of audition loads.
    static constexpr int auditionLayer = 10;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { checkInstrumentFiles(); }

    void handleLoadAnswer (int layer, const LoadResult& result);
    void handleAuditionAnswer (const LoadResult& result, int request, bool playPhrase);
    void handleProgramChange (int program, int channel);
    void handlePadLoaded (int key, PadFilePtr pad);
    void handlePadError (int key);
    void handlePadFolderChanged();
    void applyPadsOn (bool on);
    void stopPads();
    void rememberRecentFile (const juce::File& file);
    const LibraryEntry* findLibraryEntry (const FileReference& ref) const;
    void pushEvent (const MidiEvent& event);
    void pushStopEvent();
    void setAuditionState (AuditionState state, const juce::String& text);
    juce::AudioParameterBool* padsOnParameter() const;
    std::weak_ptr<bool> aliveToken() const { return aliveWeak; }

    PlayerProcessor& processor;
    PresetManager& presetManager;
    AppSettings& settings;
    LibraryManager* library = nullptr;

    MidiLearn midiLearn;
    PadLibrary padLibrary;
    std::int32_t padKey = 0; // the key the switch turns on, kept as "pads.lastKey"
    std::int32_t chosenPadKey = -1;
    std::int32_t handedPadKey = -1; // of the pad last handed to the player, -1 after a stop
    std::atomic<bool> padsOn{false};
    std::int32_t layerCount = limits::startLayerCount;
    InstrumentLoader loader;

    std::array<LayerStatus, limits::maxLayerCount> statuses;

    AuditionState auditionState = AuditionState::idle;
    juce::String auditionText;
    // Advanced by every start, phrase and stop: a delayed phrase note plays
    // only while its generation is current.
    std::int32_t auditionGeneration = 0;
    // Advanced by every start and stop only, so that a phrase replayed while
    // a load is pending does not make its answer look stale.
    std::int32_t auditionRequest = 0;
    FileReference auditionFile;
    std::int32_t auditionPresetIndex = -1;

    // Deferred work holds a weak reference and does nothing once this is gone.
    std::shared_ptr<bool> alive;
    // Made once at construction: copied on any thread, never written again.
    const std::weak_ptr<bool> aliveWeak;

    juce::File currentPresetFile;
    FileIdentity currentPresetIdentity; // of currentPresetFile when read or written
    SaveFailureLog presetSaveFailures;
    juce::String currentPresetName{"Init"};
    juce::String description;
    Preset savedPreset; // the baseline of isDirty
    // The applied preset's texts that were not UTF-8 in its file: a capture
    // carries them, so a save writes back what is unchanged as it stood.
    std::shared_ptr<const jsonfile::KeptTexts> appliedKeptTexts;

    JUCE_DECLARE_NON_COPYABLE (SessionController)
};
} // namespace kzr
