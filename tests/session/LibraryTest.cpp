/*
 * Tests for how LibraryManager keeps library.json, imports sound files and searches its entries.
 * Each fixture test runs in a fresh temporary tree: source files go under music, and restart()
 * builds a new manager on data/library.json and loads it, as a program start would. The tests
 * cover a save followed by a load, damaged files set aside, the 5000-entry cap, imports of single
 * files, folder trees and document trees with their limits and counts, relinking of moved files,
 * and names that are not UTF-8. Tests that swap the resolver in SoundFileAccess::resolverSlot put
 * the previous one back before they check anything.
 */
#include "instruments/BookmarkResolver.h"
#include "instruments/SoundFileAccess.h"
#include "session/JsonFile.h"
#include "session/LibraryManager.h"
#include "support/LogCapture.h"
#include "support/OddNames.h"
#include "support/Sf2FixtureWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace kzr;

namespace
{
class Library : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, and createDirectory turns it into a directory;
        // if that fails the test stops, since every path below depends on it.
        root = juce::File::createTempFile ("kzr-library");
        ASSERT_TRUE (root.createDirectory());
        data = root.getChildFile ("data");
        music = root.getChildFile ("music");
        music.createDirectory();
    }

    // Removes the whole temporary tree, so no test sees files or a library.json that an earlier
    // one left behind.
    void TearDown() override { test::removeTree (root.getFullPathName().toStdString()); }

    // The single library file that every manager in these tests saves to and that restart() reads.
    juce::File libraryFile() const { return data.getChildFile ("library.json"); }

    // A valid SoundFont; fillerBytes makes files of different sizes.
    juce::File writeSf2 (const juce::File& file, std::int64_t fillerBytes = 0) const
    {
        // Each call starts from the standard fixture. fillerBytes only changes the file's size,
        // which matters where import compares sizes, as MissingDuplicatesAndSizes shows.
        auto fixture = test::Sf2Fixture::standard();
        fixture.fillerBytes = fillerBytes;
        file.getParentDirectory().createDirectory();
        // EXPECT rather than ASSERT because gtest's ASSERT macros return void and cannot be used
        // in a function that returns a value.
        EXPECT_TRUE (fixture.writeTo (file));
        return file;
    }

    // Simulates a program start: a new manager on the same file, loaded at once. Tests rely on
    // load marking files that have vanished as missing and on the name being rebuilt from the file
    // name.
    std::unique_ptr<LibraryManager> restart() const
    {
        auto manager = std::make_unique<LibraryManager> (libraryFile());
        manager->load();
        return manager;
    }

    juce::File root, data, music;
};

// Builds an entry with every field set away from its default, so that a save followed by a load
// checks each one. The id is the number in hex, left-padded with '0' to 32 characters. sizeBytes
// is 5000000000 + n, above 2^32 = 4294967296, so a 32-bit truncation would show. The paths point
// under /nowhere, so a load finds no file and keeps the stored values.
LibraryEntry fullEntry (int n)
{
    LibraryEntry e;
    e.id = juce::String::toHexString (n).paddedLeft ('0', 32);
    e.ref.path = "/nowhere/Piano " + juce::String (n) + ".sf2";
    e.ref.fileName = "Piano " + juce::String (n) + ".sf2";
    e.ref.bookmark = "file:///nowhere/p" + juce::String (n);
    e.ref.treeBookmark = "file:///nowhere";
    e.format = 1;
    e.name = "Piano " + juce::String (n);
    e.sizeBytes = 5000000000LL + n;
    e.modifiedMs = 1700000000123LL;
    e.addedMs = 1600000000456LL;
    e.missing = true;
    e.folder = "Sons/Teclas";
    e.instruments = {{0, 0, 1, "Grand"}, {1, 128, 0, juce::String::fromUTF8 ("Bateria \xc3\xa9")}};
    return e;
}
} // namespace

TEST_F (Library, FileRoundTrip)
{
    {
        LibraryManager manager (libraryFile());
        manager.entries = {fullEntry (1), fullEntry (2)};
        auto plain = fullEntry (3);
        // The third entry leaves the optional texts empty and has no presets: the saved JSON omits
        // those keys but still writes an empty instruments array. Its format 5 is written as
        // "unknown" and read back as 0.
        plain.ref.bookmark = plain.ref.treeBookmark = plain.folder = {};
        plain.instruments.clear();
        plain.format = 5;
        manager.entries.push_back (plain);
        ASSERT_TRUE (manager.save());
    }

    const auto text = libraryFile().loadFileAsString();
    // The saved text uses CRLF line breaks.
    EXPECT_TRUE (text.contains ("\r\n"));
    auto json = juce::JSON::parse (text);
    EXPECT_EQ (json["format"].toString(), "kzr-library");
    EXPECT_EQ ((int) json["version"], 1);
    // Index 2 is the plain entry pushed last, since the entries keep their order.
    auto third = json["entries"][2];
    EXPECT_FALSE (third.hasProperty ("bookmark"));
    EXPECT_FALSE (third.hasProperty ("treeBookmark"));
    EXPECT_FALSE (third.hasProperty ("folder"));
    EXPECT_TRUE (third["instruments"].isArray());
    EXPECT_EQ (third["format"].toString(), "unknown");

    auto manager = restart(); // the files are missing: nothing is re-read
    ASSERT_EQ (manager->entries.size(), 3u);
    const auto& e = manager->entries[0];
    const auto expected = fullEntry (1);
    EXPECT_EQ (e.id, expected.id);
    EXPECT_EQ (e.ref, expected.ref);
    EXPECT_EQ (e.format, 1);
    EXPECT_EQ (e.name, "Piano 1"); // from the file name on every start
    EXPECT_EQ (e.sizeBytes, expected.sizeBytes);
    EXPECT_EQ (e.modifiedMs, expected.modifiedMs);
    EXPECT_EQ (e.addedMs, expected.addedMs);
    EXPECT_TRUE (e.missing);
    EXPECT_EQ (e.folder, "Sons/Teclas");
    ASSERT_EQ (e.instruments.size(), 2u);
    EXPECT_EQ (e.instruments[1].bank, 128);
    EXPECT_EQ (e.instruments[1].name, expected.instruments[1].name);
    // Traces format 5 through the file: written as "unknown", read back as 0.
    EXPECT_EQ (manager->entries[2].format, 0);
}

