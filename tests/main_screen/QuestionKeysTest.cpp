// The computer keys are an instrument: no question or message of the program
// answers one of them, and none plays behind it. Only a click on a button,
// Return (the first button) and Escape (the cancelling one) answer.
#include "ScreenWindow.h"
#include "shell/KeyRepeat.h"
#include "support/AudioFileWriter.h"
#include "support/Display.h"
#include "support/Scoped.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

using namespace kzr;

namespace
{
using test::Events;
using test::notesSent;

// The on-screen keyboard's computer keys.
constexpr const char* noteKeys = "awsedftgyhujkolp;'";

// What the questions below could change.
struct State
{
    std::int32_t layer1 = LayerStatus::empty;
    juce::String presetName;
    juce::StringArray presetFiles;
    juce::String rhodes; // the text of "rhodes.kzrpreset"
    size_t libraryEntries = 0;

    bool operator== (const State& o) const
    {
        return layer1 == o.layer1 && presetName == o.presetName && presetFiles == o.presetFiles && rhodes == o.rhodes &&
               libraryEntries == o.libraryEntries;
    }
};

void PrintTo (const State& s, std::ostream* out)
{
    *out << "{layer 1 state " << (int) s.layer1 << ", preset \"" << s.presetName << "\", files ["
         << s.presetFiles.joinIntoString (", ") << "], rhodes " << s.rhodes.length() << " chars, " << s.libraryEntries
         << " library entries}";
}

// Every key stroke that reaches a window. Added last of its key listeners, it
// hears each stroke before anything in the window acts on it.
struct StrokeCounter : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress&, juce::Component*) override
    {
        ++presses;
        return false;
    }

    bool keyStateChanged (bool isKeyDown, juce::Component*) override
    {
        releases += isKeyDown ? 0 : 1;
        return false;
    }

    int presses = 0;
    int releases = 0;
};

// The main screen in portrait (its keyboard row shows) in the program's own
// window, which has the system's focus, with a piano in layer 1. The session's
// preset is "Split"; "rhodes" is another preset file; the piano's folder
// "Pianos" is in the library.
struct QuestionScreen
{
    QuestionScreen()
    {
        const auto pianos = rig.folder.child ("Pianos");
        EXPECT_TRUE (pianos.createDirectory());
        EXPECT_TRUE (test::writeAudioFile (pianos.getChildFile ("piano.wav"), 44100.0, 1, 44100, 16,
                                           [] (int, int frame) { return 0.25f * std::sin ((float) frame * 0.06f); }));
        const auto piano = pianos.getChildFile ("Piano.sfz");
        EXPECT_TRUE (piano.replaceWithText ("<region> sample=piano.wav pitch_keycenter=60\n"));
        rig.library.importDirectory (pianos, true, 2000);
        EXPECT_EQ (rig.library.entries.size(), 1u);

        rig.writePreset ("Split");
        rig.writePreset ("rhodes");
        rig.presets.scan();
        EXPECT_TRUE (rig.controller->loadPreset (rig.presets.folder.getChildFile ("Split.kzrpreset")));
        rig.controller->loadIntoLayer (0, FileReference::forFile (piano), 0, "Piano");
        EXPECT_TRUE (rig.folder.child ("notas.txt").replaceWithText ("not an instrument\n"));

        screen = std::make_unique<test::ScreenWindow> (rig, 700, 1000);
    }

    // A question left open by a failed check goes with its screen.
    ~QuestionScreen()
    {
        while (auto* question = test::frontAlertWindow())
        {
            question->exitModalState (0);
            test::drainMessages();
        }
    }

    // The piano loaded, the window focused and a key played.
    bool ready()
    {
        return test::waitUntil ([&] { return rig.controller->getLayerStatus (0).state != LayerStatus::loading; }) &&
               rig.controller->getLayerStatus (0).state == LayerStatus::ready &&
               test::waitUntil ([&] { return screen->peer().isFocused(); }, 3000) && test::keyAPlays (main(), keys);
    }

    State state() const
    {
        const auto presetFiles = rig.fileNames();
        const auto rhodes = rig.presets.folder.getChildFile ("rhodes.kzrpreset");
        return {rig.controller->getLayerStatus (0).state, rig.controller->getCurrentPresetName(), presetFiles,
                rhodes.existsAsFile() ? rhodes.loadFileAsString() : juce::String(), rig.library.entries.size()};
    }

