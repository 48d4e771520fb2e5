/*
 * Checks how the previous and current log files in a data folder are joined into one report, which
 * goes in a private folder under a temporary folder. writeReport is called directly, and once
 * through the settings sheet's exportDiagnostics. The cases cover CRLF becoming LF, escaping of
 * control characters written by RollingLogger, and the modes of the report (0600) and its folder
 * (0700). They also check that a second export replaces the same report and that names already
 * present in the temporary folder are left as they are. ExportFolders gives each case a fresh data
 * and tmp pair, and namesIn and modeOf read listings and permission bits.
 */
#include "panels/DiagnosticsExport.h"
#include "panels/SettingsComponent.h"
#include "SettingsRig.h"
#include "shell/RollingLogger.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kzr;

namespace
{
// Members are initialised in declaration order, so folder exists before data and temp are taken
// from it, and the constructor body can then create both directories.
struct ExportFolders
{
    ExportFolders()
    {
        data.createDirectory();
        temp.createDirectory();
    }

    // Paths of the current and the previous log inside data. The tests write them by hand or
    // through RollingLogger before calling writeReport.
    juce::File log() const { return data.getChildFile ("diagnostico.txt"); }
    juce::File previous() const { return data.getChildFile ("diagnostico-anterior.txt"); }

    test::TempFolder folder;
    juce::File data = folder.child ("data");
    juce::File temp = folder.child ("tmp");
};

// Lists the direct children of folder, files and folders alike, without recursion. sort (false) is
// case-sensitive, so two listings compare equal with == whatever order the iterator gave.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

// lstat reports a symbolic link's own mode, not its target's, and the 0777 mask drops the
// file-type bits. info is value-initialised, so a failed lstat gives 0 rather than garbage.
int modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return static_cast<int> (info.st_mode & 0777);
}
} // namespace