TEST_F (Library, UnusableFilesLoadEmptyAndAreKeptAside)
{
    // One damaged or odd library.json: how many entries load from it, and whether it is set aside
    // as library.json.bad.
    struct Case
    {
        const char* name;
        const char* text;
        size_t entries;
        bool keptAside;
    };

    // In the dropping case, the first object has no id, "b" has no path or file, 7 is not an
    // object, "c" keeps only a bookmark and a file name, and "d" has a path but odd size and time
    // values; only "c" and "d" remain. A null text is replaced by 100000 '[' characters, so a
    // parser that nests without bound is exercised.
    const Case cases[] = {
        {"not JSON", "{ nope", 0, true},
        {"root is an array", "[]", 0, true},
        {"tag with a trailing blank", R"({"format":"kzr-library ","version":1,"entries":[]})", 0, true},
        {"no entries list", R"({"format":"kzr-library","version":1})", 0, true},
        {"deep nesting", nullptr, 0, true},
        {"another version still loads",
         R"({"format":"kzr-library","version":7,"entries":[{"id":"a","path":"/x/a.sf2"}]})", 1, false},
        {"entries without id or file are dropped",
         R"({"format":"kzr-library","entries":[{"path":"/x/a.sf2"},{"id":"b"},7,{"id":"c","bookmark":"file:///x/c.sfz","fileName":"c.sfz"},{"id":"d","path":"/x/d.sfz","sizeBytes":1e300,"addedMs":"12"}]})",
         2, false},
    };

    for (const auto& c : cases)
    {
        // A fresh data directory per case, so a .bad file from an earlier case cannot satisfy the
        // check.
        data.deleteRecursively();
        data.createDirectory();
        const auto text = c.text != nullptr ? juce::String (c.text) : juce::String::repeatedString ("[", 100000);
        libraryFile().replaceWithText (text);

        auto manager = restart();
        EXPECT_EQ (manager->entries.size(), c.entries) << c.name;
        EXPECT_EQ (data.getChildFile ("library.json.bad").existsAsFile(), c.keptAside) << c.name;

        // After a save the set-aside copy must still hold the original text byte for byte, so
        // saving the empty library does not overwrite it.
        if (c.keptAside)
        {
            manager->save();
            EXPECT_EQ (data.getChildFile ("library.json.bad").loadFileAsString(), text) << c.name;
        }
    }
}

TEST_F (Library, LoadKeepsTheFirst5000)
{
    // Writes 6000 minimal entries; the load keeps the first 5000 in file order.
    juce::Array<juce::var> list;

    for (int i = 0; i < 6000; ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", "id" + juce::String (i));
        o->setProperty ("path", "/x/" + juce::String (i) + ".sf2");
        list.add (juce::var (o));
    }

    auto* rootObject = new juce::DynamicObject();
    rootObject->setProperty ("format", "kzr-library");
    rootObject->setProperty ("entries", list);
    data.createDirectory();
    libraryFile().replaceWithText (juce::JSON::toString (juce::var (rootObject)));

    auto manager = restart();
    ASSERT_EQ (manager->entries.size(), 5000u);
    // The last entry kept is id4999, and the file name, absent from the JSON, is taken from the
    // path.
    EXPECT_EQ (manager->entries.back().id, "id4999");
    EXPECT_EQ (manager->entries.front().ref.fileName, "0.sf2");
}

