/*
 * Keeps the twelve key-to-file assignments of a chosen pad folder, saved in the settings, and
 * decodes the requested pad on its own low-priority thread. request() either answers from the
 * cache or leaves the key in the one-slot requestedKey and wakes run(). run() decodes outside the
 * lock and posts answer(), which fills cache and failures and calls onLoaded or onError.
 * requestLock guards that slot, files and the generation counters; folderGeneration rises on each
 * setFolder(), so answers from an older folder are dropped.
 */
#include "engine/PadLibrary.h"

#include "engine/Limits.h"
#include "engine/PadDecoder.h"
#include "instruments/FolderListing.h"
#include "instruments/Utf8Text.h"
#include "session/AppSettings.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <string>
#include <unistd.h>

namespace kzr
{
namespace
{
    const char* const folderKey = "pads.folder";
    const char* const mapKey = "pads.map";
    const char* const audioPatterns = "*.wav;*.ogg;*.mp3;*.flac;*.aiff;*.aif";

    // Wildcards matched ignoring case on every platform ("PAD.WAV" counts).
    bool matchesAudioPatterns (const juce::String& fileName)
    {
        for (const auto& pattern : juce::StringArray::fromTokens (audioPatterns, ";", {}))
            if (fileName.matchesWildcard (pattern, true))
                return true;

        return false;
    }

    // The decimal number before "=": text without leading digits counts as 0;
    // a minus sign or more than two digits can only be out of range.
    int parseKey (const juce::String& text)
    {
        // Leading whitespace is skipped, so " 11" gives 11, while "-3" and "123" both give -1.
        auto p = text.getCharPointer().findEndOfWhitespace();

        if (*p == '-')
            return -1;

        int value = 0;

        for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
        {
            if (++digits > 2)
                return -1;
            value = value * 10 + static_cast<int> (*p - '0');
        }

        return value;
    }

    juce::String errorText (const char* prefix, const juce::File& file)
    {
        return prefix + file.getFileName();
    }

    // The folder of the running program's file, as the system names it
    // (bytes); empty when it cannot be read.
    std::string runningProgramFolder()
    {
        // readlink neither terminates the string nor reports truncation, so a result that fills
        // the whole buffer may be cut; the buffer is then doubled and read again.
        std::string path (4096, '\0');

        for (;;)
        {
            const auto length = ::readlink ("/proc/self/exe", path.data(), path.size());

            if (length < 0)
                return {};

            if (static_cast<std::size_t> (length) < path.size())
            {
                path.resize (static_cast<std::size_t> (length));
                break;
            }

            path.resize (path.size() * 2);
        }

        const auto slash = path.rfind ('/');
        // The max with 1 keeps the root: a program at "/prog" has its slash at index 0 and gets
        // "/", not an empty string.
        return slash == std::string::npos ? std::string() : path.substr (0, std::max<std::size_t> (slash, 1));
    }
} // namespace

PadLibrary::PadLibrary (AppSettings& s)
    : PadLibrary (s, getFactoryFolder())
{
}

PadLibrary::PadLibrary (AppSettings& s, const juce::File& factoryFolder)
    : juce::Thread ("KZR Pad Loader")
    , settings (s)
{
    formats.registerBasicFormats();
    restore (factoryFolder);
    // The thread starts only after restore() has filled files, so its first read sees the restored
    // map.
    startThread (juce::Thread::Priority::low);
}

PadLibrary::~PadLibrary()
{
    // alive is reset before the thread stops, so replies already posted find their token expired
    // and skip answer(). notify() wakes a run() waiting in wait(-1), and a decode in progress sees
    // threadShouldExit between blocks.
    alive.reset();
    signalThreadShouldExit();
    notify();
    stopThread (limits::padLoaderStopTimeoutMs);
}

juce::File PadLibrary::getFactoryFolder()
{
    // Static, so the log line about an unreadable program folder is written at most once per
    // process.
    static std::atomic<bool> told{false};
    return findFactoryFolder (runningProgramFolder(),
                              juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory), told);
}

juce::File PadLibrary::findFactoryFolder (std::string_view programFolder, const juce::File& commonDataFolder,
                                          std::atomic<bool>& told)
{
    // A program folder whose bytes are not well-formed UTF-8 is not turned into a juce::String;
    // only the shared data folder is tried then.
    const bool readable = utf8::isWellFormed (programFolder.data(), programFolder.size());

    if (readable && !programFolder.empty())
    {
        const auto beside = folderlisting::childFile (
            juce::File (juce::String::fromUTF8 (programFolder.data(), static_cast<int> (programFolder.size()))),
            "Pads");

        if (beside.isDirectory())
            return beside;
    }

    const auto common = commonDataFolder.getChildFile ("Korvala").getChildFile ("Pads");

    if (common.isDirectory())
        return common;

    if (!readable && !told.exchange (true))
        juce::Logger::writeToLog ("KZR pads: nenhum pad incluido encontrado; a pasta do programa, " +
                                  utf8::oneLineOfBytes (programFolder) +
                                  ", tem um nome fora de UTF-8 e nao e procurada");

    return {};
}

