#include "main_screen/LayerDetailComponent.h"
#include "controls/KzrLookAndFeel.h"
#include "controls/MidiChannelBox.h"
#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/OverlayPanel.h"
#include "session/AppSettings.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kzr;

namespace
{
// The session the sheet shows, built as start-up builds it.
struct Session
{
    // The presets folder is created and scanned before the controller is made, because the
    // controller is given an already scanned PresetManager.
    Session()
        : settings (folder.child ("settings.json"))
        , presets (folder.child ("Presets"))
    {
        presets.folder.createDirectory();
        presets.scan();
        controller = std::make_unique<SessionController> (processor, presets, settings);
    }

    // Layer index 0-based, passed straight to the parameter array.
    ProcessorParameters::Layer& layer (int index) { return processor.parameters.layers[(size_t) index]; }

    // Declared first, so it is constructed before settings and presets take paths inside it.
    test::TempFolder folder;
    PlayerProcessor processor;
    AppSettings settings;
    PresetManager presets;
    // Declared last, so the controller is destroyed before the processor, presets and settings it
    // refers to.
    std::unique_ptr<SessionController> controller;
};

juce::String u (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Takes a value in the parameter's real units and sets its normalised form, so the host is
// notified.
void setReal (juce::RangedAudioParameter& p, float value)
{
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// Reads the parameter back in real units, the inverse of setReal.
float realValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

// A ready status with a path under "/sons/" and the given file name, for tests that need a loaded
// layer without loading anything.
LayerStatus readyStatus (const juce::String& title, const juce::String& file)
{
    LayerStatus status;
    status.state = LayerStatus::ready;
    status.title = title;
    status.file.path = "/sons/" + file;
    status.file.fileName = file;
    return status;
}

// Builds a single left-button press at p on c, with no drag, for calling mouseDown directly.
juce::MouseEvent pressOn (juce::Component& c, juce::Point<int> p)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys left{juce::ModifierKeys::leftButtonModifier};
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), left,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p.toFloat(), now, 1, false);
}

// The group names of each page of the sheet's fader bank.
std::vector<juce::StringArray> pagesOf (const FaderBank& bank)
{
    // A box goes on page x / pageWidth; a zero page width puts everything on page 0 rather than
    // dividing by zero.
    std::vector<juce::StringArray> pages;
    for (const auto& box : bank.content.boxes)
    {
        const size_t page = bank.pageWidth > 0 ? (size_t) (box.bounds.getX() / bank.pageWidth) : 0;
        if (pages.size() <= page)
            pages.resize (page + 1);
        pages[page].add (box.name);
    }
    return pages;
}
} // namespace