TEST_F (Library, ImportFolderTree)
{
    // Four valid SoundFonts with upper- and mixed-case extensions and distinct sizes, a hidden
    // file, a hidden folder, a text file, a damaged .sf2, and a symlink back to music that forms a
    // loop.
    writeSf2 (music.getChildFile ("Piano.sf2"));
    writeSf2 (music.getChildFile ("Cordas/Violino.SF2"), 10);
    writeSf2 (music.getChildFile ("Cordas/Solo/Cello.Sf2"), 20);
    writeSf2 (music.getChildFile (".oculto.sf2"), 30);
    writeSf2 (music.getChildFile (".escondida/Harpa.sf2"), 40);
    music.getChildFile ("leia-me.txt").replaceWithText ("x");
    music.getChildFile ("Quebrado.sf2").replaceWithText ("not a soundfont");
    ASSERT_EQ (::symlink (music.getFullPathName().toRawUTF8(),
                          music.getChildFile ("Cordas/volta").getFullPathName().toRawUTF8()),
               0); // a cycle

    LibraryManager manager (libraryFile());
    test::LogCapture log;
    // Expected: Piano, Violino, Cello and Harpa are added. The damaged file is the one ignored
    // file and the one problem, and the log reports 5 files found. So the text file and the hidden
    // file are never counted, the loop through the symlink adds nothing twice and does not hang,
    // and a hidden folder is still walked.
    auto result = manager.importDirectory (music, true, 2000);

    EXPECT_EQ (result.added, 4);
    EXPECT_EQ (result.ignored, 1);
    ASSERT_EQ (result.problems.size(), 1);
    EXPECT_EQ (result.problems[0],
               juce::String::fromUTF8 ("Quebrado.sf2: O arquivo não é um SoundFont SF2 ou SFZ válido."));
    EXPECT_TRUE (log.contains ("KZR importPasta: \"" + music.getFullPathName() +
                               "\" 5 encontrado(s) -> add=4 "
                               "atualizados=0 ignorados=1  problemas: "));

    std::map<juce::String, juce::String> labels;

    for (const auto& e : manager.entries)
        labels[e.name] = e.folder;

    // Each folder label is the imported folder's own name followed by the subfolders below it,
    // joined with '/'.
    EXPECT_EQ (labels["Piano"], "music");
    EXPECT_EQ (labels["Violino"], "music/Cordas");
    EXPECT_EQ (labels["Cello"], "music/Cordas/Solo");
    EXPECT_EQ (labels["Harpa"], "music/.escondida");
    EXPECT_EQ (labels.count (".oculto"), 0u);

    // Library order is name order.
    EXPECT_EQ (manager.entries.front().name, "Cello");
    // The standard fixture holds three presets.
    EXPECT_EQ (manager.entries.front().instruments.size(), 3u);

    // A second import of the same tree finds every file known: four updates, no new entries, and
    // ids unchanged.
    const auto ids = manager.entries.front().id;
    auto again = manager.importDirectory (music, true, 2000);
    EXPECT_EQ (again.added, 0);
    EXPECT_EQ (again.updated, 4);
    EXPECT_EQ (manager.entries.size(), 4u);
    EXPECT_EQ (manager.entries.front().id, ids);

    // A folder that does not exist gives a problem text and adds nothing.
    auto missingFolder = manager.importDirectory (music.getChildFile ("nada"), true, 2000);
    EXPECT_EQ (missingFolder.problems[0], "nada: pasta nao encontrada");
}

// A FIFO (or a device) under an instrument's name is no file to read: the
// import says so, not that it may not be read.
TEST_F (Library, ImportOfAFifoSaysItIsNoRegularFile)
{
    const auto fifo = music.getChildFile ("Fila.sf2");
    // mkfifo creates a named pipe with the regular-file extension. A plain blocking open for
    // reading would wait for a writer, so the test finishing also shows the import did not wait on
    // it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    LibraryManager manager (libraryFile());
    // Imported as a single reference with the folder label "music"; the single problem must name
    // the file.
    const auto result = manager.importReference (FileReference::forFile (fifo), "music");

    EXPECT_EQ (result.added, 0);
    ASSERT_EQ (result.problems.size(), 1);
    EXPECT_EQ (
        result.problems[0],
        juce::String::fromUTF8 ("Fila.sf2: N\xc3\xa3o foi poss\xc3\xadvel abrir o arquivo (n\xc3\xa3o \xc3\xa9 um "
                                "arquivo comum)."));
}

