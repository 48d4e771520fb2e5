// Paths named at launch or handed over by a second launch: what reaches the
// library, and how a file that cannot be opened or a library that cannot be
// written is told.
#include "shell/LaunchPath.h"
#include "instruments/LoadTypes.h"
#include "shell/Diagnostics.h"
#include "support/AudioFileWriter.h"
#include "support/Display.h"
#include "support/LogCapture.h"
#include "support/MainScreenRig.h"
#include "support/OddNames.h"
#include "support/Sf2FixtureWriter.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"
#include "support/WriteFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

using namespace kzr;

namespace
{
const juce::String libraryNotWritten = "Nao foi possivel gravar a biblioteca (veja o diagnostico).";

// An SFZ instrument on a short tone, alone in `folder`.
juce::File writeInstrument (const juce::File& folder)
{
    folder.createDirectory();
    test::writeAudioFile (folder.getChildFile ("tone.wav"), 44100.0, 1, 4410, 16,
                          [] (int, int frame) { return 0.25f * std::sin ((float) frame * 0.06f); });
    const auto sfz = folder.getChildFile ("Soft Tone.sfz");
    sfz.replaceWithText ("<region> sample=tone.wav pitch_keycenter=60\n");
    return sfz;
}

void answerAlert (juce::AlertWindow& alert)
{
    alert.exitModalState (0);
    test::drainMessages();
}
} // namespace

