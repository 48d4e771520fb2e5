#pragma once

// Shared pieces of the panel tests: a file access whose choosers answer when
// the test says so, and library entries made in place.
#include "session/LibraryManager.h"
#include "shell/FileAccess.h"

#include <functional>
#include <optional>
#include <vector>

namespace kzr::test
{
class FakeFileAccess : public FileAccess
{
public:
    void pickSoundFiles (std::function<void (const std::vector<PickedFile>&)> onPicked) override
    {
        pendingFiles = std::move (onPicked);
    }
    void pickFolder (FolderKind kind, std::function<void (const juce::File&, const juce::String&)> onPicked) override
    {
        askedFolderKind = kind;
        pendingFolder = std::move (onPicked);
    }
    bool supportsFolderImport() const override { return folders; }
    juce::File resolve (const FileReference& reference) override { return juce::File (reference.path); }
    juce::String describeAccessRules() const override { return rules; }

    // The chooser's answer, as the platform would give it later.
    void answerFiles (const std::vector<juce::File>& files)
    {
        std::vector<PickedFile> picked;
        for (const auto& f : files)
            picked.push_back ({f, {}});
        auto callback = std::exchange (pendingFiles, nullptr);
        callback (picked);
    }
    void answerFolder (const juce::File& folder, const juce::String& bookmark = {})
    {
        auto callback = std::exchange (pendingFolder, nullptr);
        callback (folder, bookmark);
    }

    std::function<void (const std::vector<PickedFile>&)> pendingFiles;
    std::function<void (const juce::File&, const juce::String&)> pendingFolder;
    std::optional<FolderKind> askedFolderKind;
    bool folders = true;
    juce::String rules = "Regras de acesso.";
};

// An entry with `presets` presets named "<name> 0", "<name> 1", ...; bank 0,
// program = position.
inline LibraryEntry makeEntry (const juce::String& name, const juce::String& folder = {}, int presets = 1,
                               bool missing = false, int format = 1)
{
    LibraryEntry entry;
    entry.id = juce::String::toHexString (name.hashCode64()).paddedLeft ('0', 32);
    entry.name = name;
    entry.ref.path = "/nowhere/" + name + (format == 1 ? ".sf2" : ".sfz");
    entry.ref.fileName = name + (format == 1 ? ".sf2" : ".sfz");
    entry.format = format;
    entry.missing = missing;
    entry.folder = folder;
    for (int i = 0; i < presets; ++i)
        entry.instruments.push_back ({i, 0, i, name + " " + juce::String (i)});
    return entry;
}
} // namespace kzr::test
