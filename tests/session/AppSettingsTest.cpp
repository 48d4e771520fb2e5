/*
 * Tests of AppSettings: each builds it on a file inside its own TempFolder and checks what save
 * writes and what load gives back. Save is checked byte for byte: CRLF line ends, UTF-8 without
 * escapes, recentFiles, searchDirectories and values in that order, and values in the order they
 * were first set. Unusable files are moved to settings.json.bad with a log line, and the defaults
 * are used instead. Strings that are not UTF-8 are read with U+FFFD but written back as their
 * original bytes. A save that fails leaves the old file in place, and addSearchDirectory keeps a
 * capped list with the newest entry first.
 */
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <session/AppSettings.h>
#include <session/JsonFile.h>
#include <session/Limits.h>

namespace
{
using namespace kzr;

// Non-ASCII literals in this file are read as UTF-8 bytes.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// As a std::string: JUCE 7.0.5 compares two empty MemoryBlocks with memcmp on null.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    // The length comes from the block, not from a terminator, so bytes that are not UTF-8 and zero
    // bytes are kept for exact comparison.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// A key paired with the var it must read back as, type included.
struct StoredValue
{
    const char* key;
    juce::var value;
};

// Every key the program keeps, with a value of the form its owner stores.
std::vector<StoredValue> everyKey()
{
    // The values cover strings, ints, a bool, a negative number, non-ASCII paths and a double, so
    // a type change on the way back would fail equalsWithSameType.
    return {
        {"audioDeviceState", "<DEVICESETUP deviceType=\"JACK\"\n outputDeviceName=\"system\"/>"},
        {"midi.disabledDevices", "usb-1\nusb-2"},
        {"midi.velocityCurve", 2},
        {"midi.inputChannel", 16},
        {"midi.deviceChannels", "usb-1\t3\nusb-2\t10"},
        {"midi.programChange", true},
        {"midi.ccMap", "[{\"id\": \"master_volume\", \"cc\": 7, \"channel\": 1, \"mode\": \"follow\"}]"},
        {"ui.presetBar", false},
        {"transpose", -7},
        {"pads.folder", utf8 ("/home/músico/Pads Órgão")},
        {"pads.map", utf8 ("0=/home/músico/Pads Órgão/Pad C.wav\n7=/p/Pad G.wav")},
        {"pads.volume", static_cast<double> (-6.5f)},
        {"pads.lastKey", 11},
    };
}

TEST (AppSettings, EveryKeyAndBothListsSurviveSaveAndLoad)
{
    test::TempFolder folder;
    // Folders in this path do not exist yet, so save has to create them.
    const auto file = folder.child ("data/Korvala/Player/settings.json");

    {
        AppSettings settings (file);
        // The last two paths differ only in case, and all three must come back.
        settings.recentFiles = {utf8 ("/sons/Órgão.sf2"), "/sons/piano.sfz", "/sons/PIANO.sfz"};
        settings.searchDirectories = {"/sons", "/outros"};
        // A key outside everyKey with an array value shows that unknown keys are kept too.
        settings.setValue ("unknown.key", juce::Array<juce::var>{1, "two"});
        for (const auto& [key, value] : everyKey())
            settings.setValue (key, value);
        // A void value is stored so the test can check that a stored null reads back as null, not
        // as the default.
        settings.setValue ("audioDeviceState.none", juce::var());
        ASSERT_TRUE (settings.save()); // creates the missing data folder
    }

    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.startsWithChar (0xfeff));
    // Once every CRLF pair is removed, any bare CR or LF left would give a non-negative index.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends in \\r\\n";
    EXPECT_TRUE (text.contains (utf8 ("Órgão"))) << "UTF-8, not escapes";
    EXPECT_LT (text.indexOf ("\"recentFiles\""), text.indexOf ("\"searchDirectories\""));
    EXPECT_LT (text.indexOf ("\"searchDirectories\""), text.indexOf ("\"values\""));
    // unknown.key was set before the everyKey loop, so it must come first among the values.
    EXPECT_LT (text.indexOf ("unknown.key"), text.indexOf ("audioDeviceState"));

    AppSettings back (file);
    back.load();
    EXPECT_EQ (back.recentFiles, juce::StringArray (utf8 ("/sons/Órgão.sf2"), "/sons/piano.sfz", "/sons/PIANO.sfz"));
    EXPECT_EQ (back.searchDirectories, juce::StringArray ("/sons", "/outros"));
    EXPECT_TRUE (back.getValue ("unknown.key").equalsWithSameType (juce::Array<juce::var>{1, "two"}));
    EXPECT_TRUE (back.getValue ("audioDeviceState.none", 5).isVoid()) << "a stored null stays null";

