/*
 * Tests the pad library: scanning a chosen folder into one file per key, saving and restoring that
 * key map through the app settings, finding the factory folder, and decoding requested keys in the
 * background, with answers coming back through onLoaded and onError. Each fixture test works in
 * its own temporary folder with its own settings file and writes real audio files holding a ramp
 * whose samples are known exactly. An Answers recorder is attached before setFolder and request.
 * Answers for a key without a file, and for a pad already cached, arrive during request itself.
 * Decoded answers arrive later, so tests wait on the recorder's total and drain pending messages
 * before checking that nothing more came.
 */
#include "support/AllocationCounter.h"
#include "support/AudioFileWriter.h"
#include "support/HeldAnswers.h"
#include "support/LogCapture.h"
#include "support/OddNames.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <engine/PadDecoder.h>
#include <engine/PadLibrary.h>
#include <gtest/gtest.h>
#include <session/AppSettings.h>
#include <shell/Diagnostics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sys/stat.h>

namespace
{
using namespace kzr;

// Exactly representable in 16 bits: k / 32768 for an integer k. FLAC files
// get the non-negative ramp: JUCE 7.0.5's FLAC reader left-shifts negative
// samples, which the undefined-behaviour sanitizer stops on.
int ramp (int channel, int frame, bool nonNegative = false)
{
    // Values run from -10000 to 9999, or from 0 to 19999 when nonNegative, so each fits 16 bits
    // with room to spare. Channels are offset by 1000 so that a swapped channel shows up. For
    // example, channel 1, frame 3 gives 1021 % 20000 - 10000 = -8979. Even the longest pad here,
    // 441000 frames, keeps frame * 7 far inside int.
    return (frame * 7 + channel * 1000) % 20000 - (nonNegative ? 0 : 10000);
}

// Dividing by 32768, a power of two, keeps the float exact, so a 16-bit file holds precisely
// ramp(), and a decoder reading it back can be compared with ==.
float rampValue (int channel, int frame, bool nonNegative = false)
{
    // For example, -8979 becomes -8979 / 32768, about -0.274, which a 24- or 32-bit writer also
    // stores without loss.
    return static_cast<float> (ramp (channel, frame, nonNegative)) / 32768.0f;
}

// The extension alone decides whether the file gets the non-negative ramp, so readers of FLAC
// files in the tests must expect that ramp too, as the nonNegative column below does.
bool writePad (const juce::File& file, double rate, int channels, int frames, int bits = 16)
{
    // hasFileExtension ignores case here, so a ".FLAC" file would also get the non-negative ramp.
    const auto nonNegative = file.hasFileExtension ("flac");
    return test::writeAudioFile (file, rate, channels, frames, bits,
                                 [nonNegative] (int c, int i) { return rampValue (c, i, nonNegative); });
}

// Records what the library answers.
struct Answers
{
    // One onLoaded call: the key it answered and the shared pad, kept so that later checks can
    // compare pointers with the cache.
    struct Loaded
    {
        int key;
        PadFilePtr pad;
    };

    // Appended in arrival order, so back() is the last answer, which the drop-waiting-key test
    // relies on.
    std::vector<Loaded> loaded;
    // Pairs of key and user-facing message from onError.
    std::vector<std::pair<int, juce::String>> errors;
    // Counts onFolderChanged calls; one setFolder is expected to raise it exactly once.
    int folderChanges = 0;

    // The lambdas capture this, so an Answers must outlive every callback the library can still
    // deliver; the destruction test declares it outside the library's scope for that reason.
    void attach (PadLibrary& library)
    {
        library.onLoaded = [this] (int key, PadFilePtr pad) { loaded.push_back ({key, std::move (pad)}); };
        library.onError = [this] (int key, const juce::String& message) { errors.emplace_back (key, message); };
        library.onFolderChanged = [this] { ++folderChanges; };
    }

    // Loaded and failed answers together, which is the condition the tests wait on when either
    // outcome ends a request.
    size_t total() const { return loaded.size() + errors.size(); }
};

using test::HeldAnswers;

// Every test gets a fresh temporary folder and a settings file inside it, so the maps saved by one
// test never leak into another.
class PadLibraryTest : public ::testing::Test
{
protected:
    // Removed with its contents when the fixture ends, taking the settings file and all pad
    // folders with it.
    test::TempFolder temp{"kzr-pads"};
    // Backed by a real file, so tests can reopen it with a second AppSettings to prove that values
    // reached the disk.
    AppSettings settings{temp.child ("settings.json")};
    // A default juce::File names nothing, so construction finds no factory pads unless a test
    // passes a folder.
    juce::File noFactory; // tests never look at a real factory folder

    // createDirectory does nothing harmful when the folder already exists, so loops calling
    // makeFolder with the same name get the same folder back.
    juce::File makeFolder (const juce::String& name)
    {
        auto folder = temp.child (name);
        folder.createDirectory();
        return folder;
    }