TEST (LayerDetail, SetLayerMovesEveryControlToTheNewLayerAndLetsTheOldOneGo)
{
    Session s;
    auto sheet = std::make_unique<LayerDetailComponent> (*s.controller);
    sheet->setSize (980, 560);
    // Binding layer 0 first, then 3, checks that the second bind replaces the first completely.
    sheet->setLayer (0);
    sheet->setLayer (3);
    EXPECT_EQ (sheet->getLayerIndex(), 3);

    auto& first = s.layer (0);
    auto& fourth = s.layer (3);
    // Each of the 17 knobs must be bound to a parameter of the fourth layer (IDs start at layer1_,
    // so index 3 is layer4_). Each must share that parameter with its fader in the bank.
    ASSERT_EQ (sheet->knobs.size(), 17u);
    for (auto& knob : sheet->knobs)
    {
        SCOPED_TRACE (knob->name);
        ASSERT_NE (knob->param, nullptr);
        EXPECT_TRUE (knob->param->getParameterID().startsWith ("layer4_"));
        auto* fader = sheet->faderBank.faderFor (knob.get());
        ASSERT_NE (fader, nullptr);
        EXPECT_EQ (fader->param, knob->param);
    }
    EXPECT_EQ (sheet->knobs.back()->param, fourth.tune);
    EXPECT_EQ (sheet->octaveButtons.getParameter(), fourth.tune);

    // Values flow both ways with layer 4 only.
    setReal (*fourth.reverb, 37.0f);
    // Setting layer 1's reverb afterwards must not move the sheet, which shows only layer 4's
    // value.
    setReal (*first.reverb, 90.0f);
    auto& reverbFader = *sheet->faderBank.faderFor (sheet->knobs.front().get());
    EXPECT_NEAR (reverbFader.slider.getValue(), 37.0, 1e-3);
    EXPECT_NEAR (sheet->knobs.front()->slider.getValue(), 37.0, 1e-3);

    fourth.enabled->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (sheet->powerButton.getToggleState());
    first.enabled->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (sheet->powerButton.getToggleState());
    // A synchronous toggle writes straight through to the bound layer's enabled parameter.
    sheet->powerButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (fourth.enabled->get());

    setReal (*fourth.midich, 5.0f);
    EXPECT_EQ (sheet->channelBox.getText(), "5");
    // Id 10 is channel 9; layer 1's channel stays 0.
    sheet->channelBox.setSelectedId (10, juce::sendNotificationSync); // channel 9
    EXPECT_EQ (fourth.midich->get(), 9);
    EXPECT_EQ (first.midich->get(), 0);

    // The octave control hears layer 4's tune and no longer layer 1's.
    ASSERT_TRUE (test::drainMessages());
    setReal (*first.tune, 7.0f);
    EXPECT_FALSE (sheet->octaveButtons.isRepaintPending());
    setReal (*fourth.tune, 12.0f);
    EXPECT_TRUE (sheet->octaveButtons.isRepaintPending());
    // The up button moves tune by 12, from 12 to 24, on layer 4 only.
    sheet->octaveButtons.upButton.onClick();
    EXPECT_EQ (fourth.tune->get(), 24);
    EXPECT_EQ (first.tune->get(), 7);

    // Gone, the sheet hears nothing of what it was bound to (the sanitizers
    // catch a listener left behind).
    sheet.reset();
    setReal (*fourth.tune, -3.0f);
    setReal (*fourth.reverb, 10.0f);
    fourth.enabled->setValueNotifyingHost (0.0f);
    setReal (*fourth.midich, 2.0f);
    s.controller->setStatus (3, readyStatus ("Piano", "piano.sf2"));
    ASSERT_TRUE (test::drainMessages());
}

TEST (LayerDetail, ResetReturnsTheMixAndEffectsButKeepsTheInstrument)
{
    Session s;
    LayerDetailComponent sheet (*s.controller);
    sheet.setSize (980, 560);
    const auto status = readyStatus ("Grand Piano", "piano.sf2");
    s.controller->setStatus (2, status);

    auto& p = s.layer (2);
    setReal (*p.volume, -12.0f);
    p.enabled->setValueNotifyingHost (0.0f);
    p.solo->setValueNotifyingHost (1.0f);
    p.mute->setValueNotifyingHost (1.0f);
    setReal (*p.midich, 3.0f);
    setReal (*p.reverb, 60.0f);
    setReal (*p.cutoff, 800.0f);
    setReal (*p.tremolo_rate, 9.0f);
    setReal (*p.tune, -7.0f);
    setReal (*s.layer (0).volume, -6.0f);

    // The layer is bound after the values are set, so the sheet must read the current values when
    // it binds.
    sheet.setLayer (2);
    EXPECT_EQ (sheet.channelBox.getText(), "3");
    sheet.resetButton.onClick();

    EXPECT_FLOAT_EQ (realValue (*p.volume), 0.0f);
    EXPECT_TRUE (p.enabled->get());
    EXPECT_FALSE (p.solo->get());
    EXPECT_FALSE (p.mute->get());
    EXPECT_EQ (p.midich->get(), 0);
    // "Todos", in its short form where the box is too narrow for the word.
    EXPECT_EQ (sheet.channelBox.getSelectedId(), 1);
    EXPECT_EQ (sheet.channelBox.getText(), sheet.channelBox.fullFormFits() ? "Todos" : "TD");
    EXPECT_TRUE (sheet.powerButton.getToggleState());
    // A default-constructed LayerPreset gives the values reset must restore for the effects.
    const LayerPreset defaults;
    EXPECT_NEAR (realValue (*p.reverb), defaults.reverb, 1e-4);
    EXPECT_NEAR (realValue (*p.cutoff), defaults.cutoffHz, 1.0f);
    EXPECT_NEAR (realValue (*p.tremolo_rate), defaults.tremoloRate, 1e-3);
    EXPECT_EQ (p.tune->get(), 0);

    // Another layer and the instrument stay.
    EXPECT_FLOAT_EQ (realValue (*s.layer (0).volume), -6.0f);
    const auto& after = s.controller->getLayerStatus (2);
    EXPECT_EQ (after.state, LayerStatus::ready);
    EXPECT_EQ (after.title, "Grand Piano");
    EXPECT_EQ (after.file, status.file);
    EXPECT_EQ (sheet.getFileName(), "piano.sf2");
}

