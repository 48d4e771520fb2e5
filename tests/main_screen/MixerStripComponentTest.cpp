/*
 * Tests the mixer strip built for one layer on a StripSession controller. It checks the fixed
 * layout at 140 x 400 and the narrow arrangement, together with the relayout when the mute
 * parameter changes. It also checks the name and status texts for each layer state, the error
 * colour of the name, the detail light against the layer's values and which mouse releases open
 * the instrument chooser. Changes made through parameters or the controller reach the strip as
 * messages, so those tests drain the queue before checking.
 */
#include "main_screen/MixerStripComponent.h"
#include "controls/Theme.h"
#include "StripSession.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <set>

using namespace kzr;

namespace
{
using R = juce::Rectangle<int>;
}

TEST (MixerStripComponent, Layout)
{
    test::StripSession s;
    MixerStripComponent strip (0, *s.controller);
    strip.setSize (140, 400);

    // Inner (6, 6, 128, 388); header from y 8.
    EXPECT_EQ (strip.powerButton.getBounds(), R (109, 9, 24, 32));
    // Name and status lines share the 98 px left of the power button, stacked 18 then 16 px high
    // from y 8.
    EXPECT_EQ (strip.nameArea, R (6, 8, 98, 18));
    EXPECT_EQ (strip.statusArea, R (6, 26, 98, 16));
    // Button row (6, 360, 128, 34): mute, solo, detail.
    EXPECT_TRUE (strip.muteButton.isVisible());
    // Three 40 px buttons with 4 px gaps fill the 128 px inner width exactly: 3 * 40 + 2 * 4 =
    // 128.
    EXPECT_EQ (strip.muteButton.getBounds(), R (6, 360, 40, 34));
    EXPECT_EQ (strip.soloButton.getBounds(), R (50, 360, 40, 34));
    EXPECT_EQ (strip.detailButton.getBounds(), R (94, 360, 40, 34));
    // Body (6, 48, 128, 306).
    EXPECT_EQ (strip.meter.getBounds(), R (120, 54, 14, 294));
    EXPECT_EQ (strip.fader.getBounds(), R (6 + (108 - 56) / 2, 48, 56, 306));
    // The fader's reference mark sits at 0.
    EXPECT_TRUE (strip.fader.hasReference);
    EXPECT_EQ (strip.fader.referenceValue, 0.0);
}

TEST (MixerStripComponent, MuteFromTheParameterRelaysANarrowStrip)
{
    // Inner widths 127 (narrow) and 128.
    for (const int width : {139, 140})
    {
        SCOPED_TRACE (width);
        test::StripSession s;
        MixerStripComponent strip (1, *s.controller);
        strip.setSize (width, 400);
        const bool narrow = width == 139;
        EXPECT_EQ (strip.muteButton.isVisible(), !narrow);
        if (narrow)
        {
            EXPECT_EQ (strip.soloButton.getBounds(), R (6, 360, 61, 34));
            EXPECT_EQ (strip.detailButton.getBounds(), R (71, 360, 62, 34));
        }
        const auto soloBefore = strip.soloButton.getBounds();

        auto& mute = *s.processor.parameters.layers[1].mute;
        mute.setValueNotifyingHost (1.0f); // as MIDI learn or a preset would
        // The parameter change reaches the strip as a message, so the queue must drain before the
        // layout is checked.
        ASSERT_TRUE (test::drainMessages());
        // Once muted, the mute button shows at any width, starting at x 6 with solo 4 px after it.
        EXPECT_TRUE (strip.muteButton.isVisible());
        EXPECT_EQ (strip.muteButton.getX(), 6);
        EXPECT_EQ (strip.muteButton.getBounds().getRight() + 4, strip.soloButton.getX());

        mute.setValueNotifyingHost (0.0f);
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (strip.muteButton.isVisible(), !narrow);
        // Unmuting restores the earlier arrangement, down to solo's exact bounds.
        EXPECT_EQ (strip.soloButton.getBounds(), soloBefore);
    }
}

