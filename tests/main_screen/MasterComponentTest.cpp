/*
 * Tests the master components that share one PlayerProcessor. It covers the detail light of the EQ
 * and detail buttons against each master value's tolerance, and the clip light as seen by several
 * consumers. It also covers the wide-panel and sheet layouts, the sheet faders' detents, the
 * limiter button's two-way link with its parameter and the open-master hook. Tests write engine
 * values directly and drive the lights by calling poll by hand instead of waiting on a timer, so
 * each result depends only on the order of writes and polls.
 */
#include "main_screen/MasterComponent.h"
#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/MasterStripComponent.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// One clamped slice as the audio thread reports it.
void clipOnce (AudioEngine& engine)
{
    // Sets both the flag and the counter, as the audio thread would report one clamped slice.
    engine.clipped = true;
    engine.clipCount = engine.clipCount + 1u;
}

// Puts every master value back where neither button lights, so each case starts dark; the loop
// asserts that before changing a field.
void resetMaster (MasterParameters& m)
{
    m.lowDb = 0.0f;
    m.midDb = 0.0f;
    m.highDb = 0.0f;
    m.reverb = 50.0f;
    m.delay = 50.0f;
    m.delayTime = 380.0f;
    m.delayTail = 2500.0f;
    m.chorus = 100.0f;
    m.volumeDb = 0.0f;
}
} // namespace

TEST (MasterSections, SheetButtonLightsOnlyBeyondEachTolerance)
{
    struct Case
    {
        const char* what;
        // A pointer to member, so one table can drive every field through m.*(c.field).
        RelaxedAtomic<float> MasterParameters::*field;
        float value;
        bool lit;
    };
    // Each pair brackets a tolerance: EQ gains light past 0.05 dB, delay time past 1 ms (381 stays
    // dark, 381.5 lights), reverb and delay past 0.25 and the tail past 10 ms. Chorus and volume
    // stay dark even far from their reset values.
    const Case cases[] = {
        {"low 0.05", &MasterParameters::lowDb, 0.05f, false},
        {"low 0.051", &MasterParameters::lowDb, 0.051f, true},
        {"mid -0.051", &MasterParameters::midDb, -0.051f, true},
        {"high 0.051", &MasterParameters::highDb, 0.051f, true},
        {"delay time 381", &MasterParameters::delayTime, 381.0f, false},
        {"delay time 381.5", &MasterParameters::delayTime, 381.5f, true},
        {"delay time 382", &MasterParameters::delayTime, 382.0f, true},
        {"reverb 50.25", &MasterParameters::reverb, 50.25f, false},
        {"reverb 50.3", &MasterParameters::reverb, 50.3f, true},
        {"delay 49.7", &MasterParameters::delay, 49.7f, true},
        {"tail 2510", &MasterParameters::delayTail, 2510.0f, false},
        {"tail 2511", &MasterParameters::delayTail, 2511.0f, true},
        {"chorus 0", &MasterParameters::chorus, 0.0f, false},
        {"volume -30", &MasterParameters::volumeDb, -30.0f, false},
    };

    PlayerProcessor processor;
    MasterComponent section (processor);
    MasterStripComponent strip (processor);
    auto& m = processor.engine.masterParameters;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resetMaster (m);
        // Polling after the reset sets a baseline, so the assertions below catch a light left on
        // by the previous case.
        section.lights.poll();
        strip.lights.poll();
        ASSERT_FALSE (section.eqButton.getToggleState());
        ASSERT_FALSE (strip.detailButton.getToggleState());

        // Only one field differs from the reset values, so the expected light depends on that
        // field alone.
        m.*(c.field) = c.value;
        section.lights.poll();
        strip.lights.poll();
        EXPECT_EQ (section.eqButton.getToggleState(), c.lit);
        EXPECT_EQ (strip.detailButton.getToggleState(), c.lit);
    }

    // The limiter is never compared either.
    resetMaster (m);
    // The limiter is switched off through the host parameter and synced into the engine, and still
    // must not light either button.
    processor.parameters.master_limiter->setValueNotifyingHost (0.0f);
    processor.syncParametersToEngine();
    section.lights.poll();
    strip.lights.poll();
    EXPECT_FALSE (section.eqButton.getToggleState());
    EXPECT_FALSE (strip.detailButton.getToggleState());
}