    // Reads the in-memory value, unlike the onDisk checks, which reopen the file.
    juce::String storedString (const char* key) const { return settings.getValue (key).toString(); }
};

// Covers which names count and which wins when two files claim one key.
TEST_F (PadLibraryTest, FolderScanMapsFilesToKeysFirstInPathOrder)
{
    const auto folder = makeFolder ("Pads");
    // Plain empty files are enough, because a scan only looks at names. C# and Db both map to key
    // 1, "BbWarm" lacks a separator, and the .txt files are not audio.
    for (const auto* name : {"Pad C.wav", "Pad C#.wav", "Pad Db.wav", "PAD G.WAV", "warm-bb.Flac", "BbWarm.aif",
                             "notes.txt", "Pad F.txt", "Pad A.ogg", "Pad B.mp3", "Pad D.aiff", "Pad E.AIF"})
        ASSERT_TRUE (folder.getChildFile (name).create());
    // A directory named like a pad must not fill key 6, even though its name parses.
    ASSERT_TRUE (folder.getChildFile ("Pad F#.wav").createDirectory()); // folders never count
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    // Only the folder's own entries are scanned, so key 8 must stay empty.
    ASSERT_TRUE (folder.getChildFile ("sub/Pad G#.wav").create()); // nor what is inside them

    // Constructed before setFolder so the callbacks are attached in time to see the folder change.
    PadLibrary library (settings, noFactory);
    Answers answers;
    answers.attach (library);
    library.setFolder (folder);

    // Indexed by key 0 to 11. "Pad C#.wav" wins key 1 over "Pad Db.wav" because it comes first in
    // path order. Keys 3, 5, 6 and 8 stay empty for the reasons given above, and an empty string
    // means no file.
    const char* expected[] = {"Pad C.wav", "Pad C#.wav", "Pad D.aiff", "",          "Pad E.AIF",    "",
                              "",          "PAD G.WAV",  "",           "Pad A.ogg", "warm-bb.Flac", "Pad B.mp3"};
    // A key without a file must return a default File, not a path that does not exist.
    for (int key = 0; key < padKeys::count; ++key)
        EXPECT_EQ (library.getFile (key), *expected[key] ? folder.getChildFile (expected[key]) : juce::File())
            << padKeys::name (key);

    EXPECT_EQ (library.getFolder(), folder);
    // One setFolder, one notification; the map must not be announced key by key.
    EXPECT_EQ (answers.folderChanges, 1);

    // Full paths are built the same way the library builds them, so the comparison is exact.
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    // Only keys with files appear, in key order, one "key=path" per line, joined by "\n" with no
    // trailing newline.
    const auto expectedMap = "0=" + path ("Pad C.wav") + "\n1=" + path ("Pad C#.wav") + "\n2=" + path ("Pad D.aiff") +
                             "\n4=" + path ("Pad E.AIF") + "\n7=" + path ("PAD G.WAV") + "\n9=" + path ("Pad A.ogg") +
                             "\n10=" + path ("warm-bb.Flac") + "\n11=" + path ("Pad B.mp3");

    // Saved to disk, not only set.
    AppSettings onDisk (temp.child ("settings.json"));
    // load() reads the file afresh, so these checks fail unless setFolder both set and saved the
    // values.
    onDisk.load();
    EXPECT_EQ (onDisk.getValue ("pads.folder").toString(), folder.getFullPathName());
    // Checks the stored map text in full; see the format noted on expectedMap above.
    EXPECT_EQ (onDisk.getValue ("pads.map").toString(), expectedMap);
}

// A pad file whose name is not UTF-8 is passed over, never stored under
// another name; the settings written then read back whole.
TEST_F (PadLibraryTest, PadNamesThatAreNotUtf8AreNeverStoredChanged)
{
    // Each odd name is tried with a fresh folder, because the folder is removed at the end of the
    // loop body.
    for (const auto& odd : test::oddNames())
    {
        SCOPED_TRACE (odd.what);
        const auto folder = makeFolder ("Pads");
        // A real decodable pad under C gives every case one ordinary entry to keep.
        ASSERT_TRUE (writePad (folder.getChildFile ("C.wav"), 44100.0, 1, 100));
        // writeFileNamed creates the name from raw bytes, which a juce::String could not carry
        // unchanged.
        ASSERT_TRUE (test::writeFileNamed (folder, "D " + odd.bytes + ".wav"));
        // Captures log lines for the whole iteration, including the restore, so the skip message
        // can be checked afterwards.
        test::LogCapture log;

        {
            // The inner scope destroys the library before the settings file is reopened, so
            // reading it back cannot race with anything the library holds.
            PadLibrary library (settings, noFactory);
            library.setFolder (folder);
            EXPECT_EQ (library.getFile (0), folder.getChildFile ("C.wav"));
            // A UTF-8 name is kept byte for byte under key 2; any other name leaves key 2 empty
            // instead of being stored under a converted name.
            EXPECT_EQ (library.getFile (2).getFullPathName().toStdString(),
                       odd.utf8 ? test::pathIn (folder, "D " + odd.bytes + ".wav") : std::string());
        }

        AppSettings onDisk (temp.child ("settings.json"));
        onDisk.load();
        // The check expects no .bad file beside the settings file after load.
        EXPECT_FALSE (temp.child ("settings.json.bad").exists());
        EXPECT_EQ (onDisk.getValue ("pads.folder").toString(), folder.getFullPathName());

        // A second library built only from the reloaded settings must reach the same map without
        // scanning again.
        PadLibrary restored (onDisk, noFactory);
        EXPECT_EQ (restored.getFile (0), folder.getChildFile ("C.wav"));
        // existsAsFile proves that the restored path still names the very file on disk.
        EXPECT_EQ (restored.getFile (2).existsAsFile(), odd.utf8);
        // The skip is logged once, with the count and the folder, only when the name was dropped.
        EXPECT_EQ (log.contains ("KZR pasta: 1 nome fora de UTF-8 ignorado em " + folder.getFullPathName()), !odd.utf8);

        // Removes the folder through raw bytes, which reaches the odd file that juce::File might
        // not name.
        test::removeTree (folder.getFullPathName().toStdString());
    }
}

// Moving from a good folder to one that does not exist must clear the old map rather than keep it.
TEST_F (PadLibraryTest, MissingFolderGivesAnEmptyMapThatIsStillSaved)
{
    const auto folder = makeFolder ("Pads");
    ASSERT_TRUE (folder.getChildFile ("Pad C.wav").create());

    PadLibrary library (settings, noFactory);
    library.setFolder (folder);
    // The target is never created, so the scan finds nothing.
    library.setFolder (temp.child ("gone"));

    EXPECT_EQ (library.getFile (0), juce::File());
    // The missing folder is still remembered as the choice, and the map text saved is empty.
    EXPECT_EQ (storedString ("pads.folder"), temp.child ("gone").getFullPathName());
    EXPECT_EQ (storedString ("pads.map"), "");
}

// Tests the static text conversions on their own, without a folder or settings.
TEST (PadLibraryMap, TextToFiles)
{
    struct Case
    {
        const char* label;
        const char* text;
        std::vector<std::pair<int, const char*>> files;
    };

    // Each line is split at its first '='. Text before it is read as a number, and text with no
    // digits gives 0. Keys outside 0 to 11, including ones too large for int, are dropped. So are
    // lines with no path, an empty path or a relative path. CR before LF is stripped, and an empty
    // text gives an empty map.
    const Case cases[] = {
        {"two keys", "0=/p/Pad C.wav\n7=/p/Pad G.wav", {{0, "/p/Pad C.wav"}, {7, "/p/Pad G.wav"}}},
        {"CR LF lines", "3=/a.wav\r\n11=/b.wav\r\n", {{3, "/a.wav"}, {11, "/b.wav"}}},
        {"no digits reads as 0", "x=/c.wav", {{0, "/c.wav"}}},
        {"out of range", "12=/d.wav\n-1=/e.wav\n99999999999=/f.wav", {}},
        {"no path", "3\n5=", {}},
        {"path holding =", "2=/p=q.wav", {{2, "/p=q.wav"}}},
        {"relative path", "4=rel/x.wav", {}},
        {"empty", "", {}},
    };

    for (const auto& c : cases)
    {
        const auto map = PadLibrary::mapFromText (c.text);
        // Default Files for every key, so a case lists only the keys it expects to be filled.
        std::array<juce::File, padKeys::count> expected;
        for (const auto& [key, path] : c.files)
            expected[static_cast<size_t> (key)] = juce::File (path);

        for (int key = 0; key < padKeys::count; ++key)
            EXPECT_EQ (map[static_cast<size_t> (key)], expected[static_cast<size_t> (key)])
                << c.label << " key " << key;
    }

    // Keys 1 to 6 and 8 to 11 are left default to show that empty keys are left out of the text.
    std::array<juce::File, padKeys::count> files;
    files[0] = juce::File ("/p/Pad C.wav");
    files[7] = juce::File ("/p/Pad G.wav");
    EXPECT_EQ (PadLibrary::mapToText (files), "0=/p/Pad C.wav\n7=/p/Pad G.wav");
    // An all-empty array writes nothing at all, not twelve empty lines.
    EXPECT_EQ (PadLibrary::mapToText ({}), "");
}

// Three phases in one settings file: a stored folder that exists, one that has been deleted, and
// one that is missing with no factory folder.
TEST_F (PadLibraryTest, RestoreFromTheSettingsOrTheFactoryFolder)
{
    // The stored folder is left empty on purpose: a rescan would clear key 5, so the stored map
    // surviving proves that no rescan happened.
    const auto stored = makeFolder ("Stored");
    const auto factory = makeFolder ("Factory");
    ASSERT_TRUE (factory.getChildFile ("Pad D.wav").create());
    ASSERT_TRUE (factory.getChildFile ("Pad A.wav").create());

    // The stored map is taken as it is, not rescanned and not checked.
    settings.setValue ("pads.folder", stored.getFullPathName());
    // The path does not exist, and the library must still report it as the file for key 5.
    settings.setValue ("pads.map", "5=/nowhere/Pad F.wav");
    {
        PadLibrary library (settings, factory);
        EXPECT_EQ (library.getFolder(), stored);
        EXPECT_EQ (library.getFile (5), juce::File ("/nowhere/Pad F.wav"));
        // Keys absent from the stored text stay empty, even though the factory folder has a D.
        EXPECT_EQ (library.getFile (2), juce::File());
    }

    // A stored folder that is gone: the factory folder is scanned and saved.
    ASSERT_TRUE (stored.deleteRecursively());
    {
        // With the stored folder gone, the factory folder's D and A fill keys 2 and 9, and the
        // stored F is forgotten.
        PadLibrary library (settings, factory);
        EXPECT_EQ (library.getFolder(), factory);
        EXPECT_EQ (library.getFile (2), factory.getChildFile ("Pad D.wav"));
        EXPECT_EQ (library.getFile (9), factory.getChildFile ("Pad A.wav"));
        EXPECT_EQ (library.getFile (5), juce::File());
        EXPECT_EQ (storedString ("pads.folder"), factory.getFullPathName());
        // Searching the raw file text proves that the new map was written to disk, not only held
        // in memory.
        EXPECT_TRUE (temp.child ("settings.json").loadFileAsString().contains ("Pad D.wav"));
    }

    // Neither folder: the map is restored as stored.
    settings.setValue ("pads.folder", stored.getFullPathName());
    settings.setValue ("pads.map", "5=/nowhere/Pad F.wav");
    {
        // A default factory File means no fallback, so the stored values are used as they are.
        PadLibrary library (settings, juce::File());
        EXPECT_EQ (library.getFolder(), stored);
        EXPECT_EQ (library.getFile (5), juce::File ("/nowhere/Pad F.wav"));
    }
}

// A pad folder and map that an older build stored with bytes that are not
// UTF-8 are read with U+FFFD: such a path names no folder of the user's, and
// is not looked up even where one so named happens to exist.
TEST_F (PadLibraryTest, StoredPathsThatWereNotUtf8AreNeverLookedUp)
{
    // Holds a valid file, so the one good line of the old map can be seen to survive.
    const auto stored = makeFolder ("Stored");
    // The lookalike folder's name is the U+FFFD form the bad path reads as, so a lookup of the
    // decoded path would find it and its C.wav.
    const auto lookalike = makeFolder (juce::String::fromUTF8 ("Pads\xef\xbf\xbd"));
    ASSERT_TRUE (lookalike.getChildFile ("C.wav").create());
    ASSERT_TRUE (stored.getChildFile ("Pad F.wav").create());

    // Built from std::string so that the raw byte goes into the JSON unchanged.
    const auto path = lookalike.getParentDirectory().getFullPathName().toStdString() + "/Pads\xe9";
    // The "\\n" is a JSON escape, so the stored map has two lines: key 0 under the bad folder and
    // key 5 under the stored folder.
    const auto text = "{\"values\": {\"pads.folder\": \"" + path + "\", \"pads.map\": \"0=" + path +
                      "/C.wav\\n5=" + stored.getChildFile ("Pad F.wav").getFullPathName().toStdString() + "\"}}";
    const auto file = temp.child ("old-settings.json");
    // Written as bytes rather than through AppSettings, which could not produce text that is not
    // UTF-8.
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    AppSettings old (file);
    old.load();
    // Stops the test early if the settings did not flag the value, because everything after
    // depends on the flag.
    ASSERT_TRUE (old.holdsTextNotUtf8 ("pads.folder"));

    PadLibrary library (old, noFactory);
    // The flagged folder is refused outright, so there is no folder and no fallback scan.
    EXPECT_EQ (library.getFolder(), juce::File());
    EXPECT_EQ (library.getFile (0), juce::File());
    // Only the map line whose path is valid survives, so a flag on one path does not throw away
    // the whole map.
    EXPECT_EQ (library.getFile (5), stored.getChildFile ("Pad F.wav"));
}

// Walks the search order: nothing at first, then the common location, then a Pads folder beside
// the program, which wins once it exists.
TEST_F (PadLibraryTest, FactoryFolderBesideTheProgramFirst)
{
    const auto program = makeFolder ("bin");
    const auto common = makeFolder ("opt");
    const auto programBytes = program.getFullPathName().toStdString();
    // Shared with the library to remember whether the one-time message was logged; it must still
    // be false at the end.
    std::atomic<bool> told{false};
    test::LogCapture log;

    // Neither location exists yet, so the result is a default File.
    EXPECT_EQ (PadLibrary::findFactoryFolder (programBytes, common, told), juce::File());

    ASSERT_TRUE (common.getChildFile ("Korvala/Pads").createDirectory());
    EXPECT_EQ (PadLibrary::findFactoryFolder (programBytes, common, told), common.getChildFile ("Korvala/Pads"));

    // A plain file named Pads must be passed over, leaving the common folder as the answer.
    ASSERT_TRUE (program.getChildFile ("Pads").create()); // a file named Pads is no folder
    EXPECT_EQ (PadLibrary::findFactoryFolder (programBytes, common, told), common.getChildFile ("Korvala/Pads"));

    ASSERT_TRUE (program.getChildFile ("Pads").deleteFile());
    ASSERT_TRUE (program.getChildFile ("Pads").createDirectory());
    // Once Pads beside the program is a real directory, it takes priority over the common folder.
    EXPECT_EQ (PadLibrary::findFactoryFolder (programBytes, common, told), program.getChildFile ("Pads"));

    // A valid program folder without pads is nothing to say.
    EXPECT_TRUE (log.lines().isEmpty());
    EXPECT_FALSE (told);
}

// A program folder whose name is not UTF-8: its pads could not be stored by
// name, so it is not looked in; when no included pads are found elsewhere,
// one line per run says why, never the toolkit's other name for the folder.
TEST_F (PadLibraryTest, AProgramFolderWhoseNameIsNotUtf8IsSaidOnceWhenNoPadsAreFound)
{
    // Only names that are not UTF-8 matter here, so the others are skipped.
    for (const auto& odd : test::oddNames())
    {
        if (odd.utf8)
            continue;

        SCOPED_TRACE (odd.what);
        const auto base = makeFolder ("odd");
        // The program folder and its Pads subfolder are made from raw bytes, so a Pads folder
        // really exists where the library refuses to look.
        ASSERT_TRUE (test::makeFolderNamed (base, odd.bytes));
        const auto program = test::pathIn (base, odd.bytes);
        ASSERT_TRUE (test::makeFolderNamed (base, odd.bytes + "/Pads"));
        const auto common = makeFolder ("common");
        std::atomic<bool> told{false};
        test::LogCapture log;

        // Called twice with the same flag: both return nothing, but the log must hold a single
        // line.
        EXPECT_EQ (PadLibrary::findFactoryFolder (program, common, told), juce::File());
        EXPECT_EQ (PadLibrary::findFactoryFolder (program, common, told), juce::File());
        // The folder is shown through diagnostics::oneLineOfBytes of the raw bytes, not through
        // any juce conversion of the name.
        EXPECT_EQ (log.lines(), juce::StringArray ("KZR pads: nenhum pad incluido encontrado; a pasta do programa, " +
                                                   diagnostics::oneLineOfBytes (program) +
                                                   ", tem um nome fora de UTF-8 e nao e procurada"));

        // Pads found elsewhere: nothing to say.
        ASSERT_TRUE (common.getChildFile ("Korvala/Pads").createDirectory());
        // A fresh flag, so that silence here comes from pads being found and not from the message
        // having already been logged.
        std::atomic<bool> toldAgain{false};
        log.clear();
        EXPECT_EQ (PadLibrary::findFactoryFolder (program, common, toldAgain), common.getChildFile ("Korvala/Pads"));
        EXPECT_TRUE (log.lines().isEmpty());

        // Both folders are removed by raw bytes so that the next odd name starts from empty
        // folders.
        test::removeTree (base.getFullPathName().toStdString());
        test::removeTree (common.getFullPathName().toStdString());
    }
}

// Three formats and sample layouts, each checked sample by sample against the ramp they were
// written with.
TEST_F (PadLibraryTest, RequestedKeysDecodeToTheirFramesAndRate)
{
    const auto folder = makeFolder ("Pads");
    // 70000 frames span more than one decode block, so a seam between blocks would show up as
    // mismatches.
    ASSERT_TRUE (writePad (folder.getChildFile ("Pad C.wav"), 48000.0, 2, 70000)); // more than one block
    ASSERT_TRUE (writePad (folder.getChildFile ("Pad D.flac"), 44100.0, 1, 3000, 24));
    // 32 bits makes float data, and 3 channels checks how the decoder handles more than two.
    ASSERT_TRUE (writePad (folder.getChildFile ("PAD E.WAV"), 22050.0, 3, 2000, 32)); // float data, 3 channels

    PadLibrary library (settings, noFactory);
    Answers answers;
    answers.attach (library);
    library.setFolder (folder);

    struct Expected
    {
        int key;
        const char* name;
        double rate;
        int channels;
        int frames;
        bool floatData;
        bool nonNegative;
    };

    // Every pad comes back as 16-bit samples. E's three channels come back as two, and its float
    // samples are compared after scaling by 32767. The FLAC file was written with the non-negative
    // ramp.
    const Expected expected[] = {
        {0, "Pad C", 48000.0, 2, 70000, false, false},
        {2, "Pad D", 44100.0, 1, 3000, false, true},
        {4, "PAD E", 22050.0, 2, 2000, true, false},
    };

    for (const auto& e : expected)
    {
        // Answered on a background decode, so the test waits for the first answer of either kind.
        library.request (e.key);
        ASSERT_TRUE (test::waitUntil ([&] { return answers.total() > 0; })) << e.name;
        // Prints the first error's message if one came, to show why the decode failed.
        ASSERT_TRUE (answers.errors.empty()) << answers.errors.front().second;
        ASSERT_EQ (answers.loaded.size(), 1u);

        // Copied out before clearing, since clear() would otherwise drop the only reference held
        // by the test.
        const auto [key, pad] = answers.loaded.front();
        answers.loaded.clear();

        ASSERT_NE (pad, nullptr);
        EXPECT_EQ (key, e.key);
        EXPECT_EQ (pad->name, e.name);
        EXPECT_EQ (pad->path, library.getFile (e.key).getFullPathName());
        EXPECT_EQ (pad->sampleRate, e.rate);
        // Decoded pads are held as interleaved-free int16 data only: no float copy, no mapping, no
        // sample name.
        EXPECT_EQ (pad->sample.format, SampleData::Format::int16);
        EXPECT_EQ (pad->sample.channels, e.channels);
        EXPECT_EQ (pad->sample.frames, e.frames);
        EXPECT_TRUE (pad->sample.floatData.empty());
        EXPECT_EQ (pad->sample.mapped, nullptr);
        EXPECT_EQ (pad->sample.name, "");
        // Channels times frames, laid out one channel after another, as the index c * e.frames + i
        // below assumes.
        ASSERT_EQ (pad->sample.int16Data.size(), static_cast<size_t> (e.channels * e.frames));

        int mismatches = 0;
        for (int c = 0; c < e.channels; ++c)
            for (int i = 0; i < e.frames; ++i)
            {
                // Float samples are expected rounded to the nearest of 32767 steps; integer files
                // must match the ramp exactly. For example, -8979 / 32768 * 32767 rounds to -8979.
                const auto want = e.floatData ? static_cast<int> (std::lround (rampValue (c, i) * 32767.0f))
                                              : ramp (c, i, e.nonNegative);
                // Counts rather than asserts per sample, so one failure prints a single line
                // instead of thousands.
                mismatches += pad->sample.int16Data[static_cast<size_t> (c * e.frames + i)] != want;
            }
        EXPECT_EQ (mismatches, 0) << e.name;

        // Asked again: answered from the cache before request returns.
        library.request (e.key);
        // Checked without waiting: a cached pad must be answered inside request.
        ASSERT_EQ (answers.loaded.size(), 1u);
        // The same shared pointer, not a new decode of the same file.
        EXPECT_EQ (answers.loaded.front().pad, pad);
        answers.loaded.clear();
    }

    // Keeps only key 2's pad, so the other two must be released.
    library.releaseCachedExcept (2);
    EXPECT_EQ (library.getCached (0), nullptr);
    EXPECT_NE (library.getCached (2), nullptr);
    EXPECT_EQ (library.getCached (4), nullptr);
}

// Covers each way a request can fail and checks both the user message and the single log line for
// each.
TEST_F (PadLibraryTest, FailuresAreAnsweredThroughOnErrorAndLoggedOncePerFile)
{
    const auto folder = makeFolder ("Pads");
    ASSERT_TRUE (writePad (folder.getChildFile ("Pad C.wav"), 44100.0, 1, 999));
    // 999, 1000 and 1001 frames bracket the shortest length accepted: only 1001 passes.
    ASSERT_TRUE (writePad (folder.getChildFile ("Pad D.wav"), 44100.0, 1, 1000));
    ASSERT_TRUE (writePad (folder.getChildFile ("Pad E.wav"), 44100.0, 1, 1001));
    ASSERT_TRUE (folder.getChildFile ("Pad F.wav").replaceWithText ("RIFF but not really a wave file"));
    // A named pipe matches a pad name but is not a regular file; the library must refuse it rather
    // than try to read from it.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Pad A.wav").getFullPathName().toRawUTF8(), 0600), 0);

    PadLibrary library (settings, noFactory);
    Answers answers;
    answers.attach (library);
    library.setFolder (folder);

    // Keys outside 0 to 11 get no answer at all, so the single error counted below is G's.
    library.request (-1);
    library.request (12);
    library.request (7); // no file for G
    // A key with no file is answered inside request, without waiting.
    ASSERT_EQ (answers.errors.size(), 1u);
    EXPECT_EQ (answers.errors[0], std::make_pair (7, juce::String ("Nenhum arquivo para este tom.")));
    answers.errors.clear();

    struct Case
    {
        int key;
        const char* message; // empty: decoded
        const char* logged;  // the one log line, or none
    };

    // An empty message means the pad is expected to decode; nullptr means no log line is expected.
    const Case cases[] = {
        {0, "Nao foi possivel ler Pad C.wav", "KZR pads: Pad C.wav: curto demais para um pad"}, // not decoded
        {2, "Nao foi possivel ler Pad D.wav", "KZR pads: Pad D.wav: curto demais para um pad"}, // decoded, refused
        {4, "", nullptr},
        {5, "Nao foi possivel ler Pad F.wav", "KZR pads: Pad F.wav: formato de audio nao reconhecido"},
        {9, "Nao foi possivel ler Pad A.wav", "KZR pads: Pad A.wav: nao e um arquivo comum"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        test::LogCapture log;
        library.request (c.key);
        // Asked again while the first decode runs: still one decode, one answer.
        library.request (c.key);
        // Waits for the first answer, then drains pending messages so that a second answer, if one
        // were sent, would be counted.
        ASSERT_TRUE (test::waitUntil ([&] { return answers.total() > 0; }));
        ASSERT_TRUE (test::drainMessages());

        if (*c.message != 0)
        {
            ASSERT_EQ (answers.errors.size(), 1u);
            EXPECT_EQ (answers.errors[0], std::make_pair (c.key, juce::String (c.message)));
            // A failed key leaves nothing cached.
            EXPECT_EQ (library.getCached (c.key), nullptr);
        }
        else
        {
            ASSERT_EQ (answers.loaded.size(), 1u);
            EXPECT_EQ (answers.loaded[0].pad->sample.frames, 1001);
        }

        EXPECT_EQ (log.lines(), c.logged != nullptr ? juce::StringArray (c.logged) : juce::StringArray());

        answers.errors.clear();
        answers.loaded.clear();
    }

    // A file deleted after the scan is "no file" again.
    ASSERT_TRUE (folder.getChildFile ("Pad C.wav").deleteFile());
    library.request (0);
    ASSERT_EQ (answers.errors.size(), 1u);
    EXPECT_EQ (answers.errors[0].second, "Nenhum arquivo para este tom.");
}

// Covers how getFailure keeps a decode failure and which events clear it.
TEST_F (PadLibraryTest, AFailedKeyIsRememberedUntilItDecodesOrTheFolderChanges)
{
    const auto folder = makeFolder ("Pads");
    ASSERT_TRUE (writePad (folder.getChildFile ("C.wav"), 44100.0, 1, 4000));
    ASSERT_TRUE (folder.getChildFile ("D.wav").replaceWithText ("RIFF but not really a wave file"));

    PadLibrary library (settings, noFactory);
    Answers answers;
    answers.attach (library);
    library.setFolder (folder);

    // Clears the recorder, asks for the key and waits up to the helper's limit; returns false if
    // no answer came.
    auto answerOf = [&] (int key)
    {
        answers.loaded.clear();
        answers.errors.clear();
        library.request (key);
        return test::waitUntil ([&] { return answers.total() > 0; });
    };

    ASSERT_TRUE (answerOf (0));
    ASSERT_TRUE (answerOf (2));
    EXPECT_EQ (library.getFailure (0), "");
    EXPECT_EQ (library.getFailure (2), "Nao foi possivel ler D.wav");
    // Answered inside request with a no-file error, and it must not be kept as a decode failure.
    library.request (7); // no file is no failure of a decode
    EXPECT_EQ (library.getFailure (7), "");

    // The same folder chosen again forgets it.
    library.setFolder (folder);
    EXPECT_EQ (library.getFailure (2), "");
    ASSERT_TRUE (answerOf (2));
    EXPECT_EQ (library.getFailure (2), "Nao foi possivel ler D.wav");

    // Mended on the disk, the next request decodes it and forgets the failure.
    ASSERT_TRUE (writePad (folder.getChildFile ("D.wav"), 44100.0, 1, 4000));
    ASSERT_TRUE (answerOf (2));
    ASSERT_EQ (answers.loaded.size(), 1u);
    EXPECT_EQ (library.getFailure (2), "");
}

// C is being decoded, D waits, C is asked again: C is the key the user chose
// last, so the last answer must be C's, never D's.
TEST_F (PadLibraryTest, AskingAgainForTheKeyBeingDecodedDropsTheKeyWaitingBehindIt)
{
    // Long files keep C's decode running for as long as the test needs to queue D behind it.
    const auto folder = makeFolder ("Pads");
    // Ten seconds each: D is asked for while C's decode still runs.
    ASSERT_TRUE (writePad (folder.getChildFile ("Pad C.wav"), 44100.0, 1, 441000));
    ASSERT_TRUE (writePad (folder.getChildFile ("Pad D.wav"), 44100.0, 1, 441000));

    PadLibrary library (settings, noFactory);
    Answers answers;
    answers.attach (library);
    library.setFolder (folder);

    library.request (0);
    // Polls for up to ten seconds until the worker reports key 0 as the key being decoded, so D is
    // sure to queue behind it.
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (library.getDecodingKey() != 0 && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (1);
    ASSERT_EQ (library.getDecodingKey(), 0);

    // D waits behind C; asking for C again must remove D from the queue.
    library.request (2);
    library.request (0);

    ASSERT_TRUE (test::waitUntil ([&] { return answers.total() > 0; }));
    // Time for a decode of D, had it been left waiting.
    juce::Thread::sleep (300);
    ASSERT_TRUE (test::drainMessages());
    // -1 means no decode is running, so no further answer can still arrive.
    ASSERT_TRUE (test::waitUntil ([&] { return library.getDecodingKey() == -1; }));

    ASSERT_FALSE (answers.loaded.empty());
    // The last answer is C's. Earlier answers may include C twice, but never D.
    EXPECT_EQ (answers.loaded.back().key, 0);
    EXPECT_TRUE (answers.errors.empty());
}

TEST_F (PadLibraryTest, AFolderChangeDropsThePadsOfTheOldFolder)
{
    // Different rates and channel counts tell the two folders' C pads apart.
    const auto first = makeFolder ("First");
    const auto second = makeFolder ("Second");
    ASSERT_TRUE (writePad (first.getChildFile ("Pad C.wav"), 48000.0, 1, 40000));
    ASSERT_TRUE (writePad (second.getChildFile ("Pad C.wav"), 22050.0, 2, 2000));

    PadLibrary library (settings, noFactory);
    Answers answers;
    answers.attach (library);
    library.setFolder (first);

    library.request (0);
    ASSERT_TRUE (test::waitUntil ([&] { return answers.total() > 0; }));
    ASSERT_EQ (answers.loaded.size(), 1u);
    EXPECT_NE (library.getCached (0), nullptr);

    // A folder change drops the cache at once, not when the next decode ends.
    library.setFolder (second);
    EXPECT_EQ (library.getCached (0), nullptr);

    answers.loaded.clear();
    library.request (0);
    // Checked straight after request, which proves that no stale pad was answered from memory.
    EXPECT_TRUE (answers.loaded.empty()) << "not answered from the old folder's pad";
    ASSERT_TRUE (test::waitUntil ([&] { return answers.total() > 0; }));
    ASSERT_EQ (answers.loaded.size(), 1u);
    EXPECT_EQ (answers.loaded[0].pad->path, second.getChildFile ("Pad C.wav").getFullPathName());
    // 22050 Hz belongs to the second folder's pad.
    EXPECT_EQ (answers.loaded[0].pad->sampleRate, 22050.0);

    // A decode of the old folder still under way when the folder changes is
    // never answered or cached.
    library.setFolder (first);
    answers.loaded.clear();
    library.request (0);
    library.setFolder (second);
    library.request (0);
    ASSERT_TRUE (test::waitUntil ([&] { return answers.total() > 0; }));
    // Delivers any queued answers, so a stale one from the first folder would be recorded before
    // the loop checks.
    test::dispatchPending();
    for (const auto& loaded : answers.loaded)
        EXPECT_EQ (loaded.pad->path, second.getChildFile ("Pad C.wav").getFullPathName());
    // The cache must hold the second folder's pad, never the one decoded from the first folder.
    EXPECT_EQ (library.getCached (0)->path, second.getChildFile ("Pad C.wav").getFullPathName());
}

// A header that claims a huge data size makes the decoder ask for more memory than the test
// allows.
TEST_F (PadLibraryTest, RunningOutOfMemoryIsAnErrorNotACrash)
{
    const auto folder = makeFolder ("Pads");
    const auto huge = folder.getChildFile ("Pad C.wav");
    ASSERT_TRUE (writePad (huge, 44100.0, 2, 2000));
    ASSERT_TRUE (writePad (folder.getChildFile ("Pad D.wav"), 44100.0, 2, 2000));

    // The header now claims far more frames than the file holds: the pad
    // would need 28,800,000 frames of memory.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (huge.loadFileAsData (bytes));
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    const char tag[] = "data";
    // Offset of the "data" chunk tag. Its 4-byte size field follows right after it, at data + 4.
    const auto data = std::search (begin, end, tag, tag + 4) - begin;
    // Ensures the size field lies inside the file before it is overwritten.
    ASSERT_LT (data + 8, static_cast<std::ptrdiff_t> (bytes.getSize()));
    bytes.copyFrom ("\xf0\xff\xff\x7f", static_cast<int> (data + 4), 4);
    ASSERT_TRUE (huge.replaceWithData (bytes.getData(), bytes.getSize()));

    PadLibrary library (settings, noFactory);
    Answers answers;
    answers.attach (library);
    library.setFolder (folder);

    test::LogCapture log;
    {
        // The limit is held only for this block, so the request of D below runs with normal
        // memory.
        test::LargeAllocationFailure noMemory (16 * 1024 * 1024);
        library.request (0);
        ASSERT_TRUE (test::waitUntil ([&] { return answers.total() > 0; }));
    }

    ASSERT_EQ (answers.errors.size(), 1u);
    // Out of memory gets its own user message and log line, distinct from an unreadable file.
    EXPECT_EQ (answers.errors[0], std::make_pair (0, juce::String ("Memoria insuficiente para ler Pad C.wav")));
    EXPECT_EQ (log.lines(), juce::StringArray ("KZR pads: Pad C.wav: memoria insuficiente"));

    // The loader goes on working.
    library.request (2);
    ASSERT_TRUE (test::waitUntil ([&] { return answers.loaded.size() == 1; }));
    EXPECT_EQ (answers.loaded[0].pad->sample.frames, 2000);
}

// Calls the decoder directly to show that its cancel callback is asked between blocks.
TEST_F (PadLibraryTest, DecodingStopsBetweenBlocksWhenAsked)
{
    const auto file = temp.child ("Pad C.wav");
    // 200000 frames span four blocks, so cancelling on the second ask stops partway through.
    ASSERT_TRUE (writePad (file, 44100.0, 1, 200000)); // four blocks

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    int asked = 0;
    // Returns true on the second call only, so decoding stops after that check and the callback is
    // not asked again.
    const auto result = padDecoder::decode (formats, file, [&] { return ++asked == 2; });
    EXPECT_EQ (result.status, padDecoder::Result::Status::cancelled);
    EXPECT_EQ (result.pad, nullptr);
    EXPECT_EQ (asked, 2);

    // A callback that never cancels lets the same file decode completely.
    const auto whole = padDecoder::decode (formats, file, [] { return false; });
    EXPECT_EQ (whole.status, padDecoder::Result::Status::ok);
}

// Answers are held in transit by HeldAnswers, so the test decides whether the library is alive
// when they arrive.
TEST_F (PadLibraryTest, DestroyingWhileAnswersArePendingIsSafe)
{
    const auto folder = makeFolder ("Pads");
    ASSERT_TRUE (writePad (folder.getChildFile ("Pad C.wav"), 44100.0, 1, 2000));

    // Key 0 asked for, decoded and answered, the answer held on its way.
    const auto answerHeld = [&folder] (PadLibrary& library, Answers& answers, HeldAnswers& held)
    {
        answers.attach (library);
        held.attach (library);
        library.setFolder (folder);
        library.request (0);
        return held.arrived.wait (10000);
    };

    // Held answers arrive when they are let through...
    {
        Answers answers;
        HeldAnswers held;
        PadLibrary library (settings, noFactory);
        ASSERT_TRUE (answerHeld (library, answers, held));
        // While held, nothing reaches onLoaded.
        EXPECT_EQ (answers.total(), 0u);
        held.release();
        // Released while the library lives, the answer is delivered inside release.
        EXPECT_EQ (answers.loaded.size(), 1u);
    }

    // ...but one the library did not live to see does nothing.
    Answers answers;
    HeldAnswers held;
    {
        PadLibrary library (settings, noFactory);
        ASSERT_TRUE (answerHeld (library, answers, held));
    }

    // The library was destroyed at the end of the block above, so the delivered answer must call
    // nothing.
    held.release(); // the answer finds the library gone
    EXPECT_EQ (answers.total(), 0u);
}
} // namespace
