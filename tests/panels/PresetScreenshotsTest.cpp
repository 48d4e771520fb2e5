// Pictures of the presets sheet and the preset bar for a person to look at:
// written only when KZR_SCREENSHOT_DIR names a folder; painted and checked
// for their frame in any case.
#include "controls/KzrLookAndFeel.h"
#include "controls/Theme.h"
#include "main_screen/OverlayPanel.h"
#include "panels/PresetBarComponent.h"
#include "panels/PresetListComponent.h"
#include "panels/PresetSession.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// The main window's background with one component over it, in the program's look.
struct Window : juce::Component
{
    // The look is set on the window, so the child paints with it unless it sets its own. setSize
    // comes last, so resized() lays the child over the whole window.
    Window (juce::Component& c, int w, int h)
        : child (c)
    {
        setLookAndFeel (&look);
        addAndMakeVisible (child);
        setSize (w, h);
    }
    // Members are destroyed after this body runs. Clearing the look here means the window never
    // points at the member look after it is gone.
    ~Window() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (theme::background); }
    void resized() override { child.setBounds (getLocalBounds()); }

    KzrLookAndFeel look;
    // The window holds a reference and does not own the child. Each test declares the child before
    // the window, so the child outlives it.
    juce::Component& child;
};

// 130 presets with descriptions, some long names, one current.
void writeSheetPresets (test::PresetSession& s)
{
    s.writeNumberedPresets (126);
    s.writePreset ("Piano e Cordas para a abertura do culto de domingo com pad suave em Re maior", "Abertura.kzrpreset",
                   juce::String::fromUTF8 ("Piano + Cordas + Pad, com a descrição longa o bastante para ser cortada "
                                           "no fim da linha sem passar da borda"));
    // The empty file name falls back to "Orgao.kzrpreset"; only the description is set.
    s.writePreset ("Orgao", {}, "Orgao + Coro");
    s.writePreset ("Zz Ultimo 1");
    s.writePreset ("Zz Ultimo 2");
    // writePreset never rescans, so the list shows none of these files until this scan runs.
    s.presets.scan();
}
} // namespace

TEST (PresetScreenshots, PresetsSheetWith130Presets)
{
    // Each size gets its own session, so the presets written for one size do not add to the next.
    for (const auto& [w, h] : {std::pair{1000, 700}, {700, 1000}})
    {
        const auto name = "presets-sheet-" + juce::String (w) + "x" + juce::String (h);
        SCOPED_TRACE (name);
        test::PresetSession s;
        writeSheetPresets (s);
        ASSERT_EQ (s.presets.presets.size(), 130u);
        ASSERT_TRUE (s.controller->loadPreset (s.presets.presets[2].file));

        PresetListComponent list (*s.controller);
        OverlayPanel frame ("PRESETS", list);
        Window window (frame, w, h);
        list.refresh();
        EXPECT_EQ (list.list.getSelectedRow(), 2);
        EXPECT_TRUE (test::writeScreenshot (window, name));

        // Scrolled to the end: rows 129 and 130 show "-".
        list.list.scrollToEnsureRowIsOnscreen (129);
        EXPECT_TRUE (test::writeScreenshot (window, name + "-end"));

        const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        // The corner pixel must be the background under the translucent black given here, checked
        // whether or not a file is written.
        EXPECT_EQ (image.getPixelAt (2, 2), theme::background.overlaidWith (juce::Colour (0x9e000000)));
        EXPECT_GT (list.list.getHeight(), 400);
    }
}

TEST (PresetScreenshots, PresetBarWideNarrowAndEmpty)
{
    test::PresetSession s;
    const char* names[] = {"Piano",  "Cordas",    "Pad Quente",    "Orgao de Tubos",
                           "Rhodes", "Coral",     "Sintetizador",  "Piano e Cordas para a abertura do culto",
                           "Baixo",  "Flauta",    "Metais",        "Guitarra Limpa",
                           "Harpa",  "Vibrafone", "Acordeon",      "Strings Lentas",
                           "A",      "Sino",      "Pad Brilhante", "Final"};
    for (const auto* n : names)
        s.writePreset (n);
    s.presets.scan();
    ASSERT_TRUE (s.controller->loadPreset (s.presets.presets[3].file));

    PresetBarComponent bar (*s.controller);
    // Lets pending messages run before the bar's chips are counted.
    ASSERT_TRUE (test::drainMessages());
    for (const int w : {1600, 700})
    {
        Window window (bar, w, 32);
        EXPECT_TRUE (test::writeScreenshot (window, "preset-bar-" + juce::String (w)));
        EXPECT_EQ (bar.chips.size(), 20);
        EXPECT_TRUE (bar.chips[3]->getToggleState());
        window.removeChildComponent (&bar);
    }

    // A second session with no presets written gives the bar with nothing to list.
    test::PresetSession empty;
    PresetBarComponent hint (*empty.controller);
    Window window (hint, 700, 28);
    EXPECT_TRUE (test::writeScreenshot (window, "preset-bar-empty-700"));
}