TEST (MasterSections, OneClipLightsEveryConsumerOnItsNextTickAndDarkensOnTheTickAfter)
{
    PlayerProcessor processor;
    MasterComponent panel (processor);
    MasterComponent sheet (processor);
    MasterStripComponent strip (processor);
    // Gathers the three clip lights in a fixed order: panel, sheet, strip.
    auto lights = [&] { return std::vector<bool>{panel.lights.clipLit, sheet.lights.clipLit, strip.lights.clipLit}; };
    auto tickAll = [&]
    {
        panel.lights.poll();
        sheet.lights.poll();
        strip.lights.poll();
    };

    // A clip from before the sections were built is not theirs to show.
    tickAll();
    EXPECT_EQ (lights(), (std::vector<bool>{false, false, false}));

    clipOnce (processor.engine);
    tickAll();
    EXPECT_EQ (lights(), (std::vector<bool>{true, true, true}));
    // A second tick with no new clip darkens every light, so one clip lights each consumer for one
    // tick.
    tickAll();
    EXPECT_EQ (lights(), (std::vector<bool>{false, false, false}));

    // Consumers tick at their own times: each still sees the clip once.
    clipOnce (processor.engine);
    // The strip takes the first clip here; the second arrives after that tick, and panel and
    // sheet, polling later, show both clips as one lit tick.
    strip.lights.poll();
    clipOnce (processor.engine);
    panel.lights.poll();
    sheet.lights.poll();
    EXPECT_EQ (lights(), (std::vector<bool>{true, true, true}));
    strip.lights.poll(); // the second clip came after the strip's tick
    // The strip stays lit for another tick because it has a clip it has not yet shown.
    EXPECT_TRUE (strip.lights.clipLit);
    // With nothing new, all three go dark together.
    tickAll();
    EXPECT_EQ (lights(), (std::vector<bool>{false, false, false}));
}

TEST (MasterComponent, WidePanelLayout)
{
    PlayerProcessor processor;
    MasterComponent section (processor);
    // layout 0 is the wide arrangement with the single volume fader; the knobs there get empty
    // bounds.
    section.layout = 0;
    section.setSize (250, 500);

    // In 250 x 500 the limiter is 44 px high at y 448, and the square 42 px EQ button sits 1 px
    // lower beside it.
    EXPECT_EQ (section.limiterButton.getBounds(), juce::Rectangle<int> (16, 448, 168, 44));
    EXPECT_EQ (section.eqButton.getBounds(), juce::Rectangle<int> (191, 449, 42, 42));
    EXPECT_EQ (section.meter.getBounds(), juce::Rectangle<int> (210, 50, 28, 382));
    EXPECT_EQ (section.volumeFader.getBounds(), juce::Rectangle<int> (60, 44, 92, 394));
    EXPECT_TRUE (section.volumeFader.isVisible());
    EXPECT_TRUE (section.eqButton.isVisible());
    EXPECT_FALSE (section.faderBank.isVisible());
    for (auto* knob : {&section.lowKnob, &section.delayTailKnob})
        EXPECT_TRUE (knob->getBounds().isEmpty());

    // No room for the bottom row: both buttons get no width.
    section.setSize (2 * 12 + 7, 300);
    EXPECT_EQ (section.limiterButton.getWidth(), 0);
    EXPECT_EQ (section.eqButton.getWidth(), 0);
}