    for (const auto& [key, value] : everyKey())
        EXPECT_TRUE (back.getValue (key).equalsWithSameType (value))
            << key << ": " << back.getValue (key).toString() << " vs " << value.toString();
}

TEST (AppSettings, FirstSaveWritesTheThreeMembers)
{
    test::TempFolder folder;
    AppSettings settings (folder.child ("settings.json"));
    settings.load();
    ASSERT_TRUE (settings.save());

    // The exact first file: two-space indent, CRLF, empty containers and no line break after the
    // closing brace.
    EXPECT_EQ (folder.child ("settings.json").loadFileAsString(),
               "{\r\n  \"recentFiles\": [],\r\n  \"searchDirectories\": [],\r\n  \"values\": {}\r\n}");
}

TEST (AppSettings, ValuesKeepTheirPositionAndType)
{
    test::TempFolder folder;
    AppSettings settings (folder.child ("settings.json"));

    settings.setValue ("a", 1);
    settings.setValue ("b", "x");
    settings.setValue ("a", "now text");
    settings.setValue ("c", true);
    // With an empty key the value is not stored, and getValue with an empty key returns its
    // default, as the next checks show.
    settings.setValue ("", 3); // ignored: no key

    EXPECT_EQ (settings.getValue ("a").toString(), "now text");
    EXPECT_EQ (static_cast<int> (settings.getValue ("missing", 42)), 42);
    EXPECT_TRUE (settings.getValue ("", 9).equalsWithSameType (9));
    EXPECT_TRUE (settings.getValue ("A").isVoid()) << "keys are case-sensitive";

    ASSERT_TRUE (settings.save());
    const auto text = folder.child ("settings.json").loadFileAsString();
    // "a" keeps its first position even though it was set again after "b".
    EXPECT_LT (text.indexOf ("\"a\""), text.indexOf ("\"b\""));
    EXPECT_LT (text.indexOf ("\"b\""), text.indexOf ("\"c\""));

    // A value handed out is a copy: changing it changes nothing stored.
    settings.setValue ("list", juce::Array<juce::var>{1});
    // append acts on the returned var, so the stored list stays at one element.
    settings.getValue ("list").append (2);
    EXPECT_EQ (settings.getValue ("list").size(), 1);
}

TEST (AppSettings, ListsAreReadAsStored)
{
    test::TempFolder folder;
    const auto file = folder.child ("settings.json");

    juce::Array<juce::var> recent;
    // 50 paths, then an int, then a repeat of "/f0": 52 elements in all. The int is dropped and
    // the repeat is kept at the end, which gives 51.
    for (int i = 0; i < 50; ++i)
        recent.add ("/f" + juce::String (i));
    recent.add (7);
    recent.add ("/f0");

    // The root is written with jsonfile::write so the input does not pass through AppSettings' own
    // save. The var takes over the DynamicObject.
    auto* root = new juce::DynamicObject();
    root->setProperty ("recentFiles", recent);
    // Paths that do not exist, case variants and exact repeats are all loaded as they are.
    root->setProperty ("searchDirectories", juce::Array<juce::var>{"/missing", "/MISSING", "/missing"});
    ASSERT_TRUE (jsonfile::write (file, juce::var (root)));

    AppSettings settings (file);
    settings.load();
    ASSERT_EQ (settings.recentFiles.size(), 51);
    EXPECT_EQ (settings.recentFiles[49], "/f49");
    EXPECT_EQ (settings.recentFiles[50], "/f0");
    EXPECT_EQ (settings.searchDirectories, juce::StringArray ("/missing", "/MISSING", "/missing"));
}

