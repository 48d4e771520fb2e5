// Real clicks on the pads sheet of the main screen while the pad chosen is
// still being decoded: a wrong tone corrected at once, on stage.
#include "ScreenWindow.h"
#include "support/AudioFileWriter.h"
#include "support/Display.h"
#include "support/HeldAnswers.h"
#include "support/PointerClicks.h"
#include "support/XMouse.h"

#include <gtest/gtest.h>

using namespace kzr;

// A tone, then at once PARAR or that tone again, while the tone's pad is
// still being decoded (its answer held back until both clicks are handled):
// the pad never starts once its decode ends. A tone chosen alone starts when
// its decode ends. Before, PARAR was disabled until the pad played, so the
// press was lost, and the second click on the tone asked for it again.
TEST (MainComponentOnDisplay, PararOrTheSameToneStopsAPadStillBeingDecoded)
{
    KZR_NEEDS_DISPLAY();

    enum class Then
    {
        stop,
        sameTone,
        nothing
    };
    struct Case
    {
        const char* what;
        int tone;
        Then then;
        int playing; // the key the engine plays once the decode has ended
    };
    const Case cases[] = {
        {"PARAR", 0, Then::stop, -1},
        {"the same tone again", 1, Then::sameTone, -1},
        {"a tone alone", 1, Then::nothing, 1},
    };

    test::MainScreenRig rig;
    const auto padFolder = rig.folder.child ("Pads");
    ASSERT_TRUE (padFolder.createDirectory());
    for (const auto* key : {"C", "C#"})
        ASSERT_TRUE (test::writeAudioFile (padFolder.getChildFile (juce::String (key) + ".wav"), 44100.0, 1, 4410, 16,
                                           [] (int, int frame) { return (frame % 100) / 200.0f; }));
    auto& library = rig.controller->getPadLibrary();
    test::HeldAnswers held;
    held.attach (library);
    library.setFolder (padFolder);
    auto& controller = *rig.controller;
    test::ScreenWindow screen (rig, 1099, 700);
    auto& main = screen.main;
    test::XMouse mouse;
    ASSERT_TRUE (mouse.isOpen()) << "no X test extension";
    ASSERT_TRUE (test::waitUntil ([&] { return screen.peer().isFocused(); }, 3000));

    auto& processor = main.processor;
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto renderBlocks = [&]
    {
        for (int i = 0; i < 8; ++i)
        {
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }
        return processor.engine.padPlayer.currentKey.load();
    };
    auto& pads = main.pads;
    main.openPads();
    ASSERT_TRUE (test::drainMessages());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto answers = held.postedCount();
        auto& tone = *pads.toneButtons[c.tone];
        ASSERT_TRUE (test::clickOn (mouse, tone));
        EXPECT_EQ (controller.getChosenPadKey(), c.tone);
        EXPECT_TRUE (tone.getToggleState());
        EXPECT_TRUE (pads.stopButton.isEnabled());

        if (c.then != Then::nothing)
        {
            ASSERT_TRUE (
                test::clickOn (mouse, c.then == Then::stop ? static_cast<juce::Component&> (pads.stopButton) : tone));
        }

        ASSERT_TRUE (test::waitUntil ([&] { return held.postedCount() == answers + 1; })) << "never decoded";
        held.release();
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (renderBlocks(), c.playing);
        EXPECT_EQ (controller.getChosenPadKey(), c.playing);
        EXPECT_EQ (processor.parameters.pads_on->get(), c.playing >= 0);
        EXPECT_EQ (tone.getToggleState(), c.playing >= 0);
        EXPECT_EQ (pads.stopButton.isEnabled(), c.playing >= 0);
    }

    processor.releaseResources();
}