TEST (MasterComponent, SheetLayoutRightColumnAndClipLabelInside)
{
    struct Case
    {
        int w, h, column;
    };
    // The right column is 190 px at 1200 wide and 150 px at 450 wide; every expected bound is
    // derived from w, h and column.
    for (const auto& c : {Case{1200, 600, 190}, Case{450, 400, 150}})
    {
        SCOPED_TRACE (c.w);
        PlayerProcessor processor;
        MasterComponent section (processor);
        // layout 3 with compact set gives the sheet arrangement, with a fader bank in place of the
        // volume fader and no EQ button.
        section.layout = 3;
        section.compact = true;
        section.setSize (c.w, c.h);

        EXPECT_FALSE (section.volumeFader.isVisible());
        EXPECT_FALSE (section.eqButton.isVisible());
        EXPECT_TRUE (section.faderBank.isVisible());
        // The limiter takes the column's bottom 32 px, and the bank takes the rest of the width
        // less a 12 px gap.
        EXPECT_EQ (section.limiterButton.getBounds(), juce::Rectangle<int> (c.w - c.column, c.h - 32, c.column, 32));
        EXPECT_EQ (section.faderBank.getBounds(), juce::Rectangle<int> (0, 0, c.w - c.column - 12, c.h));
        const int r = c.h - 32;
        // The meter is 26 px wide, centred in the column, from y 22; for 1200 x 600 that gives x =
        // 1010 + 82 = 1092 and a height of 568 - 10 - 28 = 530.
        EXPECT_EQ (section.meter.getBounds(),
                   juce::Rectangle<int> (c.w - c.column + (c.column - 26) / 2, 22, 26, r - 10 - 28));
        // The clip label sits above the meter, wholly inside the component.
        const auto clip = section.sheetClipArea();
        EXPECT_TRUE (section.getLocalBounds().contains (clip));
        EXPECT_LE (clip.getBottom(), section.meter.getY());
        EXPECT_EQ (clip.getX(), section.meter.getX());
    }
}

TEST (MasterComponent, SheetFadersCarryTheirDetents)
{
    PlayerProcessor processor;
    MasterComponent section (processor);
    // Seven faders in the bank; faderFor finds the one that mirrors a given knob.
    ASSERT_EQ (section.faderBank.faders.size(), 7u);
    struct Case
    {
        Knob* knob;
        double value, window;
    };
    // Each fader carries a detent at its knob's reset value with its own window: 2 around 50 for
    // reverb and delay, 12 around 380 and 80 around 2500.
    for (const auto& c : {Case{&section.reverbKnob, 50.0, 2.0}, Case{&section.delayKnob, 50.0, 2.0},
                          Case{&section.delayTimeKnob, 380.0, 12.0}, Case{&section.delayTailKnob, 2500.0, 80.0}})
    {
        auto* fader = section.faderBank.faderFor (c.knob);
        ASSERT_NE (fader, nullptr);
        EXPECT_TRUE (fader->hasOwnDetent);
        EXPECT_EQ (fader->ownDetentValue, c.value);
        EXPECT_EQ (fader->ownDetentWindow, c.window);
    }
    EXPECT_EQ (section.delayTailKnob.name, juce::String::fromUTF8 ("DURA\xc3\x87\xc3\x83O"));
    // The volume fader's detent sits at 0 dB.
    EXPECT_TRUE (section.volumeFader.hasOwnDetent);
    EXPECT_EQ (section.volumeFader.ownDetentValue, 0.0);
}

TEST (MasterSections, LimiterButtonAndParameterFollowEachOther)
{
    PlayerProcessor processor;
    MasterComponent section (processor);
    MasterStripComponent strip (processor);
    auto& limiter = *processor.parameters.master_limiter;
    // The limiter starts on, so the two clicks below end with it on again.
    limiter.setValueNotifyingHost (1.0f);
    ASSERT_TRUE (limiter.get());

    for (auto* button : {&section.limiterButton, &strip.limiterButton})
    {
        button->triggerClick();
        // triggerClick delivers its click as a message in JUCE, so the loop runs after each click
        // before the next button is clicked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    // Two clicks: off, then on again; each button follows the other's change.
    EXPECT_TRUE (limiter.get());
    limiter.setValueNotifyingHost (0.0f);
    // A longer dispatch lets the parameter change reach both buttons before their states are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (section.limiterButton.getToggleState());
    EXPECT_FALSE (strip.limiterButton.getToggleState());

    // A synchronous toggle change reaches the parameter without any message loop.
    section.limiterButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (limiter.get());
}

TEST (MasterComponent, EqButtonCallsTheHookWhenSet)
{
    PlayerProcessor processor;
    MasterComponent section (processor);
    MasterStripComponent strip (processor);
    // Clicks made before any hook is set must neither crash nor count, since the counter only
    // starts below.
    section.eqButton.triggerClick(); // no hook: nothing
    strip.detailButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    int opened = 0;
    section.onOpenMaster = [&] { ++opened; };
    strip.onOpenMaster = [&] { ++opened; };
    section.eqButton.triggerClick();
    strip.detailButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // One call from each component: the panel's EQ button and the strip's detail button.
    EXPECT_EQ (opened, 2);
}