    int presetRow (const juce::String& name) const
    {
        const auto& presets = rig.presets.presets;
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == name)
                return (int) i;
        return -1;
    }

    MainComponent& main() { return screen->main; }

    // As at start-up: the toolkit's yes and no read "Sim" and "Não".
    const test::ScopedToolkitTranslations translations;
    test::MainScreenRig rig;
    std::unique_ptr<test::ScreenWindow> screen;
    test::XKeyboard keys;
};

juce::StringArray buttonsOf (juce::AlertWindow& question)
{
    juce::StringArray captions;
    for (auto* child : question.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            captions.add (button->getButtonText());
    captions.sort (false);
    return captions;
}

// The note keys, then the first letter of each button (the toolkit's shortcut
// for it) that is not one of them.
std::string keysToTry (const juce::StringArray& buttons)
{
    std::string keys = noteKeys;

    for (const auto& caption : buttons)
    {
        const auto first = juce::CharacterFunctions::toLowerCase (caption[0]);
        if (first > ' ' && first < 127 && keys.find ((char) first) == std::string::npos)
            keys += (char) first;
    }

    return keys;
}

struct Question
{
    const char* title;
    juce::StringArray buttons; // sorted
    std::function<void (QuestionScreen&)> ask;
    // Whether the first button's answer shows in the state.
    std::function<bool (const State& before, const State& after)> answered;
};

// The toolkit's "No" as the program translates it.
const juce::String no = juce::String::fromUTF8 ("N\xc3\xa3o");

const Question questions[] = {
    {"Novo",
     {no, "Sim"},
     [] (QuestionScreen& s) { s.main().confirmNewTimbre(); },
     [] (const State&, const State& after)
     { return after.layer1 == LayerStatus::empty && after.presetName == "Init"; }},
    {"Apagar preset",
     {"Apagar", "Cancelar"},
     [] (QuestionScreen& s)
     {
         auto& main = s.main();
         main.openPresets();
         main.presetList.list.selectRow (s.presetRow ("rhodes"));
         main.presetList.remove();
     },
     [] (const State&, const State& after) { return !after.presetFiles.contains ("rhodes.kzrpreset"); }},
    {"Substituir preset",
     {"Cancelar", "Substituir"},
     [] (QuestionScreen& s)
     {
         auto& main = s.main();
         main.saveDialog();
         ASSERT_TRUE (test::waitUntil ([&] { return main.savePreset.nameEditor.hasKeyboardFocus (false); }));
         main.savePreset.nameEditor.setText ("rhodes");
         main.savePreset.commit();
     },
     [] (const State& before, const State& after) { return after.rhodes != before.rhodes; }},
    {"Remover pasta",
     {no, "Sim"},
     [] (QuestionScreen& s)
     {
         auto& main = s.main();
         main.actionBar.onOpenLibrary();
         ASSERT_TRUE (test::drainMessages());
         auto& panel = main.browser.getLibraryPanel();
         panel.chipClicked ("Pianos");
         panel.removeCurrentFolder();
     },
     [] (const State&, const State& after) { return after.libraryEntries == 0; }},
    // The message after a file that is not an instrument was handed over.
    {"notas.txt",
     {"OK"},
     [] (QuestionScreen& s) { s.main().openFile (s.rig.folder.child ("notas.txt")); },
     [] (const State& before, const State& after) { return after == before; }},
};
} // namespace