TEST (MixerStripComponent, StatusTexts)
{
    struct Case
    {
        const char* what;
        int state;
        juce::String statusTitle, name;
    };
    // Empty shows a fixed word whatever the title; loading shows a fixed text; ready shows the
    // title; error shows the title or, when it is empty, a fixed word; an unknown state leaves the
    // earlier name unchanged.
    const Case cases[] = {
        {"empty", LayerStatus::empty, "ignored", "Vazio"},
        {"loading", LayerStatus::loading, "Piano", "Carregando..."},
        {"ready", LayerStatus::ready, "Piano", "Piano"},
        {"error", LayerStatus::error, "Falhou", "Falhou"},
        {"error without title", LayerStatus::error, "", "Erro"},
        {"out of range", -1, "Outro", "before"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::StripSession s;
        MixerStripComponent strip (9, *s.controller);
        strip.nameText = "before";

        LayerStatus status;
        status.state = c.state;
        status.title = c.statusTitle;
        status.file = FileReference::forFile (s.folder.child ("strings.sfz"));
        s.controller->setStatus (9, status);
        ASSERT_TRUE (test::drainMessages());

        EXPECT_EQ (strip.state, c.state);
        // The status line shows the file's name in every case, including the unknown state.
        EXPECT_EQ (strip.statusText, "strings.sfz");
        EXPECT_EQ (strip.nameText, c.name);
    }
}

TEST (MixerStripComponent, ErrorNameIsOrangeWhateverThePower)
{
    test::StripSession s;
    MixerStripComponent strip (9, *s.controller);
    strip.setSize (140, 400);
    // Power is turned off first, so the checks show that the name's colour does not depend on the
    // layer being enabled.
    s.processor.parameters.layers[9].enabled->setValueNotifyingHost (0.0f);

    // Colours under the first letter of the name, beside the badge "10".
    auto nameInk = [&]
    {
        const auto image = strip.createComponentSnapshot (strip.nameArea, false);
        // Collects each distinct colour, so the checks ask only whether a colour appears anywhere.
        std::set<juce::uint32> seen;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 20; x < image.getWidth(); ++x)
                seen.insert (image.getPixelAt (x, y).getARGB());
        return seen;
    };
    strip.nameText = "WWWW";
    strip.state = LayerStatus::ready;
    // With power off, a ready name is drawn in the muted text colour and never in orange.
    EXPECT_TRUE (nameInk().count (theme::textMuted.getARGB()) > 0);
    EXPECT_FALSE (nameInk().count (theme::accentOrange.getARGB()) > 0);
    strip.state = LayerStatus::error;
    EXPECT_TRUE (nameInk().count (theme::accentOrange.getARGB()) > 0);
}

TEST (MixerStripComponent, SettingsLightFollowsTheEngineValues)
{
    test::StripSession s;
    MixerStripComponent strip (7, *s.controller);
    auto& values = s.processor.engine.layerParameters[7];
    // Each shared case sets one layer value and says whether the detail light should then be lit.
    for (const auto& c : test::lightCases)
    {
        SCOPED_TRACE (c.what);
        test::resetLayerValues (values);
        // update is called by hand, so the check needs no timer.
        strip.detailLight.update();
        ASSERT_FALSE (strip.detailButton.getToggleState());
        values.*(c.field) = c.value;
        strip.detailLight.update();
        EXPECT_EQ (strip.detailButton.getToggleState(), c.lit);
    }
}

TEST (MixerStripComponent, ClicksOnNameOrFileLineOpenTheChooser)
{
    test::StripSession s;
    MixerStripComponent strip (3, *s.controller);
    strip.setSize (140, 400);
    std::vector<int> chosen;
    strip.onChooseInstrument = [&] (int layer) { chosen.push_back (layer); };
    int details = 0;
    strip.onOpenDetail = [&] (int) { ++details; };

    struct Case
    {
        juce::Point<int> at;
        bool dragged;
        bool opens;
    };
    // Badge, name, file line; below the header; on the fader column's side; a
    // release that ends a drag (the strips scrolled under a finger) is no tap.
    for (const auto& c : {Case{{8, 10}, false, true}, Case{{60, 20}, false, true}, Case{{60, 40}, false, true},
                          Case{{60, 45}, false, false}, Case{{10, 200}, false, false}, Case{{60, 20}, true, false}})
    {
        SCOPED_TRACE (c.at.toString());
        chosen.clear();
        // mouseUp is called directly with a made-up release, and c.dragged marks it as the end of
        // a drag.
        strip.mouseUp (test::mouseUpAt (strip, c.at, {}, c.dragged));
        // The chooser receives the strip's own layer index, 3.
        EXPECT_EQ (chosen, c.opens ? std::vector<int>{3} : std::vector<int>{});
    }
    // triggerClick delivers its click as a message in JUCE, so the queue must drain before the
    // count is read.
    strip.detailButton.triggerClick();
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (details, 1);
}
