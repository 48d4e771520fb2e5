// The program's one folder listing: every name is read as bytes and checked;
// a valid one comes out exactly, one that is not UTF-8 is passed over with one
// log line per folder, never turned into another name.
#include "instruments/FolderListing.h"
#include "instruments/Limits.h"
#include "instruments/SoundFontLoader.h"
#include "shell/Diagnostics.h"
#include "support/LogCapture.h"
#include "support/OddNames.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <unistd.h>

using namespace kzr;

namespace
{
// One listing's names split into files and folders, plus the count forEach returns of names it
// passed over.
struct Listed
{
    std::vector<std::string> files, folders;
    int passedOver = 0;
};

// The callback returns true to keep the listing going; sorting both vectors makes comparisons
// independent of the order the system lists entries in.
Listed listingOf (const juce::File& folder)
{
    Listed listed;
    listed.passedOver = folderlisting::forEach (
        folder,
        [&] (const folderlisting::Entry& entry)
        {
            (entry.isFolder ? listed.folders : listed.files).push_back (entry.name.toStdString());
            return true;
        });
    std::sort (listed.files.begin(), listed.files.end());
    std::sort (listed.folders.begin(), listed.folders.end());
    return listed;
}

// Counts captured log lines that begin with a prefix, used to count the listing's lines.
int linesStartingWith (const test::LogCapture& log, const juce::String& start)
{
    const auto lines = log.lines();
    return (int) std::count_if (lines.begin(), lines.end(),
                                [&] (const juce::String& l) { return l.startsWith (start); });
}
} // namespace

// For each odd name, the folder gets a good file and four entries carrying the odd bytes: a file
// with .wav, a bare file, a folder and a symlink to good.wav that is listed under its own name.
TEST (FolderListing, NamesThatAreNotUtf8ArePassedOverAndCountedInOneLine)
{
    for (const auto& odd : test::oddNames())
    {
        SCOPED_TRACE (odd.what);
        test::TempFolder folder;
        ASSERT_TRUE (test::writeFileNamed (folder.get(), "good.wav"));
        ASSERT_TRUE (test::writeFileNamed (folder.get(), odd.bytes + ".wav"));
        ASSERT_TRUE (test::writeFileNamed (folder.get(), odd.bytes)); // the odd bytes end the name
        ASSERT_TRUE (test::makeFolderNamed (folder.get(), odd.bytes + " pasta"));
        ASSERT_EQ (::symlink ("good.wav", test::pathIn (folder.get(), "link " + odd.bytes).c_str()), 0);
        test::LogCapture log;

        const auto listed = listingOf (folder.get());

        // Odd names that are valid UTF-8 come through byte for byte, with no log line.
        if (odd.utf8)
        {
            EXPECT_EQ (listed.passedOver, 0);
            std::vector<std::string> files{"good.wav", "link " + odd.bytes, odd.bytes, odd.bytes + ".wav"};
            std::sort (files.begin(), files.end());
            EXPECT_EQ (listed.files, files);
            EXPECT_EQ (listed.folders, (std::vector<std::string>{odd.bytes + " pasta"}));
            EXPECT_EQ (linesStartingWith (log, "KZR pasta:"), 0);
        }
        else
        {
            // Otherwise all four are passed over, only good.wav remains, and one line reports the
            // count of 4.
            EXPECT_EQ (listed.passedOver, 4);
            EXPECT_EQ (listed.files, (std::vector<std::string>{"good.wav"}));
            EXPECT_TRUE (listed.folders.empty());
            ASSERT_EQ (log.lines().size(), 1);
            const auto line = log.lines()[0];
            EXPECT_TRUE (line.startsWith ("KZR pasta: 4 nomes fora de UTF-8 ignorados em " +
                                          folder.get().getFullPathName() + ": \""))
                << line;

            // Each name as the log writes its bytes, in any order.
            const auto written = diagnostics::oneLine (line);
            // Each passed-over name must appear quoted in the escaped byte form the diagnostics
            // use, compared within the line as oneLine renders it.
            for (const auto& name : {odd.bytes + ".wav", odd.bytes, odd.bytes + " pasta", "link " + odd.bytes})
                EXPECT_TRUE (written.contains ("\"" + diagnostics::oneLineOfBytes (name) + "\"")) << written;
        }
    }
}

