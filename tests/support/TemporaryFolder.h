#pragma once

#include <juce_core/juce_core.h>

namespace kzr::test
{
// A fresh folder under the system's temporary folder, deleted with its
// contents when the object goes.
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "kzr-test")
        : folder (
              juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, "", false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const juce::File& path() const { return folder; }

    // Writes a text file below the folder, creating its parent folders.
    juce::File write (const juce::String& relativePath, const juce::String& text) const
    {
        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

private:
    const juce::File folder;
};
} // namespace kzr::test
