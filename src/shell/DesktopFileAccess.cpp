/*
 * Opens the toolkit's asynchronous file choosers and turns what they return into picked sound
 * files or one folder, and maps stored references to absolute files. The one chooser is held in a
 * member, so launching another destroys the one before. Each chooser's callback first logs, and
 * alerts once for, every result whose name could not be read as UTF-8. It then keeps only the
 * results that are there and hands them to the caller. Unreadable results are told by U+FFFD in
 * the name, or by listing the nearest existing parent folder.
 */
#include "shell/DesktopFileAccess.h"

#include "controls/Alerts.h"
#include "instruments/FolderListing.h"

namespace kzr
{
void DesktopFileAccess::pickSoundFiles (std::function<void (const std::vector<PickedFile>&)> onPicked)
{
    // The last three arguments ask for the native dialog, do not browse into file packages and
    // give no parent component.
    chooser = std::make_unique<juce::FileChooser> ("Importar timbres (SF2 / SFZ)", juce::File(), "*.sf2;*.sf3;*.sfz",
                                                   true, false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::canSelectMultipleItems,
                          [onPicked] (const juce::FileChooser& fc)
                          {
                              // Given the unfiltered results, since an unreadable name never
                              // exists as a file and the filter below would drop it without a
                              // word.
                              refuseUnreadable (fc.getResults());
                              const auto picked = keepExistingFiles (fc.getResults());

                              // Called even with an empty vector, when every result was dropped or
                              // nothing was picked.
                              if (onPicked)
                                  onPicked (picked);
                          });
}

void DesktopFileAccess::pickFolder (FolderKind kind,
                                    std::function<void (const juce::File&, const juce::String&)> onPicked)
{
    chooser = std::make_unique<juce::FileChooser> (folderChooserTitle (kind), juce::File(), juce::String(), true, false,
                                                   nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [onPicked] (const juce::FileChooser& fc)
                          {
                              refuseUnreadable (fc.getResults());
                              // The folder chooser allows one selection, so only the first result
                              // matters.
                              const auto folder = firstExistingFolder (fc.getResults());

                              // An empty file is passed when nothing usable was chosen; the
                              // callback has to check for it.
                              if (onPicked)
                                  onPicked (folder, {});
                          });
}

juce::String DesktopFileAccess::folderChooserTitle (FolderKind kind)
{
    return kind == FolderKind::pads ? "Escolher pasta de pads" : "Importar pasta de timbres";
}

juce::File DesktopFileAccess::resolve (const FileReference& reference)
{
    // Only absolute paths make a file; anything else would be taken from the
    // working folder, which means nothing for a stored reference.
    if (reference.path.isEmpty() || !juce::File::isAbsolutePath (reference.path))
        return {};

    return juce::File (reference.path);
}

juce::String DesktopFileAccess::describeAccessRules() const
{
    return "Os arquivos permanecem onde estao; a biblioteca guarda apenas referencias.";
}

std::vector<FileAccess::PickedFile> DesktopFileAccess::keepExistingFiles (const juce::Array<juce::File>& results)
{
    std::vector<PickedFile> picked;

    for (const auto& file : results)
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            picked.push_back ({file, {}});

    return picked;
}

bool DesktopFileAccess::isUnreadableChoice (const juce::File& file)
{
    // A result that exists was read correctly whatever its characters, and an empty path is no
    // choice.
    if (file.getFullPathName().isEmpty() || file.exists())
        return false;

    if (file.getFullPathName().containsChar (replacementCharacter))
        return true;

    // A native chooser's answer is read as another code page where it is not
    // UTF-8: told by the nearest folder that is there holding such a name.
    for (auto folder = file.getParentDirectory();; folder = folder.getParentDirectory())
    {
        if (folder.isDirectory())
            return folderlisting::forEach (folder, [] (const folderlisting::Entry&) { return true; }) > 0;

        // The root is its own parent: reaching it with no existing folder ends the walk, and the
        // choice counts as readable.
        if (folder == folder.getParentDirectory())
            return false;
    }
}

void DesktopFileAccess::refuseUnreadable (const juce::Array<juce::File>& results)
{
    juce::File first;

    for (const auto& file : results)
    {
        if (!isUnreadableChoice (file))
            continue;

        juce::Logger::writeToLog ("KZR erro: " + file.getFullPathName() + ": " + unstorableNameText());

        // Every unreadable result is logged, but only the first one names the single alert.
        if (first == juce::File())
            first = file;
    }

    if (first != juce::File())
        alerts::showWarning (first.getFileName(), unstorableNameText(), nullptr);
}

juce::File DesktopFileAccess::firstExistingFolder (const juce::Array<juce::File>& results)
{
    // An empty list, a file or a missing path all give an empty file.
    if (results.isEmpty() || !results.getFirst().isDirectory())
        return {};

    return results.getFirst();
}
} // namespace kzr