TEST (LayerDetail, AnEmptyLayerAsksForAnInstrumentInsteadOfStepping)
{
    Session s;
    LayerDetailComponent sheet (*s.controller);
    sheet.setSize (980, 560);
    sheet.setVisible (true);
    sheet.setLayer (5);
    std::vector<int> asked;

    // Without the hook set nothing happens.
    sheet.previousButton.onClick();
    sheet.onChooseInstrument = [&] (int layer) { asked.push_back (layer); };

    sheet.previousButton.onClick();
    sheet.nextButton.onClick();
    EXPECT_EQ (asked, (std::vector<int>{5, 5}));
    EXPECT_EQ (s.controller->getLayerStatus (5).state, LayerStatus::empty); // no load started

    // The arrows take their own presses; the rest of the instrument line asks
    // for an instrument, anything outside it does not.
    const auto line = sheet.instrumentArea;
    EXPECT_EQ (sheet.getComponentAt (line.getX() + 5, line.getCentreY()), &sheet.previousButton);
    EXPECT_EQ (sheet.getComponentAt (line.getRight() - 5, line.getCentreY()), &sheet.nextButton);
    EXPECT_EQ (sheet.getComponentAt (line.getCentre()), &sheet);

    asked.clear();
    // Of three presses (line centre, header centre, 2 px below the line), only the first asks for
    // an instrument.
    sheet.mouseDown (pressOn (sheet, line.getCentre()));
    sheet.mouseDown (pressOn (sheet, sheet.headerArea.getCentre()));
    sheet.mouseDown (pressOn (sheet, {line.getCentreX(), line.getBottom() + 2}));
    EXPECT_EQ (asked, (std::vector<int>{5}));
}

TEST (LayerDetail, StatusTextAndFileLineFollowTheLayer)
{
    struct Case
    {
        std::int32_t state;
        const char* title;
        const char* file;
        const char* status;
        const char* fileText;
    };
    // An empty file name always shows "-- escolher arquivo --". An error without a title shows an
    // empty status here, not a fallback word.
    const Case cases[] = {
        {LayerStatus::empty, "", "", "Vazio", "-- escolher arquivo --"},
        {LayerStatus::loading, "Strings", "strings.sfz", "Carregando...", "strings.sfz"},
        {LayerStatus::ready, "Strings", "strings.sfz", "Strings", "strings.sfz"},
        {LayerStatus::error, "", "gone.sf2", "", "gone.sf2"},
        {LayerStatus::error, "Organ", "", "Organ", "-- escolher arquivo --"},
    };

    Session s;
    LayerDetailComponent sheet (*s.controller);
    sheet.setSize (980, 560);
    sheet.setLayer (1);
    int changes = 0;
    // Counts refreshes: every status change of the bound layer must report exactly one.
    sheet.onLayerChanged = [&] { ++changes; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.state) + " " + c.title);
        LayerStatus status;
        status.state = c.state;
        status.title = c.title;
        status.file.fileName = c.file;
        s.controller->setStatus (1, status);
        changes = 0;
        ASSERT_TRUE (test::drainMessages()); // the session's broadcast refreshes the sheet
        EXPECT_EQ (sheet.getStatusText(), c.status);
        EXPECT_EQ (sheet.getFileText(), c.fileText);
        EXPECT_EQ (changes, 1);
    }

    // Another layer's news change nothing shown.
    s.controller->setStatus (4, readyStatus ("Bass", "bass.sf2"));
    ASSERT_TRUE (test::drainMessages());
    EXPECT_EQ (sheet.getStatusText(), "Organ");
}

