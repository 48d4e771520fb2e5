// Pictures of the layer sheet in its frame, for a person to look at: written
// only when KZR_SCREENSHOT_DIR names a folder. Each picture is also checked
// for the few pixels that tell the two forms apart.
#include "controls/KzrLookAndFeel.h"
#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/LayerDetailComponent.h"
#include "main_screen/OverlayPanel.h"
#include "session/AppSettings.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// The main window's background with the layer sheet over it, framed and
// retitled as the main window does it.
struct Window : juce::Component
{
    Window (SessionController& session, int w, int h)
        : sheet (session)
        , frame ("LAYER 1", sheet)
    {
        setLookAndFeel (&look);
        sheet.onLayerChanged = [this]
        {
            frame.setTitle ("LAYER " + juce::String (sheet.getLayerIndex() + 1));
            frame.repaint();
        };
        frame.inlineTitle = true;
        addAndMakeVisible (frame);
        setSize (w, h);
    }
    ~Window() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }
    void resized() override { frame.setBounds (getLocalBounds()); }

    KzrLookAndFeel look;
    LayerDetailComponent sheet;
    OverlayPanel frame;
};

void setReal (juce::RangedAudioParameter& p, float value)
{
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}
} // namespace

TEST (LayerDetailScreenshots, LoadedAndEmptyLayerInBothForms)
{
    test::TempFolder folder;
    PlayerProcessor processor;
    AppSettings settings (folder.child ("settings.json"));
    PresetManager presets (folder.child ("Presets"));
    SessionController session (processor, presets, settings);

    LayerStatus loaded;
    loaded.state = LayerStatus::ready;
    loaded.title = juce::String::fromUTF8 ("Grand Piano Estéreo");
    loaded.file.path = "/sons/GrandPiano.sf2";
    loaded.file.fileName = "GrandPiano.sf2";
    session.setStatus (0, loaded);
    auto& first = processor.parameters.layers[0];
    setReal (*first.tune, 12.0f);
    setReal (*first.reverb, 35.0f);
    setReal (*first.low, -4.0f);
    setReal (*first.midich, 3.0f);

    struct Case
    {
        int w, h;
        bool compact;
    };
    for (const auto& size : {Case{1536, 1024, false}, Case{690, 500, true}})
    {
        Window window (session, size.w, size.h);
        const auto dimensions = juce::String (size.w) + "x" + juce::String (size.h);
        ASSERT_EQ (window.sheet.isCompact(), size.compact);

        for (const int layer : {0, 2})
        {
            window.sheet.setLayer (layer);
            const auto name = "sheet-layer-" + juce::String (layer == 0 ? "loaded-" : "empty-") + dimensions;
            SCOPED_TRACE (name);
            EXPECT_EQ (window.frame.getTitle(), "LAYER " + juce::String (layer + 1));
            EXPECT_TRUE (test::writeScreenshot (window, name));

            // The badge shows only in the normal form.
            const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
            const auto badge = window.sheet.getPosition() + window.frame.getPosition() + juce::Point<int> (10, 17);
            EXPECT_EQ (image.getPixelAt (badge.x, badge.y) == theme::layerColour (layer), !size.compact);
        }

        // The last page holds the octave control, here at one octave up.
        window.sheet.setLayer (0);
        window.sheet.faderBank.step (-1);
        EXPECT_TRUE (window.sheet.faderBank.viewport.getViewArea().contains (window.sheet.octaveButtons.getBounds()));
        EXPECT_TRUE (test::writeScreenshot (window, "sheet-layer-octave-" + dimensions));
    }
}
