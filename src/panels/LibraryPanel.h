#pragma once

#include "panels/OneLineLabel.h"
#include "session/LibraryManager.h"
#include "shell/FileAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace kzr
{
// The texts of the library lists' rows.
namespace libraryrows
{
    // The file's name, marked "! " when the file was not found.
    juce::String fileName (const LibraryEntry& entry);
    // "12 presets  SF2" or "1  SFZ".
    juce::String fileDetail (const LibraryEntry& entry);
    // "0:005  Piano" for a SoundFont preset, else the preset's name.
    juce::String presetText (const LibraryEntry& entry, const LibraryInstrument& preset);
} // namespace libraryrows

// The texts of the library panel's status line.
namespace librarystatus
{
    // "1 arquivo", "2 arquivos": the noun in the singular for one only.
    juce::String counted (int count, const juce::String& one, const juce::String& many);
    // "2 adicionados, 1 atualizado, 0 ignorados".
    juce::String importCounts (const LibraryManager::ImportResult& result);
    // What a folder import left out for want of room, in one line:
    // Pasta "Kit": 2000 importados, 8000 deixados de fora (limite de 2000 por
    // importacao). Empty when it left nothing out.
    juce::String leftOut (const LibraryManager::ImportResult& result);
} // namespace librarystatus

// The instrument library inside the library sheet: search, folder chips, the
// files and the presets of the selected file, imports and removals, a status
// line and the audition label (written by the browser). Owns no model: loads
// and auditions go to the hooks. The rows are the search's snapshots of the
// library's entries, so they stay valid whatever changes the library before
// the next refresh. Message thread only.
class LibraryPanel : public juce::Component, private juce::ListBoxModel
{
public:
    // The model of the presets list: the selected file's instruments.
    class InstrumentModel : public juce::ListBoxModel
    {
    public:
        explicit InstrumentModel (LibraryPanel& panel);
        ~InstrumentModel() override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void selectedRowsChanged (int lastRowSelected) override;

        LibraryPanel* owner;
    };

    using Action = std::function<void (const FileReference&, int presetIndex, const juce::String& name)>;

    LibraryPanel (LibraryManager& library, FileAccess& fileAccess);
    ~LibraryPanel() override;

    // Reads the library again: folders, chips, rows, presets, status line.
    void refresh();

    // As the sheet opens: looks the entries marked missing up on disk again,
    // a share of them now and the rest on later turns of the message loop,
    // and refreshes; an entry whose file is back is no longer missing.
    void lookForMissingFiles();
    void rebuildFolderChips();
    void refreshLoadButton();

    // The import and removal buttons' actions. The choosers and the question
    // answer later through the handlers below.
    void importFiles();
    void importFolder();
    void removeSelectedFile();
    void removeCurrentFolder();

    // A folder import, made here or named at start: the panel reads the
    // library again, and what the import left out stays on the status line
    // until the next import or removal.
    void showFolderImport (const LibraryManager::ImportResult& result);

    void handlePickedFiles (const std::vector<FileAccess::PickedFile>& files);
    void handlePickedFolder (const juce::File& folder, const juce::String& bookmark);
    // answer 1 is yes.
    void handleFolderRemovalAnswer (int answer, const juce::String& folder);
    static juce::String folderRemovalMessage (const juce::String& folder, int count);

    void chipClicked (juce::String folder);
    void loadSelected();
    void auditionSelected();

    // The row of `results` selected in the files list, or null. Valid until
    // the next refresh.
    const LibraryEntry* selectedFile() const;
    // The selected preset of the selected file, or null.
    const LibraryInstrument* selectedPreset() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    Action onLoad;
    Action onAudition;
    std::function<void()> onLibraryChanged;

    LibraryManager& library;
    FileAccess& fileAccess;

    LibrarySearchIndex::Results results;

    juce::TextEditor searchBox;
    juce::Viewport chipViewport;
    juce::Component chipRow;
    juce::OwnedArray<juce::TextButton> folderChips;
    juce::StringArray chipFolders;
    juce::StringArray folders;
    juce::String currentFolder;
    juce::ListBox filesList;
    InstrumentModel instrumentModel;
    juce::ListBox instrumentsList;

    juce::TextButton importFilesButton;
    juce::TextButton importFolderButton;
    juce::TextButton removeFileButton;
    juce::TextButton removeFolderButton;
    juce::TextButton loadButton;
    juce::TextButton auditionButton;
    juce::Label statusLabel;
    OneLineLabel auditionLabel;
    // The last folder import's left-out line (librarystatus::leftOut).
    juce::String leftOutNote;

    // The missing entries still to be looked up again (ids), and which look
    // is current: a new one drops the turns of the old.
    std::vector<juce::String> missingToCheck;
    size_t nextMissingCheck = 0;
    int missingCheckRound = 0;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void selectFirstPreset();
    // The status line, with the save failure after it while the library's
    // last save failed.
    void setStatusText (const juce::String& text);
    // One turn of lookForMissingFiles; true when a file was found again.
    bool checkSomeMissingFiles();
    // The file of a row's entry, looked up on disk again when the entry is
    // missing (the panel then refreshes); nothing while it is still missing,
    // and the status line says so.
    std::optional<FileReference> findOnDisk (const LibraryEntry& row);
    void eraseEntries (const std::function<bool (const LibraryEntry&)>& shouldGo);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPanel)
};
} // namespace kzr
