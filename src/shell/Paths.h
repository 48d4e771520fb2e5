#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

// Where the program keeps its files. The home folder and the configuration
// folder are read as bytes: a name that is not UTF-8 would become text with
// other characters in it, a folder beside the real one.
namespace kzr::paths
{
// The user's home folder as bytes: $HOME when set and not empty, else the
// password database's entry; empty when neither gives one.
std::string homeFolder();

// The data folder, found as the toolkit finds its user application-data
// folder (a line "XDG_CONFIG_HOME=..." of "~/.config/user-dirs.dirs" naming an
// existing folder, else "~/.config"), followed by
// "Application Support/Korvala/Player". Either the folder, when its path is
// UTF-8, or that path's bytes. Only builds the path; creates nothing.
struct DataFolder
{
    juce::File folder;
    std::string unreadable;
};
DataFolder findAppDataDirectory();
// The same from the home folder's bytes given.
DataFolder findAppDataDirectory (std::string_view home);

// The data folder that holds settings.json, library.json, the presets and the
// diagnostics logs; start-up refuses to run where it is not UTF-8.
juce::File getAppDataDirectory();

// Why the program does not start with a data folder whose path (its bytes
// given) is not UTF-8, naming it as the log escapes it. Portuguese.
juce::String unreadableDataFolderText (std::string_view bytes);
} // namespace kzr::paths