TEST_F (Library, OddNamesComeBackAsTheyWereOrAreLeftOutOfAFolderImport)
{
    // Line breaks, tabs and other valid names are text: stored escaped, read
    // back the same. Bytes that are not UTF-8, in the file's name or a
    // folder's, would come back from library.json as another name: the folder
    // listing passes them over, the import says so and the log names the
    // folder; a good file beside them goes in.
    struct Case
    {
        // what is the trace label, path holds raw bytes below the imported folder, and storable
        // says the name survives library.json unchanged.
        std::string what;
        std::string path; // below the imported folder, raw bytes
        bool storable;
    };
    std::vector<Case> cases{
        {"a line break", "new\nline.sf2", true},
        {"a tab", "tab\tname.sf2", true},
        {"a folder whose name is not UTF-8", "pasta\xe9/ok.sf2", false},
    };

    // The shared odd names are added; their utf8 flag decides whether they can be stored.
    for (const auto& odd : test::oddNames())
        cases.push_back ({odd.what, odd.bytes + ".sf2", odd.utf8});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // A name that is not UTF-8 cannot even be named to a file import.
        for (const bool byFolder : {false, true})
        {
            if (!byFolder && !c.storable)
                continue;

            SCOPED_TRACE (byFolder ? "folder import" : "file import");
            const auto folder = music.getChildFile ("odd");
            // pathIn builds the raw byte path. If the case's path has a subfolder, the mkdir below
            // creates it from those bytes.
            const std::string bytes = test::pathIn (folder, c.path);
            // ASSERT, because the folder is removed at the end of every pass; a leftover from an
            // earlier pass would make this fail.
            ASSERT_EQ (::mkdir (folder.getFullPathName().toRawUTF8(), 0700), 0);
            ::mkdir (bytes.substr (0, bytes.rfind ('/')).c_str(), 0700);
            {
                // std::ofstream takes the raw bytes as the path, so a file can be written even
                // where juce::File could not name it.
                const auto sf2 = test::Sf2Fixture::standard().build();
                std::ofstream out (bytes, std::ios::binary);
                out.write (static_cast<const char*> (sf2.getData()), static_cast<std::streamsize> (sf2.getSize()));
            }
            // A valid file beside the odd one, sized differently, which every folder import must
            // add.
            writeSf2 (folder.getChildFile ("good.sf2"), 100);
            test::LogCapture log;

            {
                // The manager lives in its own scope so it is gone before restart() reads what it
                // saved.
                LibraryManager manager (libraryFile());
                const auto result =
                    byFolder ? manager.importDirectory (folder, true, 2000)
                             : manager.importReference (
                                   FileReference::forFile (juce::File (juce::String::fromUTF8 (bytes.c_str()))), {});
                // A folder import of a storable name adds both files. A folder import of a name
                // that cannot be stored adds only good.sf2, and a file import adds only the named
                // file.
                EXPECT_EQ (result.added, byFolder && c.storable ? 2 : 1);
                EXPECT_EQ (result.ignored, 0);
                EXPECT_EQ (result.problems.size(), c.storable ? 0 : 1) << result.problems.joinIntoString ("|");

                if (!c.storable)
                {
                    EXPECT_EQ (result.problems[0], juce::String::fromUTF8 ("1 arquivo ou pasta com nome fora de "
                                                                           "UTF-8 ficou de fora; renomeie-o e importe "
                                                                           "de novo."));
                    // The odd name is the file's or its folder's, both met
                    // in the imported folder.
                    EXPECT_TRUE (
                        log.contains ("KZR pasta: 1 nome fora de UTF-8 ignorado em " + folder.getFullPathName()))
                        << log.lines().joinIntoString ("\n");
                }

                EXPECT_TRUE (manager.save());
            }

            // After a restart each stored entry must point at an existing file whose last path
            // component equals its stored file name, and the set of paths must be exactly the
            // expected one.
            const auto again = restart();
            std::vector<std::string> stored;

            for (const auto& entry : again->entries)
            {
                stored.push_back (entry.ref.path.toStdString());
                EXPECT_FALSE (entry.missing);
                EXPECT_TRUE (juce::File (entry.ref.path).existsAsFile());
                EXPECT_EQ (entry.ref.fileName, juce::File (entry.ref.path).getFileName());
            }

            std::sort (stored.begin(), stored.end());
            std::vector<std::string> expected;

            if (byFolder || !c.storable)
                expected.push_back (folder.getChildFile ("good.sf2").getFullPathName().toStdString());

            if (c.storable)
                expected.push_back (bytes);

            std::sort (expected.begin(), expected.end());
            EXPECT_EQ (stored, expected);

            // Clears the folder and library.json so the next pass starts with no files and an
            // empty library.
            test::removeTree (folder.getFullPathName().toStdString());
            libraryFile().deleteFile();
        }
    }
}

