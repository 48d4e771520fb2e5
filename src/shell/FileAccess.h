#pragma once

#include "instruments/FileReference.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace kzr
{
// The program's interface to the platform's file handling: choosers for sound
// files and folders, and turning a stored reference into a file. Message
// thread only; the choosers answer later on the message thread.
class FileAccess
{
public:
    struct PickedFile
    {
        juce::File file;
        juce::String bookmark; // the platform's access token; empty where plain paths work
    };

    // What a folder chooser is asked for; its title says so.
    enum class FolderKind
    {
        instruments, // a folder of sound files to import into the library
        pads         // the folder of pad files
    };

    virtual ~FileAccess() = default;

    // Calls onPicked once with the chosen existing files (empty after a cancel).
    virtual void pickSoundFiles (std::function<void (const std::vector<PickedFile>&)> onPicked) = 0;
    // Calls onPicked once with the chosen folder, or an empty file after a cancel.
    virtual void pickFolder (FolderKind kind,
                             std::function<void (const juce::File&, const juce::String&)> onPicked) = 0;
    virtual bool supportsFolderImport() const = 0;
    virtual juce::File resolve (const FileReference& reference) = 0;
    // One line on how files are reached, for the library's status line.
    virtual juce::String describeAccessRules() const = 0;
};
} // namespace kzr