void PadLibrary::restore (const juce::File& factoryFolder)
{
    // A path read with U+FFFD names no folder of the user's: it is not looked up.
    const auto storedPath = settings.holdsTextNotUtf8 (folderKey)
                                ? juce::String()
                                : settings.getValue (folderKey, juce::String()).toString();
    // A relative or empty stored path gives no folder, so it never resolves against the working
    // folder.
    folder = juce::File::isAbsolutePath (storedPath) ? juce::File (storedPath) : juce::File();

    // A stored folder that is gone falls back to the factory folder, which is scanned and saved.
    // Otherwise the saved map is used as it is, without scanning the folder again.
    if (!folder.isDirectory() && factoryFolder.isDirectory())
    {
        setFolder (factoryFolder);
        return;
    }

    const juce::ScopedLock sl (requestLock);
    files = mapFromText (settings.getValue (mapKey, juce::String()).toString());

    // Of a list read with U+FFFD, the paths that hold it name no file of the user's.
    if (settings.holdsTextNotUtf8 (mapKey))
        for (auto& file : files)
            if (file.getFullPathName().containsChar (0xfffd))
                file = juce::File();
}

void PadLibrary::setFolder (const juce::File& newFolder)
{
    std::array<juce::File, padKeys::count> found;

    if (newFolder.isDirectory())
    {
        std::vector<juce::File> entries;
        folderlisting::forEach (newFolder,
                                [&] (const folderlisting::Entry& entry)
                                {
                                    if (!entry.isFolder)
                                        entries.push_back (folderlisting::childFile (newFolder, entry.name));
                                    return true;
                                });
        // Sorting by full path makes the choice between several files for one key independent of
        // listing order: "C.wav" beats "Pad C.wav", because 'C' sorts before 'P'.
        std::sort (entries.begin(), entries.end(),
                   [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().compare (b.getFullPathName()) < 0; });

        for (const auto& entry : entries)
        {
            if (!matchesAudioPatterns (entry.getFileName()))
                continue;

            const auto key = padKeys::fromFileName (entry.getFileName());

            if (key >= 0 && found[static_cast<size_t> (key)] == juce::File())
                found[static_cast<size_t> (key)] = entry;
        }
    }

    // A path that is not a directory still replaces the old folder, with every key left empty.
    folder = newFolder;
    {
        const juce::ScopedLock sl (requestLock);
        files = found;
        // Raising the generation under the same lock as files makes answer() drop decodes of the
        // previous map, and lets request() tell an old in-flight decode of a key from a new one.
        ++folderGeneration;
    }

    // Pads decoded from the previous folder would otherwise still answer.
    cache = {};
    failures = {};

    settings.setValue (folderKey, folder.getFullPathName());
    settings.setValue (mapKey, mapToText (files));
    settings.save();

    if (onFolderChanged)
        onFolderChanged();
}

void PadLibrary::request (int key)
{
    if (key < 0 || key >= padKeys::count)
        return;

    const auto index = static_cast<size_t> (key);

    if (auto pad = cache[index])
    {
        if (onLoaded)
            onLoaded (key, pad);
        return;
    }

    if (files[index].existsAsFile())
    {
        {
            const juce::ScopedLock sl (requestLock);

            // Its answer is on the way: a second decode would only repeat it.
            // A key asked for in between no longer counts: the last request wins.
            if (decodingKey == key && decodingGeneration == folderGeneration)
            {
                requestedKey = -1;
                return;
            }

            // The slot holds one key, so a request made while another waits replaces it: asking
            // for 3 and then 7 before the thread wakes decodes only 7.
            requestedKey = key;
        }
        // notify() wakes run() from wait(-1); if run() is busy decoding, it takes the key on its
        // next pass.
        notify();
        return;
    }

    if (onError)
        onError (key, juce::String::fromUTF8 ("Nenhum arquivo para este tom."));
}

int PadLibrary::getDecodingKey() const
{
    const juce::ScopedLock sl (requestLock);
    return decodingKey;
}

juce::File PadLibrary::getFile (int key) const
{
    return key >= 0 && key < padKeys::count ? files[static_cast<size_t> (key)] : juce::File();
}

