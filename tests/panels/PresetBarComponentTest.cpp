/*
 * Tests the preset bar, a sideways-scrolling strip with one toggle chip per preset for the first
 * 128 presets, or a hint when there are none. Each test writes preset files into a
 * test::PresetSession, scans them and builds the bar on the session's controller. Later changes
 * reach the bar as change messages, which deliverChanges runs from the queue. The tests check that
 * chips are rebuilt only when the preset count changes, that the lit chip follows the current
 * preset's place in the list, that a click loads a preset, and how the chips are sized and laid
 * out.
 */
#include "panels/PresetBarComponent.h"

#include "controls/Theme.h"
#include "panels/PresetSession.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Runs the session's change message, as the message loop would.
void deliverChanges()
{
    // An ASSERT inside a void helper only returns from the helper; the failure is still recorded
    // against the calling test.
    ASSERT_TRUE (test::drainMessages());
}

// Returns the index of the lit chip, or -1 when none is lit; a second lit chip fails the calling
// test, and the last lit index is the one returned.
int litChip (const PresetBarComponent& bar)
{
    int lit = -1;
    for (int i = 0; i < bar.chips.size(); ++i)
        if (bar.chips[i]->getToggleState())
        {
            EXPECT_EQ (lit, -1) << "two chips lit";
            lit = i;
        }
    return lit;
}
} // namespace

// With no presets the bar holds a single child, its viewport, which covers the whole bar and views
// the content component.
TEST (PresetBar, WithoutPresetsShowsTheHintAndNoChip)
{
    test::PresetSession s;
    PresetBarComponent bar (*s.controller);
    bar.setSize (700, 32);

    EXPECT_TRUE (bar.chips.isEmpty());
    ASSERT_EQ (bar.getNumChildComponents(), 1);
    EXPECT_EQ (bar.getChildComponent (0), &bar.viewport);
    EXPECT_EQ (bar.viewport.getViewedComponent(), &bar.content);
    EXPECT_EQ (bar.viewport.getBounds(), bar.getLocalBounds());

    const auto hint = PresetBarComponent::hintText();
    EXPECT_TRUE (hint.startsWith (juce::String::fromUTF8 ("Salve um preset para tê-lo aqui ")));
    // Besides its opening words, the hint must contain the character 0x2014 somewhere.
    EXPECT_TRUE (hint.containsChar (0x2014));

    // The hint is drawn from 12 px on; the margins keep the background.
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    // Every pixel in columns 0..11 of all 32 rows must be the background, and at least one pixel
    // in columns 12..199 must differ from it, which shows the text starts at x = 12.
    bool textLeft = false, marginClear = true;
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 12; ++x)
            marginClear = marginClear && image.getPixelAt (x, y) == theme::background;
        for (int x = 12; x < 200; ++x)
            textLeft = textLeft || image.getPixelAt (x, y) != theme::background;
    }
    EXPECT_TRUE (marginClear);
    EXPECT_TRUE (textLeft);
}