TEST (DiagnosticsExport, JoinsThePreviousAndTheCurrentLog)
{
    // previous and current are the raw bytes written to the two log files, and a null pointer
    // means that file is not created. report is the exact UTF-8 expected in the result.
    struct Case
    {
        const char* what;
        const char* previous; // nullptr: no file
        const char* current;
        const char* report;
    };
    // The expected texts show CRLF turning into LF, the previous log coming before the current
    // one, and a single log being reported alone. The last case checks that multibyte UTF-8 passes
    // through unchanged.
    const std::vector<Case> cases{
        {"current only", nullptr, "0:00:01  um\r\n0:00:02  dois\r\n", "0:00:01  um\n0:00:02  dois\n"},
        {"both", "antes\n", "agora\n", "antes\nagora\n"},
        {"previous only", "antes\r\n", nullptr, "antes\n"},
        {"accents", nullptr, "\xc3\xa1udio \xc2\xb7 ok\n", "\xc3\xa1udio \xc2\xb7 ok\n"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh pair of folders for each case, so no report from an earlier case can be found.
        ExportFolders f;
        if (c.previous != nullptr)
        {
            ASSERT_TRUE (f.previous().replaceWithData (c.previous, strlen (c.previous)));
        }
        if (c.current != nullptr)
        {
            ASSERT_TRUE (f.log().replaceWithData (c.current, strlen (c.current)));
        }

        const auto result = diagnosticsexport::writeReport (f.data, f.temp);
        ASSERT_TRUE (result.hasContent);
        EXPECT_EQ (result.report.getFileName(), "diagnostico-korvala.txt");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (result.report.loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString(), juce::String::fromUTF8 (c.report));
        // The folder is open to its owner only and the report is readable and writable by its
        // owner only.
        EXPECT_EQ (modeOf (result.report.getParentDirectory()), 0700);
        EXPECT_EQ (modeOf (result.report), 0600);
        // Nothing is left beside it.
        EXPECT_EQ (result.report.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

        // A second export replaces the report.
        ASSERT_TRUE (f.log().replaceWithText ("novo\n"));
        // With the previous log gone, the second report must be exactly the new current log, so
        // any text left from the first report would show.
        f.previous().deleteFile();
        const auto again = diagnosticsexport::writeReport (f.data, f.temp);
        // The same path both times: the private folder and the file name are reused rather than
        // created anew.
        EXPECT_EQ (again.report, result.report);
        EXPECT_EQ (again.report.loadFileAsString(), "novo\n");
    }
}

TEST (DiagnosticsExport, ANameThatHoldsLineBreaksStaysOnItsOwnLineInTheReport)
{
    ExportFolders f;

    {
        // The logger is destroyed at the end of this block, before writeReport reads what it
        // wrote.
        diagnostics::RollingLogger logger (f.data, nullptr);
        // The quoted name holds a real newline. The expected line at the end shows it written as
        // backslash and n, so the entry stays on one line.
        logger.logMessage ("KZR load: layer=1 \"new\nline.sfz\" preset=0");
        // A message with invalid bytes, a carriage return, an escape character and a trailing
        // newline. All the control characters must come out escaped.
        logger.logMessage (juce::String (juce::CharPointer_UTF8 ("KZR erro: bad\xff\xfe\r\x1b.sfz: nao\n")));
    }

    const auto result = diagnosticsexport::writeReport (f.data, f.temp);
    ASSERT_TRUE (result.hasContent);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (result.report.loadFileAsData (bytes));
    juce::StringArray lines;
    // Splitting on LF alone and dropping empty strings gives exactly two lines only if no raw
    // newline survived in either entry.
    lines.addTokens (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()), "\n",
                     "");
    lines.removeEmptyStrings();

    ASSERT_EQ (lines.size(), 2) << bytes.toString();
    // endsWith, because RollingLogger puts its own prefix before the two spaces.
    EXPECT_TRUE (lines[0].endsWith ("  KZR load: layer=1 \"new\\nline.sfz\" preset=0")) << lines[0];
    // Bytes that are not UTF-8 are U+FFFD once they are text.
    EXPECT_TRUE (
        lines[1].endsWith (juce::String::fromUTF8 ("  KZR erro: bad\xef\xbf\xbd\xef\xbf\xbd\\r\\x1b.sfz: nao\\n")))
        << lines[1];
}

TEST (DiagnosticsExport, NothingLoggedGivesTheHintAndAnEmptyReport)
{
    ExportFolders f;
    f.previous().createDirectory(); // a folder contributes nothing

    // The sheet needs a controller, and SettingsRig supplies one.
    test::SettingsRig rig;
    SettingsComponent sheet (nullptr, *rig.controller);
    int revealed = 0;
    // revealReport is counted so the test can see whether the export showed the report to the
    // user.
    sheet.revealReport = [&] (const juce::File&) { ++revealed; };

    sheet.exportDiagnostics (f.data, f.temp);
    // With nothing logged, the sheet shows the hint instead of revealing the file, yet an empty
    // report is still written.
    EXPECT_EQ (sheet.exportHint.getText(), juce::String::fromUTF8 ("Ainda não há nada registrado nesta sessão."));
    EXPECT_EQ (revealed, 0);
    // privateFolder names the same folder writeReport uses, so the report can be found without a
    // result object.
    const auto report = diagnosticsexport::privateFolder (f.temp).getChildFile ("diagnostico-korvala.txt");
    EXPECT_TRUE (report.existsAsFile());
    EXPECT_EQ (report.getSize(), 0);

    // A later report is revealed; the hint stays.
    ASSERT_TRUE (f.log().replaceWithText ("linha\n"));
    juce::File shown;
    sheet.revealReport = [&] (const juce::File& file) { shown = file; };
    sheet.exportDiagnostics (f.data, f.temp);
    EXPECT_EQ (shown, report);
    EXPECT_EQ (sheet.exportHint.getText(), juce::String::fromUTF8 ("Ainda não há nada registrado nesta sessão."));
}

// Another user of the machine can create names in the shared temporary
// folder first: a link or a file there is never followed or written.
TEST (DiagnosticsExport, NamesPlantedInTheSharedFolderStayUntouched)
{
    // plant places something in temp before the export. victim is a file outside temp whose text
    // must not change.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& temp, const juce::File& victim)> plant;
    };
    // The private folder name the export is expected to use: for an effective user id of 501 it is
    // korvala-501.
    const auto ownName = [] (const juce::File& temp)
    { return temp.getChildFile ("korvala-" + juce::String (static_cast<int> (::geteuid()))); };

    const std::vector<Case> cases{
        {"link at the old report name", [] (const juce::File& temp, const juce::File& victim)
         { ASSERT_TRUE (victim.createSymbolicLink (temp.getChildFile ("diagnostico-korvala.txt"), true)); }},
        {"file at the old report name", [] (const juce::File& temp, const juce::File&)
         { ASSERT_TRUE (temp.getChildFile ("diagnostico-korvala.txt").replaceWithText ("alheio")); }},
        {"link in place of our folder", [ownName] (const juce::File& temp, const juce::File& victim)
         { ASSERT_TRUE (victim.getParentDirectory().createSymbolicLink (ownName (temp), true)); }},
        {"open folder in place of ours",
         [ownName] (const juce::File& temp, const juce::File&)
         {
             // chmod runs after createDirectory because the process umask can strip bits from the
             // mode a folder is created with.
             ASSERT_TRUE (ownName (temp).createDirectory());
             ::chmod (ownName (temp).getFullPathName().toRawUTF8(), 0777);
         }},
        {"file in place of our folder",
         [ownName] (const juce::File& temp, const juce::File&) { ASSERT_TRUE (ownName (temp).replaceWithText ("x")); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExportFolders f;
        ASSERT_TRUE (f.log().replaceWithText ("segredo nenhum\n"));
        // The victim folder sits beside data and tmp inside the same TempFolder, outside temp
        // itself.
        const auto victimFolder = f.folder.child ("victim");
        ASSERT_TRUE (victimFolder.createDirectory());
        const auto victim = victimFolder.getChildFile ("diagnostico-korvala.txt");
        ASSERT_TRUE (victim.replaceWithText ("precioso"));
        c.plant (f.temp, victim);

        const auto result = diagnosticsexport::writeReport (f.data, f.temp);
        ASSERT_TRUE (result.hasContent);
        EXPECT_EQ (result.report.loadFileAsString(), "segredo nenhum\n");
        EXPECT_EQ (victim.loadFileAsString(), "precioso");
        // Only the victim file remains in its folder, so nothing was created there through a
        // planted link.
        EXPECT_EQ (victimFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (modeOf (result.report.getParentDirectory()), 0700);
        // Whatever was planted, the report ends up in a real directory of mode 0700, so no planted
        // link or open folder was used.
        EXPECT_FALSE (result.report.getParentDirectory().isSymbolicLink());
        // Only this case leaves a file at the report's name directly in temp, and that file must
        // keep its planted text.
        if (juce::String (c.what) == "file at the old report name")
        {
            EXPECT_EQ (f.temp.getChildFile ("diagnostico-korvala.txt").loadFileAsString(), "alheio");
        }

        // The next export replaces this report where it is: no new folder each time.
        const auto entriesAfterFirst = namesIn (f.temp);
        ASSERT_TRUE (f.log().replaceWithText ("segunda vez\n"));
        const auto again = diagnosticsexport::writeReport (f.data, f.temp);
        EXPECT_EQ (again.report, result.report);
        EXPECT_EQ (again.report.loadFileAsString(), "segunda vez\n");
        // The second export leaves the listing of temp as it was, so it reused the folder from the
        // first export instead of making another.
        EXPECT_EQ (namesIn (f.temp), entriesAfterFirst);
        EXPECT_EQ (namesIn (again.report.getParentDirectory()), juce::StringArray ("diagnostico-korvala.txt"));
    }
}
