#include "session/PresetManager.h"

#include "instruments/FolderListing.h"
#include "instruments/Utf8Text.h"
#include "session/FileIdentity.h"
#include "session/JsonFile.h"
#include "session/Limits.h"

#include <algorithm>
#include <map>

namespace kzr
{
namespace
{
    const char* const presetExtension = ".kzrpreset";

    struct PresetRead
    {
        bool ok = false;
        juce::String problem; // why it is no preset, for the log
        int textsNotUtf8 = 0;
    };

    PresetRead readPresetFile (const juce::File& file, Preset& preset)
    {
        auto result = jsonfile::read (file, limits::maxPresetFileBytes);

        if (result.status == jsonfile::ReadStatus::missing)
            return {false, juce::String::fromUTF8 ("n\xc3\xa3o encontrado"), 0};

        if (result.status != jsonfile::ReadStatus::ok)
            return {false, result.problem, 0};

        if (const auto refusal = Preset::refusalOf (result.value); refusal.isNotEmpty())
            return {false, refusal, 0};

        Preset read;
        Preset::fromVar (result.value, read);

        if (!result.kept.empty())
            read.keptTexts = std::make_shared<const jsonfile::KeptTexts> (std::move (result.kept));

        preset = std::move (read);
        return {true, {}, result.textsNotUtf8};
    }

    // What the scan says of a file, and the file as it was then: said again
    // only when either changed.
    juce::String toldState (const juce::File& file, const juce::String& said)
    {
        const auto identity = FileIdentity::of (file);
        return said + "|" + juce::String (static_cast<juce::int64> (identity.device)) + ":" +
               juce::String (static_cast<juce::int64> (identity.inode)) + ":" + juce::String (identity.size) + ":" +
               juce::String (identity.modifiedNs);
    }

    // Name ignoring case; equal names by file name, so the order (which is
    // also the program-change order) is the same on every scan.
    bool comesBefore (const PresetInfo& a, const PresetInfo& b)
    {
        if (const auto byName = a.name.compareIgnoreCase (b.name); byName != 0)
            return byName < 0;

        const auto fileA = a.file.getFileName();
        const auto fileB = b.file.getFileName();

        if (const auto byFile = fileA.compareIgnoreCase (fileB); byFile != 0)
            return byFile < 0;

        return a.file.getFullPathName().compare (b.file.getFullPathName()) < 0;
    }

    // "N arquivos ...: " and the first few names in name order, escaped as
    // the log escapes outside bytes, then how many more.
    juce::String oddFilesLine (juce::StringArray names)
    {
        names.sort (true);
        const auto shown = std::min (names.size(), limits::presetOddFilesShown);
        juce::StringArray quoted;

        for (int i = 0; i < shown; ++i)
            quoted.add (utf8::quotedForLog (names[i].toRawUTF8()));

        return "KZR presets: " + juce::String (names.size()) +
               " arquivos com textos fora de UTF-8 lidos com U+FFFD, o resto mantido: " +
               utf8::firstNamesForLog (quoted, names.size());
    }

    bool isControlCharacter (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0);
    }

    juce::String withoutControlCharacters (const juce::String& text)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());

        for (auto p = text.getCharPointer(); !p.isEmpty();)
            if (const auto c = p.getAndAdvance(); !isControlCharacter (c))
                result += juce::String::charToString (c);

        return result;
    }

    // A leading dot would hide the file (and ".." is no name); blanks after it go too.
    juce::String withoutLeadingDots (juce::String text)
    {
        while (text.startsWithChar ('.') || juce::CharacterFunctions::isWhitespace (text[0]))
            text = text.substring (1);
        return text;
    }
} // namespace

PresetManager::PresetManager (const juce::File& presetFolder)
    : folder (presetFolder)
{
}

void PresetManager::scan()
{
    presets.clear();
    std::map<juce::String, juce::String> nowTold;

    // A file passed over, or read with U+FFFD, is said once while it stays
    // as it is: the folder is scanned again at every sheet and preset change.
    const auto isNews = [&] (const juce::File& file, const juce::String& said)
    {
        const auto path = file.getFullPathName();
        auto state = toldState (file, said);
        const auto before = told.find (path);
        const bool news = before == told.end() || before->second != state;
        nowTold[path] = std::move (state);
        return news;
    };

    // The files read with U+FFFD that are news, said together after the scan.
    juce::StringArray oddNames;
    juce::String oddLine;

    if (folder.isDirectory())
    {
        // Every file is listed and the name checked here: the toolkit's wildcard
        // follows the platform's letter-case rule, which differs between systems.
        folderlisting::forEach (
            folder,
            [&] (const folderlisting::Entry& entry)
            {
                if (entry.isFolder || !isPresetFileName (entry.name))
                    return true;

                const auto file = folderlisting::childFile (folder, entry.name);
                Preset preset;
                const auto read = readPresetFile (file, preset);

                if (!read.ok)
                {
                    const auto line = "KZR presets: \"" + entry.name + "\" deixado de fora: " + read.problem;

                    if (isNews (file, line))
                        juce::Logger::writeToLog (line);

                    return true;
                }

                if (read.textsNotUtf8 > 0)
                {
                    const auto line =
                        "KZR presets: " + entry.name + ": " + juce::String (read.textsNotUtf8) +
                        (read.textsNotUtf8 == 1 ? " texto fora de UTF-8 lido" : " textos fora de UTF-8 lidos") +
                        " com U+FFFD, o resto mantido";

                    if (isNews (file, line))
                    {
                        oddNames.add (entry.name);
                        oddLine = line;
                    }
                }

                presets.push_back ({preset.name.isNotEmpty() ? preset.name : file.getFileNameWithoutExtension(),
                                    preset.getDisplayDescription(), file, file.getLastModificationTime()});
                return true;
            });
    }

    told = std::move (nowTold);
    std::sort (presets.begin(), presets.end(), comesBefore);

    // One file says its own line; a folder of many says one line for all.
    if (oddNames.size() == 1)
        juce::Logger::writeToLog (oddLine);
    else if (oddNames.size() > 1)
        juce::Logger::writeToLog (oddFilesLine (oddNames));
}

bool PresetManager::load (const juce::File& file, Preset& preset) const
{
    return readPresetFile (file, preset).ok;
}

juce::String PresetManager::makeSafeFileName (const juce::String& name)
{
    auto safe = withoutControlCharacters (juce::File::createLegalFileName (name.trim()));
    safe = withoutLeadingDots (safe.trim()).trimEnd();

    if (safe.isEmpty())
        safe = "Preset";

    safe = safe.substring (0, limits::maxPresetFileNameChars);

    while (safe.getNumBytesAsUTF8() > static_cast<size_t> (limits::maxPresetFileNameBytes))
        safe = safe.dropLastCharacters (1);

    return safe;
}

bool PresetManager::isPresetFileName (const juce::String& fileName)
{
    // Letter case is ignored for ASCII letters only, so no other character
    // that happens to upper-case to a letter of the extension matches.
    const auto tail = fileName.getLastCharacters (juce::String (presetExtension).length());
    return tail.containsOnly (".kzrpestKZRPEST") && tail.equalsIgnoreCase (presetExtension);
}
} // namespace kzr
