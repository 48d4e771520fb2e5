// The time the message thread is busy with a folder named on the command line:
// the import into the library, its save and the library panel shown again.
//
//   library_import_bench [--files N] [--repeat N]
//
// Writes N small SoundFonts (10000 by default) into each of two folders of a
// temporary folder, then runs what a start with a folder does, step by step:
// the first folder into an empty library (2000 files per import), the same
// folder at a second start (the library read again, every file found again)
// and the second folder into that library of 2000. Prints the milliseconds of
// each step (the best of the repeats) and, last:
// first_ms=X again_ms=X second_folder_ms=X files=N
#include "controls/KzrLookAndFeel.h"
#include "LibraryBench.h"
#include "panels/LibraryPanel.h"
#include "session/LibraryManager.h"
#include "session/Limits.h"
#include "support/Sf2FixtureWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>

using namespace kzr;

namespace
{
using bench::Clock;
using bench::msSince;
using bench::NoFileAccess;

// The logger that takes the import's summary line: nothing on the terminal.
class QuietLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

struct Step
{
    double importMs = 0.0, saveMs = 0.0, panelMs = 0.0;
    double total() const { return importMs + saveMs + panelMs; }
};

// One start with a folder: import, save, the panel told. The library is read
// from its file first, as a start does (not counted: it runs before the window).
Step startWith (const juce::File& folder, const juce::File& libraryFile, juce::String& shown)
{
    LibraryManager library (libraryFile);
    library.load();
    NoFileAccess access;
    KzrLookAndFeel look;
    LibraryPanel panel (library, access);
    panel.setLookAndFeel (&look);
    // The library panel's size in the sheet of a 1366 x 768 window.
    panel.setSize (1302, 560);

    Step step;
    auto start = Clock::now();
    const auto result = library.importDirectory (folder, true, limits::maxImportFiles);
    step.importMs = msSince (start);

    start = Clock::now();
    library.save();
    step.saveMs = msSince (start);

    start = Clock::now();
    panel.showFolderImport (result);
    step.panelMs = msSince (start);

    shown = panel.statusLabel.getText();
    panel.setLookAndFeel (nullptr);
    return step;
}

Step best (const std::vector<Step>& steps)
{
    return *std::min_element (steps.begin(), steps.end(),
                              [] (const Step& a, const Step& b) { return a.total() < b.total(); });
}

void print (const char* what, const Step& s)
{
    std::printf ("%-34s import %8.1f ms   save %7.1f ms   panel %6.1f ms   total %8.1f ms\n", what, s.importMs,
                 s.saveMs, s.panelMs, s.total());
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int files = juce::jlimit (1, 200000, bench::intOption (argc, argv, "--files", 10000));
    const int repeat = std::max (1, bench::intOption (argc, argv, "--repeat", 3));

    QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    const auto root = juce::File::createTempFile ("kzr-import-bench");
    root.createDirectory();
    const auto sound = test::Sf2Fixture::standard().build();
    const juce::File folders[] = {root.getChildFile ("lib10k"), root.getChildFile ("outra")};

    for (const auto& folder : folders)
    {
        folder.createDirectory();
        for (int i = 0; i < files; ++i)
            folder.getChildFile ("som" + juce::String (i).paddedLeft ('0', 5) + ".sf2")
                .replaceWithData (sound.getData(), sound.getSize());
    }

    std::vector<Step> first, again, second;
    juce::String shown;

    for (int r = 0; r < repeat; ++r)
    {
        const auto libraryFile = root.getChildFile ("data" + juce::String (r) + "/library.json");
        first.push_back (startWith (folders[0], libraryFile, shown));
        again.push_back (startWith (folders[0], libraryFile, shown));
        second.push_back (startWith (folders[1], libraryFile, shown));
    }

    std::printf ("%d SoundFonts of %d bytes in each folder, best of %d\n", files, (int) sound.getSize(), repeat);
    print ("first folder, empty library", best (first));
    print ("same folder again (second start)", best (again));
    print ("second folder into 2000", best (second));
    std::printf ("status line: %s\n", shown.toRawUTF8());
    std::printf ("first_ms=%.1f again_ms=%.1f second_folder_ms=%.1f files=%d\n", best (first).total(),
                 best (again).total(), best (second).total(), files);

    juce::Logger::setCurrentLogger (nullptr);
    root.deleteRecursively();
    return 0;
}
