// Pictures of the strips and master sections, for a person to look at:
// written only when KZR_SCREENSHOT_DIR names a folder. Each picture is also
// checked for what it must show: the card and colour bar in their colours, the
// badge in the layer's colour, lit switches and lights in their on colours,
// titles kept inside their boxes.
#include "controls/KzrLookAndFeel.h"
#include "controls/Theme.h"
#include "Ink.h"
#include "main_screen/LayerComponent.h"
#include "main_screen/MasterComponent.h"
#include "main_screen/MasterStripComponent.h"
#include "main_screen/MixerStripComponent.h"
#include "main_screen/PadStripComponent.h"
#include "StripSession.h"
#include "support/PixelChecks.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// The main screen's background behind one component, in the program's look.
// Its picture shows the component at (8, 8).
struct Stage : juce::Component
{
    Stage (juce::Component& c, int w, int h, juce::Colour backdrop = theme::background)
        : content (c)
        , fill (backdrop)
    {
        setLookAndFeel (&look);
        addAndMakeVisible (content);
        setSize (w + 16, h + 16);
        content.setBounds (8, 8, w, h);
    }
    ~Stage() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (fill); }

    // Writes the picture when asked and gives it back, in the content's own
    // coordinates (the 8-pixel border cut off).
    juce::Image shoot (const juce::String& name)
    {
        EXPECT_TRUE (test::writeScreenshot (*this, name)) << name;
        return createComponentSnapshot (content.getBounds(), true, 1.0f);
    }

    KzrLookAndFeel look;
    juce::Component& content;
    juce::Colour fill;
};

// The colour a picture shows where the design puts it (rounding allowed).
bool showsColour (juce::Colour shown, juce::Colour expected)
{
    return test::nearColour (shown, expected, 3);
}

#define EXPECT_COLOUR_AT(image, point, expected)                                                                       \
    EXPECT_PRED2 (showsColour, (image).getPixelAt ((point).x, (point).y), (expected)) << #point

// A lit text button shows its on colour over the ground it stands on, inside
// its outline and left of its caption.
juce::Colour litPlate (juce::Colour ground, const juce::Button& button)
{
    return ground.overlaidWith (button.findColour (juce::TextButton::buttonOnColourId));
}

juce::Point<int> plateSpot (const juce::Component& button)
{
    return {button.getX() + 2, button.getBounds().getCentreY()};
}

// What a component paints itself, without its children.
juce::Image ownPaint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

// Levels as a running device leaves them (the meters show nothing while no device runs).
void loadedLevels (PlayerProcessor& p, int layer)
{
    p.engine.prepare (48000.0, 256);
    p.engine.layers[(size_t) layer]->level[0] = 0.5f;
    p.engine.masterLevel[0] = 0.7f;
    p.engine.masterLevel[1] = 0.9f;
}
} // namespace