TEST (LayerDetail, FaderBankPagesByGroupsOrByItemsAndTheRatesHaveNoDetent)
{
    Session s;
    LayerDetailComponent sheet (*s.controller);

    sheet.setSize (980, 560);
    EXPECT_FALSE (sheet.isCompact());
    // At 980x560 the bank pages by three groups.
    EXPECT_EQ (pagesOf (sheet.faderBank),
               (std::vector<juce::StringArray>{{"EQ", u ("POSIÇÃO"), "EFEITOS"},
                                               {u ("MODULAÇÃO"), "FILTRO E ENVELOPE", "COMPRESSOR"},
                                               {"VIBE", "TREMOLO", "OITAVA"}}));

    // At 674x360 the sheet is compact and pages by the groups that fit, so pages hold two or
    // three. The octave control moves into the bank's content, and the pager is hidden with empty
    // bounds.
    sheet.setSize (674, 360);
    EXPECT_TRUE (sheet.isCompact());
    EXPECT_EQ (pagesOf (sheet.faderBank), (std::vector<juce::StringArray>{{"EQ", u ("POSIÇÃO")},
                                                                          {"EFEITOS", u ("MODULAÇÃO")},
                                                                          {"FILTRO E ENVELOPE", "COMPRESSOR", "VIBE"},
                                                                          {"TREMOLO", "OITAVA"}}));
    EXPECT_EQ (sheet.octaveButtons.getParentComponent(), &sheet.faderBank.content);
    EXPECT_FALSE (sheet.pager.isVisible());
    EXPECT_TRUE (sheet.pager.getBounds().isEmpty());

    for (auto& knob : sheet.knobs)
    {
        SCOPED_TRACE (knob->name);
        const auto& slider = sheet.faderBank.faderFor (knob.get())->slider;
        // The rate fader has no detent. The centred controls snap at 0.
        if (knob->name == "RAPIDEZ")
        {
            EXPECT_FALSE (slider.detentEnabled);
        }
        else if (juce::StringArray{"PAN", "TUNE", "GRAVE", u ("MÉDIO"), "AGUDO"}.contains (knob->name))
        {
            EXPECT_TRUE (slider.detentEnabled);
            EXPECT_EQ (slider.detentValue, 0.0);
        }
    }

    // Rebinding keeps the rates free of a detent.
    sheet.setLayer (7);
    for (auto& knob : sheet.knobs)
    {
        if (knob->name == "RAPIDEZ")
        {
            EXPECT_FALSE (sheet.faderBank.faderFor (knob.get())->slider.detentEnabled);
        }
    }
}

