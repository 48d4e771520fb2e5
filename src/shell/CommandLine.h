#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

// The path a launch names, read from the launch's bytes. A name that is not
// UTF-8 would become text with other characters in it (and the toolkit's
// text functions misread such bytes), so it is told apart here, before any of
// it becomes a juce::String, and refused by its name.
namespace kzr::commandline
{
struct Named
{
    // The path, when its bytes are UTF-8.
    juce::File file;
    // Otherwise the whole path's bytes (a relative path joined to its base).
    std::string unreadable{};
    // Otherwise, when no file can be there for the system, the path's bytes
    // as given: a relative path while the working folder is gone
    // (noWorkingFolder), or a path whose ".." follows a part that is no
    // folder (joined to its base).
    std::string unfollowed{};
    bool noWorkingFolder = false;

    bool isEmpty() const { return file == juce::File() && unreadable.empty() && unfollowed.empty(); }
};

// The arguments after the program's name, joined as the toolkit joins them:
// an argument holding a blank is put in double quotes unless it is quoted.
std::string joinArguments (int argc, const char* const* argv);

// The one path a command line names: its surrounding quotes removed, then its
// surrounding blanks. A relative path is taken from `baseFolder` (the
// launching process's working folder, as bytes; empty when it could not be
// read), so a second launch can hand over an absolute path; "~" stands for
// the home folder. "." and ".." are resolved on the bytes, before the UTF-8
// check, as the system resolves them: ".." is the parent of the folder the
// path has reached with its links followed, so the path names the file the
// system would open (from a folder whose own name is not UTF-8,
// "../x.sf2" is an ordinary path). Links before no ".." stay as written. An
// empty text names nothing.
Named pathFrom (std::string_view commandLine, std::string_view baseFolder);

// Why a relative path cannot be followed when the working folder is gone.
// Portuguese.
juce::String noWorkingFolderText();

// The working folder's bytes; empty when it cannot be read (it was deleted).
std::string workingFolder();

// The program's entry keeps its arguments here before the toolkit starts, and
// hands the toolkit none of them.
void keepArguments (int argc, const char* const* argv);
const std::string& keptCommandLine();

// The last part of a path's bytes.
std::string_view fileNameOf (std::string_view path);
} // namespace kzr::commandline