TEST (AppSettings, UnusableFilesAreKeptAsideAndDefaultsUsed)
{
    struct Case
    {
        const char* label;
        juce::String text;
        bool movedAside;
        juce::StringArray searchDirectories;
    };

    // Every case but the last rejects the whole file. Even the "transpose": 2 inside them is not
    // used, as the check on transpose shows. In the last case only the elements of the wrong type
    // are dropped.
    const Case cases[] = {
        {"empty file", "", true, {}},
        {"not JSON", "recentFiles = /a", true, {}},
        {"one byte missing", "{\"recentFiles\": [\"/a\"], \"values\": {\"transpose\": 2}", true, {}},
        {"root is an array", "[\"/a\"]", true, {}},
        {"100k nested arrays", juce::String::repeatedString ("[", 100000), true, {}},
        {"recentFiles an object", "{\"recentFiles\": {\"0\": \"/a\"}, \"values\": {\"transpose\": 2}}", true, {}},
        {"searchDirectories a string", "{\"searchDirectories\": \"/b\", \"values\": {\"transpose\": 2}}", true, {}},
        {"values an array", "{\"recentFiles\": [\"/a\"], \"values\": [1]}", true, {}},
        {"elements of other types are dropped",
         "{\"searchDirectories\": [1, \"/b\", null, {}, [\"/c\"]]}",
         false,
         {"/b"}},
    };

    for (const auto& c : cases)
    {
        test::TempFolder folder;
        const auto file = folder.child ("settings.json");
        ASSERT_TRUE (file.create());
        // With asUnicode and writeUnicodeHeaderBytes both false, the text is written without a
        // BOM, exactly as given.
        ASSERT_TRUE (file.appendText (c.text, false, false, nullptr));
        // The bytes are taken before load so the .bad copy can be compared with them.
        const auto original = bytesOf (file);

        // The capture starts before load so it records load's log line.
        test::LogCapture log;
        AppSettings settings (file);
        settings.load();

        EXPECT_TRUE (settings.recentFiles.isEmpty()) << c.label;
        EXPECT_EQ (settings.searchDirectories, c.searchDirectories) << c.label;
        EXPECT_TRUE (settings.getValue ("transpose").isVoid()) << c.label;

        const auto aside = folder.child ("settings.json.bad");
        EXPECT_EQ (aside.existsAsFile(), c.movedAside) << c.label;
        EXPECT_EQ (log.contains ("KZR ajustes: settings.json ilegivel, guardado como settings.json.bad"), c.movedAside)
            << c.label;

        if (c.movedAside)
        {
            EXPECT_EQ (bytesOf (aside), original) << c.label;
            // After the file is moved aside, the next save writes a new readable settings.json and
            // leaves the .bad copy as it was.
            ASSERT_TRUE (settings.save()) << c.label;
            EXPECT_EQ (bytesOf (aside), original) << c.label << ": the next save leaves it alone";
            EXPECT_EQ (jsonfile::read (file, limits::maxSettingsFileBytes).status, jsonfile::ReadStatus::ok) << c.label;
        }
    }
}

// A settings file of an older build holding strings that are not UTF-8 (a
// surrogate form, an overlong form, a byte FF): every other setting is kept
// and nothing is set aside; a value is read with U+FFFD, a path of the two
// lists is left out of them (it names no file), and each is written back as
// it stood while it is unchanged, the list elements while their list has
// room.
TEST (AppSettings, AStringThatIsNotUtf8CostsOnlyItself)
{
    test::TempFolder folder;
    const auto file = folder.child ("settings.json");
    const std::string surrogate = "\xed\xa0\xbd\xed\xb8\x80", overlong = "\xc0\xaf", ff = "\xff";
    const std::string original = "{\"recentFiles\": [\"/sons/Bom.sf2\", \"/sons/Ruim" + surrogate +
                                 ".sf2\", \"/sons/Outro.sfz\"], \"searchDirectories\": [\"/sons" + overlong +
                                 "\"], \"values\": {\"midi.disabledDevices\": \"usb" + ff +
                                 "\", \"transpose\": 3, \"pads.folder\": \"/pads" + surrogate + "\"}}";
    ASSERT_TRUE (file.replaceWithData (original.data(), original.size()));

    test::LogCapture log;
    AppSettings settings (file);
    settings.load();

    // One line covers all four strings: one in recentFiles, one in searchDirectories and two in
    // values.
    EXPECT_EQ (
        log.lines(),
        juce::StringArray ("KZR ajustes: settings.json: 4 textos fora de UTF-8 lidos com U+FFFD, o resto mantido"));
    EXPECT_FALSE (folder.child ("settings.json.bad").exists());
    // The odd path is left out, and the other two keep their order.
    EXPECT_EQ (settings.recentFiles, juce::StringArray ("/sons/Bom.sf2", "/sons/Outro.sfz"));
    EXPECT_TRUE (settings.searchDirectories.isEmpty());
    EXPECT_EQ (settings.getValue ("transpose"), juce::var (3));
    EXPECT_EQ (settings.getValue ("midi.disabledDevices").toString(), utf8 ("usb\xef\xbf\xbd"));
    // True only for keys whose text came from bytes that are not UTF-8; a clean value or an absent
    // key gives false.
    EXPECT_TRUE (settings.holdsTextNotUtf8 ("pads.folder"));
    EXPECT_TRUE (settings.holdsTextNotUtf8 ("midi.disabledDevices"));
    EXPECT_FALSE (settings.holdsTextNotUtf8 ("transpose"));
    EXPECT_FALSE (settings.holdsTextNotUtf8 ("ui.presetBar"));

    const auto contains = [] (const std::string& text, const std::string& part)
    { return text.find (part) != std::string::npos; };

    // Saved unchanged: every odd string as it stood, the list elements after
    // the lists' own.
    settings.recentFiles.insert (0, "/sons/Novo.sf2");
    ASSERT_TRUE (settings.save());
    auto saved = bytesOf (file);
    EXPECT_TRUE (contains (saved, "\"/sons/Outro.sfz\",\r\n    \"/sons/Ruim" + surrogate + ".sf2\"\r\n  ]")) << saved;
    EXPECT_TRUE (contains (saved, "\"/sons" + overlong + "\"")) << saved;
    EXPECT_TRUE (contains (saved, "\"usb" + ff + "\"")) << saved;
    EXPECT_TRUE (contains (saved, "\"/pads" + surrogate + "\"")) << saved;
    // None of the odd strings is written as U+FFFD.
    EXPECT_FALSE (contains (saved, "\xef\xbf\xbd")) << saved;

    // Changed, a value is written as it is now; a full list has no room left.
    settings.setValue ("midi.disabledDevices", "usb-2");
    EXPECT_FALSE (settings.holdsTextNotUtf8 ("midi.disabledDevices"));

    // Filling recentFiles up to maxRecentFiles leaves no room for the kept element, so "Ruim" is
    // not written.
    while (settings.recentFiles.size() < limits::maxRecentFiles)
        settings.recentFiles.add ("/sons/" + juce::String (settings.recentFiles.size()) + ".sf2");

    ASSERT_TRUE (settings.save());
    saved = bytesOf (file);
    EXPECT_TRUE (contains (saved, "\"usb-2\"")) << saved;
    EXPECT_FALSE (contains (saved, "Ruim")) << saved;
    EXPECT_TRUE (contains (saved, "\"/pads" + surrogate + "\"")) << saved;
    // Two odd strings are left: the searchDirectories path, whose list still has room, and the
    // unchanged pads.folder.
    EXPECT_EQ (jsonfile::read (file, limits::maxSettingsFileBytes).textsNotUtf8, 2);
}

