#include "shell/LaunchPath.h"

#include "main_screen/MainComponent.h"
#include "session/LibraryManager.h"
#include "shell/Limits.h"

namespace kzr::launchpath
{
void openAtStart (const juce::File& path, MainComponent& main, LibraryManager& library)
{
    if (path == juce::File())
        return;

    if (path.isDirectory())
    {
        const auto result = library.importDirectory (path, true, limits::commandLineImportLimit);
        library.save();
        main.showLibraryImport (result);
        return;
    }

    main.openFile (path);
}

void openHandedOver (const juce::File& path, MainComponent& main)
{
    if (path != juce::File() && !path.isDirectory())
        main.openFile (path);
}
} // namespace kzr::launchpath
