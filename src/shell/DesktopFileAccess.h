#pragma once

#include "shell/FileAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kzr
{
// File access on the desktop: the toolkit's native choosers and plain paths.
// One chooser at a time: a new request replaces (and closes) the previous one.
class DesktopFileAccess : public FileAccess
{
public:
    void pickSoundFiles (std::function<void (const std::vector<PickedFile>&)> onPicked) override;
    void pickFolder (FolderKind kind, std::function<void (const juce::File&, const juce::String&)> onPicked) override;
    bool supportsFolderImport() const override { return true; }
    juce::File resolve (const FileReference& reference) override;
    juce::String describeAccessRules() const override;

    // What a chooser's results become: the existing files that are not folders,
    // in order, each with an empty bookmark.
    static std::vector<PickedFile> keepExistingFiles (const juce::Array<juce::File>& results);
    // The first result when it is an existing folder, else an empty file.
    static juce::File firstExistingFolder (const juce::Array<juce::File>& results);
    // The folder chooser's title for what it is asked for.
    static juce::String folderChooserTitle (FolderKind kind);

    // The chooser of the latest request, empty before the first (tests).
    const juce::FileChooser* getChooser() const { return chooser.get(); }

private:
    static constexpr juce::juce_wchar replacementCharacter = 0xfffd;

    // A chosen item whose name is not UTF-8: the choosers give such a name as
    // another one (the toolkit's with U+FFFD, a native one's answer read as
    // another code page), under which nothing is there. Told by U+FFFD, or
    // by the nearest folder that is there holding a name that is not UTF-8.
    static bool isUnreadableChoice (const juce::File& file);
    // Logs each unreadable choice and says so in one alert.
    static void refuseUnreadable (const juce::Array<juce::File>& results);

    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace kzr