// A value given twice in the file (which the program never writes): the one
// in effect is the later, and so are the bytes written back for it.
TEST (AppSettings, AValueGivenTwiceWritesBackTheBytesOfTheOneInEffect)
{
    test::TempFolder folder;
    const auto file = folder.child ("settings.json");
    // Both read as the same text.
    const std::string original = "{\"values\": {\"pads.folder\": \"/pads\xe9\", \"transpose\": 1, "
                                 "\"pads.folder\": \"/pads\xe8\"}}";
    ASSERT_TRUE (file.replaceWithData (original.data(), original.size()));

    AppSettings settings (file);
    settings.load();
    EXPECT_EQ (settings.getValue ("pads.folder").toString(), utf8 ("/pads\xef\xbf\xbd"));
    EXPECT_TRUE (settings.holdsTextNotUtf8 ("pads.folder"));

    ASSERT_TRUE (settings.save());
    const auto saved = bytesOf (file);
    // Only the later value's bytes are written, and the earlier byte appears nowhere.
    EXPECT_NE (saved.find ("\"pads.folder\": \"/pads\xe8\""), std::string::npos) << saved;
    EXPECT_EQ (saved.find ("\xe9"), std::string::npos) << saved;
}

// A list of many paths that are not UTF-8: each element takes its own kept
// bytes in work that grows with the list, not with its square.
TEST (AppSettings, ALongListOfOddPathsIsPlacedInWorkLinearInIt)
{
    test::TempFolder folder;
    const auto file = folder.child ("settings.json");
    // Each of the 2000 paths carries a byte that is not UTF-8, so every element gets its own kept
    // bytes.
    constexpr int paths = 2000;
    std::string original = "{\"recentFiles\": [";

    for (int i = 0; i < paths; ++i)
        original += (i > 0 ? ", \"/sons/" : "\"/sons/") + std::to_string (i) + "\xe9.sf2\"";

    original += "]}";
    ASSERT_TRUE (file.replaceWithData (original.data(), original.size()));

    // The counter runs across tests, so only the difference is checked.
    const auto before = jsonfile::keptPlacesVisited();
    AppSettings settings (file);
    settings.load();
    // The bound is 4 visits per element, 8000 here, far below the 4,000,000 a square would give.
    EXPECT_LE (jsonfile::keptPlacesVisited() - before, 4 * paths) << "not the list's length squared";
    // Every path is odd, so all of them are left out of the list.
    EXPECT_TRUE (settings.recentFiles.isEmpty());

    // The first ones as far as the list's limit allows, each its own bytes.
    ASSERT_TRUE (settings.save());
    const auto saved = bytesOf (file);
    EXPECT_NE (saved.find ("\"/sons/0\xe9.sf2\""), std::string::npos) << saved;
    // The elements at indexes 0 to maxRecentFiles − 1 are written back, and the one at index
    // maxRecentFiles is not.
    EXPECT_NE (saved.find ("\"/sons/" + std::to_string (limits::maxRecentFiles - 1) + "\xe9.sf2\""), std::string::npos)
        << saved;
    EXPECT_EQ (saved.find ("\"/sons/" + std::to_string (limits::maxRecentFiles) + "\xe9.sf2\""), std::string::npos)
        << saved;
}