// The presets folder is listed again at every preset switch: its line is
// written once while what it passes over stays the same, and again once that
// changes; it names a few and counts the rest.
TEST (FolderListing, TheLineNamesAFewAndIsWrittenOnceWhileTheNamesStayTheSame)
{
    test::TempFolder folder;
    ASSERT_TRUE (test::writeFileNamed (folder.get(), "good.wav"));
    // Two more such names than a line shows, so each line also counts the names it leaves out.
    const int many = limits::folderListingNamesShown + 2;
    for (int i = 0; i < many; ++i)
        ASSERT_TRUE (test::writeFileNamed (folder.get(), "ruim" + std::to_string (i) + "\xe9.wav"));
    test::LogCapture log;
    const auto listAgain = [&] { return listingOf (folder.get()).passedOver; };
    // Stopping at the first entry: this step shows that a listing cut short writes no new line.
    const auto cutShort = [&]
    { return folderlisting::forEach (folder.get(), [] (const folderlisting::Entry&) { return false; }); };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        int linesAfter;
    };
    // Line counts are cumulative, each step being its change followed by one listing. The same
    // names keep 1, a new name makes 2, a rename that keeps the count of many+1 still makes 3, no
    // such names writes nothing and stays 3, and one name back makes 4.
    const Step steps[]{
        {"the first listing", [] {}, 1},
        {"three rescans", [&] { listAgain(), listAgain(), listAgain(); }, 1},
        {"a listing cut short", [&] { cutShort(); }, 1},
        {"one more such name", [&] { ASSERT_TRUE (test::writeFileNamed (folder.get(), "mais\xff")); }, 2},
        {"that name renamed to another such name",
         [&]
         {
             // Same count, another name: the line is written again because the set of names
             // changed, not only its size.
             ASSERT_EQ (::rename (test::pathIn (folder.get(), "mais\xff").c_str(),
                                  test::pathIn (folder.get(), "mais\xfe").c_str()),
                        0);
         },
         3},
        {"all of them gone",
         [&]
         {
             test::removeTree (test::pathIn (folder.get(), "mais\xfe"));
             for (int i = 0; i < many; ++i)
                 test::removeTree (test::pathIn (folder.get(), "ruim" + std::to_string (i) + "\xe9.wav"));
         },
         3},
        {"one back", [&] { ASSERT_TRUE (test::writeFileNamed (folder.get(), "ruim0\xe9.wav")); }, 4},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        listAgain();
        EXPECT_EQ (linesStartingWith (log, "KZR pasta: "), step.linesAfter) << log.lines().joinIntoString ("\n");
    }

    // Which names a line shows follows the listing's order; each is one of
    // the folder's such names, as the log writes it.
    std::set<std::string> escaped{"\"mais\\xff\"", "\"mais\\xfe\""};
    // Expected forms as the log writes them, quotes included, with each byte above ASCII escaped
    // in the \x form.
    for (int i = 0; i < many; ++i)
        escaped.insert ("\"ruim" + std::to_string (i) + "\\xe9.wav\"");

    const auto lines = log.lines();
    ASSERT_EQ (lines.size(), 4);
    // The names passed over at each of the first three lines: before, after adding, and after the
    // rename.
    const int counts[]{many, many + 1, many + 1};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (lines[i]);
        EXPECT_TRUE (lines[i].startsWith ("KZR pasta: " + juce::String (counts[i]) +
                                          " nomes fora de UTF-8 ignorados em " + folder.get().getFullPathName() +
                                          ": \""));
        // Each line ends with the number of names it leaves out, for example 2 for the first line
        // and 3 for the next two.
        EXPECT_TRUE (lines[i].endsWith (" e mais " + juce::String (counts[i] - limits::folderListingNamesShown)));

        // Takes the text between the folder path and " e mais" and splits it at commas; the quote
        // characters stop a comma inside a name from splitting it and stay on each token, which
        // matches the quoted forms in escaped.
        const auto names = juce::StringArray::fromTokens (
            lines[i]
                .fromFirstOccurrenceOf (folder.get().getFullPathName() + ": ", false, false)
                .upToLastOccurrenceOf (" e mais", false, false),
            ",", "\"");
        std::set<std::string> shown;
        for (const auto& name : names)
        {
            EXPECT_EQ (escaped.count (name.trim().toStdString()), 1u) << name;
            shown.insert (name.trim().toStdString());
        }
        // Exactly folderListingNamesShown distinct names are shown, each one of the folder's.
        EXPECT_EQ (shown.size(), (std::size_t) limits::folderListingNamesShown);
    }
    // With a single name the line uses the singular wording and has no trailing count.
    EXPECT_EQ (lines[3], "KZR pasta: 1 nome fora de UTF-8 ignorado em " + folder.get().getFullPathName() +
                             ": \"ruim0\\xe9.wav\"");
}

// What the listing remembers is bounded: past its number of folders it
// forgets them all, and a folder it forgot is said of again.
TEST (FolderListing, WhatItRemembersIsBounded)
{
    test::TempFolder temp;
    const auto folder = temp.child ("pasta");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (test::writeFileNamed (folder, "ruim\xe9.wav"));
    test::LogCapture log;

    // The same folder under other paths (links to it) counts as other folders.
    const auto listThrough = [&] (std::size_t i)
    {
        const auto link = temp.get().getFullPathName().toStdString() + "/link" + std::to_string (i);
        // EEXIST is tolerated so an existing link of that name still counts.
        if (::symlink (folder.getFullPathName().toRawUTF8(), link.c_str()) != 0 && errno != EEXIST)
            ADD_FAILURE() << "no link " << link;
        listingOf (juce::File (link));
    };

    listingOf (folder);
    // The second listing of an unchanged folder writes nothing.
    listingOf (folder);
    EXPECT_EQ (linesStartingWith (log, "KZR pasta: "), 1);

    // Each link path is new to the listing, so each writes its own line; these, added to the first
    // folder, exceed the number of folders it remembers.
    for (std::size_t i = 0; i < limits::folderListingFoldersRemembered; ++i)
        listThrough (i);
    EXPECT_EQ (linesStartingWith (log, "KZR pasta: "), 1 + (int) limits::folderListingFoldersRemembered);

    listingOf (folder);
    // The first folder was forgotten, so listing it again writes its line a second time.
    EXPECT_EQ (linesStartingWith (log, "KZR pasta: 1 nome fora de UTF-8 ignorado em " + folder.getFullPathName()), 2);
}

