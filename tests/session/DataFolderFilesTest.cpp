// Every JSON file of the data folder against special files and unusual
// contents: what is taken, what is kept aside, and what is written back.
#include "engine/ControlQueue.h"
#include "session/AppSettings.h"
#include "session/JsonFile.h"
#include "session/LibraryManager.h"
#include "session/Limits.h"
#include "session/MidiLearn.h"
#include "session/PresetManager.h"
#include "support/BareProcessor.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr
{
namespace
{
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    // U+1F3B9, beyond the Basic Multilingual Plane: four bytes of UTF-8, a
    // surrogate pair as a JSON escape.
    const juce::String keyboard = utf8 ("\xf0\x9f\x8e\xb9");
    const juce::String replacement = utf8 ("\xef\xbf\xbd");

    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* o = new juce::DynamicObject();
        for (const auto& [name, value] : members)
            o->setProperty (name, value);
        return juce::var (o);
    }

    juce::var list (std::initializer_list<juce::var> elements)
    {
        return juce::Array<juce::var> (elements);
    }

    // What a reader does with a file it cannot use: the settings and the
    // library move it aside and log it; a preset is left out of the list and
    // left alone, and so is a "midi.ccMap" that is not a mapping list.
    enum class WhenUnusable
    {
        keptAside,
        leftAlone
    };

    // One kind of file, read and written back as the program does.
    struct Kind
    {
        const char* label;
        const char* fileName;
        std::int64_t maxBytes; // 0: not a file of its own
        juce::String logPrefix;
        // A valid file in the writer's layout whose probed text holds `text`.
        std::function<juce::String (const juce::var& text)> document;
        // A file of the right syntax with a member of another type.
        juce::String wrongType;
        WhenUnusable whenUnusable;
        // Reads as at start-up: the probed text, or nothing when not taken.
        std::function<std::optional<juce::String> (const juce::File&)> load;
        std::function<void (const juce::File&)> loadAndSave;
        // The one line of a file read with a string that was not UTF-8.
        juce::String notUtf8Line;
        // The probed text is a path: one that was not UTF-8 names no file
        // and is left out (read as empty).
        bool probesAPath = false;
    };

    juce::String settingsDocument (const juce::var& firstRecent, const juce::var& values)
    {
        return jsonfile::toText (
            object ({{"recentFiles", list ({firstRecent})}, {"searchDirectories", list ({})}, {"values", values}}));
    }

    juce::String ccMapText (const juce::var& label)
    {
        return jsonfile::toText (
            list ({object ({{"param", "layer1_volume"}, {"cc", 7}, {"channel", 1}, {"label", label}})}), true);
    }

    juce::String libraryDocument (const juce::var& folder, const juce::var& instruments)
    {
        // As the start-up check leaves an entry whose file is gone.
        const auto entry = object ({{"id", "0123456789abcdef0123456789abcdef"},
                                    {"path", "/nao/existe/Piano.sf2"},
                                    {"fileName", "Piano.sf2"},
                                    {"format", "sf2"},
                                    {"name", "Piano"},
                                    {"sizeBytes", 1234},
                                    {"modifiedMs", 0},
                                    {"addedMs", 0},
                                    {"missing", true},
                                    {"folder", folder},
                                    {"instruments", instruments}});

        return jsonfile::toText (object ({{"format", "kzr-library"}, {"version", 1}, {"entries", list ({entry})}}));
    }

    juce::String libraryDocument (const juce::var& folder)
    {
        return libraryDocument (folder,
                                list ({object ({{"index", 0}, {"bank", 0}, {"program", 0}, {"name", "Grand"}})}));
    }

    juce::String presetDocument (const juce::String& key, const juce::var& value)
    {
        const auto root = Preset().toVar();
        root.getDynamicObject()->setProperty (juce::Identifier (key), value);
        return jsonfile::toText (root);
    }

    juce::String presetDocument (const juce::var& name)
    {
        return presetDocument ("name", name);
    }

    std::optional<juce::String> loadSettings (const juce::File& file)
    {
        AppSettings settings (file);
        settings.load();

        if (settings.getValue ("transpose").isVoid())
            return std::nullopt;

        return settings.recentFiles.isEmpty() ? juce::String() : settings.recentFiles[0];
    }

    // The mapping beside the probed text must come back from MIDI learn.
    std::optional<juce::String> loadCcMap (const juce::File& file)
    {
        AppSettings settings (file);
        settings.load();
        test::BareProcessor processor;
        ControlQueue queue;
        MidiLearn learn (processor, queue, settings);
        juce::var stored;

        if (!learn.getMapping ("layer1_volume").has_value() ||
            !jsonfile::parse (jsonfile::textOf (settings.getValue ("midi.ccMap")), stored))
            return std::nullopt;

        return jsonfile::textOf (stored[0]["label"]);
    }

    std::optional<juce::String> loadLibrary (const juce::File& file)
    {
        LibraryManager library (file);
        library.load();

        if (library.entries.empty() || library.entries[0].instruments.empty())
            return std::nullopt;

        return library.entries[0].folder;
    }

    std::optional<juce::String> loadPreset (const juce::File& file)
    {
        PresetManager manager (file.getParentDirectory());
        manager.scan();
        Preset preset;

        if (manager.presets.size() != 1 || !manager.load (file, preset))
            return std::nullopt;

        return preset.name;
    }

    const std::vector<Kind>& kinds()
    {
        static const std::vector<Kind> all{
            {"settings", "settings.json", limits::maxSettingsFileBytes, "KZR ajustes: ",
             [] (const juce::var& text) {
                 return settingsDocument (text, object ({{"transpose", 2}}));
             },
             "{\"recentFiles\": {\"0\": \"/a\"}, \"searchDirectories\": [], \"values\": {\"transpose\": 2}}",
             WhenUnusable::keptAside, loadSettings,
             [] (const juce::File& file)
             {
                 AppSettings settings (file);
                 settings.load();
                 settings.save();
             },
             "KZR ajustes: settings.json: 1 texto fora de UTF-8 lido com U+FFFD, o resto mantido", true},
            {"midi.ccMap",
             "settings.json",
             0,
             {},
             [] (const juce::var& text) {
                 return settingsDocument ("/a", object ({{"transpose", 2}, {"midi.ccMap", ccMapText (text)}}));
             },
             settingsDocument ("/a",
                               object ({{"transpose", 2},
                                        {"midi.ccMap", list ({object ({{"param", "layer1_volume"}, {"cc", 7}})})}})),
             WhenUnusable::leftAlone,
             loadCcMap,
             [] (const juce::File& file)
             {
                 AppSettings settings (file);
                 settings.load();
                 test::BareProcessor processor;
                 ControlQueue queue;
                 MidiLearn learn (processor, queue, settings);
                 settings.save();
             },
             "KZR ajustes: settings.json: 1 texto fora de UTF-8 lido com U+FFFD, o resto mantido"},
            {"library", "library.json", limits::maxLibraryFileBytes,
             "KZR biblioteca: ", [] (const juce::var& folder) { return libraryDocument (folder); },
             libraryDocument ("Sons", "Grand"), WhenUnusable::keptAside, loadLibrary,
             [] (const juce::File& file)
             {
                 LibraryManager library (file);
                 library.load();
                 library.save();
             },
             "KZR biblioteca: library.json: 1 texto fora de UTF-8 lido com U+FFFD, o resto mantido"},
            {"preset",
             "Piano.kzrpreset",
             limits::maxPresetFileBytes,
             {},
             [] (const juce::var& name) { return presetDocument (name); },
             presetDocument ("layers", "Piano"),
             WhenUnusable::leftAlone,
             loadPreset,
             [] (const juce::File& file)
             {
                 PresetManager manager (file.getParentDirectory());
                 Preset preset;
                 ASSERT_TRUE (manager.load (file, preset));
                 ASSERT_TRUE (jsonfile::write (file, preset.toVar()));
             },
             "KZR presets: Piano.kzrpreset: 1 texto fora de UTF-8 lido com U+FFFD, o resto mantido"},
        };

        return all;
    }

    // The file type and size as lstat sees them, and the bytes of a small
    // regular file: what must survive untouched, wherever it ends up.
    std::string signatureOf (const juce::File& file)
    {
        struct stat info;

        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return "nothing";

        auto signature = std::to_string (info.st_mode & S_IFMT) + "/" + std::to_string (info.st_size);

        if (S_ISREG (info.st_mode) && info.st_size < 1024 * 1024)
            signature += "/" + bytesOf (file);

        return signature;
    }

    // Loads through the kind's reader and checks that the file was either
    // taken with the expected text, or left out and kept as it was. A file
    // whose probed text was not UTF-8 says so in one line.
    void expectOutcome (const Kind& kind, const juce::String& label, const juce::File& file,
                        const std::optional<juce::String>& expectedText, bool notUtf8 = false)
    {
        SCOPED_TRACE (juce::String (kind.label) + ", " + label);
        const auto before = signatureOf (file);
        const auto aside = file.getSiblingFile (file.getFileName() + ".bad");

        test::LogCapture log;
        const auto text = kind.load (file);
        const auto logged = kind.logPrefix + file.getFileName() + " ilegivel, guardado como " + aside.getFileName();

        EXPECT_EQ (text, notUtf8 && kind.probesAPath ? std::optional<juce::String> ("") : expectedText);

        if (notUtf8)
        {
            EXPECT_EQ (log.lines(), juce::StringArray (kind.notUtf8Line));
        }

        if (expectedText.has_value() || kind.whenUnusable == WhenUnusable::leftAlone)
        {
            EXPECT_EQ (signatureOf (file), before);
            EXPECT_FALSE (aside.exists());
            EXPECT_FALSE (log.contains ("ilegivel"));
        }
        else
        {
            EXPECT_EQ (signatureOf (file), "nothing");
            EXPECT_EQ (signatureOf (aside), before);
            EXPECT_TRUE (log.contains (logged)) << log.lines().joinIntoString ("\n");
        }
    }
} // namespace

