#pragma once

#include "engine/PadFile.h"
#include "engine/PadKeys.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <string_view>

namespace kzr
{
class AppSettings;

// The pad folder, its twelve key assignments (kept in the settings as
// "pads.folder" and "pads.map") and the decoded pads per key. Decoding runs
// on the low-priority thread "KZR Pad Loader"; answers come back on the
// message thread. Everything public is for the message thread.
class PadLibrary : private juce::Thread
{
public:
    // Restores the folder and key map from the settings (falling back to the
    // factory folder when the stored folder is gone), then starts the thread.
    explicit PadLibrary (AppSettings& settings);
    PadLibrary (AppSettings& settings, const juce::File& factoryFolder);

    // Stops the thread (a running decode stops at its next block), waiting
    // at most limits::padLoaderStopTimeoutMs.
    ~PadLibrary() override;

    // Called at the end of setFolder.
    std::function<void()> onFolderChanged;
    // A decoded pad for a key, from the cache or fresh from the thread.
    std::function<void (int key, PadFilePtr pad)> onLoaded;
    // A key without a file, or a file that could not be decoded.
    std::function<void (int key, const juce::String& message)> onError;
    // Carries each of the thread's answers to the message thread (by default
    // `MessageManager::callAsync`). A test may hold the answers back and run
    // them when it chooses; set it before the first request.
    std::function<void (std::function<void()> answer)> postAnswer;

    // The pads that come with the program: a "Pads" folder beside the
    // executable (its folder read as bytes from the system), else
    // "Korvala/Pads" under the common application-data folder; an empty File
    // when neither exists. A program folder whose name is not UTF-8 cannot
    // be looked in (its pads could not be stored by name): when no pads are
    // found, one log line per run says so.
    static juce::File getFactoryFolder();
    // The same from the program folder's bytes; `told` keeps the line to once.
    static juce::File findFactoryFolder (std::string_view programFolder, const juce::File& commonDataFolder,
                                         std::atomic<bool>& told);

    // Maps the folder's audio files to keys (first in path order wins a key),
    // saves "pads.folder" and "pads.map", and forgets the decoded pads.
    void setFolder (const juce::File& newFolder);

    // Answers a cached key at once; otherwise the key's file is decoded on
    // the thread (only the last waiting request counts, and a key whose
    // decode is under way is not decoded again). Keys outside 0..11 are
    // ignored.
    void request (int key);

    const juce::File& getFolder() const { return folder; }

    // The key the thread took and whose answer has not run yet, -1 for none.
    int getDecodingKey() const;
    juce::File getFile (int key) const;
    PadFilePtr getCached (int key) const;

    // Why the key's file could not be decoded ("Nao foi possivel ler D.wav"),
    // when its last decode since the folder was chosen failed; empty otherwise.
    juce::String getFailure (int key) const;

    // Drops every decoded pad except the one of `key` (the one now playing).
    void releaseCachedExcept (int key);

    // Settings values, as stored.
    static juce::String mapToText (const std::array<juce::File, padKeys::count>& files);
    static std::array<juce::File, padKeys::count> mapFromText (const juce::String& text);

private:
    void restore (const juce::File& factoryFolder);
    void run() override;
    // Logs a file that could not be decoded ("KZR pads: ") before onError.
    void answer (int key, const juce::File& file, std::uint32_t generation, int status, PadFilePtr pad,
                 const juce::String& reason);

    AppSettings& settings;
    juce::AudioFormatManager formats;
    juce::File folder;
    std::array<juce::File, padKeys::count> files; // written under requestLock
    std::array<PadFilePtr, padKeys::count> cache;
    std::array<juce::String, padKeys::count> failures;

    mutable juce::CriticalSection requestLock; // requestedKey, files, folderGeneration, decodingKey
    int requestedKey = -1;
    std::uint32_t folderGeneration = 0; // answers of an older folder are dropped
    // The key the thread took and whose answer has not run yet, -1 for none.
    int decodingKey = -1;
    std::uint32_t decodingGeneration = 0;

    // Posted answers hold the token and do nothing once `alive` is gone. The
    // thread only copies the token, which never changes.
    std::shared_ptr<int> alive = std::make_shared<int> (0);
    const std::weak_ptr<int> aliveToken = alive;

    JUCE_DECLARE_NON_COPYABLE (PadLibrary)
};
} // namespace kzr