TEST (StripScreenshots, LayerStripInEachDensityAndState)
{
    struct Size
    {
        const char* name;
        LayerComponent::Density density;
        int w, h;
    };
    struct State
    {
        const char* name;
        int state;
        const char* title;
        const char* detail;
    };
    const Size sizes[] = {{"regular", LayerComponent::Regular, 240, 600},
                          {"compact", LayerComponent::Compact, 176, 440},
                          {"row", LayerComponent::Row, 800, 140}};
    const State states[] = {{"loaded", LayerStatus::ready, "Grand Piano Concerto Hall Stereo", ""},
                            {"empty", LayerStatus::empty, "", ""},
                            {"error", LayerStatus::error, "", "Arquivo corrompido ou formato desconhecido."}};
    for (const auto& size : sizes)
        for (const auto& st : states)
        {
            test::StripSession s;
            const int layer = st.state == LayerStatus::error ? 2 : 0;
            LayerComponent strip (layer, *s.controller);
            if (st.state != LayerStatus::empty)
            {
                auto status = s.readyStatus (st.title, "Grand Piano.sf2");
                status.state = st.state;
                status.detail = st.detail;
                s.controller->setStatus (layer, status);
                strip.refreshFromSession();
            }
            if (st.state == LayerStatus::ready)
            {
                loadedLevels (s.processor, layer);
                s.processor.parameters.layers[(size_t) layer].solo->setValueNotifyingHost (1.0f);
                s.processor.engine.layerParameters[(size_t) layer].reverb = 30.0f;
                strip.detailLight.update();
                strip.meter.timerCallback();
            }
            strip.setDensity (size.density);
            Stage stage (strip, size.w, size.h);
            const auto name = juce::String ("layer-") + size.name + "-" + st.name;
            SCOPED_TRACE (name);
            const auto image = stage.shoot (name);

            EXPECT_COLOUR_AT (image, juce::Point<int> (4, size.h / 2), theme::panel);
            const auto t = strip.titleArea;
            EXPECT_COLOUR_AT (image, juce::Point<int> (t.getX() + 4, t.getCentreY()), theme::layerColour (layer));

            if (st.state == LayerStatus::ready)
            {
                EXPECT_COLOUR_AT (image, plateSpot (strip.soloButton), litPlate (theme::panel, strip.soloButton));
            }
            if (st.state == LayerStatus::error && size.density != LayerComponent::Row)
            {
                EXPECT_GT (test::pixelsNear (image, strip.instrumentArea, theme::accentOrange),
                           10); // the error, in orange
            }

            // The title stays between the badge and the channel box (or the
            // power button), shortened when it is too long. (A compact strip
            // 176 px wide has no room for it beside the channel box: the box
            // covers the title there.)
            if (size.density == LayerComponent::Compact)
                continue;
            const int titleTop = t.getY() + (int) (0.45f * (float) t.getHeight());
            const int badgeRight = t.getX() + juce::jmin (t.getWidth(), t.getHeight());
            const auto& stop = strip.channelBox.isVisible() ? static_cast<juce::Component&> (strip.channelBox)
                                                            : static_cast<juce::Component&> (strip.powerButton);
            const auto ink = test::inkBounds (
                image, {badgeRight + 1, titleTop, stop.getX() - badgeRight - 1, t.getBottom() - titleTop}, 0.5f);
            ASSERT_FALSE (ink.isEmpty());
            EXPECT_LE (ink.getRight(), stop.getX() - 8);
        }
}

TEST (StripScreenshots, MasterSectionLayoutsAndMasterStrip)
{
    struct Case
    {
        const char* name;
        int layout;
        bool compact;
        int w, h;
    };
    for (const auto& c : {Case{"master-layout0", 0, false, 250, 500}, Case{"master-layout1", 1, true, 180, 420},
                          Case{"master-layout3", 3, true, 900, 420}})
    {
        PlayerProcessor processor;
        MasterComponent section (processor);
        section.layout = c.layout;
        section.compact = c.compact;
        loadedLevels (processor, 0);
        processor.engine.masterParameters.reverb = 60.0f;
        processor.engine.clipCount = processor.engine.clipCount + 1u;
        section.lights.poll();
        section.meter.timerCallback();
        const bool sheet = c.layout == 3;
        Stage stage (section, c.w, c.h, sheet ? theme::panelRaised : theme::background);
        SCOPED_TRACE (c.name);
        const auto image = stage.shoot (c.name);

        // The clip light, lit: "CLIP" in red over the meter (sheet) or in
        // the title band; the limiter switch, on by default, lit green.
        const auto clip = sheet ? section.sheetClipArea() : juce::Rectangle<int> (0, 0, c.w, 34);
        EXPECT_GT (test::pixelsNear (image, clip, theme::ledRed), 5);
        if (!sheet)
        {
            EXPECT_COLOUR_AT (image, juce::Point<int> (4, c.h / 2), theme::panel);
        }
        EXPECT_COLOUR_AT (image, plateSpot (section.limiterButton),
                          litPlate (sheet ? theme::panelInset : theme::panel, section.limiterButton));
    }

    PlayerProcessor processor;
    MasterStripComponent strip (processor);
    loadedLevels (processor, 0);
    processor.engine.clipCount = processor.engine.clipCount + 1u;
    strip.lights.poll();
    strip.meter.timerCallback();
    Stage stage (strip, 120, 400);
    const auto image = stage.shoot ("master-strip");
    EXPECT_COLOUR_AT (image, juce::Point<int> (4, 200), theme::panelRaised);
    EXPECT_COLOUR_AT (image, juce::Point<int> (60, 1), theme::accentOrange);     // the colour bar
    EXPECT_GT (test::pixelsNear (image, strip.titleArea, theme::ledRed, 3), 20); // the clip light
    EXPECT_COLOUR_AT (image, plateSpot (strip.limiterButton), litPlate (theme::panelRaised, strip.limiterButton));
}