TEST (FolderListing, TheWalkBelowAFolderMeetsEveryValidFileOnceAndNeverLoops)
{
    test::TempFolder folder;
    const auto& root = folder.get();
    ASSERT_TRUE (test::writeFileNamed (root, "a.sf2"));
    ASSERT_TRUE (test::makeFolderNamed (root, "Cordas"));
    ASSERT_TRUE (test::writeFileNamed (root.getChildFile ("Cordas"), "b.sf2"));
    ASSERT_TRUE (test::writeFileNamed (root.getChildFile ("Cordas"), "bad\x80.sf2"));
    ASSERT_TRUE (test::makeFolderNamed (root, "pasta\xe9"));
    ASSERT_TRUE (test::writeFileNamed (root, std::string ("pasta\xe9/") + "hidden.sf2"));
    ASSERT_TRUE (test::writeFileNamed (root, "~casa.sf2")); // not the home folder's
    // Cordas/volta links back to the root; met holding each file once shows the walk does not go
    // round through it.
    ASSERT_EQ (::symlink ("..", test::pathIn (root.getChildFile ("Cordas"), "volta").c_str()), 0);
    test::LogCapture log;

    std::vector<std::string> met;
    const auto passedOver =
        folderlisting::forEachFileBelow (root,
                                         [&] (const juce::File& file)
                                         {
                                             // Only existing files reach the callback, and never a
                                             // folder or the link.
                                             EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
                                             met.push_back (file.getRelativePathFrom (root).toStdString());
                                             return true;
                                         });
    std::sort (met.begin(), met.end());

    // hidden.sf2 is missing because its folder's name is passed over, and bad\x80.sf2 is passed
    // over itself.
    EXPECT_EQ (met, (std::vector<std::string>{"Cordas/b.sf2", "a.sf2", "~casa.sf2"}));
    // Two names passed over, one in the root and one in Cordas, and each folder writes its own
    // line.
    EXPECT_EQ (passedOver, 2);
    EXPECT_EQ (linesStartingWith (log, "KZR pasta: 1 nome fora de UTF-8 ignorado em "), 2)
        << log.lines().joinIntoString ("\n");

    // Stopping stops the whole walk.
    int visits = 0;
    // Returning false on the second file ends the whole walk, not only the current folder's
    // listing.
    folderlisting::forEachFileBelow (root, [&] (const juce::File&) { return ++visits < 2; });
    EXPECT_EQ (visits, 2);
}

// A sample named in another letter case is looked for in its folder's
// listing, which here also holds names that are not UTF-8, and a sub-folder
// so named.
TEST (FolderListing, TheSfzLookupFindsItsSampleBesideNamesThatAreNotUtf8)
{
    // The sfz names its sample in another letter case, and its folder also holds a file and a
    // sub-folder with the odd bytes, so the lookup has to find the sample among entries the
    // listing passes over.
    for (const auto& odd : test::oddNames())
    {
        SCOPED_TRACE (odd.what);
        test::TempFolder folder;
        const auto samples = folder.child ("Samples");
        test::TestTone tone;
        ASSERT_TRUE (test::writeTestTone (samples.getChildFile ("Piano C4.wav"), tone));
        ASSERT_TRUE (test::writeFileNamed (samples, odd.bytes + ".wav"));
        ASSERT_TRUE (test::makeFolderNamed (samples, odd.bytes));
        const auto sfz = folder.child ("Piano.sfz");
        ASSERT_TRUE (sfz.replaceWithText ("<region> sample=Samples/PIANO c4.WAV\n"));

        LoadRequest request;
        request.reference = FileReference::forFile (sfz);
        const auto result = SoundFontLoader::load (request);

        ASSERT_EQ (result.error, LoadError::ok) << result.getMessage();
        ASSERT_NE (result.instrument, nullptr);
        EXPECT_EQ (result.instrument->samples.size(), 1u);
        // Matching frame counts show the test tone itself was found and read in full.
        EXPECT_EQ (result.instrument->samples[0].frames, tone.frames);
    }
}

TEST (FolderListing, AChildNamedWithATildeStaysInItsFolder)
{
    const juce::File folder ("/tmp/kzr-folder");
    // A name starting with a tilde is joined under the folder as it stands, and so is a name with
    // a space.
    EXPECT_EQ (folderlisting::childFile (folder, "~casa.sf2").getFullPathName(), "/tmp/kzr-folder/~casa.sf2");
    EXPECT_EQ (folderlisting::childFile (folder, "a b.sf2").getFullPathName(), "/tmp/kzr-folder/a b.sf2");
}