// Of 200 written presets only the first 128 get chips; a chip reads its 1-based number, two
// spaces, then the name, so index 0 shows "1  Preset 001".
TEST (PresetBar, ShowsTheFirst128PresetsNumberedAsProgramChangeAndLightsTheCurrentOne)
{
    test::PresetSession s;
    s.writeNumberedPresets (200);
    s.presets.scan();
    PresetBarComponent bar (*s.controller);
    bar.setSize (1600, 32);

    ASSERT_EQ (bar.chips.size(), 128);
    EXPECT_EQ (bar.chips[0]->getButtonText(), "1  Preset 001");
    EXPECT_EQ (bar.chips[127]->getButtonText(), "128  Preset 128");
    EXPECT_EQ (bar.chips[127]->getTooltip(), "Carrega o preset 128 (Program Change 128)");
    EXPECT_EQ (bar.chips[5]->getParentComponent(), &bar.content);
    // Clicking does not toggle a chip by itself; the bar sets which chip is lit.
    EXPECT_FALSE (bar.chips[5]->getClickingTogglesState());
    EXPECT_EQ (bar.chips[5]->findColour (juce::TextButton::buttonColourId), theme::panelRaised);
    EXPECT_EQ (bar.chips[5]->findColour (juce::TextButton::buttonOnColourId),
               theme::accentBlue.withAlpha ((juce::uint8) 0x59));
    EXPECT_EQ (bar.chips[5]->findColour (juce::TextButton::textColourOffId), theme::textSecondary);
    EXPECT_EQ (bar.chips[5]->findColour (juce::TextButton::textColourOnId), theme::textPrimary);
    EXPECT_EQ (litChip (bar), -1);

    // The chip pointers are kept so later checks can prove the same objects survive, which means
    // no rebuild happened.
    const std::vector<juce::TextButton*> before (bar.chips.begin(), bar.chips.end());
    struct Case
    {
        const char* label;
        int current; // index into the preset list
        int lit;
    };
    // Each case loads the preset at list index `current` and expects chip `lit`; indices 128 and
    // 199 lie past the last chip (127), so no chip is lit for them.
    const Case cases[] = {
        {"the fifth preset", 4, 4},     {"the last chip", 127, 127}, {"the 129th preset has no chip", 128, -1},
        {"the 200th neither", 199, -1}, {"back to the first", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (s.controller->loadPreset (s.presets.presets[static_cast<size_t> (c.current)].file));
        deliverChanges();
        EXPECT_EQ (litChip (bar), c.lit);
        // The count did not change: the same chips, only lit again.
        EXPECT_EQ (std::vector<juce::TextButton*> (bar.chips.begin(), bar.chips.end()), before);
    }

    // A preset saved elsewhere grows the list, but still 128 chips: nothing rebuilt.
    ASSERT_TRUE (s.controller->savePresetAs ("Preset 000", {}));
    // The count stays at 128 chips, so the change message only relights the chips; "Preset 000"
    // sorts first and, once saved, is the current preset, so chip 0 lights.
    deliverChanges();
    EXPECT_EQ (std::vector<juce::TextButton*> (bar.chips.begin(), bar.chips.end()), before);
    // Lit by its place in the new list, on a chip that still shows the old name.
    EXPECT_EQ (litChip (bar), 0);
    EXPECT_EQ (bar.chips[0]->getButtonText(), "1  Preset 001");
    // Only an explicit rebuild refreshes the chip texts; afterwards chip 0 shows the new name and
    // is still lit.
    bar.rebuild();
    EXPECT_EQ (bar.chips[0]->getButtonText(), "1  Preset 000");
    EXPECT_EQ (litChip (bar), 0);
}

TEST (PresetBar, AChangedCountRebuildsTheChipsOnTheNextChangeMessage)
{
    test::PresetSession s;
    s.writePreset ("Baixo");
    s.writePreset ("Piano");
    s.presets.scan();
    PresetBarComponent bar (*s.controller);
    bar.setSize (700, 32);
    // The chips follow the scanned order, Baixo then Piano.
    ASSERT_EQ (bar.chips.size(), 2);

    // Saved from another screen: the session rescans and broadcasts.
    ASSERT_TRUE (s.controller->savePresetAs ("Cordas", {}));
    // The count goes from 2 to 3, so this change message rebuilds the chips; "Cordas" sorts
    // between the other two and, as the preset just saved, is lit.
    deliverChanges();
    ASSERT_EQ (bar.chips.size(), 3);
    EXPECT_EQ (bar.chips[1]->getButtonText(), "2  Cordas");
    EXPECT_EQ (litChip (bar), 1);

    // A rename behind the bar's back keeps the count: old names until the next rebuild.
    s.writePreset ("Zeta", "Baixo.kzrpreset");
    s.presets.scan();
    // The message is delivered at once with the count still at 3, so no chip is rebuilt; after the
    // rebuild "Zeta" sorts last, after Cordas and Piano, and becomes chip 2.
    s.controller->sendSynchronousChangeMessage();
    EXPECT_EQ (bar.chips[0]->getButtonText(), "1  Baixo");
    bar.rebuild();
    EXPECT_EQ (bar.chips[2]->getButtonText(), "3  Zeta");
}

TEST (PresetBar, AClickLoadsItsPresetButNeverTheCurrentOneAgain)
{
    test::PresetSession s;
    s.writePreset ("Baixo");
    const auto cordas = s.writePreset ("Cordas");
    s.writePreset ("Piano");
    s.presets.scan();
    PresetBarComponent bar (*s.controller);
    bar.setSize (700, 32);

    // Chip 1 is Cordas in the sorted list Baixo, Cordas, Piano.
    bar.chips[1]->triggerClick();
    deliverChanges();
    EXPECT_EQ (s.controller->getCurrentPresetFile(), cordas);
    EXPECT_EQ (litChip (bar), 1);

    // The current chip: the file changed on disk, but nothing is loaded again.
    s.writePreset ("Cordas Novas", "Cordas.kzrpreset");
    // A click on the lit chip loads nothing, so the session keeps the name it loaded before the
    // file was rewritten.
    bar.chips[1]->triggerClick();
    deliverChanges();
    EXPECT_EQ (s.controller->getCurrentPresetName(), "Cordas");

    // A chip whose preset is no longer in the list does nothing.
    s.presets.presets.resize (2);
    // Chip 2 outlives its list entry after the resize to 2; its click must leave the current file
    // at Cordas.
    bar.chips[2]->triggerClick();
    deliverChanges();
    EXPECT_EQ (s.controller->getCurrentPresetFile(), cordas);

    bar.chips[0]->triggerClick();
    deliverChanges();
    EXPECT_EQ (s.controller->getCurrentPresetName(), "Baixo");
    EXPECT_EQ (litChip (bar), 0);
}

// Chips sit at y = 3 with a 4 px margin and 4 px gaps; each is its text width in the 12 px bold
// font plus 26, kept between 54 and 190 px. The chip height follows the bar height minus 6, with a
// floor of 18: 32 gives 26, 28 gives 22, and 12 gives 18.
TEST (PresetBar, ChipsAreTheirTextWideBetween54And190AndRowUpFromTheLeft)
{
    test::PresetSession s;
    s.writePreset ("A");
    s.writePreset ("B Medio");
    s.writePreset ("C " + juce::String::repeatedString ("muito longo ", 30), "C.kzrpreset");
    s.presets.scan();
    PresetBarComponent bar (*s.controller);

    struct Case
    {
        int w, h;
        int chipHeight;
    };
    for (const auto& c : {Case{1600, 32, 26}, Case{700, 28, 22}, Case{700, 12, 18}, Case{150, 40, 34}})
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        bar.setSize (c.w, c.h);
        ASSERT_EQ (bar.chips.size(), 3);

        const auto medium = static_cast<int> (theme::font (12.0f, true).getStringWidthFloat ("2  B Medio")) + 26;
        // "1  A" is widened to 54 px and the long name is cut to 190 px; chip 1 starts at 4 + 54 +
        // 4 = 62, and chip 2 at 62 + medium + 4 = 66 + medium.
        EXPECT_EQ (bar.chips[0]->getBounds(), juce::Rectangle<int> (4, 3, 54, c.chipHeight));
        EXPECT_EQ (bar.chips[1]->getBounds(), juce::Rectangle<int> (62, 3, medium, c.chipHeight));
        EXPECT_EQ (bar.chips[2]->getBounds(), juce::Rectangle<int> (66 + medium, 3, 190, c.chipHeight));
        EXPECT_GT (medium, 54);
        EXPECT_LT (medium, 190);

        // The right edge of the last chip plus the 4 px margin; at a bar width of 150 the content
        // is wider than the bar and must scroll, while at 1600 the content takes the bar's width.
        const int end = 66 + medium + 190 + 4;
        EXPECT_EQ (bar.content.getWidth(), std::max (end, c.w));
        EXPECT_EQ (bar.content.getHeight(), c.h);
        EXPECT_EQ (bar.viewport.getBounds(), bar.getLocalBounds());
    }

    // Sideways only, without scroll bars.
    EXPECT_FALSE (bar.viewport.isHorizontalScrollBarShown());
    EXPECT_FALSE (bar.viewport.isVerticalScrollBarShown());
    // nonHover lets the content be dragged sideways only by input sources that cannot hover, such
    // as touch.
    EXPECT_EQ (bar.viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::nonHover);
    bar.viewport.setViewPosition (100, 0);
    EXPECT_EQ (bar.viewport.getViewPositionX(), 100);
    // The resize lays the chips out again, and the view must stay at x = 100.
    bar.setSize (150, 40); // a new layout keeps the scroll offset
    EXPECT_EQ (bar.viewport.getViewPositionX(), 100);
}
