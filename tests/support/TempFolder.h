#pragma once

#include "support/OddNames.h"

#include <juce_core/juce_core.h>

namespace kzr::test
{
// A fresh folder in the system's temporary folder, deleted with everything in
// it when the object goes.
class TempFolder
{
public:
    explicit TempFolder (const juce::String& prefix = "kzr-test")
        : folder (
              juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile (
                      prefix + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), {}, false))
    {
        folder.createDirectory();
    }

    // By bytes: the toolkit cannot name entries that are not UTF-8.
    ~TempFolder() { removeTree (folder.getFullPathName().toStdString()); }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File& get() const { return folder; }
    juce::File child (const juce::String& name) const { return folder.getChildFile (name); }

    // Names of the entries directly inside, sorted.
    juce::StringArray entryNames() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

private:
    juce::File folder;
};
} // namespace kzr::test