PadFilePtr PadLibrary::getCached (int key) const
{
    return key >= 0 && key < padKeys::count ? cache[static_cast<size_t> (key)] : nullptr;
}

juce::String PadLibrary::getFailure (int key) const
{
    return key >= 0 && key < padKeys::count ? failures[static_cast<size_t> (key)] : juce::String();
}

// Holders of pads passed out through onLoaded keep them alive through their shared pointers; only
// the library's own reference is dropped.
void PadLibrary::releaseCachedExcept (int key)
{
    for (int k = 0; k < padKeys::count; ++k)
        if (k != key)
            cache[static_cast<size_t> (k)].reset();
}

juce::String PadLibrary::mapToText (const std::array<juce::File, padKeys::count>& map)
{
    juce::StringArray lines;

    for (int key = 0; key < padKeys::count; ++key)
        if (map[static_cast<size_t> (key)] != juce::File())
            lines.add (juce::String (key) + "=" + map[static_cast<size_t> (key)].getFullPathName());

    return lines.joinIntoString ("\n");
}

std::array<juce::File, padKeys::count> PadLibrary::mapFromText (const juce::String& text)
{
    std::array<juce::File, padKeys::count> map;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto equals = line.indexOfChar ('=');
        // The path is everything after the first '=', so a path containing '=' survives the round
        // trip. A line without '=' has an empty path and is skipped, and a later line for the same
        // key replaces an earlier one.
        const auto key = parseKey (equals >= 0 ? line.substring (0, equals) : line);
        const auto path = equals >= 0 ? line.substring (equals + 1) : juce::String();

        // Only absolute paths make a file; anything else would name a file
        // relative to the working folder.
        if (key >= 0 && key < padKeys::count && juce::File::isAbsolutePath (path))
            map[static_cast<size_t> (key)] = juce::File (path);
    }

    return map;
}

void PadLibrary::run()
{
    while (!threadShouldExit())
    {
        int key = -1;
        juce::File file;
        std::uint32_t generation = 0;
        {
            const juce::ScopedLock sl (requestLock);
            // The swap takes the pending key and leaves -1 in the slot in one locked step, so a
            // request made during this decode waits for the next pass.
            std::swap (key, requestedKey);

            if (key >= 0)
            {
                file = files[static_cast<size_t> (key)];
                generation = folderGeneration;
                // These let request() skip a duplicate. answer() clears them, not run(), so the
                // key counts as decoding until its reply has been delivered.
                decodingKey = key;
                decodingGeneration = generation;
            }
        }

        if (key < 0)
        {
            wait (-1);
            continue;
        }

        auto result = padDecoder::decode (formats, file, [this] { return threadShouldExit(); });

        // Only threadShouldExit causes a cancel, so the thread ends without posting anything.
        if (result.status == padDecoder::Result::Status::cancelled)
            return;

        std::function<void()> reply = [this, token = aliveToken, key, file, generation,
                                       status = static_cast<int> (result.status), pad = std::move (result.pad),
                                       reason = result.reason]
        {
            if (!token.expired())
                answer (key, file, generation, status, pad, reason);
        };
        if (postAnswer)
            postAnswer (std::move (reply));
        else
            juce::MessageManager::callAsync (std::move (reply));
    }
}

void PadLibrary::answer (int key, const juce::File& file, std::uint32_t generation, int status, PadFilePtr pad,
                         const juce::String& reason)
{
    {
        const juce::ScopedLock sl (requestLock);

        // A newer decode may already have replaced decodingKey, so it is cleared only when it
        // still names this job.
        if (decodingKey == key && decodingGeneration == generation)
            decodingKey = -1;

        if (generation != folderGeneration)
            return; // decoded from a folder that is no longer chosen
    }

    // A missing pad, or one of at most padMinFrames frames, is treated as a failure.
    if (pad == nullptr || pad->sample.frames <= limits::padMinFrames)
    {
        juce::Logger::writeToLog ("KZR pads: " + file.getFileName() + ": " +
                                  (pad != nullptr ? juce::String ("curto demais para um pad") : reason));

        // Only outOfMemory gets its own message; every other status shares the generic one.
        const auto message = status == static_cast<int> (padDecoder::Result::Status::outOfMemory)
                                 ? errorText ("Memoria insuficiente para ler ", file)
                                 : errorText ("Nao foi possivel ler ", file);
        // The failure stays for getFailure() until a successful load of this key or a folder
        // change clears it.
        failures[static_cast<size_t> (key)] = message;

        if (onError)
            onError (key, message);
        return;
    }

    cache[static_cast<size_t> (key)] = pad;
    failures[static_cast<size_t> (key)] = {};

    if (onLoaded)
        onLoaded (key, pad);
}
} // namespace kzr