// A library an older build wrote with a path that is not UTF-8 (here a
// surrogate form, as some tools store an emoji): the file is read, every
// other entry kept; that entry is missing and is never looked up, matched,
// relinked or dropped, even beside a file whose name reads the same with
// U+FFFD, and every save writes its bytes back as they stood.
TEST_F (Library, AnEntryWhosePathWasNotUtf8StaysMissingAndKeepsItsBytes)
{
    const auto good = writeSf2 (music.getChildFile ("Bom.sf2"));
    // odd holds the raw bytes described above; r is used to build the lookalike's name so that it
    // reads the way the loaded odd path is expected to read.
    const std::string odd = "Teclas \xed\xa0\xbd\xed\xb8\x80";
    const auto r = std::string ("\xef\xbf\xbd");
    const auto lookalike =
        writeSf2 (music.getChildFile (juce::String::fromUTF8 (("Teclas " + r + r + r + r + r + r + ".sf2").c_str())));
    // oddPath keeps the raw bytes, for comparison with what each save writes.
    const auto oddPath = test::pathIn (music, odd + ".sf2");
    // The odd entry is given the lookalike's size, so size alone cannot tell the two apart.
    const auto size = std::to_string (lookalike.getSize());

    // Built as std::string and written with replaceWithData, so the non-UTF-8 bytes reach the file
    // unchanged. The good entry carries the real file's size and modification time.
    const std::string text =
        "{\"format\": \"kzr-library\", \"version\": 1, \"entries\": ["
        "{\"id\": \"0123456789abcdef0123456789abcdef\", \"path\": \"" +
        good.getFullPathName().toStdString() +
        "\", \"fileName\": \"Bom.sf2\", \"format\": \"sf2\", \"sizeBytes\": " + std::to_string (good.getSize()) +
        ", \"modifiedMs\": " + std::to_string (good.getLastModificationTime().toMilliseconds()) +
        ", \"instruments\": [{\"index\": 0, \"bank\": 0, \"program\": 0, \"name\": \"Grand\"}]}, "
        "{\"id\": \"fedcba9876543210fedcba9876543210\", \"path\": \"" +
        oddPath + "\", \"fileName\": \"" + odd + ".sf2\", \"format\": \"sf2\", \"sizeBytes\": " + size +
        ", \"instruments\": [{\"index\": 0, \"bank\": 0, \"program\": 0, \"name\": \"Piano\"}]}]}";
    data.createDirectory();
    ASSERT_TRUE (libraryFile().replaceWithData (text.data(), text.size()));

    // Reads library.json back as raw bytes, never through a juce::String.
    const auto stored = [this]
    {
        juce::MemoryBlock block;
        libraryFile().loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    };
    // Counts occurrences of part; searching again from at + 1 also counts overlapping ones.
    const auto times = [] (const std::string& bytes, const std::string& part)
    {
        int n = 0;
        for (auto at = bytes.find (part); at != std::string::npos; at = bytes.find (part, at + 1))
            ++n;
        return n;
    };

    // Two passes: the hand-written file, then the file this code saved, followed by a restart.
    // Both must load the same way.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start == 0 ? "the old build's file" : "after a save and a restart");
        test::LogCapture log;
        auto manager = restart();

        // Two texts, the path and the file name of the odd entry, are read with U+FFFD. The rest
        // of the file loads, and nothing is set aside as .bad.
        EXPECT_EQ (log.lines(), juce::StringArray ("KZR biblioteca: library.json: 2 textos fora de UTF-8 lidos com "
                                                   "U+FFFD, o resto mantido"));
        EXPECT_FALSE (data.getChildFile ("library.json.bad").exists());
        // Two entries at first; three after the first pass imports the lookalike and saves.
        ASSERT_EQ (manager->entries.size(), start == 0 ? 2u : 3u);
        auto* bad = manager->findById ("fedcba9876543210fedcba9876543210");
        ASSERT_NE (bad, nullptr);
        EXPECT_FALSE (manager->findById ("0123456789abcdef0123456789abcdef")->missing);
        EXPECT_TRUE (bad->missing);
        EXPECT_TRUE (LibraryManager::isUnreachable (*bad));
        // The loaded path equals the lookalike's, yet the entry stays missing and unreachable, and
        // findAgain will not relink it to that file.
        EXPECT_EQ (bad->ref.path, lookalike.getFullPathName()) << "it reads as the lookalike's path";
        EXPECT_FALSE (manager->findAgain (*bad));
        EXPECT_EQ (bad->instruments.size(), 1u);

        if (start == 0)
        {
            // The lookalike comes in as a new entry of its own.
            const auto result = manager->importReference (FileReference::forFile (lookalike), {});
            // The lookalike is added as a new entry; the odd entry is neither matched to it nor
            // dropped.
            EXPECT_EQ (result.added, 1);
            ASSERT_EQ (manager->entries.size(), 3u);
            EXPECT_TRUE (LibraryManager::isUnreachable (*manager->findById ("fedcba9876543210fedcba9876543210")));
        }

        ASSERT_TRUE (manager->save());
        const auto saved = stored();
        // Each save writes the odd path and file name once, as their original bytes, and the
        // lookalike's path only once, from its own entry, never as a decoded copy in the odd
        // entry.
        EXPECT_EQ (times (saved, oddPath), 1) << saved;
        EXPECT_EQ (times (saved, "\"" + odd + ".sf2\""), 1) << saved;
        EXPECT_EQ (times (saved, lookalike.getFullPathName().toStdString()), 1) << saved;
    }
}

// An older build's library of many entries, each with instrument names in
// Latin-1: each entry takes its own kept texts, and the work of placing them
// grows with the file, not with entries times kept texts.
TEST_F (Library, ManyEntriesWithOddNamesArePlacedInWorkLinearInTheFile)
{
    // 300 entries with 5 kept names each, 1500 in all.
    constexpr int entryCount = 300, namesEach = 5;
    std::string text = "{\"format\": \"kzr-library\", \"version\": 1, \"entries\": [";

    const auto oddName = [] (int entry, int instrument)
    { return "Cordas \xe9 " + std::to_string (entry) + "." + std::to_string (instrument); };

    for (int e = 0; e < entryCount; ++e)
    {
        text += e > 0 ? ", " : "";
        text += "{\"id\": \"" + juce::String::toHexString (e + 1).paddedLeft ('0', 32).toStdString() +
                "\", \"path\": \"/nowhere/Kit " + std::to_string (e) +
                ".sf2\", \"format\": \"sf2\", \"instruments\": [";

        for (int i = 0; i < namesEach; ++i)
            text += (i > 0 ? ", " : "") + std::string ("{\"index\": ") + std::to_string (i) + ", \"name\": \"" +
                    oddName (e, i) + "\"}";

        text += "]}";
    }

    text += "]}";
    data.createDirectory();
    ASSERT_TRUE (libraryFile().replaceWithData (text.data(), text.size()));

    test::LogCapture log;
    // keptPlacesVisited is a running counter, so the work of this load is the difference taken
    // around restart().
    const auto before = jsonfile::keptPlacesVisited();
    auto manager = restart();
    const auto visited = jsonfile::keptPlacesVisited() - before;

    ASSERT_EQ (manager->entries.size(), (size_t) entryCount);
    constexpr int kept = entryCount * namesEach;
    // The bound is 8 × 1500 = 12000. Matching every entry against every kept text would be 300 ×
    // 1500 = 450000.
    EXPECT_LE (visited, 8 * kept) << "not entries times kept texts (" << entryCount * kept << ")";

    // Each entry wrote back its own names and no other's.
    ASSERT_TRUE (manager->save());
    juce::MemoryBlock saved;
    ASSERT_TRUE (libraryFile().loadFileAsData (saved));
    const std::string written (static_cast<const char*> (saved.getData()), saved.getSize());

    // Position of entry e's path, or the end of the text after the last entry. Each entry's names
    // must lie between its own path and the next entry's path, which relies on the path being
    // written before the instruments.
    const auto pathAt = [&written] (int e)
    { return e < entryCount ? written.find ("/nowhere/Kit " + std::to_string (e) + ".sf2\"") : written.size(); };

    // Samples every 37th entry: 0, 37, …, 296, nine entries in all.
    for (int e = 0; e < entryCount; e += 37)
        for (int i = 0; i < namesEach; ++i)
        {
            const auto at = written.find ("\"" + oddName (e, i) + "\"");
            ASSERT_NE (at, std::string::npos) << e << "." << i;
            EXPECT_TRUE (pathAt (e) < at && at < pathAt (e + 1)) << "in its own entry: " << e << "." << i;
        }
}

