#include "shell/LaunchPath.h"

#include "instruments/FileReference.h"
#include "instruments/LoadTypes.h"
#include "main_screen/MainComponent.h"
#include "session/LibraryManager.h"
#include "shell/Diagnostics.h"
#include "shell/Limits.h"

namespace kzr::launchpath
{
namespace
{
    // A path that cannot be opened as named, said by the name as its bytes
    // read: not UTF-8 (the library and the settings could not keep it), or
    // nothing the system could open there. True when it was refused.
    bool refused (const commandline::Named& path, MainComponent& main)
    {
        const auto& bytes = path.unreadable.empty() ? path.unfollowed : path.unreadable;

        if (bytes.empty())
            return false;

        const auto reason = !path.unreadable.empty() ? unstorableNameText()
                            : path.noWorkingFolder   ? commandline::noWorkingFolderText()
                                                     : describe (LoadError::fileNotFound);
        main.refuseNamedPath (diagnostics::oneLineOfBytes (bytes),
                              diagnostics::oneLineOfBytes (commandline::fileNameOf (bytes)), reason);
        return true;
    }
} // namespace

void openAtStart (const commandline::Named& path, MainComponent& main, LibraryManager& library)
{
    if (refused (path, main) || path.file == juce::File())
        return;

    if (path.file.isDirectory())
    {
        const auto result = library.importDirectory (path.file, true, limits::commandLineImportLimit);
        library.save();
        main.showLibraryImport (result);
        return;
    }

    main.openFile (path.file);
}

void openHandedOver (const commandline::Named& path, MainComponent& main)
{
    if (!refused (path, main) && path.file != juce::File() && !path.file.isDirectory())
        main.openFile (path.file);
}
} // namespace kzr::launchpath
