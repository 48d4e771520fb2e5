#include "shell/LaunchPath.h"

#include "main_screen/MainComponent.h"
#include "session/LibraryManager.h"
#include "shell/Diagnostics.h"
#include "shell/Limits.h"

namespace kzr::launchpath
{
namespace
{
    // The library and the settings could not keep such a name: said by the
    // name as its bytes read.
    void refuse (const std::string& bytes, MainComponent& main)
    {
        main.refuseUnstorableName (diagnostics::oneLineOfBytes (bytes),
                                   diagnostics::oneLineOfBytes (commandline::fileNameOf (bytes)));
    }
} // namespace

void openAtStart (const commandline::Named& path, MainComponent& main, LibraryManager& library)
{
    if (!path.unreadable.empty())
    {
        refuse (path.unreadable, main);
        return;
    }

    if (path.file == juce::File())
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
    if (!path.unreadable.empty())
        refuse (path.unreadable, main);
    else if (path.file != juce::File() && !path.file.isDirectory())
        main.openFile (path.file);
}
} // namespace kzr::launchpath
