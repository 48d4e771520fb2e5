/*
 * Tests how PresetManager lists and loads the preset files of one folder. scan rebuilds the
 * presets list, giving each readable file's name, description, file and modification time. The
 * list is ordered by name ignoring case, with the file name breaking ties. Files that are not
 * valid presets are left out with one log line each, which is repeated only after they change.
 * load reads one file into a Preset and leaves it untouched when refused. makeSafeFileName turns a
 * preset name into a file name that fits the byte limit.
 */
#include "instruments/Utf8Text.h"
#include "support/LogCapture.h"
#include "support/OddNames.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <session/JsonFile.h>
#include <session/Limits.h>
#include <session/PresetManager.h>

#include <functional>
#include <sys/stat.h>

namespace
{
using namespace kzr;

// Reads the non-ASCII literals of these tests as UTF-8 when making them into juce Strings.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Writes a preset called `name` into `file` the way the program saves one.
void writePreset (const juce::File& file, const juce::String& name, const juce::String& description = {})
{
    Preset preset;
    preset.name = name;
    preset.description = description;
    // A fatal assertion inside a void helper returns only from the helper, so the calling test
    // goes on after a failed write.
    ASSERT_TRUE (jsonfile::write (file, preset.toVar())) << file.getFullPathName();
}

void writeText (const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE (jsonfile::replaceWithText (file, text)) << file.getFullPathName();
}

// Names in list order, so joining them checks the order scan produced.
juce::StringArray listedNames (const PresetManager& manager)
{
    juce::StringArray names;
    for (const auto& info : manager.presets)
        names.add (info.name);
    return names;
}

// File names rather than preset names, for checks where several presets share a name.
juce::StringArray listedFiles (const PresetManager& manager)
{
    juce::StringArray names;
    for (const auto& info : manager.presets)
        names.add (info.file.getFileName());
    return names;
}

TEST (PresetFolder, EmptyOrMissingFolderGivesEmptyList)
{
    test::TempFolder folder;
    PresetManager manager (folder.get());
    // A stale entry placed by hand must be gone after scanning, so scan replaces the list rather
    // than adding to it.
    manager.presets.push_back ({"stale", {}, {}, {}});
    manager.scan();
    EXPECT_TRUE (manager.presets.empty());

    // A folder that does not exist scans to an empty list instead of failing.
    PresetManager missing (folder.child ("nada"));
    missing.scan();
    EXPECT_TRUE (missing.presets.empty());
}

TEST (PresetFolder, OrderedByNameIgnoringCase)
{
    test::TempFolder folder;
    writePreset (folder.child ("1.kzrpreset"), "beta");
    writePreset (folder.child ("2.kzrpreset"), "Alpha");
    writePreset (folder.child ("3.kzrpreset"), "alpha2");
    writePreset (folder.child ("4.kzrpreset"), "a_x"); // '_' sorts after every upper-case letter
    writePreset (folder.child ("5.kzrpreset"), "aB");
    writePreset (folder.child ("6.kzrpreset"), utf8 ("Órgão"));

    PresetManager manager (folder.get());
    manager.scan();
    // Compared upper-cased: AB before ALPHA before ALPHA2 before A_X, because '_' follows 'L',
    // then BETA, and Órgão last since Ó lies beyond ASCII.
    EXPECT_EQ (listedNames (manager).joinIntoString ("|"), utf8 ("aB|Alpha|alpha2|a_x|beta|Órgão"));
}

TEST (PresetFolder, EqualNamesKeepOneOrderAcrossScansAndFolders)
{
    // The same files created in two folders in opposite orders, so that the
    // system lists them differently: the order must not follow the listing.
    const char* const files[] = {"c.kzrpreset", "A.kzrpreset", "b.kzrpreset", "B.kzrpreset", "d.kzrpreset"};
    const char* const names[] = {"Piano", "PIANO", "piano", "Piano", "Cordas"};

    test::TempFolder forward, backward;
    for (int i = 0; i < 5; ++i)
        writePreset (forward.child (files[i]), names[i]);
    for (int i = 4; i >= 0; --i)
        writePreset (backward.child (files[i]), names[i]);

    // Cordas comes first by name; the four spellings of Piano tie ignoring case and follow their
    // file names A, B, b, c, upper-case before lower-case.
    const auto expected = juce::String ("d.kzrpreset|A.kzrpreset|B.kzrpreset|b.kzrpreset|c.kzrpreset");

    for (const auto* folder : {&forward, &backward})
    {
        PresetManager manager (folder->get());

        // Three scans with the same manager show that the order also holds from one scan to the
        // next.
        for (int scan = 0; scan < 3; ++scan)
        {
            manager.scan();
            EXPECT_EQ (listedFiles (manager).joinIntoString ("|"), expected);
        }
    }
}

TEST (PresetFolder, ListsOnlyReadablePresetFiles)
{
    test::TempFolder folder;
    writePreset (folder.child ("Balada.kzrpreset"), "Balada", utf8 ("Lenta, só piano"));
    // A preset with an empty name is still listed.
    writePreset (folder.child ("Sem Nome.kzrpreset"), "");
    writePreset (folder.child ("Maiusculas.KZRPRESET"), "Maiusculas");
    writePreset (folder.child (".oculto.kzrpreset"), "Oculto");

    // Not listed although they hold valid presets: other names, a folder and
    // the temporary file of an interrupted save.
    writePreset (folder.child ("outro.json"), "Outro");
    writePreset (folder.child ("quase.kzrpreset.bak"), "Quase");
    writePreset (folder.child ("Balada.kzrpreset.tmp-0123456789abcdef"), "Temporario");
    // The extension is matched ignoring case only for ASCII letters: ſ would upper-case to S, yet
    // this file must not be listed.
    writePreset (folder.child (utf8 ("truque.kzrpreſet")), "Truque"); // long s upper-cases to S
    ASSERT_TRUE (folder.child ("Pasta.kzrpreset").createDirectory());

    // Not listed: not presets, or not readable.
    writeText (folder.child ("texto.kzrpreset"), "isto nao e JSON");
    writeText (folder.child ("vazio.kzrpreset"), "");
    writeText (folder.child ("biblioteca.kzrpreset"), "{\"format\": \"kzr-library\", \"version\": 1, \"layers\": []}");
    writeText (folder.child ("v2.kzrpreset"), "{\"format\": \"kzr-preset\", \"version\": 2, \"layers\": []}");
    writeText (folder.child ("semcamadas.kzrpreset"), "{\"format\": \"kzr-preset\", \"version\": 1}");
    // 200000 opening brackets nest deeper than the reader accepts, so this file logs the same
    // reason as the plain text and the empty file.
    writeText (folder.child ("fundo.kzrpreset"), "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": [" +
                                                     juce::String::repeatedString ("[", 200000) + "]}");
    // A FIFO would block a reader that opened it.
    ASSERT_EQ (::mkfifo (folder.child ("fila.kzrpreset").getFullPathName().toRawUTF8(), 0600), 0);

    PresetManager manager (folder.get());
    // The capture collects only the lines written while it exists, which here means the lines of
    // the scans below.
    test::LogCapture log;
    manager.scan();

    EXPECT_EQ (listedFiles (manager).joinIntoString ("|"),
               "Balada.kzrpreset|Maiusculas.KZRPRESET|.oculto.kzrpreset|Sem Nome.kzrpreset");

    // Each preset file passed over says why, in one line; the folder and the
    // files of other names are no preset files.
    const auto left = [] (const char* file, const char* why)
    { return "KZR presets: \"" + juce::String (file) + "\" deixado de fora: " + utf8 (why); };
    auto lines = log.lines();
    // Both lists are sorted before comparing, so the test does not depend on the order in which
    // files are logged.
    lines.sort (false);
    juce::StringArray expected{
        left ("biblioteca.kzrpreset", "formato \"kzr-library\", n\xc3\xa3o \"kzr-preset\""),
        left ("fila.kzrpreset", "n\xc3\xa3o \xc3\xa9 um arquivo comum"),
        left ("fundo.kzrpreset", "n\xc3\xa3o \xc3\xa9 JSON v\xc3\xa1lido"),
        left ("semcamadas.kzrpreset", "sem a lista \"layers\""),
        left ("texto.kzrpreset", "n\xc3\xa3o \xc3\xa9 JSON v\xc3\xa1lido"),
        left ("v2.kzrpreset", "vers\xc3\xa3o 2, n\xc3\xa3o 1"),
        left ("vazio.kzrpreset", "n\xc3\xa3o \xc3\xa9 JSON v\xc3\xa1lido"),
    };
    expected.sort (false);
    EXPECT_EQ (lines, expected);

    // The folder is scanned again at every sheet and preset change: a file
    // is said again only once it changed, or came back after it was mended.
    manager.scan();
    // A second scan with nothing changed adds no line.
    EXPECT_EQ (log.lines().size(), expected.size());
    writeText (folder.child ("v2.kzrpreset"), "{\"format\": \"kzr-preset\", \"version\": 3, \"layers\": []}");
    writePreset (folder.child ("semcamadas.kzrpreset"), "Consertado");
    // Only v2 is said again, with its new version; semcamadas, now a valid preset, adds no line
    // and is listed.
    manager.scan();
    EXPECT_EQ (log.lines().size(), expected.size() + 1);
    EXPECT_EQ (log.lines()[log.lines().size() - 1], left ("v2.kzrpreset", "vers\xc3\xa3o 3, n\xc3\xa3o 1"));
    writeText (folder.child ("semcamadas.kzrpreset"), "{\"format\": \"kzr-preset\", \"version\": 1}");
    // After being mended and broken again, semcamadas is said once more, and only once across two
    // scans.
    manager.scan();
    manager.scan();
    EXPECT_EQ (log.lines().size(), expected.size() + 2);
    EXPECT_EQ (log.lines()[log.lines().size() - 1], left ("semcamadas.kzrpreset", "sem a lista \"layers\""));
    // The hidden file is listed as Oculto, the name saved inside it, while the preset with an
    // empty name shows its file name without the extension.
    EXPECT_EQ (listedNames (manager).joinIntoString ("|"), "Balada|Maiusculas|Oculto|Sem Nome");

    const auto& first = manager.presets.front();
    EXPECT_EQ (first.description, utf8 ("Lenta, só piano"));
    EXPECT_EQ (first.file, folder.child ("Balada.kzrpreset"));
    // The listed time is the file's own last modification time.
    EXPECT_EQ (first.modificationTime, first.file.getLastModificationTime());
}

// Names from old archives: a preset file whose name is not UTF-8 is passed
// over with one log line, the others are listed; a valid name keeps its
// bytes.
TEST (PresetFolder, NamesThatAreNotUtf8LeaveTheOtherPresetsListed)
{
    // Each odd name is written as raw bytes next to a normal preset; a name that is valid UTF-8 is
    // listed with the same bytes, any other is skipped with one line giving the folder and the
    // bytes through oneLineOfBytes.
    for (const auto& odd : test::oddNames())
    {
        SCOPED_TRACE (odd.what);
        test::TempFolder folder;
        writePreset (folder.child ("Balada.kzrpreset"), "Balada");
        const auto preset = Preset().toVar();
        const auto text = jsonfile::toText (preset);
        ASSERT_TRUE (test::writeFileNamed (folder.get(), odd.bytes + ".kzrpreset", text.toStdString()));
        test::LogCapture log;

        PresetManager manager (folder.get());
        manager.scan();

        if (odd.utf8)
        {
            ASSERT_EQ (manager.presets.size(), 2u);
            EXPECT_TRUE (listedFiles (manager).contains (juce::String::fromUTF8 ((odd.bytes + ".kzrpreset").c_str())));
            EXPECT_TRUE (log.lines().isEmpty());
        }
        else
        {
            EXPECT_EQ (listedFiles (manager), juce::StringArray ("Balada.kzrpreset"));
            EXPECT_EQ (log.lines(), juce::StringArray ("KZR pasta: 1 nome fora de UTF-8 ignorado em " +
                                                       folder.get().getFullPathName() + ": \"" +
                                                       utf8::oneLineOfBytes (odd.bytes) + ".kzrpreset\""));
        }
    }
}

// A folder of presets from an older build, strings that are not UTF-8 in
// each: the scan says so in one line, counted and the first names shown;
// a single file keeps its own line, and nothing is said again while the
// files stay as they are.
TEST (PresetFolder, FilesWithOddStringsAreSaidInOneLine)
{
    test::TempFolder folder;
    writePreset (folder.child ("Bom.kzrpreset"), "Bom");

    const auto writeOdd = [&folder] (const juce::String& fileName, const std::string& odd)
    {
        Preset preset;
        preset.name = "@";
        auto text = jsonfile::toText (preset.toVar()).toStdString();
        // Saves a preset named @, then replaces the 3 bytes of the quoted @ with the given raw
        // bytes in quotes, so the file holds exactly those bytes as the name string.
        text.replace (text.find ("\"@\""), 3, "\"" + odd + "\"");
        ASSERT_TRUE (folder.child (fileName).replaceWithData (text.data(), text.size()));
    };

    // The summary line used when several files hold such strings: the count, then the names shown.
    const auto line = [] (int files, const char* names)
    {
        return "KZR presets: " + juce::String (files) +
               " arquivos com textos fora de UTF-8 lidos com U+FFFD, o resto mantido: " + juce::String (names);
    };

    struct Case
    {
        const char* label;
        std::function<void()> change;
        juce::StringArray said;
    };

    // The cases run in order against one manager. The first names the first five files in name
    // order and counts the other 7. The second changes nothing and logs nothing. The last two
    // rewrite files, and only the rewritten ones are reported again, a single file getting its own
    // line.
    const Case cases[] = {
        {"twelve files",
         [&]
         {
             // Written from 12 down to 1, so the ascending names in the log cannot come from the
             // writing order.
             for (int i = 12; i >= 1; --i)
                 writeOdd ("Velho " + juce::String (i).paddedLeft ('0', 2) + ".kzrpreset", "Piano \xe9");
         },
         {line (12, "\"Velho 01.kzrpreset\", \"Velho 02.kzrpreset\", \"Velho 03.kzrpreset\", "
                    "\"Velho 04.kzrpreset\", \"Velho 05.kzrpreset\" e mais 7")}},
        {"scanned again unchanged", [] {}, {}},
        {"two of them changed",
         [&]
         {
             writeOdd ("Velho 07.kzrpreset", "\xe9\xe8");
             writeOdd ("Velho 03.kzrpreset", "\xe9\xe8");
         },
         {line (2, "\"Velho 03.kzrpreset\", \"Velho 07.kzrpreset\"")}},
        {"one of them changed",
         [&] { writeOdd ("Velho 12.kzrpreset", "\xe9\xe8"); },
         {"KZR presets: Velho 12.kzrpreset: 1 texto fora de UTF-8 lido com U+FFFD, o resto mantido"}},
    };

    PresetManager manager (folder.get());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        c.change();
        test::LogCapture log;
        manager.scan();
        EXPECT_EQ (log.lines(), c.said);
        // 13 is Bom plus the 12 old files: in every case the odd files stay listed, read with
        // U+FFFD.
        EXPECT_EQ (manager.presets.size(), 13u);
    }
}

TEST (PresetFolder, FileSizeLimit)
{
    test::TempFolder folder;
    Preset preset;
    preset.name = "Grande";
    const auto text = jsonfile::toText (preset.toVar());
    const auto limit = static_cast<int> (limits::maxPresetFileBytes);
    // Pins the limit at 4194304 bytes, so the padding below reaches exactly the limit and exactly
    // one byte over it.
    ASSERT_EQ (limit, 4194304);

    // Padded with blanks, which the reader accepts after the root value.
    const auto atLimit = folder.child ("limite.kzrpreset");
    const auto overLimit = folder.child ("acima.kzrpreset");
    // The padding is sized in UTF-8 bytes, since the limit counts bytes of the file, not
    // characters.
    const auto textBytes = static_cast<int> (text.getNumBytesAsUTF8());
    ASSERT_TRUE (jsonfile::replaceWithText (atLimit, text + juce::String::repeatedString (" ", limit - textBytes)));
    ASSERT_TRUE (
        jsonfile::replaceWithText (overLimit, text + juce::String::repeatedString (" ", limit + 1 - textBytes)));
    ASSERT_EQ (atLimit.getSize(), limit);
    ASSERT_EQ (overLimit.getSize(), limit + 1);

    PresetManager manager (folder.get());
    manager.scan();
    // The file of exactly the limit is listed; the one a byte over is not.
    EXPECT_EQ (listedFiles (manager).joinIntoString ("|"), "limite.kzrpreset");

    Preset read;
    // load accepts the file at the limit, and the padding after the root value does not stop the
    // name from being read.
    EXPECT_TRUE (manager.load (atLimit, read));
    EXPECT_EQ (read.name, "Grande");
}

TEST (PresetFolder, LoadRefusalsLeavePresetUnchanged)
{
    test::TempFolder folder;
    const auto good = folder.child ("bom.kzrpreset");
    writePreset (good, "Bom");

    const auto big = folder.child ("grande.kzrpreset");
    // Blanks only, one byte over the limit: this file must be refused whichever check turns it
    // away.
    ASSERT_TRUE (jsonfile::replaceWithText (
        big, juce::String::repeatedString (" ", static_cast<int> (limits::maxPresetFileBytes) + 1)));
    const auto fifo = folder.child ("fila.kzrpreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto notPreset = folder.child ("lixo.kzrpreset");
    writeText (notPreset, "{}");

    PresetManager manager (folder.get());
    Preset original;
    original.name = "Original";
    original.layers[3].instrumentName = "Cordas";

    // Refusals: an empty File, the folder itself, a missing file, a file over the size limit, a
    // FIFO, and JSON with no preset format; each must leave the copy equal to the original.
    for (const auto& file : {juce::File(), folder.get(), folder.child ("falta.kzrpreset"), big, fifo, notPreset})
    {
        auto preset = original;
        EXPECT_FALSE (manager.load (file, preset)) << file.getFullPathName();
        EXPECT_EQ (preset, original) << file.getFullPathName();
    }

    auto preset = original;
    EXPECT_TRUE (manager.load (good, preset));
    EXPECT_EQ (preset.name, "Bom");
    // A successful load replaces the whole preset, so the Cordas name on layer 3 is gone rather
    // than merged.
    EXPECT_EQ (preset.layers[3], LayerPreset());
}

TEST (PresetFolder, SafeFileName)
{
    // Control characters and characters unsafe in file names are dropped. Leading dots and blanks
    // are trimmed before cutting, and a name left empty becomes Preset. Long names are cut to 80
    // characters, or fewer where the bytes would pass the limit. For example, 79 c plus two blanks
    // and d is cut at 80 and keeps one trailing blank, and 100 three-byte characters keep 66, that
    // is 198 bytes, while 80 two-byte characters fit.
    const struct
    {
        juce::String name;
        juce::String expected;
    } cases[] = {
        {"Piano", "Piano"},
        {"", "Preset"},
        {"   \t ", "Preset"},
        {"/", "Preset"},
        {"\"#@,;:<>*^|?\\/", "Preset"},
        {"  Piano / Cordas: ao vivo  ", "Piano  Cordas ao vivo"},
        {"../../etc/passwd", "etcpasswd"},
        {"..", "Preset"},
        {".", "Preset"},
        {".oculto", "oculto"},
        {". . .nome", "nome"},
        {"fim.", "fim."},
        {utf8 ("Órgão Ç"), utf8 ("Órgão Ç")},
        {"linha\nnova\ttab\x01"
         "bell\x7f",
         "linhanovatabbell"},
        {juce::String::charToString (0x85) + "x" + juce::String::charToString (0x9f), "x"},
        {"\n", "Preset"},
        {juce::String::repeatedString ("a", 100), juce::String::repeatedString ("a", 80)},
        {juce::String::repeatedString ("b", 200), juce::String::repeatedString ("b", 80)},
        {juce::String::repeatedString ("c", 79) + "  d", juce::String::repeatedString ("c", 79) + " "},
        // 80 characters of 3 bytes each would pass the file system's limit
        // once the extension and the temporary suffix are added.
        {juce::String::repeatedString (utf8 ("音"), 100), juce::String::repeatedString (utf8 ("音"), 66)},
        {juce::String::repeatedString (utf8 ("é"), 100), juce::String::repeatedString (utf8 ("é"), 80)},
    };

    for (const auto& c : cases)
    {
        const auto safe = PresetManager::makeSafeFileName (c.name);
        EXPECT_EQ (safe, c.expected) << c.name.toRawUTF8();
        // Every result must also fit maxPresetFileNameBytes when counted in UTF-8 bytes.
        EXPECT_LE (safe.getNumBytesAsUTF8(), static_cast<size_t> (limits::maxPresetFileNameBytes));
    }
}

TEST (PresetFolder, SavedUnderSafeNameIsListedUnderPresetName)
{
    test::TempFolder folder;
    const auto name = utf8 ("  Noite: Órgão/Baixo  ");
    // Saved under the safe file name, yet listed under the full name stored inside, blanks, colon
    // and slash included.
    const auto file = folder.child (PresetManager::makeSafeFileName (name) + ".kzrpreset");
    writePreset (file, name);

    PresetManager manager (folder.get());
    manager.scan();
    ASSERT_EQ (manager.presets.size(), 1u);
    EXPECT_EQ (manager.presets[0].name, name);
    EXPECT_EQ (manager.presets[0].file.getFileName(), utf8 ("Noite ÓrgãoBaixo.kzrpreset"));
    EXPECT_EQ (folder.entryNames().size(), 1); // no temporary file left behind
}
} // namespace