TEST_F (Library, ImportLimit)
{
    auto folder = music.getChildFile ("muitos");
    folder.createDirectory();

    // 2001 empty .sfz files, one more than the limit.
    for (int i = 0; i < 2001; ++i)
        folder.getChildFile ("f" + juce::String (i) + ".sfz").replaceWithText ("");

    LibraryManager manager (libraryFile());
    auto result = manager.importDirectory (folder, true, 2000);
    ASSERT_FALSE (result.problems.isEmpty());
    EXPECT_EQ (result.problems[0], "Limite de 2000 arquivos por importacao atingido.");
    // Exactly the limit is processed, whether each empty file is added or ignored.
    EXPECT_EQ (result.added + result.ignored, 2000);

    // With exactly 2000 files, a fresh manager reports no limit, so the message appears only when
    // files remain past it.
    folder.getChildFile ("f0.sfz").deleteFile();
    LibraryManager exact (libraryFile());
    EXPECT_FALSE (exact.importDirectory (folder, true, 2000)
                      .problems.contains ("Limite de 2000 arquivos por importacao atingido."));
}

TEST_F (Library, FolderImportsCountWhatTheyLeaveOut)
{
    // Five SoundFonts and a damaged one, the deepest two levels down.
    const auto kit = music.getChildFile ("Kit");
    // Five valid files, with filler equal to each name's length, plus one damaged file. The text
    // file is never counted.
    for (const auto* name : {"a.sf2", "b.sf2", "Sub/c.sf2", "Sub/d.sf2", "Sub/Fundo/e.sf2"})
        writeSf2 (kit.getChildFile (name), (std::int64_t) std::strlen (name));
    kit.getChildFile ("Quebrado.sf2").replaceWithText ("not a soundfont");
    kit.getChildFile ("leia-me.txt").replaceWithText ("x");
    // A file URL of the Kit folder, imported as a document tree.
    const auto treeUri = juce::URL (kit).toString (false);
    const juce::String limitText = "Limite de 4 arquivos por importacao atingido.";

    struct Case
    {
        const char* what;
        bool tree;
        // limit is the per-import cap and roomLeft the free slots below 5000. The last three
        // fields give the expected added, over-limit and full-refusal counts, where -1 leaves a
        // count unfixed.
        int limit, roomLeft; // roomLeft < 0: an empty library
        int imported, overLimit, refusedFull;
    };
    // For example, "the library fills up" has room 3 for six files: three are added and the other
    // three are ignored. Since at most one ignored file is the damaged one, at least two are
    // refused as full.
    const Case cases[] = {
        {"everything fits", false, 2000, -1, 5, 0, 0},
        {"past the per-import limit", false, 4, -1, -1, 2, 0},
        {"the library fills up", false, 2000, 3, 3, 0, -1},
        {"both", false, 4, 1, 1, 2, -1},
        {"a document tree past the limit", true, 4, -1, -1, 2, 0},
        {"a document tree into a full library", true, 2000, 0, 0, 0, 6},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LibraryManager manager (libraryFile());
        // Fills the library to 5000 − roomLeft placeholder entries; 5000 is the cap that
        // FullLibraryRefusesNewFilesButUpdates reaches.
        for (int i = 0; c.roomLeft >= 0 && i < 5000 - c.roomLeft; ++i)
        {
            LibraryEntry e;
            e.id = "x" + juce::String (i);
            e.ref.path = "/x/" + juce::String (i);
            manager.entries.push_back (e);
        }

        LibraryManager::ImportResult result;
        {
            // The document resolver is swapped in for this call and the previous one moved back
            // right after, on both paths, so later tests keep the original.
            auto previous = std::move (SoundFileAccess::resolverSlot());
            SoundFileAccess::resolverSlot() = std::make_unique<DocumentBookmarkResolver>();
            result = c.tree ? manager.importTree (treeUri, c.limit) : manager.importDirectory (kit, true, c.limit);
            SoundFileAccess::resolverSlot() = std::move (previous);
        }

        EXPECT_EQ (result.folder, "Kit");
        EXPECT_TRUE (result.overLimitCounted);
        EXPECT_EQ (result.overLimit, c.overLimit);
        // The limit is reported only when files were left over because of it.
        EXPECT_EQ (result.limit, c.overLimit > 0 ? c.limit : 0);
        // The walk meets the files in the file system's order: where the
        // damaged one falls decides some counts (-1 in the table), never
        // their sum.
        if (c.imported >= 0)
        {
            EXPECT_EQ (result.added, c.imported);
        }
        if (c.refusedFull >= 0)
        {
            EXPECT_EQ (result.refusedFull, c.refusedFull);
        }
        else
        {
            EXPECT_GE (result.refusedFull, 2);
        }
        // Every file met up to the limit is either added or ignored: min(4, 6) = 4, or 6 when the
        // limit is 2000.
        EXPECT_EQ (result.added + result.ignored, std::min (c.limit, 6));
        // At most one ignored file is not a full-library refusal: the damaged one.
        EXPECT_LE (result.ignored - result.refusedFull, 1);

        // The limit is said once, first, whatever the depth it was met at;
        // the counts stand for it and for every refusal of the full library.
        EXPECT_EQ (result.problems.indexOf (limitText), c.overLimit > 0 ? 0 : -1);
        EXPECT_EQ (std::count (result.problems.begin(), result.problems.end(), limitText), c.overLimit > 0 ? 1 : 0);
        for (const auto& text : result.otherProblems())
            EXPECT_TRUE (text.startsWith ("Quebrado.sf2: ")) << text;
        // otherProblems holds neither the limit text nor full-library refusals, only one text per
        // damaged file.
        EXPECT_EQ (result.otherProblems().size(), result.ignored - result.refusedFull);
    }
}