TEST (StripScreenshots, MixerAndPadStrips)
{
    for (const int width : {72, 140})
    {
        test::StripSession s;
        MixerStripComponent loaded (0, *s.controller);
        MixerStripComponent failed (3, *s.controller);
        s.controller->setStatus (0, s.readyStatus ("Grand Piano Concerto Hall", "Grand Piano.sf2"));
        auto error = s.readyStatus ("", "broken.sfz");
        error.state = LayerStatus::error;
        s.controller->setStatus (3, error);
        loaded.refreshFromSession();
        failed.refreshFromSession();
        loadedLevels (s.processor, 0);
        s.processor.engine.layerParameters[0].cutoff = 8000.0f;
        s.processor.parameters.layers[3].mute->setValueNotifyingHost (1.0f);
        loaded.detailLight.update();
        loaded.meter.timerCallback();

        const auto name = "mixer-strip-" + juce::String (width);
        SCOPED_TRACE (name);
        Stage loadedStage (loaded, width, 400);
        const auto loadedImage = loadedStage.shoot (name + "-loaded");
        Stage failedStage (failed, width, 400);
        const auto failedImage = failedStage.shoot (name + "-error-muted");

        for (const auto& [strip, image] : {std::pair<MixerStripComponent*, juce::Image> (&loaded, loadedImage),
                                           std::pair<MixerStripComponent*, juce::Image> (&failed, failedImage)})
        {
            const auto tint = theme::layerColour (strip->layerIndex);
            EXPECT_COLOUR_AT (image, juce::Point<int> (width / 2, 1), tint); // the colour bar
            EXPECT_COLOUR_AT (image, juce::Point<int> (strip->nameArea.getX() + 4, strip->nameArea.getCentreY()),
                              tint); // the badge
            // The name ends before the power button: its ink is measured over
            // the strip's whole name row, under the button too, in what the
            // strip paints itself (the button's own icon left out).
            const auto n = strip->nameArea;
            const int badge = juce::jmin (n.getWidth(), n.getHeight());
            const int nameLeft = n.getX() + badge + 1;
            const auto row =
                juce::Rectangle<int> (nameLeft, n.getY(), strip->powerButton.getRight() - nameLeft, n.getHeight());
            const auto ink = test::inkBounds (ownPaint (*strip), row, 0.2f);
            if (width > 100) // the narrow strip has no room for the name (only the status line)
            {
                ASSERT_FALSE (ink.isEmpty());
            }
            EXPECT_LE (ink.getRight(), strip->powerButton.getX());
        }
        // Settings away from their defaults light the detail button orange;
        // the muted strip's mute switch is lit.
        EXPECT_GT (test::pixelsNear (loadedImage, loaded.detailButton.getBounds(), theme::accentOrange), 10);
        EXPECT_COLOUR_AT (failedImage, plateSpot (failed.muteButton), litPlate (theme::panel, failed.muteButton));
    }

    test::StripSession s;
    PadStripComponent pads (*s.controller);
    s.processor.parameters.pads_on->setValueNotifyingHost (1.0f);
    for (const int key : {-2, 1})
    {
        pads.shownKey = key;
        Stage stage (pads, 58, 400);
        const auto image = stage.shoot (key < 0 ? "pad-strip-none" : "pad-strip-csharp");
        EXPECT_COLOUR_AT (image, juce::Point<int> (4, 200), theme::panel);
        // The key's name in blue under the title; a dash in grey without one.
        const auto keyRow = juce::Rectangle<int> (0, 18, 58, 22);
        EXPECT_EQ (test::pixelsNear (image, keyRow, theme::accentBlue) > 10, key >= 0) << key;
    }
}