TEST (LaunchPath, EveryWayIntoTheLibraryShowsAFailedSaveOnTheStatusLine)
{
    struct Case
    {
        const char* way;
        std::function<void (test::MainScreenRig&, const juce::File& sounds, const juce::File& instrument)> import;
    };
    const Case cases[] = {
        {"file named at launch",
         [] (auto& r, auto&, auto& instrument) {
             launchpath::openAtStart ({instrument, {}}, *r.main, r.library);
         }},
        {"second launch's hand-over",
         [] (auto& r, auto&, auto& instrument) {
             launchpath::openHandedOver ({instrument, {}}, *r.main);
         }},
        {"folder named at launch",
         [] (auto& r, auto& sounds, auto&) {
             launchpath::openAtStart ({sounds, {}}, *r.main, r.library);
         }},
        {"library panel, files",
         [] (auto& r, auto&, auto& instrument) {
             r.main->browser.getLibraryPanel().handlePickedFiles ({{instrument, {}}});
         }},
        {"library panel, folder",
         [] (auto& r, auto& sounds, auto&) { r.main->browser.getLibraryPanel().handlePickedFolder (sounds, {}); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.way);
        test::MainScreenRig r;
        const auto sounds = r.folder.child ("sounds");
        const auto instrument = writeInstrument (sounds);
        auto& panel = r.main->browser.getLibraryPanel();
        test::LogCapture log;

        {
            test::WriteFault readOnly (EROFS, true);
            c.import (r, sounds, instrument);
        }

        // In the list for now, but not on the disk: the panel says so, also
        // when it is opened later, and so does the log.
        ASSERT_EQ (r.library.entries.size(), 1u);
        EXPECT_FALSE (r.library.getFile().exists());
        r.main->actionBar.onOpenLibrary();
        EXPECT_TRUE (r.main->librarySheet.isVisible());
        EXPECT_TRUE (panel.statusLabel.getText().endsWith (libraryNotWritten)) << panel.statusLabel.getText();
        EXPECT_TRUE (log.contains ("KZR erro: nao foi possivel gravar " + r.library.getFile().getFullPathName() +
                                   ": disco somente leitura"));

        // A later save that works takes the warning away.
        c.import (r, sounds, instrument);
        EXPECT_TRUE (r.library.getFile().existsAsFile());
        r.main->actionBar.onOpenLibrary();
        EXPECT_FALSE (panel.statusLabel.getText().contains (libraryNotWritten)) << panel.statusLabel.getText();
    }
}

TEST (LaunchPath, AFolderImportSaysOnTheLibrarySheetWhatItLeftOut)
{
    // More small instruments than one import takes.
    test::TempFolder temp;
    const auto folder = temp.child ("muitos");
    writeInstrument (folder);
    for (int i = 0; i < 2002; ++i)
        folder.getChildFile ("s" + juce::String (i).paddedLeft ('0', 4) + ".sfz")
            .replaceWithText ("<region> sample=tone.wav\n");

    struct Case
    {
        const char* way;
        bool atLaunch;
        int roomLeft; // < 0: an empty library
        juce::String line;
    };
    const juce::String pasta = "Pasta \"muitos\": ";
    const Case cases[] = {
        {"folder named at launch", true, -1,
         pasta + "2000 importados, 3 deixados de fora (limite de 2000 por importacao)"},
        {"library panel, folder", false, -1,
         pasta + "2000 importados, 3 deixados de fora (limite de 2000 por importacao)"},
        {"folder named at launch, the library nearly full", true, 2,
         pasta + "2 importados, 2001 deixados de fora (3 pelo limite de 2000 por importacao, 1998 pela "
                 "biblioteca cheia com 5000 arquivos)"},
        {"library panel, folder, the library nearly full", false, 2,
         pasta + "2 importados, 2001 deixados de fora (3 pelo limite de 2000 por importacao, 1998 pela "
                 "biblioteca cheia com 5000 arquivos)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.way);
        test::MainScreenRig r;
        auto& panel = r.main->browser.getLibraryPanel();
        for (int i = 0; c.roomLeft >= 0 && i < 5000 - c.roomLeft; ++i)
        {
            LibraryEntry e;
            e.id = "x" + juce::String (i);
            e.ref.path = "/x/" + juce::String (i) + ".sf2";
            e.name = "x" + juce::String (i);
            r.library.entries.push_back (e);
        }

        if (c.atLaunch)
            launchpath::openAtStart ({folder, {}}, *r.main, r.library);
        else
            panel.handlePickedFolder (folder, {});

        const auto shown = panel.statusLabel.getText();
        EXPECT_TRUE (shown.contains (c.line)) << shown;
        EXPECT_FALSE (shown.contains (": biblioteca cheia")) << "each refusal said apart";

        // The sheet opened later still says it, after the library's count.
        r.main->actionBar.onOpenLibrary();
        ASSERT_TRUE (r.main->librarySheet.isVisible());
        const auto opened = panel.statusLabel.getText();
        EXPECT_TRUE (opened.startsWith (juce::String (r.library.entries.size()) + " arquivos   -   " + c.line))
            << opened;

        // One chip for the folder, beside the whole library's.
        juce::StringArray captions;
        for (auto* chip : panel.folderChips)
            captions.add (chip->getButtonText());
        EXPECT_EQ (captions.joinIntoString (" | "), "Todos | muitos");

        // The next change of the library through the panel ends the note.
        panel.filesList.selectRow (0);
        panel.removeFileButton.onClick();
        EXPECT_FALSE (panel.statusLabel.getText().contains ("deixados de fora")) << panel.statusLabel.getText();
    }
}

TEST (LaunchPathOnDisplay, AFileThatIsNoInstrumentIsLoggedAndShownWithoutWaiting)
{
    test::MainScreenRig r;
    const auto sounds = r.folder.child ("sounds");
    writeInstrument (sounds);

    const auto damaged = sounds.getChildFile ("Quebrado.sf2");
    {
        // A SoundFont cut short in the middle.
        const auto whole = test::Sf2Fixture::standard().build();
        ASSERT_TRUE (damaged.replaceWithData (whole.getData(), whole.getSize() / 2));
    }

    struct Case
    {
        const char* what;
        juce::File file;
        LoadError error;
        bool handedOver;
        FailureCause cause = FailureCause::none;
    };
    const Case cases[] = {
        {"damaged SoundFont, handed over", damaged, LoadError::corrupted, true},
        {"damaged SoundFont, at launch", damaged, LoadError::corrupted, false},
        {"a WAV, handed over", sounds.getChildFile ("tone.wav"), LoadError::invalidFormat, true},
        {"a missing path, at launch", sounds.getChildFile ("gone.sf2"), LoadError::fileNotFound, false},
        {"/dev/zero, handed over", juce::File ("/dev/zero"), LoadError::cannotOpen, true, FailureCause::notRegularFile},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::LogCapture log;

        if (c.handedOver)
            launchpath::openHandedOver ({c.file, {}}, *r.main);
        else
            launchpath::openAtStart ({c.file, {}}, *r.main, r.library);

        const auto message = describe (c.error, c.cause);
        EXPECT_EQ (log.lines().joinIntoString ("\n").toStdString(),
                   ("KZR erro: " + c.file.getFileName() + ": " + message).toStdString());

        // The call returned with the alert up: it waits for nobody. Alert
        // windows need a display (the end-to-end test sees it in the program).
        if (test::haveDisplay() || test::displayRequired())
        {
            auto* alert = test::frontAlertWindow();
            ASSERT_NE (alert, nullptr);
            EXPECT_EQ (alert->getName(), c.file.getFileName());
            // The toolkit keeps the message only as "<title>. <message>".
            EXPECT_EQ (alert->getDescription(), c.file.getFileName() + ". " + message);
            answerAlert (*alert);
        }

        EXPECT_TRUE (r.library.entries.empty());
        EXPECT_FALSE (r.library.getFile().exists());
        EXPECT_EQ (r.controller->getLayerStatus (0).state, LayerStatus::empty);
    }

    // A folder handed over is left alone, without a word; only a start imports it.
    test::LogCapture log;
    launchpath::openHandedOver ({sounds, {}}, *r.main);
    EXPECT_TRUE (log.lines().isEmpty());
    EXPECT_EQ (test::frontAlertWindow(), nullptr);
    EXPECT_TRUE (r.library.entries.empty());
}

// A name that is not UTF-8, named at start or handed over, is refused by that
// name (its bytes escaped) with the reason, never looked for under another
// name; a valid one of the same kind opens.
TEST (LaunchPathOnDisplay, ANameThatIsNotUtf8IsRefusedByThatName)
{
    test::MainScreenRig r;
    const auto sounds = r.folder.child ("sounds");
    const auto instrument = writeInstrument (sounds);

    for (const auto& odd : test::oddNames())
    {
        SCOPED_TRACE (odd.what);
        const auto name = odd.bytes + ".sfz";
        ASSERT_TRUE (instrument.copyFileTo (sounds.getChildFile ("copy.sfz")));
        ASSERT_EQ (::rename (sounds.getChildFile ("copy.sfz").getFullPathName().toRawUTF8(),
                             test::pathIn (sounds, name).c_str()),
                   0);

        for (const bool handedOver : {false, true})
        {
            SCOPED_TRACE (handedOver ? "handed over" : "at start");
            test::LogCapture log;
            const auto entries = r.library.entries.size();
            const auto named = commandline::pathFrom (test::pathIn (sounds, name), {});

            if (handedOver)
                launchpath::openHandedOver (named, *r.main);
            else
                launchpath::openAtStart (named, *r.main, r.library);

            if (odd.utf8)
            {
                EXPECT_EQ (named.file.getFileName().toStdString(), name);
                ASSERT_TRUE (test::waitUntil ([&] { return log.contains ("KZR layer: layer=1 pronto"); }));
                EXPECT_TRUE (std::any_of (r.library.entries.begin(), r.library.entries.end(),
                                          [&] (const LibraryEntry& e)
                                          { return e.ref.path.toStdString() == test::pathIn (sounds, name); }));
                continue;
            }

            const auto shownName = diagnostics::oneLineOfBytes (name);
            EXPECT_EQ (log.lines(),
                       juce::StringArray ("KZR erro: " + diagnostics::oneLineOfBytes (test::pathIn (sounds, name)) +
                                          ": " + unstorableNameText()));
            EXPECT_TRUE (shownName.contains ("\\x"));
            EXPECT_EQ (r.library.entries.size(), entries);

            if (test::haveDisplay() || test::displayRequired())
            {
                auto* alert = test::frontAlertWindow();
                ASSERT_NE (alert, nullptr);
                EXPECT_EQ (alert->getName(), shownName);
                EXPECT_EQ (alert->getDescription(), shownName + ". " + unstorableNameText());
                answerAlert (*alert);
            }
        }

        test::removeTree (test::pathIn (sounds, name));
    }
}

// A path the system could not follow, named at start or handed over, is
// refused with its reason, never looked for elsewhere: a relative name while
// the working folder is gone (not from "/"), and a ".." after a folder that is
// not there (not the file a lexical reading would give).
TEST (LaunchPathOnDisplay, APathTheSystemCannotFollowIsRefusedWithItsReason)
{
    test::MainScreenRig r;
    const auto sounds = r.folder.child ("sounds");
    const auto instrument = writeInstrument (sounds);
    const auto throughNothing = sounds.getFullPathName().toStdString() + "/nada/../Soft Tone.sfz";

    struct Case
    {
        const char* what;
        commandline::Named named;
        juce::String logged;
        juce::String title;
        juce::String reason;
    };
    const Case cases[]{
        {"a relative name from a deleted folder", commandline::pathFrom ("Soft Tone.sfz", {}), "Soft Tone.sfz",
         "Soft Tone.sfz", commandline::noWorkingFolderText()},
        {"a folder missing before ..", commandline::pathFrom (throughNothing, {}),
         juce::String::fromUTF8 (throughNothing.c_str()), "Soft Tone.sfz", describe (LoadError::fileNotFound)},
    };

    for (const auto& c : cases)
    {
        for (const bool handedOver : {false, true})
        {
            SCOPED_TRACE (juce::String (c.what) + (handedOver ? ", handed over" : ", at start"));
            test::LogCapture log;

            if (handedOver)
                launchpath::openHandedOver (c.named, *r.main);
            else
                launchpath::openAtStart (c.named, *r.main, r.library);

            EXPECT_EQ (log.lines(), juce::StringArray ("KZR erro: " + c.logged + ": " + c.reason));
            EXPECT_TRUE (r.library.entries.empty());
            EXPECT_EQ (r.controller->getLayerStatus (0).state, LayerStatus::empty);

            if (test::haveDisplay() || test::displayRequired())
            {
                auto* alert = test::frontAlertWindow();
                ASSERT_NE (alert, nullptr);
                EXPECT_EQ (alert->getName(), c.title);
                EXPECT_EQ (alert->getDescription(), c.title + ". " + c.reason);
                answerAlert (*alert);
            }
        }
    }

    EXPECT_TRUE (instrument.existsAsFile());
}