// Every question and message of the program over the real main screen, a
// piano in layer 1: the note keys and the first letters of the question's
// buttons, each pressed and let go, leave the question open, change nothing
// and play nothing; Escape then closes it with nothing changed, Return
// answers with the first button. Before, the toolkit's shortcut of each
// button's first letter answered: "s" emptied every layer ("Sim" on "Novo"),
// "a" deleted a preset file ("Apagar").
TEST (MainComponentOnDisplay, NoComputerKeyAnswersAQuestion)
{
    KZR_NEEDS_DISPLAY();

    for (const auto& q : questions)
        for (const bool byReturn : {false, true})
        {
            SCOPED_TRACE (std::string (q.title) + (byReturn ? ", then Return" : ", then Escape"));
            QuestionScreen s;
            auto& main = s.main();
            ASSERT_TRUE (s.keys.isOpen()) << "no X test extension";
            ASSERT_TRUE (s.ready()) << "no piano, no focus or no sound from the key a";
            const auto before = s.state();

            q.ask (s);
            ASSERT_TRUE (test::waitUntil ([] { return test::frontAlertWindow() != nullptr; }));
            const juce::Component::SafePointer<juce::AlertWindow> question (test::frontAlertWindow());
            ASSERT_EQ (question->getName(), q.title);
            ASSERT_EQ (buttonsOf (*question), q.buttons);
            ASSERT_TRUE (test::waitUntil ([&] { return question->hasKeyboardFocus (true); }));
            StrokeCounter strokes;
            const test::ScopedKeyListener listening (*question, strokes);
            const auto asking = [&] { return question != nullptr && question->isCurrentlyModal(); };
            notesSent (main);

            for (const auto key : keysToTry (q.buttons))
            {
                const auto releases = strokes.releases;
                s.keys.press (key);
                s.keys.release (key);
                ASSERT_TRUE (test::waitUntil ([&] { return strokes.releases > releases || !asking(); }))
                    << "the key '" << key << "' never arrived";
                ASSERT_TRUE (asking()) << "the key '" << key << "' answered";
            }

            ASSERT_TRUE (test::drainMessages());
            EXPECT_EQ (s.state(), before);
            EXPECT_EQ (notesSent (main), Events{}) << "a key played behind the question";

            s.keys.tap (byReturn ? "Return" : "Escape");
            ASSERT_TRUE (test::waitUntil ([&] { return question == nullptr; }));

            if (byReturn)
            {
                EXPECT_TRUE (test::waitUntil ([&] { return q.answered (before, s.state()); }, 5000))
                    << testing::PrintToString (s.state());
                continue;
            }

            ASSERT_TRUE (test::drainMessages());
            EXPECT_EQ (s.state(), before);
        }
}

// A player goes on playing as "Novo" opens: the held key's note ends as the
// question takes the keys, and neither the server's repeats of the key nor its
// release answer the question or play. Before, the release of a held "s"
// answered "Sim" and every layer was emptied.
TEST (MainComponentOnDisplay, AKeyHeldAsAQuestionOpensAnswersNothing)
{
    KZR_NEEDS_DISPLAY();
    QuestionScreen s;
    auto& main = s.main();
    ASSERT_TRUE (s.keys.isOpen()) << "no X test extension";
    ASSERT_TRUE (s.ready()) << "no piano, no focus or no sound from the key a";
    ASSERT_EQ (keyrepeat::makeDetectable(), keyrepeat::Outcome::detectable);
    ASSERT_TRUE (s.keys.repeatEvery (100, 20));
    const auto before = s.state();
    notesSent (main);

    s.keys.press ('s');
    ASSERT_TRUE (test::waitUntil ([&] { return !main.keyboard.keyNotes.empty(); }));
    main.confirmNewTimbre();
    ASSERT_TRUE (test::waitUntil ([] { return test::frontAlertWindow() != nullptr; }));
    const juce::Component::SafePointer<juce::AlertWindow> question (test::frontAlertWindow());
    StrokeCounter strokes;
    const test::ScopedKeyListener listening (*question, strokes);
    const auto asking = [&] { return question != nullptr && question->isCurrentlyModal(); };

    const auto repeated = test::waitUntil ([&] { return strokes.presses >= 3 || !asking(); });
    s.keys.release ('s');
    ASSERT_TRUE (repeated) << "the server repeated the key only " << strokes.presses << " times";
    ASSERT_TRUE (test::waitUntil ([&] { return strokes.releases > 0 || !asking(); }));
    EXPECT_TRUE (asking()) << "the held key answered";

    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (s.state(), before);
    EXPECT_EQ (notesSent (main), (Events{"on 62", "off 62"}));

    s.keys.tap ("Escape");
    ASSERT_TRUE (test::waitUntil ([&] { return question == nullptr; }));
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (s.state(), before);
    EXPECT_TRUE (test::waitUntil ([&] { return main.keyboard.hasKeyboardFocus (false); }, 3000));
    EXPECT_TRUE (test::keyAPlays (main, s.keys));
}