TEST_F (Library, MovedFilesAreRelinkedHealthyOnesNever)
{
    auto original = writeSf2 (music.getChildFile ("A/Orgao.sf2"));
    {
        LibraryManager manager (libraryFile());
        // A second import of the same healthy file updates its entry instead of adding one.
        EXPECT_EQ (manager.importReference (FileReference::forFile (original), {}).added, 1);
        EXPECT_EQ (manager.importReference (FileReference::forFile (original), {}).updated, 1);
        ASSERT_EQ (manager.entries.size(), 1u);

        // A copy elsewhere while the first is healthy: a second entry, the first untouched.
        auto copy = music.getChildFile ("B/orgao.sf2");
        copy.getParentDirectory().createDirectory();
        original.copyFileTo (copy);
        // A copy elsewhere, while the original is healthy, becomes a second entry.
        EXPECT_EQ (manager.importReference (FileReference::forFile (copy), {}).added, 1);
        ASSERT_EQ (manager.entries.size(), 2u);
        EXPECT_TRUE (manager.findById (manager.entries[0].id) != nullptr);
        // The copy's entry and file are removed before saving, so only the original remains to be
        // moved.
        manager.entries.erase (std::remove_if (manager.entries.begin(), manager.entries.end(),
                                               [&] (const LibraryEntry& e)
                                               { return e.ref.path == copy.getFullPathName(); }),
                               manager.entries.end());
        copy.deleteFile();
        ASSERT_TRUE (manager.save());
    }

    auto moved = music.getChildFile ("C/Orgao.sf2");
    moved.getParentDirectory().createDirectory();
    // The file moves while no manager is running, so the restart finds its entry missing.
    ASSERT_TRUE (original.moveFileTo (moved));

    auto manager = restart();
    ASSERT_EQ (manager->entries.size(), 1u);
    EXPECT_TRUE (manager->entries[0].missing); // a restart marks a removed file missing
    const auto id = manager->entries[0].id;
    const auto added = manager->entries[0].addedMs;

    // Importing the moved file relinks the missing entry: the same id and added time, the new
    // path, and no longer missing.
    auto result = manager->importReference (FileReference::forFile (moved), {});
    EXPECT_EQ (result.updated, 1);
    ASSERT_EQ (manager->entries.size(), 1u);
    EXPECT_EQ (manager->entries[0].id, id);
    EXPECT_EQ (manager->entries[0].addedMs, added);
    EXPECT_EQ (manager->entries[0].ref.path, moved.getFullPathName());
    EXPECT_FALSE (manager->entries[0].missing);
}

TEST_F (Library, MissingDuplicatesAndSizes)
{
    auto file = writeSf2 (music.getChildFile ("Sintetizador.sf2"));
    const auto size = file.getSize();

    LibraryManager manager (libraryFile());
    // Missing entries with the same name and file name as the real file, differing only in id,
    // path and stored size.
    auto missingOf = [&] (const char* id, std::int64_t bytes)
    {
        LibraryEntry e;
        e.id = id;
        e.ref.path = "/gone/" + juce::String (id) + "/Sintetizador.sf2";
        e.ref.fileName = "Sintetizador.sf2";
        e.name = "Sintetizador";
        e.sizeBytes = bytes;
        e.missing = true;
        return e;
    };

    // Another size: a new entry, the missing one stays.
    manager.entries = {missingOf ("other", size + 1)};
    // A stored size of size + 1 does not match, so the file becomes a new entry and the missing
    // one stays.
    EXPECT_EQ (manager.importReference (FileReference::forFile (file), {}).added, 1);
    EXPECT_EQ (manager.entries.size(), 2u);

    // Two missing twins: the first is relinked, the second dropped as a duplicate.
    manager.entries = {missingOf ("first", size), missingOf ("second", size)};
    // Both twins match; the first is relinked and the second is dropped as its duplicate, leaving
    // one entry.
    EXPECT_EQ (manager.importReference (FileReference::forFile (file), {}).updated, 1);
    ASSERT_EQ (manager.entries.size(), 1u);
    EXPECT_EQ (manager.entries[0].id, "first");
}

