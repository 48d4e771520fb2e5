#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace kzr::test
{
// Every entry directly inside the folder with its bytes (empty for a folder),
// to show that nothing changed there, not even a temporary file left.
inline std::map<juce::String, juce::MemoryBlock> snapshotOf (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        files[entry.getFile().getFileName()] = bytes;
    }

    return files;
}
} // namespace kzr::test