// A FIFO would block the reader for ever and /dev/zero never ends: neither is
// read. Should that come back, the test harness's time limit ends the run.
TEST (DataFolderFiles, SpecialFilesAreNeverReadAndKeptAsTheyWere)
{
    for (const auto& kind : kinds())
    {
        if (kind.maxBytes == 0)
            continue;

        struct Case
        {
            const char* label;
            std::function<bool (const juce::File&)> make;
        };

        const Case cases[] = {
            {"FIFO", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }},
            {"link to /dev/zero",
             [] (const juce::File& f) { return ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()) == 0; }},
            // Sparse: it takes no room, and it is never read.
            {"one byte over the limit", [&kind] (const juce::File& f)
             { return f.create() && ::truncate (f.getFullPathName().toRawUTF8(), kind.maxBytes + 1) == 0; }},
        };

        for (const auto& c : cases)
        {
            test::TempFolder folder;
            const auto file = folder.child (kind.fileName);
            ASSERT_TRUE (c.make (file)) << c.label;
            expectOutcome (kind, c.label, file, std::nullopt);
        }
    }
}

TEST (DataFolderFiles, ContentsAreTakenOrKeptAsideAndWrittenBackExactly)
{
    const auto loneHalves = utf8 ("a\xef\xbf\xbd"
                                  "b\xef\xbf\xbd");

    struct Case
    {
        const char* label;
        std::function<std::string (const Kind&)> content;
        std::optional<juce::String> text;                   // nothing: not taken
        std::function<std::string (const Kind&)> afterSave; // empty: not written back
        bool notUtf8 = false;
    };

    const auto documentOf = [] (const juce::var& text)
    { return [text] (const Kind& k) { return k.document (text).toStdString(); }; };
    // The probed text's bytes as an older program wrote them, unchecked.
    const auto documentWithBytes = [] (const std::string& bytes)
    {
        return [bytes] (const Kind& k)
        {
            auto document = k.document ("@odd@").toStdString();
            return document.replace (document.find ("@odd@"), 5, bytes);
        };
    };
    const auto r = std::string ("\xef\xbf\xbd");

    const Case cases[] = {
        {"plain text", documentOf (utf8 ("\xc3\x93rg\xc3\xa3o")), utf8 ("\xc3\x93rg\xc3\xa3o"),
         documentOf (utf8 ("\xc3\x93rg\xc3\xa3o"))},
        {"a member of another type", [] (const Kind& k) { return k.wrongType.toStdString(); }, std::nullopt, {}},
        // What common writers emit for characters beyond the first plane.
        {"surrogate pair",
         [] (const Kind& k) { return k.document (keyboard).replace (keyboard, "\\ud83c\\uDFB9").toStdString(); },
         keyboard, documentOf (keyboard)},
        {"lone surrogates",
         [] (const Kind& k)
         { return k.document ("a@1@b@2@").replace ("@1@", "\\ud83c").replace ("@2@", "\\udfb9").toStdString(); },
         loneHalves, documentOf (loneHalves)},
        {"array where text is expected", documentOf (list ({"x"})), juce::String(), {}},
        // Not UTF-8, as older programs and other tools wrote them: read with
        // U+FFFD, the rest kept, and written back as they stood.
        {"surrogate form (an emoji as CESU-8)",
         documentWithBytes ("a\xed\xa0\xbd\xed\xb8\x80"
                            "b"),
         utf8 (("a" + r + r + r + r + r + r + "b").c_str()),
         documentWithBytes ("a\xed\xa0\xbd\xed\xb8\x80"
                            "b"),
         true},
        {"overlong form",
         documentWithBytes ("a\xc0\xaf"
                            "b"),
         utf8 (("a" + r + r + "b").c_str()),
         documentWithBytes ("a\xc0\xaf"
                            "b"),
         true},
        {"byte FF",
         documentWithBytes ("a\xff"
                            "b"),
         utf8 (("a" + r + "b").c_str()),
         documentWithBytes ("a\xff"
                            "b"),
         true},
    };

    for (const auto& kind : kinds())
    {
        for (const auto& c : cases)
        {
            test::TempFolder folder;
            const auto file = folder.child (kind.fileName);
            const auto content = c.content (kind);
            ASSERT_TRUE (file.replaceWithData (content.data(), content.size()));
            expectOutcome (kind, c.label, file, c.text, c.notUtf8);

            if (c.afterSave)
            {
                SCOPED_TRACE (juce::String (kind.label) + ", " + c.label);
                kind.loadAndSave (file);
                EXPECT_EQ (bytesOf (file), c.afterSave (kind));
            }
        }
    }
}

