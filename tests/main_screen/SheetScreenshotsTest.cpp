// Pictures of the sheets as the main window shows them, for a person to look
// at: written only when KZR_SCREENSHOT_DIR names a folder. Every picture is
// also painted and checked for its frame when the variable is unset.
#include "controls/Theme.h"
#include "main_screen/SavePresetComponent.h"
#include "main_screen/TransposePanel.h"
#include "support/BareProcessor.h"
#include "support/Screenshot.h"
#include "support/SheetWindow.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
struct Window : test::SheetWindow
{
    using SheetWindow::SheetWindow;

    // Pictures the window and checks the backdrop: the background dimmed.
    void shoot (const juce::String& name)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (test::writeScreenshot (*this, name));
        const auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getPixelAt (2, 2), theme::background.overlaidWith (juce::Colour (0x9e000000)));
        EXPECT_EQ (image.getPixelAt (frame.card.getCentreX(), frame.card.getBottom() - 4), theme::panelRaised);
    }
};
} // namespace

TEST (SheetScreenshots, SavePresetSheetInBothModes)
{
    struct Case
    {
        int w, h;
    };
    for (const auto& size : {Case{690, 500}, Case{1536, 1024}, Case{2000, 1200}})
    {
        SavePresetComponent save;
        Window window ("SALVAR PRESET", save, size.w, size.h);
        const auto dimensions = juce::String (size.w) + "x" + juce::String (size.h);
        EXPECT_EQ (window.frame.compact, size.w == 690);

        save.reset ("Piano Cordas", "Piano + Cordas + Pad", true, "SALVAR");
        window.shoot ("sheet-save-" + dimensions);

        window.frame.setTitle (juce::String ("Renomear preset").toUpperCase());
        save.reset ("   ", {}, false, "OK");
        window.shoot ("sheet-name-" + dimensions);
    }
}

TEST (SheetScreenshots, TransposeSheetAtZeroAndUpThree)
{
    test::BareProcessor processor;
    auto& transpose = *processor.params.transpose;
    for (const auto& [w, h] : {std::pair{1536, 1024}, {690, 500}})
    {
        TransposePanel panel;
        panel.attachTo (&transpose);
        Window window ("TRANSPOSE", panel, w, h);
        const auto dimensions = juce::String (w) + "x" + juce::String (h);

        panel.setValue (0);
        window.shoot ("sheet-transpose-0-" + dimensions);
        panel.setValue (3);
        window.shoot ("sheet-transpose-plus3-" + dimensions);
    }
}
