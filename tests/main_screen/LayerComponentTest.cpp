/*
 * Tests for LayerComponent, the strip that shows one layer, each building a fresh
 * test::StripSession and a strip bound to one layer of its controller. Layout is checked by
 * setting a density and then a size, and reading child bounds and the title, instrument and file
 * areas the strip stores. Status and parameter changes reach the strip through the controller and
 * the message queue, so the tests call test::drainMessages() before they read the strip. Other
 * tests cover the settings light (which needs an explicit detailLight.update()), the reset and
 * page buttons, the instrument chooser hook, a snapshot of the empty title, and the wave seed.
 */
#include "main_screen/LayerComponent.h"
#include "controls/Theme.h"
#include "StripSession.h"
#include "support/Scoped.h"
#include "support/TextInk.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
using R = juce::Rectangle<int>;

// One expected layout: the density and size to apply, whether the layer's mute is on first, the
// bounds each listed child must get, and the three areas the strip keeps.
struct Geometry
{
    const char* what;
    LayerComponent::Density density;
    int w, h;
    bool muted;
    // Each child is reached through a plain function pointer, which works because the captureless
    // lambdas that CHILD makes convert to one.
    std::vector<std::pair<juce::Component& (*) (LayerComponent&), R>> children;
    R title, instrument, file;
};

// A child of the strip, by member name.
#define CHILD(member)                                                                                                  \
    [] (LayerComponent& l) -> juce::Component& { return l.member; }

} // namespace