TEST (AppSettings, AFailedSaveLeavesTheOldFileIntact)
{
    test::TempFolder folder;
    const auto file = folder.child ("settings.json");

    AppSettings settings (file);
    settings.setValue ("transpose", 3);
    ASSERT_TRUE (settings.save());
    const auto before = bytesOf (file);

    // 20000 copies of four characters make 80000 bytes, far more than the 1024-byte limit below.
    settings.setValue ("audioDeviceState", juce::String::repeatedString ("<x/>", 20000));
    {
        // The limit holds only within this block, so the checks after it run without it.
        test::FileSizeLimit fullDisk (1024);
        EXPECT_FALSE (settings.save());
    }

    EXPECT_EQ (bytesOf (file), before);
    // No other file is left in the folder after the failed save.
    EXPECT_EQ (folder.entryNames(), juce::StringArray ("settings.json"));

    AppSettings back (file);
    back.load();
    EXPECT_TRUE (back.getValue ("transpose").equalsWithSameType (3));
}

TEST (AppSettings, SearchDirectoryRule)
{
    test::TempFolder folder;
    AppSettings settings (folder.child ("settings.json"));

    std::vector<juce::File> dirs;
    // 22 directories, two more than the 20 the list ends with.
    for (int i = 0; i < 22; ++i)
    {
        dirs.push_back (folder.child ("d" + juce::String (i)));
        ASSERT_TRUE (dirs.back().createDirectory());
    }

    const auto plainFile = folder.child ("file.txt");
    ASSERT_TRUE (plainFile.create());

    settings.addSearchDirectory (dirs[0]);
    settings.addSearchDirectory (dirs[1]);
    settings.addSearchDirectory (dirs[2]);
    // A plain file, a path that does not exist and an empty File are not added. The list runs
    // newest first.
    settings.addSearchDirectory (plainFile);
    settings.addSearchDirectory (folder.child ("deleted"));
    settings.addSearchDirectory (juce::File());
    EXPECT_EQ (settings.searchDirectories,
               juce::StringArray (dirs[2].getFullPathName(), dirs[1].getFullPathName(), dirs[0].getFullPathName()));

    settings.addSearchDirectory (dirs[0]); // third place moves to the front, once
    EXPECT_EQ (settings.searchDirectories,
               juce::StringArray (dirs[0].getFullPathName(), dirs[2].getFullPathName(), dirs[1].getFullPathName()));

    // A path differing only in case is another entry.
    settings.searchDirectories.add (dirs[1].getFullPathName().toUpperCase());
    settings.addSearchDirectory (dirs[1]);
    EXPECT_EQ (settings.searchDirectories.size(), 4);
    EXPECT_EQ (settings.searchDirectories[3], dirs[1].getFullPathName().toUpperCase());

    // Before this loop the list is d1, d0, d2, D1. Adding d3 to d21 puts 19 entries in front, 23
    // in all. Cutting to 20 drops d0, d2 and the upper-case path, which leaves d21…d3 and then d1.
    for (int i = 3; i < 22; ++i)
        settings.addSearchDirectory (dirs[(size_t) i]);

    ASSERT_EQ (settings.searchDirectories.size(), 20);
    EXPECT_EQ (settings.searchDirectories[0], dirs[21].getFullPathName());
    EXPECT_EQ (settings.searchDirectories[18], dirs[3].getFullPathName());
    EXPECT_EQ (settings.searchDirectories[19], dirs[1].getFullPathName()) << "the three oldest were dropped";
    // save was never called, so the file does not exist.
    EXPECT_FALSE (folder.child ("settings.json").exists()) << "adding does not save";
}
} // namespace
