#include "session/PresetManager.h"

#include "instruments/FolderListing.h"
#include "session/JsonFile.h"
#include "session/Limits.h"

#include <algorithm>

namespace kzr
{
namespace
{
    const char* const presetExtension = ".kzrpreset";

    bool readPresetFile (const juce::File& file, Preset& preset)
    {
        const auto result = jsonfile::read (file, limits::maxPresetFileBytes);
        return result.status == jsonfile::ReadStatus::ok && Preset::fromVar (result.value, preset);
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

    if (!folder.isDirectory())
        return;

    // Every file is listed and the name checked here: the toolkit's wildcard
    // follows the platform's letter-case rule, which differs between systems.
    folderlisting::forEach (folder,
                            [this] (const folderlisting::Entry& entry)
                            {
                                const auto file = folderlisting::childFile (folder, entry.name);
                                Preset preset;

                                if (entry.isFolder || !isPresetFileName (entry.name) || !readPresetFile (file, preset))
                                    return true;

                                presets.push_back (
                                    {preset.name.isNotEmpty() ? preset.name : file.getFileNameWithoutExtension(),
                                     preset.getDisplayDescription(), file, file.getLastModificationTime()});
                                return true;
                            });

    std::sort (presets.begin(), presets.end(), comesBefore);
}

bool PresetManager::load (const juce::File& file, Preset& preset) const
{
    return readPresetFile (file, preset);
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
