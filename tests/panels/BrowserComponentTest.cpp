/*
 * Tests the library browser on top of the application's real session objects, which the Sheet
 * helper builds around a fixture SoundFont. The first tests cover the target-layer row: its sizes,
 * its scrolling and which layer a load goes to. The rest follow auditions. Sheet wraps the
 * controller's change callback and records every label the panel shows in `labels`, so each test
 * can compare the whole sequence. letTheLoaderFinish queues a load behind any pending one, so a
 * late answer can be checked after it has been delivered. Tests call choose before pressing a
 * panel button, because the buttons act on the selected file and preset.
 */
#include "panels/BrowserComponent.h"

#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "panels/BrowserSheet.h"
#include "session/SessionController.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace kzr
{
namespace
{
    using test::Sheet;
    using State = SessionController::AuditionState;

    // Waits for the audition to reach playing. Callers assert the result, so a failed wait fails
    // the test.
    bool playing (Sheet& s)
    {
        return test::waitUntil ([&] { return s.state() == State::playing; });
    }

    // fromUTF8 reads the escaped bytes as UTF-8, so the string compares equal to the label text.
    juce::String notFound()
    {
        return juce::String::fromUTF8 ("Arquivo n\xc3\xa3o encontrado. Ele pode ter sido movido ou removido.");
    }
} // namespace

// Button width is (w - 54) / 10, kept between 76 and 110. For example, at 1000: 946 / 10 gives 94.
// The row is the larger of w and ten buttons plus nine 6 px gaps: at 600, 10 x 76 + 54 = 814, so
// the row scrolls. From a height of 480 the hint shows and the panel starts at 34 + 4 + 18 + 4 =
// 60. Below that, the row is 30 px tall and the panel starts at 34.
TEST (BrowserLayout, TargetRowHintAndPanel)
{
    struct Case
    {
        int w, h;
        int button, row, rowHeight;
        bool hint;
        int panelY;
    };
    const Case cases[] = {
        {1000, 700, 94, 1000, 34, true, 34 + 4 + 18 + 4},
        {600, 700, 76, 814, 34, true, 60},
        {1154, 700, 110, 1154, 34, true, 60},
        {1400, 700, 110, 1400, 34, true, 60},
        {1000, 480, 94, 1000, 34, true, 60},
        {1000, 479, 94, 1000, 30, false, 34},
        {1000, 20, 94, 1000, 20, false, 20},
    };
    Sheet s;
    auto& b = *s.browser;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        b.setSize (c.w, c.h);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (b.targetButtons[i]->getBounds(),
                       juce::Rectangle<int> (i * (c.button + 6), 0, c.button, c.rowHeight));
        EXPECT_EQ (b.targetRow.getWidth(), c.row);
        EXPECT_EQ (b.targetViewport.getBounds(), juce::Rectangle<int> (0, 0, c.w, c.rowHeight));
        EXPECT_EQ (b.hintLabel.isVisible(), c.hint);
        EXPECT_EQ (b.panel.getBounds(), juce::Rectangle<int> (0, c.panelY, c.w, c.h - c.panelY));
    }
}

TEST (BrowserTarget, ButtonsAndSetTargetLayerAimTheLoads)
{
    Sheet s;
    auto& b = *s.browser;
    EXPECT_EQ (b.targetLayer, 0);
    EXPECT_TRUE (b.targetButtons[0]->getToggleState());
    EXPECT_EQ (b.targetButtons[3]->getButtonText(), "LAYER 4");
    EXPECT_EQ (b.targetButtons[3]->findColour (juce::TextButton::buttonOnColourId), theme::layerColour (3));

    b.targetButtons[3]->triggerClick();
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (b.targetLayer, 3);
    EXPECT_TRUE (b.targetButtons[3]->getToggleState());
    EXPECT_FALSE (b.targetButtons[0]->getToggleState());

    // 600 px: the row scrolls; an unseen button is brought into view, a
    // visible one leaves the row where it is.
    b.setSize (600, 700);
    struct Case
    {
        int layer, expected, viewX;
    };
    // With an 814 px row in a 600 px view, layer 9 scrolls the view to 814 - 600 = 214. A request
    // of 42 clamps to 9 and -3 clamps to 0. Layer 5 (x 410) is already visible at 214, so the view
    // does not move. Layer 0 scrolls back to 0, and layer 2 is then already visible.
    const Case cases[] = {{9, 9, 214}, {42, 9, 214}, {5, 5, 214}, {0, 0, 0}, {-3, 0, 0}, {2, 2, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layer);
        b.setTargetLayer (c.layer);
        EXPECT_EQ (b.targetLayer, c.expected);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (b.targetButtons[i]->getToggleState(), i == c.expected);
        EXPECT_EQ (b.targetViewport.getViewPositionX(), c.viewX);
        EXPECT_TRUE (b.targetViewport.getViewArea().contains (b.targetButtons[c.expected]->getBounds()));
    }

    // A load goes to the target layer and reports it.
    std::vector<int> loaded;
    b.onLoaded = [&] (int layer) { loaded.push_back (layer); };
    b.setTargetLayer (6);
    // The load must be reported for layer 6 at once, show loading at once, and become ready later
    // with the preset's name.
    s.choose (1);
    s.panel().loadButton.onClick();
    EXPECT_EQ (loaded, std::vector<int>{6});
    EXPECT_EQ (s.controller->getLayerStatus (6).state, LayerStatus::loading);
    ASSERT_TRUE (test::waitUntil ([&] { return s.controller->getLayerStatus (6).state == LayerStatus::ready; }));
    EXPECT_EQ (s.controller->getLayerStatus (6).title, "Lead");
}