TEST_F (Library, FullLibraryRefusesNewFilesButUpdates)
{
    auto known = writeSf2 (music.getChildFile ("Conhecido.sf2"));
    auto fresh = writeSf2 (music.getChildFile ("Novo.sf2"), 2);

    LibraryManager manager (libraryFile());
    manager.importReference (FileReference::forFile (known), {});

    // One real entry plus 4999 placeholders makes 5000, the full library.
    for (int i = 1; i < 5000; ++i)
    {
        LibraryEntry e;
        e.id = "x" + juce::String (i);
        e.ref.path = "/x/" + juce::String (i);
        manager.entries.push_back (e);
    }

    // A new file is refused as ignored with a problem naming it, while a file already in the
    // library still updates.
    auto refused = manager.importReference (FileReference::forFile (fresh), {});
    EXPECT_EQ (refused.ignored, 1);
    EXPECT_EQ (refused.problems[0], "Novo.sf2: biblioteca cheia");
    EXPECT_EQ (manager.importReference (FileReference::forFile (known), {}).updated, 1);
}

TEST_F (Library, HeadersOfSpecialFiles)
{
    LibraryManager manager (libraryFile());
    juce::String error;

    auto compressed = test::Sf2Fixture::standard();
    // Sets a flag bit in the first sample's type. readHeaders still succeeds and lists the
    // presets, but reports the unsupported-format text.
    compressed.samples[0].type |= 0x10;
    auto sf3 = music.getChildFile ("Comprimido.sf3");
    ASSERT_TRUE (compressed.writeTo (sf3));
    LibraryEntry e;
    e.ref = FileReference::forFile (sf3);
    EXPECT_TRUE (manager.readHeaders (e, error));
    EXPECT_EQ (error,
               juce::String::fromUTF8 ("Formato não suportado nesta versão (ex.: SF3 com samples comprimidos)."));
    EXPECT_EQ (e.instruments.size(), 3u);

    auto text = music.getChildFile ("notas.txt");
    text.replaceWithText ("hello");
    LibraryEntry t;
    t.ref = FileReference::forFile (text);
    // format is preset to 1 so the test can see a failed read reset it to 0.
    t.format = 1;
    error = {};
    EXPECT_FALSE (manager.readHeaders (t, error));
    EXPECT_EQ (t.format, 0);
    EXPECT_EQ (error, juce::String::fromUTF8 ("O arquivo não é um SoundFont SF2 ou SFZ válido."));
}

TEST (LibrarySearch, AccentsAndFolders)
{
    // Normalisation trims, lower-cases and replaces some accented letters, but keeps ñ; the empty
    // text stays empty.
    const std::pair<const char*, const char*> normalised[] = {
        {"  \xc3\x93rg\xc3\xa3o Hammond ", "orgao hammond"},
        {"A\xc3\xa7\xc3\xba\xc3\xa7\xc3\xa3r", "acucar"},
        {"Se\xc3\xb1or", "se\xc3\xb1or"},
        {"", ""},
    };

    for (const auto& [in, out] : normalised)
        EXPECT_EQ (LibraryManager::normaliseForSearch (juce::String::fromUTF8 (in)), juce::String::fromUTF8 (out));

    LibraryManager manager (juce::File ("/nowhere/library.json"));
    auto entry = [] (const char* name, const char* folder, const char* preset)
    {
        LibraryEntry e;
        e.id = name;
        e.name = juce::String::fromUTF8 (name);
        e.ref.fileName = e.name + ".sf2";
        e.folder = folder;
        e.instruments = {{0, 0, 0, preset}};
        return e;
    };
    // The folder filter must take "Pads" and "Pads/Frios" but not "PadsExtra", so a folder matches
    // only itself or a path below it, not a name that merely starts the same.
    manager.entries = {entry ("\xc3\x93rg\xc3\xa3o Hammond", "", "Drawbar"), entry ("Pad Quente", "Pads", "Warm"),
                       entry ("Pad Frio", "Pads/Frios", "Cold"), entry ("Pad Extra", "PadsExtra", "Extra")};

    auto names = [] (const LibrarySearchIndex::Results& found)
    {
        juce::StringArray list;
        for (const auto& e : found)
            list.add (e->name);
        return list.joinIntoString ("|");
    };

    // The query is normalised as well, so blanks and case do not matter.
    EXPECT_EQ (names (manager.search ("  ORGAO ", {})), juce::String::fromUTF8 ("\xc3\x93rg\xc3\xa3o Hammond"));
    // Results keep library order.
    EXPECT_EQ (names (manager.search ("", "Pads")), "Pad Quente|Pad Frio");
    // Preset names are searched too.
    EXPECT_EQ (names (manager.search ("cold", {})), "Pad Frio");
    // An empty query with no folder returns every entry.
    EXPECT_EQ (manager.search ("", {}).size(), 4u);

    // Results are snapshots: they survive changes to the library.
    auto found = manager.search ("pad", {});
    manager.entries.clear();
    EXPECT_EQ (found.size(), 3u);
    EXPECT_EQ (found[0]->name, "Pad Quente");
}