TEST (LayerComponent, LayoutOfEachDensity)
{
    using L = LayerComponent;
    // Cases share a 10 px margin (8 in Row). For example, Regular 240 wide gives a title of 240 -
    // 2*10 = 220. Compact 176 wide fits three 48 px buttons with 6 px gaps, from 10 to 166. When
    // muted it fits four buttons of 34 px, with the last one at 36 so it still ends at 166. In Row
    // the four knobs of page 0 are each 189 wide, from x = 9 to 9 + 4*189 = 765.
    const Geometry cases[] = {
        {"regular 240x600",
         L::Regular,
         240,
         600,
         false,
         {{CHILD (powerButton), R (198, 10, 30, 36)},
          {CHILD (channelBox), R (118, 17, 76, 22)},
          {CHILD (prevButton), R (10, 152, 26, 26)},
          {CHILD (nextButton), R (204, 152, 26, 26)},
          {CHILD (fader), R (76, 186, 60, 364)},
          {CHILD (meter), R (212, 194, 18, 348)},
          {CHILD (soloButton), R (10, 558, 50, 34)},
          {CHILD (muteButton), R (66, 558, 50, 34)},
          {CHILD (resetButton), R (122, 558, 50, 34)},
          {CHILD (detailButton), R (178, 558, 52, 34)}},
         R (10, 8, 220, 40),
         R (10, 54, 220, 92),
         R (10, 152, 220, 26)},
        {"compact 176x440",
         L::Compact,
         176,
         440,
         false,
         {{CHILD (powerButton), R (134, 10, 30, 32)},
          {CHILD (channelBox), R (70, 15, 60, 22)},
          {CHILD (fader), R (44, 150, 60, 240)},
          {CHILD (meter), R (148, 158, 18, 224)},
          {CHILD (soloButton), R (10, 398, 48, 34)},
          {CHILD (resetButton), R (64, 398, 48, 34)},
          {CHILD (detailButton), R (118, 398, 48, 34)}},
         R (10, 8, 156, 36),
         R (10, 50, 156, 60),
         R (10, 116, 156, 26)},
        {"compact 176x440 muted",
         L::Compact,
         176,
         440,
         true,
         {{CHILD (soloButton), R (10, 398, 34, 34)},
          {CHILD (muteButton), R (50, 398, 34, 34)},
          {CHILD (resetButton), R (90, 398, 34, 34)},
          {CHILD (detailButton), R (130, 398, 36, 34)}},
         R (10, 8, 156, 36),
         R (10, 50, 156, 60),
         R (10, 116, 156, 26)},
        {"row 800x140",
         L::Row,
         800,
         140,
         false,
         {{CHILD (powerButton), R (764, 8, 26, 26)},
          {CHILD (prevButton), R (8, 40, 24, 22)},
          {CHILD (nextButton), R (768, 40, 24, 22)},
          {CHILD (pageButton), R (766, 66, 26, 16)},
          {CHILD (soloButton), R (8, 108, 30, 26)},
          {CHILD (muteButton), R (42, 108, 30, 26)},
          {CHILD (resetButton), R (76, 108, 30, 26)},
          {CHILD (fader), R (114, 108, 612, 26)},
          {CHILD (meter), R (732, 114, 60, 14)},
          {CHILD (reverbKnob), R (9, 66, 189, 38)},
          {CHILD (releaseKnob), R (9 + 3 * 189, 66, 189, 38)}},
         R (8, 6, 784, 30),
         R(),
         R (8, 40, 784, 22)},
    };

    for (const auto& c : cases)
    {
        // Each case is built from nothing, so no mute or density from an earlier case carries
        // over.
        SCOPED_TRACE (c.what);
        test::StripSession s;
        LayerComponent strip (0, *s.controller);
        // Mute is set before sizing, so the layout that setSize triggers already sees the muted
        // layer.
        if (c.muted)
            s.processor.parameters.layers[0].mute->setValueNotifyingHost (1.0f);
        // Density goes first, because setSize lays the strip out and that layout must use the
        // density of this case.
        strip.setDensity (c.density);
        strip.setSize (c.w, c.h);

        for (const auto& [childOf, bounds] : c.children)
        {
            const auto& child = childOf (strip);
            SCOPED_TRACE (child.getTitle() + " " + bounds.toString());
            EXPECT_EQ (child.getBounds(), bounds);
            // Every listed child must also be shown; bounds alone would pass for a hidden child.
            EXPECT_TRUE (child.isVisible());
        }
        EXPECT_EQ (strip.titleArea, c.title);
        // The area that takes title clicks must equal the painted title area.
        EXPECT_EQ (strip.titleHitArea, c.title);
        EXPECT_EQ (strip.instrumentArea, c.instrument);
        EXPECT_EQ (strip.fileArea, c.file);

        // Row swaps the fader and meter to horizontal, and trades the channel box and detail
        // button for the page button and the knob row; the chorus knob is off page 0 and stays
        // hidden.
        const bool row = c.density == L::Row;
        EXPECT_EQ (strip.fader.horizontal, row);
        EXPECT_EQ (strip.meter.horizontal, row);
        EXPECT_EQ (strip.channelBox.isVisible(), !row);
        EXPECT_EQ (strip.detailButton.isVisible(), !row);
        EXPECT_EQ (strip.pageButton.isVisible(), row);
        EXPECT_EQ (strip.reverbKnob.isVisible(), row);
        EXPECT_FALSE (strip.chorusKnob.isVisible());
        if (!row)
        {
            // The mute button needs 178 px inside the margins. At 240 wide, 220 >= 178, so it is
            // shown; at 176 wide, 156 is too little, so it shows only when the layer is muted.
            EXPECT_EQ (strip.muteButton.isVisible(), c.w - 20 >= 178 || c.muted);
            EXPECT_EQ (strip.channelBox.compact, c.w < 230);
            EXPECT_EQ (strip.channelBox.getItemText (0), c.w < 230 ? "TD" : "Todos");
        }
    }
}

// Page 2 of the Row knobs holds three knobs. They sit half a knob (94 px) right of where four
// would start: 9 + 94 = 103.
TEST (LayerComponent, RowPagesOfThreeAreCentred)
{
    test::StripSession s;
    LayerComponent strip (0, *s.controller);
    strip.setDensity (LayerComponent::Row);
    strip.setSize (800, 140);
    strip.setKnobPage (2);
    EXPECT_EQ (strip.lowKnob.getBounds(), R (103, 66, 189, 38));
    EXPECT_EQ (strip.highKnob.getBounds(), R (103 + 2 * 189, 66, 189, 38));
    EXPECT_TRUE (strip.midKnob.isVisible());
    EXPECT_FALSE (strip.reverbKnob.isVisible());
    // The literal is split after the hex escape, because \x would otherwise go on eating the hex
    // digit D that follows.
    EXPECT_EQ (strip.midKnob.name, juce::String::fromUTF8 ("M\xc3\x89"
                                                           "DIO"));
}