TEST (BrowserAudition, ReplayAndSecondPress)
{
    Sheet s;
    auto& panel = s.panel();
    s.choose (1);
    panel.auditionButton.onClick();
    EXPECT_EQ (panel.auditionLabel.getText(), "Carregando Lead...");
    ASSERT_TRUE (playing (s));
    EXPECT_EQ (s.labels, juce::StringArray ("Carregando Lead...", "Ouvindo: Lead"));
    const auto instrument = s.processor.engine.auditionInstrument;
    ASSERT_NE (instrument, nullptr);

    // The same preset again: the phrase replays, no new load.
    panel.auditionButton.onClick();
    s.letTheLoaderFinish();
    EXPECT_EQ (s.labels.size(), 2);
    EXPECT_EQ (s.state(), State::playing);
    EXPECT_EQ (s.processor.engine.auditionInstrument, instrument);

    // A second press while the first still loads: the first is cancelled.
    s.labels.clear();
    s.choose (0);
    panel.auditionButton.onClick();
    s.choose (2);
    panel.auditionButton.onClick();
    ASSERT_TRUE (playing (s));
    s.letTheLoaderFinish();
    EXPECT_EQ (s.labels, juce::StringArray ("Carregando Pad...", "Carregando Kit...", "Ouvindo: Kit"));
    EXPECT_EQ (panel.auditionLabel.getText(), "Ouvindo: Kit");
    EXPECT_EQ (s.processor.engine.auditionInstrument->name, "Kit");
}

// With the file deleted, the error state and its text appear immediately, without a load round
// trip, and the panel shows exactly one label.
TEST (BrowserAudition, MissingFileSaysSoAtOnce)
{
    Sheet s;
    s.choose (0);
    ASSERT_TRUE (s.fixture.deleteFile());
    s.browser->getLibraryPanel().auditionButton.onClick();
    EXPECT_EQ (s.state(), State::error);
    EXPECT_EQ (s.panel().auditionLabel.getText(), notFound());
    EXPECT_EQ (s.labels, juce::StringArray (notFound()));
}

// Loading into a layer from the panel ends the audition, clears its label and removes the audition
// instrument.
TEST (BrowserAudition, LoadFromThePanelStopsIt)
{
    Sheet s;
    s.choose (1);
    s.panel().auditionButton.onClick();
    ASSERT_TRUE (playing (s));

    s.panel().loadButton.onClick();
    EXPECT_EQ (s.state(), State::idle);
    EXPECT_EQ (s.panel().auditionLabel.getText(), "");
    EXPECT_EQ (s.processor.engine.auditionInstrument, nullptr);
    EXPECT_EQ (s.controller->getLayerStatus (0).state, LayerStatus::loading);
}

// Hiding the browser stops a loading audition. The late answer delivered by letTheLoaderFinish
// must not revive it, so the only labels are the loading text and "".
TEST (BrowserAudition, StopWhileLoadingDropsTheLateAnswer)
{
    Sheet s;
    s.choose (2);
    s.panel().auditionButton.onClick();
    ASSERT_EQ (s.state(), State::loading);

    // The browser leaves the screen: the audition stops.
    s.browser->setVisible (false);
    EXPECT_EQ (s.state(), State::idle);
    EXPECT_EQ (s.panel().auditionLabel.getText(), "");

    s.letTheLoaderFinish();
    EXPECT_EQ (s.state(), State::idle);
    EXPECT_EQ (s.panel().auditionLabel.getText(), "");
    EXPECT_EQ (s.processor.engine.auditionInstrument, nullptr);
    EXPECT_EQ (s.labels, juce::StringArray ("Carregando Kit...", ""));
}

TEST (BrowserAudition, LabelFollowsEveryState)
{
    Sheet s;
    s.choose (1);
    s.panel().auditionButton.onClick();
    ASSERT_TRUE (playing (s));
    s.controller->stopAudition();
    EXPECT_EQ (s.labels, juce::StringArray ("Carregando Lead...", "Ouvindo: Lead", ""));

    // A failed load shows the loader's message.
    ASSERT_TRUE (s.fixture.replaceWithText ("RIFF nothing"));
    s.panel().auditionButton.onClick();
    ASSERT_TRUE (test::waitUntil ([&] { return s.state() == State::error; }));
    EXPECT_FALSE (s.panel().auditionLabel.getText().isEmpty());
    EXPECT_EQ (s.panel().auditionLabel.getText(), s.controller->getAuditionState().text);
    EXPECT_NE (s.panel().auditionLabel.getText(), notFound());

    // Gone with the browser: the session calls nobody.
    s.browser.reset();
    EXPECT_FALSE (s.controller->onAuditionChanged);
}
} // namespace kzr
