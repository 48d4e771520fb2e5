#pragma once

#include "shell/CommandLine.h"

namespace kzr
{
class LibraryManager;
class MainComponent;
} // namespace kzr

// What the running program does with the path a launch names. Message thread.
namespace kzr::launchpath
{
// The path on the command line of the launch that starts the program: a
// folder is imported into the library (with its subfolders), saved and shown
// on the library panel, whose status line keeps a failed save and what the
// import left out; anything else goes to MainComponent::openFile, which also
// reports a missing path. A name that is not UTF-8 is refused by that name.
void openAtStart (const commandline::Named& path, MainComponent& main, LibraryManager& library);

// A path handed over by a second launch: a file goes to
// MainComponent::openFile; a folder is not imported (only at start). A name
// that is not UTF-8 is refused by that name.
void openHandedOver (const commandline::Named& path, MainComponent& main);
} // namespace kzr::launchpath