// Settings (here through MIDI learn, which saves on every change) and the
// library: a failed save says so to its caller and in one log line for as
// long as it fails for the same reason, and the old file stays as it was.
TEST (DataFolderFiles, FailedSavesAreReportedOnceAndKeepTheOldFile)
{
    test::TempFolder folder;
    const auto settingsFile = folder.child ("settings.json");
    const auto libraryFile = folder.child ("library.json");

    AppSettings settings (settingsFile);
    settings.setValue ("audioDeviceState", juce::String::repeatedString ("<x/>", 2000));
    test::BareProcessor processor;
    ControlQueue queue;
    MidiLearn learn (processor, queue, settings);
    ASSERT_TRUE (learn.save());

    LibraryManager library (libraryFile);
    for (int i = 0; i < 20; ++i)
    {
        LibraryEntry entry;
        entry.id = juce::String::toHexString (i).paddedLeft ('0', 32);
        entry.ref.path = "/nao/existe/Piano " + juce::String (i) + ".sf2";
        entry.instruments.push_back ({0, 0, 0, "Grand"});
        library.entries.push_back (entry);
    }
    ASSERT_TRUE (library.save());

    struct Case
    {
        juce::File file;
        std::function<bool()> save;
    };

    const Case cases[] = {
        {settingsFile,
         [&]
         {
             learn.startLearning ("layer1_volume");
             ControlQueue::Word word;
             word.kind = ControlQueue::Word::controller;
             word.number = 7;
             word.channel = 1;
             queue.push (word.pack());
             learn.drainControlQueue();
             return learn.getMapping ("layer1_volume").has_value() && learn.isSaved();
         }},
        {libraryFile, [&] { return library.save(); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        const auto before = bytesOf (c.file);
        test::LogCapture log;
        {
            test::FileSizeLimit fullDisk (1024);
            EXPECT_FALSE (c.save());
            EXPECT_FALSE (c.save());
        }

        EXPECT_EQ (log.lines(), juce::StringArray ("KZR erro: nao foi possivel gravar " + c.file.getFullPathName() +
                                                   ": limite de tamanho de arquivo atingido"));
        EXPECT_EQ (bytesOf (c.file), before);
        EXPECT_EQ (folder.entryNames(), juce::StringArray ("library.json", "settings.json"));

        EXPECT_TRUE (c.save());
    }
}
} // namespace kzr