// The cases pin how the instrument area grows with the room below the header. For Regular it rises
// one pixel per pixel, between a floor of 40 (at 321 and 322) and a ceiling of 92 (350 gives 68,
// 374 and 500 give 92); Compact stops at 60. With only 20 px of room, the area takes all 20.
TEST (LayerComponent, InstrumentAreaHeightFollowsTheRoomLeft)
{
    struct Case
    {
        LayerComponent::Density density;
        int r, height;
    };
    // r is the height left below the header (40 or 36) and its 6 px gap.
    for (const auto& c : {Case{LayerComponent::Regular, 321, 40}, Case{LayerComponent::Regular, 322, 40},
                          Case{LayerComponent::Regular, 350, 68}, Case{LayerComponent::Regular, 374, 92},
                          Case{LayerComponent::Regular, 500, 92}, Case{LayerComponent::Compact, 341, 59},
                          Case{LayerComponent::Compact, 342, 60}, Case{LayerComponent::Regular, 20, 20}})
    {
        SCOPED_TRACE (c.r);
        test::StripSession s;
        LayerComponent strip (0, *s.controller);
        strip.setDensity (c.density);
        const int header = c.density == LayerComponent::Regular ? 40 : 36;
        // The height adds back the header, its 6 px gap and a further 16 px, so that r is exactly
        // the room the case names.
        strip.setSize (240, c.r + header + 6 + 16);
        EXPECT_EQ (strip.instrumentArea.getHeight(), c.height);
    }
}