TEST (LayerDetail, NormalLayoutPlacesHeaderInstrumentLineAndBank)
{
    Session s;
    LayerDetailComponent sheet (*s.controller);
    sheet.setSize (900, 500);

    // At 900 wide: reset is 32 px, 2 px from the right edge (866). Power is 10 px left of it
    // (824). The header stops 8 px before power (816). The instrument line ends 8 px before the
    // channel label (742), with next in its last 28 px. The bank starts at 40 + 28 + 8 = 76 and
    // fills the rest (424).
    EXPECT_EQ (sheet.resetButton.getBounds(), juce::Rectangle<int> (866, 2, 32, 30));
    EXPECT_EQ (sheet.powerButton.getBounds(), juce::Rectangle<int> (824, 2, 32, 30));
    EXPECT_EQ (sheet.headerArea, juce::Rectangle<int> (0, 0, 816, 34));
    EXPECT_EQ (sheet.channelBox.getBounds(), juce::Rectangle<int> (830, 42, 70, 24));
    EXPECT_EQ (sheet.channelLabel.getBounds(), juce::Rectangle<int> (750, 40, 74, 28));
    EXPECT_EQ (sheet.previousButton.getBounds(), juce::Rectangle<int> (0, 40, 28, 28));
    EXPECT_EQ (sheet.nextButton.getBounds(), juce::Rectangle<int> (714, 40, 28, 28));
    EXPECT_EQ (sheet.instrumentArea, juce::Rectangle<int> (0, 40, 742, 28));
    EXPECT_EQ (sheet.faderBank.getBounds(), juce::Rectangle<int> (0, 76, 900, 424));

    // The badge in the layer's colour.
    sheet.setLayer (2);
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds());
    // Pixel (10,17) lies on the header's middle row, where the badge is painted in layer 2's
    // colour.
    EXPECT_EQ (image.getPixelAt (10, 17), theme::layerColour (2));
}

TEST (LayerDetail, CompactFormComesFromTheFrameOrTheHeightAndIsReportedOncePerChange)
{
    Session s;
    LayerDetailComponent sheet (*s.controller);
    int changes = 0;
    sheet.onLayerChanged = [&] { ++changes; };

    struct Step
    {
        int height;
        bool compact;
        int calls;
    };
    // Alone, the sheet is compact below a height of 380. Changes counts only the steps where the
    // form flips, once for each flip.
    const Step alone[] = {{380, false, 0}, {379, true, 1}, {200, true, 0}, {380, false, 1}, {700, false, 0}};
    for (const auto& step : alone)
    {
        SCOPED_TRACE (step.height);
        changes = 0;
        sheet.setSize (800, step.height);
        EXPECT_EQ (sheet.isCompact(), step.compact);
        EXPECT_EQ (changes, step.calls);
    }

    // In a frame, the frame decides, whatever the sheet's own height.
    OverlayPanel frame ("LAYER 1", sheet);
    frame.inlineTitle = true;
    struct FrameStep
    {
        int width, height;
        bool compact;
    };
    const FrameStep framed[] = {{1536, 1024, false}, {690, 1024, true}, {1536, 500, true}, {700, 520, false}};
    for (const auto& step : framed)
    {
        SCOPED_TRACE (juce::String (step.width) + "x" + juce::String (step.height));
        frame.setSize (step.width, step.height);
        EXPECT_EQ (frame.compact, step.compact);
        EXPECT_EQ (sheet.isCompact(), step.compact);
    }
}

