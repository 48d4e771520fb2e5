// Pictures of the strips and master sections, for a person to look at:
// written only when KZR_SCREENSHOT_DIR names a folder. Each picture is also
// painted and checked for its card when the variable is unset.
#include "controls/KzrLookAndFeel.h"
#include "controls/Theme.h"
#include "main_screen/LayerComponent.h"
#include "main_screen/MasterComponent.h"
#include "main_screen/MasterStripComponent.h"
#include "main_screen/MixerStripComponent.h"
#include "main_screen/PadStripComponent.h"
#include "StripSession.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// The main screen's background behind one component, in the program's look.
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

    void shoot (const juce::String& name)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (test::writeScreenshot (*this, name));
        const auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getPixelAt (2, 2), fill);
    }

    KzrLookAndFeel look;
    juce::Component& content;
    juce::Colour fill;
};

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
                strip.updateSettingsLight();
                strip.meter.timerCallback();
            }
            strip.setDensity (size.density);
            Stage stage (strip, size.w, size.h);
            stage.shoot (juce::String ("layer-") + size.name + "-" + st.name);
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
        section.timerCallback();
        section.meter.timerCallback();
        Stage stage (section, c.w, c.h, c.layout == 3 ? theme::panelRaised : theme::background);
        stage.shoot (c.name);
    }

    PlayerProcessor processor;
    MasterStripComponent strip (processor);
    loadedLevels (processor, 0);
    processor.engine.clipCount = processor.engine.clipCount + 1u;
    strip.timerCallback();
    strip.meter.timerCallback();
    Stage stage (strip, 120, 400);
    stage.shoot ("master-strip");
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
        loaded.updateSettingsLight();
        loaded.meter.timerCallback();

        const auto name = "mixer-strip-" + juce::String (width);
        Stage loadedStage (loaded, width, 400);
        loadedStage.shoot (name + "-loaded");
        Stage failedStage (failed, width, 400);
        failedStage.shoot (name + "-error-muted");
    }

    test::StripSession s;
    PadStripComponent pads (*s.controller);
    s.processor.parameters.pads_on->setValueNotifyingHost (1.0f);
    for (const int key : {-2, 1})
    {
        pads.shownKey = key;
        Stage stage (pads, 58, 400);
        stage.shoot (key < 0 ? "pad-strip-none" : "pad-strip-csharp");
    }
}