TEST (LayerComponent, StatusTexts)
{
    struct Case
    {
        const char* what;
        int state;
        juce::String statusTitle, statusDetail, title, detail;
    };
    // Empty ignores the status texts and shows its own. An error without a title falls back to
    // "Erro". State 7 is no known state, so the strip keeps the texts it had before.
    const Case cases[] = {
        {"empty", LayerStatus::empty, "ignored", "ignored", "Vazio", "Toque para escolher um timbre"},
        {"loading", LayerStatus::loading, "Piano", "", "Piano", "Carregando..."},
        {"ready", LayerStatus::ready, "Piano", "2 aviso(s) ao carregar", "Piano", "2 aviso(s) ao carregar"},
        {"error", LayerStatus::error, "Falhou", "Arquivo ruim", "Falhou", "Arquivo ruim"},
        {"error without title", LayerStatus::error, "", "Arquivo ruim", "Erro", "Arquivo ruim"},
        {"out of range", 7, "Outro", "Outro detalhe", "before", "before detail"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::StripSession s;
        LayerComponent strip (3, *s.controller);
        // These are pre-set so the out-of-range case can show that nothing was overwritten.
        strip.title = "before";
        strip.detail = "before detail";

        LayerStatus status;
        status.state = c.state;
        status.title = c.statusTitle;
        status.detail = c.statusDetail;
        // Every case carries the same file, so fileText must be its bare name whatever the state.
        status.file = FileReference::forFile (s.folder.child ("piano.sf2"));
        s.controller->setStatus (3, status);
        // The status reaches the strip through the message queue, so nothing is read before the
        // queue is drained.
        ASSERT_TRUE (test::drainMessages());

        EXPECT_EQ (strip.state, c.state);
        EXPECT_EQ (strip.fileText, "piano.sf2");
        EXPECT_EQ (strip.title, c.title);
        EXPECT_EQ (strip.detail, c.detail);
    }
}

// An empty layer at the default window of a 1600 x 1000 screen (strips 220 px
// wide, fonts at full size) once read "Vazlo": the dot of the "i" merged with
// its stem. It keeps a clear row at that scale and at the others a window meets.
TEST (LayerComponent, EmptyTitleKeepsTheDotOfItsI)
{
    // The scope object applies each global scale in turn and sets it back when the test ends.
    test::ScopedGlobalScale windowScale;
    for (const float scale : {1.0f, 0.879f, 0.75f, 1.25f})
    {
        SCOPED_TRACE (scale);
        windowScale.set (scale);
        test::StripSession s;
        LayerComponent strip (0, *s.controller);
        strip.setDensity (LayerComponent::Regular);
        strip.setBounds (0, 0, 220, 714);
        ASSERT_EQ (strip.title, "Vazio");

        // Where the "i" of the title lies: the text starts right of the badge.
        juce::GlyphArrangement glyphs;
        // The title is laid out alone in the title font; glyph 3 of "Vazio" is the "i" whose
        // column is measured.
        glyphs.addLineOfText (theme::font (14.0f, true), strip.title, 0.0f, 0.0f);
        const auto i = glyphs.getBoundingBox (3, 1, true);
        const auto t = strip.titleArea.toFloat();
        // The text begins after a square badge as wide as the title is high, plus 8 px. Its lower
        // 55% is searched, from 45% of the height down.
        const float textX = t.getX() + t.getHeight() + 8.0f;
        const float titleTop = t.getY() + 0.45f * t.getHeight();
        const auto column = juce::Rectangle<float> (textX + i.getX(), titleTop, i.getWidth(), t.getBottom() - titleTop);

        // The snapshot is rendered at the window scale, so the column is scaled the same way
        // before the pixels are read.
        const auto image = strip.createComponentSnapshot (strip.getLocalBounds(), true, scale);
        const auto runs =
            test::inkRows (image, (column * scale).getSmallestIntegerContainer(), theme::panel, theme::textPrimary);
        // Exactly two runs of text ink in the column, separated by at least one clear row, mean
        // the dot and the stem are drawn apart.
        ASSERT_EQ (runs.size(), 2u);
        EXPECT_LT (runs[0].getEnd(), runs[1].getStart()); // dot, a clear row, stem
    }
}

TEST (LayerComponent, SettingsLightFollowsTheEngineValues)
{
    test::StripSession s;
    LayerComponent strip (4, *s.controller);
    auto& values = s.processor.engine.layerParameters[4];
    EXPECT_FALSE (strip.detailButton.getToggleState());

    for (const auto& c : test::lightCases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from reset values and an unlit button, so only the single field the
        // case changes can light it.
        test::resetLayerValues (values);
        strip.detailLight.update();
        ASSERT_FALSE (strip.detailButton.getToggleState());
        values.*(c.field) = c.value;
        strip.detailLight.update();
        // The light reads the engine's values only when update() is called, so each check follows
        // an explicit update.
        EXPECT_EQ (strip.detailButton.getToggleState(), c.lit);
    }

    // Switches and channel are never compared.
    test::resetLayerValues (values);
    auto& p = s.processor.parameters.layers[4];
    p.solo->setValueNotifyingHost (1.0f);
    p.mute->setValueNotifyingHost (1.0f);
    p.midich->setValueNotifyingHost (p.midich->convertTo0to1 (5.0f));
    // The parameter changes reach the engine's values only through this sync, so the light
    // compares what the engine really holds.
    s.processor.syncParametersToEngine();
    strip.detailLight.update();
    EXPECT_FALSE (strip.detailButton.getToggleState());
}

TEST (LayerComponent, ResetRestoresTheParametersAndKeepsTheInstrument)
{
    test::StripSession s;
    const int layer = 2;
    LayerComponent strip (layer, *s.controller);
    strip.setSize (240, 600);
    s.controller->setStatus (layer, s.readyStatus ("Piano", "piano.sf2"));
    ASSERT_TRUE (test::drainMessages());

    auto& p = s.processor.parameters.layers[layer];
    p.solo->setValueNotifyingHost (1.0f);
    p.mute->setValueNotifyingHost (1.0f);
    p.midich->setValueNotifyingHost (p.midich->convertTo0to1 (3.0f));
    p.volume->setValueNotifyingHost (p.volume->convertTo0to1 (-12.0f));
    p.cutoff->setValueNotifyingHost (p.cutoff->convertTo0to1 (5000.0f));
    s.processor.syncParametersToEngine();
    strip.detailLight.update();
    ASSERT_TRUE (strip.detailButton.getToggleState());
    ASSERT_EQ (strip.channelBox.getSelectedId(), 4);

    // The click's effects are completed through the queue, hence the drain before any check.
    strip.resetButton.triggerClick();
    ASSERT_TRUE (test::drainMessages());

    EXPECT_TRUE (p.enabled->get());
    EXPECT_FALSE (p.solo->get());
    EXPECT_FALSE (p.mute->get());
    EXPECT_EQ (p.midich->get(), 0);
    EXPECT_NEAR (p.volume->get(), 0.0f, 1e-4f);
    EXPECT_EQ (strip.channelBox.getText(), "Todos");
    EXPECT_FALSE (strip.soloButton.getToggleState());
    EXPECT_FALSE (strip.muteButton.getToggleState());
    // The engine was given the values at once: the light goes off next tick.
    EXPECT_NEAR (s.processor.engine.layerParameters[layer].volumeDb, 0.0f, 1e-4f);
    strip.detailLight.update();
    EXPECT_FALSE (strip.detailButton.getToggleState());

    // Reset leaves the loaded instrument alone: the status is still ready with the same file and
    // title.
    const auto& status = s.controller->getLayerStatus (layer);
    EXPECT_EQ (status.state, LayerStatus::ready);
    EXPECT_EQ (status.file.fileName, "piano.sf2");
    EXPECT_EQ (strip.title, "Piano");
    EXPECT_EQ (strip.fileText, "piano.sf2");
}

TEST (LayerComponent, PageButtonCyclesThePages)
{
    test::StripSession s;
    LayerComponent strip (0, *s.controller);
    EXPECT_EQ (strip.knobPage, 0);
    EXPECT_EQ (strip.pageButton.getButtonText(), "FX");

    // Four clicks must visit four labels and come back to page 0 and "FX", so the pages form a
    // cycle of four.
    juce::StringArray seen;
    for (int i = 0; i < 4; ++i)
    {
        strip.pageButton.triggerClick();
        ASSERT_TRUE (test::drainMessages());
        seen.add (strip.pageButton.getButtonText());
    }
    EXPECT_EQ (seen.joinIntoString (" "), "MOD EQ MIX FX");
    EXPECT_EQ (strip.knobPage, 0);
}

TEST (LayerComponent, StepOnAnEmptyLayerOpensTheChooserAndLoadsNothing)
{
    test::StripSession s;
    LayerComponent strip (5, *s.controller);

    // Without an onChooseInstrument hook, the click does nothing and must not throw.
    strip.prevButton.triggerClick(); // hook unset: nothing
    ASSERT_TRUE (test::drainMessages());

    std::vector<int> chosen;
    strip.onChooseInstrument = [&] (int layer) { chosen.push_back (layer); };
    strip.prevButton.triggerClick();
    strip.nextButton.triggerClick();
    ASSERT_TRUE (test::drainMessages());
    // On an empty layer both arrows report the strip's layer to the hook, and no load starts.
    EXPECT_EQ (chosen, (std::vector<int>{5, 5}));
    EXPECT_EQ (s.controller->getLayerStatus (5).state, LayerStatus::empty);
    EXPECT_EQ (strip.title, "Vazio");
}

TEST (LayerComponent, MuteFromTheParameterRelaysANarrowStrip)
{
    // Widths 176 and 197 are narrow (176 - 20 and 197 - 20 are below 178); 198 is the first that
    // fits the mute button.
    for (const int width : {176, 197, 198, 240})
    {
        SCOPED_TRACE (width);
        test::StripSession s;
        LayerComponent strip (1, *s.controller);
        strip.setDensity (LayerComponent::Compact);
        strip.setSize (width, 440);
        const bool narrow = width < 198;
        EXPECT_EQ (strip.muteButton.isVisible(), !narrow);
        const auto resetBefore = strip.resetButton.getBounds();

        auto& mute = *s.processor.parameters.layers[1].mute;
        // Mute set from the parameter alone must still show the button, because the strip has to
        // relay the change.
        mute.setValueNotifyingHost (1.0f); // as MIDI learn or a preset would
        ASSERT_TRUE (test::drainMessages());
        EXPECT_TRUE (strip.muteButton.isVisible());
        // The mute button always sits 6 px left of reset. On a narrow strip, showing it pushes
        // reset to new bounds.
        EXPECT_EQ (strip.muteButton.getBounds().getRight() + 6, strip.resetButton.getX());
        EXPECT_EQ (strip.resetButton.getBounds() != resetBefore, narrow);

        mute.setValueNotifyingHost (0.0f);
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (strip.muteButton.isVisible(), !narrow);
        // Turning mute off brings the first layout back exactly.
        EXPECT_EQ (strip.resetButton.getBounds(), resetBefore);
    }
}

TEST (LayerComponent, ClicksOnTheTitleInstrumentAndFileRowsOpenTheChooser)
{
    test::StripSession s;
    LayerComponent strip (6, *s.controller);
    strip.setSize (240, 600);
    std::vector<int> chosen;
    strip.onChooseInstrument = [&] (int layer) { chosen.push_back (layer); };

    struct Case
    {
        juce::Point<int> at;
        bool dragged;
        bool opens;
    };
    // A release that ends a drag (the portrait strips scrolled) is no tap.
    for (const auto& c : {Case{{40, 20}, false, true}, Case{{10, 54}, false, true}, Case{{229, 145}, false, true},
                          Case{{100, 160}, false, true}, Case{{100, 148}, false, false}, Case{{100, 182}, false, false},
                          Case{{240, 100}, false, false}, Case{{230, 100}, false, false}, Case{{40, 20}, true, false},
                          Case{{100, 100}, true, false}})
    {
        SCOPED_TRACE (c.at.toString());
        chosen.clear();
        // mouseUp is called directly with a built event, so the dragged flag comes straight from
        // the case.
        strip.mouseUp (test::mouseUpAt (strip, c.at, {}, c.dragged));
        EXPECT_EQ (chosen.size(), c.opens ? 1u : 0u);
    }
}

TEST (LayerComponent, WaveDependsOnLayerAndTitleOnly)
{
    // The seed widens the title's hash before adding, so no overflow.
    EXPECT_EQ (LayerComponent::waveSeed (9, "x"), 9 * 977 + (juce::int64) juce::String ("x").hashCode());
    EXPECT_NE (LayerComponent::waveSeed (0, "Vazio"), LayerComponent::waveSeed (1, "Vazio"));

    // Only the title and layer should change the picture. For a titled layer the status is set and
    // the strip is refreshed directly, with no queue drain.
    auto picture = [] (int layer, const juce::String& title)
    {
        test::StripSession s;
        LayerComponent strip (layer, *s.controller);
        strip.setSize (240, 600);
        if (title.isNotEmpty())
        {
            s.controller->setStatus (layer, s.readyStatus (title, "a.sf2"));
            strip.refreshFromSession();
        }
        // Only the instrument area is captured, without child components, so buttons and meters
        // cannot make two pictures differ.
        return strip.createComponentSnapshot (strip.instrumentArea, false);
    };
    // Both images come from the same area of a strip of the same size, so their sizes match and
    // one pair of loop bounds covers both.
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE (same (picture (2, {}), picture (2, {})));
    EXPECT_TRUE (same (picture (3, "Piano"), picture (3, "Piano")));
    EXPECT_FALSE (same (picture (3, "Piano"), picture (3, "Strings")));
}