TEST (LayerDetail, CompactLayoutLeavesRoomForTheFramesTitleAndCloseButton)
{
    Session s;
    LayerDetailComponent sheet (*s.controller);
    OverlayPanel frame ("LAYER 1", sheet);
    frame.inlineTitle = true;
    frame.setSize (690, 500);
    ASSERT_TRUE (sheet.isCompact());
    // The frame keeps titleReserve px at the left for its title and 36 px at the right for its
    // close button; the compact header is laid out between them.
    const int t = frame.titleReserve;
    ASSERT_GT (t, 0);
    const int w = sheet.getWidth();

    // From the right, after the 36 px kept for the close button: reset in the last 34, power in
    // the 38 before it, the 64 px channel box ending at w - 36 - 76, then next. The instrument
    // line runs from t to w - 36 - 146.
    EXPECT_EQ (sheet.resetButton.getBounds(), juce::Rectangle<int> (w - 36 - 34 + 2, 2, 30, 32));
    EXPECT_EQ (sheet.powerButton.getBounds(), juce::Rectangle<int> (w - 36 - 72 + 2, 2, 30, 32));
    EXPECT_EQ (sheet.channelBox.getBounds(), juce::Rectangle<int> (w - 36 - 140, 2, 64, 32));
    EXPECT_EQ (sheet.previousButton.getBounds(), juce::Rectangle<int> (t, 0, 28, 36));
    EXPECT_EQ (sheet.nextButton.getBounds(), juce::Rectangle<int> (w - 36 - 146 - 28, 0, 28, 36));
    EXPECT_EQ (sheet.instrumentArea, juce::Rectangle<int> (t, 0, w - 36 - 146 - t, 36));
    EXPECT_TRUE (sheet.headerArea.isEmpty());
    EXPECT_TRUE (sheet.channelLabel.getBounds().isEmpty());
    // With no separate header row, the bank starts 4 px below the 36 px line.
    EXPECT_EQ (sheet.faderBank.getBounds(), juce::Rectangle<int> (0, 40, w, sheet.getHeight() - 40));

    // No badge where the normal form has it.
    const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds());
    // Compact drops the badge, so that pixel no longer has the layer colour.
    EXPECT_NE (image.getPixelAt (10, 17), theme::layerColour (0));

    // Alone, nothing is kept free for a title.
    frame.removeChildComponent (&sheet);
    sheet.setBounds (0, 0, 600, 300);
    sheet.resized();
    EXPECT_EQ (sheet.previousButton.getX(), 0);
    EXPECT_EQ (sheet.resetButton.getRight(), 600 - 2);
}

TEST (LayerDetail, ChannelBoxShowsTheShortFormWhereTodosDoesNotFit)
{
    Session s;
    KzrLookAndFeel look;
    LayerDetailComponent sheet (*s.controller);
    OverlayPanel frame ("LAYER 1", sheet);
    frame.setLookAndFeel (&look);
    frame.inlineTitle = true;
    sheet.setLayer (0);

    // The box's text area as the look lays it out, and the width of a text in its font.
    auto textRoom = [&]
    {
        for (auto* child : sheet.channelBox.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return std::pair (label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth(),
                                  label->getFont());
        return std::pair (0, juce::Font());
    };

    struct Case
    {
        int width, height;
        bool compact;
    };
    // Both forms of the sheet (a 70 and a 64 px box) and a box that grows.
    const Case cases[] = {{1536, 944, false}, {700, 1000, false}, {690, 1000, true}, {600, 500, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        frame.setSize (c.width, c.height);
        ASSERT_EQ (sheet.isCompact(), c.compact);

        const auto [room, font] = textRoom();
        ASSERT_GT (room, 0);
        const bool todosFits = font.getStringWidthFloat ("Todos") <= (float) room;
        EXPECT_EQ (sheet.channelBox.getText(), todosFits ? "Todos" : "TD");
        // Whatever is shown is whole: never cut to an ellipsis.
        EXPECT_LE (font.getStringWidthFloat (sheet.channelBox.getText()), (float) room);
        EXPECT_EQ (sheet.channelBox.getItemText (0), sheet.channelBox.getText());
    }

    // Wide enough for "Todos", the box shows it again, and a channel stays chosen through the switch.
    setReal (*s.layer (0).midich, 3.0f);
    sheet.channelBox.setSize (120, 28);
    sheet.channelBox.useShortFormWhereNeeded();
    EXPECT_EQ (sheet.channelBox.getItemText (0), "Todos");
    EXPECT_EQ (sheet.channelBox.getText(), "3");
    sheet.channelBox.setSize (50, 28);
    sheet.channelBox.useShortFormWhereNeeded();
    EXPECT_EQ (sheet.channelBox.getItemText (0), "TD");
    EXPECT_EQ (sheet.channelBox.getText(), "3");
    EXPECT_EQ (realValue (*s.layer (0).midich), 3.0f);
    // Detaches the local look from the frame before the objects go out of scope.
    frame.setLookAndFeel (nullptr);
}
