/*
 * Puts every piece of the look and feel on one board: all icon kinds, icon buttons, text and
 * toggle buttons, an editor, a combo box, a label, sliders, knobs, fonts, the popup-menu
 * background and the group tints. The board is written as a screenshot for a person to compare and
 * is then checked in a snapshot for the colours the look must show. Lit states must appear in
 * their accent, disabled controls must be dimmer and values must be in colour. The board uses the
 * given look and feel for as long as it exists. The test declares that look and feel first, so it
 * outlives the board.
 */
#include "controls/Fonts.h"
#include "controls/IconButton.h"
#include "controls/Icons.h"
#include "controls/KzrLookAndFeel.h"
#include "controls/Limits.h"
#include "controls/Theme.h"
#include "support/PixelChecks.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Every piece of the look on one board, for a person to compare with the
// design. Written only when KZR_SCREENSHOT_DIR names a folder.
struct Board : juce::Component
{
    // The board's look and feel also applies to its children that have none of their own.
    explicit Board (KzrLookAndFeel& lf)
    {
        setLookAndFeel (&lf);
        setSize (1000, 660);

        const juce::String captions[] = {"", "", "", "BIBLIOTECA"};
        for (int i = 0; i < 4; ++i)
        {
            // Buttons 0 and 2 are off, the second of them flat. Button 1 is lit in blue, and
            // button 3 is a lit folder with a caption. Only the folder gets the wider 160 bounds.
            auto& b = *iconButtons.add (new IconButton (i == 3 ? icons::Kind::folder : icons::Kind::power,
                                                        i == 1 ? theme::accentBlue : theme::ledGreen));
            b.setToggleState (i == 1 || i == 3, juce::dontSendNotification);
            b.setFlat (i == 2);
            b.setButtonText (captions[i]);
            b.setBounds (20 + i * 70, 170, i == 3 ? 160 : 40, 40);
            addAndMakeVisible (b);
        }
        iconButtons[3]->setBounds (230, 170, 160, 40);

        textOff.setBounds (20, 240, 110, 36);
        textOn.setBounds (140, 240, 110, 36);
        textOn.setToggleState (true, juce::dontSendNotification);
        textDisabled.setBounds (260, 240, 110, 36);
        textDisabled.setEnabled (false);
        toggleOff.setBounds (20, 290, 220, 30);
        toggleOn.setBounds (260, 290, 220, 30);
        toggleOn.setToggleState (true, juce::dontSendNotification);
        editor.setBounds (20, 335, 220, 30);
        editor.setText ("Piano de cauda");
        combo.addItem ("Todos", 1);
        combo.setSelectedId (1, juce::dontSendNotification);
        combo.setBounds (260, 335, 140, 30);
        label.setBounds (420, 335, 200, 30);
        label.setFont (theme::font (13.0f));

        fader.setRange (-60, 6);
        fader.setValue (0, juce::dontSendNotification);
        fader.setBounds (20, 380, 40, 240);
        // The fader's value colour is the Volume tint; the test looks for that colour later.
        fader.setColour (theme::valueColourId, theme::groupTint ("Volume"));
        hslider.setRange (0, 1);
        hslider.setValue (0.3, juce::dontSendNotification);
        hslider.setBounds (80, 380, 260, 40);
        for (int i = 0; i < 3; ++i)
        {
            auto& k = knobs[i];
            k.setSliderStyle (juce::Slider::RotaryVerticalDrag);
            k.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // The first knob runs -50 to 50 at 25, and the others run 0 to 100 at 70. The third is
            // disabled, so the test can see its arc is missing.
            k.setRange (i == 0 ? -50 : 0, i == 0 ? 50 : 100);
            k.setValue (i == 0 ? 25 : 70, juce::dontSendNotification);
            k.setEnabled (i != 2);
            k.setBounds (80 + i * 90, 440, 80, 80);
        }

        for (juce::Component* c :
             std::initializer_list<juce::Component*>{&textOff, &textOn, &textDisabled, &toggleOff, &toggleOn, &editor,
                                                     &combo, &label, &fader, &hslider, &knobs[0], &knobs[1], &knobs[2]})
            addAndMakeVisible (c);
    }

    // Clears the look and feel before the board goes, so that no component still refers to lf when
    // lf is destroyed.
    ~Board() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::background);
        // Every icon kind is drawn twice in a column 50 pixels wide: at 24 pixels in the text
        // colour, and at 48 pixels in that index's layer colour.
        for (int i = 0; i < controls::iconKindCount; ++i)
        {
            const auto kind = static_cast<icons::Kind> (i);
            icons::draw (g, kind, {20.0f + (float) i * 50.0f, 20.0f, 24.0f, 24.0f}, theme::textPrimary);
            icons::draw (g, kind, {20.0f + (float) i * 50.0f, 70.0f, 48.0f, 48.0f}, theme::layerColour (i));
        }

        g.setColour (theme::textPrimary);
        g.setFont (fonts::display (34.0f));
        g.drawText ("KORVALA Player", 560, 160, 420, 44, juce::Justification::centredLeft);
        g.setFont (theme::font (14.0f, true));
        // The literal is split so that the last hex escape doesn't run on into the hex-digit
        // letters after it.
        g.drawText (juce::String::fromUTF8 ("Configura\xc3\xa7\xc3\xb5"
                                            "es  (sans 14 negrito)"),
                    560, 210, 420, 22, juce::Justification::centredLeft);
        g.setFont (theme::font (12.0f));
        g.setColour (theme::textSecondary);
        g.drawText ("Texto secundario em 12", 560, 235, 420, 20, juce::Justification::centredLeft);

        // The popup-menu background and the group tints.
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin (560, 380);
        g.reduceClipRegion (0, 0, 200, 120);
        getLookAndFeel().drawPopupMenuBackground (g, 200, 120);
        const char* groups[] = {"EQ", "Reverb", "Efeitos", "Compressor", "Filtro", "Volume"};
        for (int i = 0; i < 6; ++i)
        {
            g.setColour (theme::groupTint (groups[i]));
            g.fillRoundedRectangle (10.0f, 10.0f + (float) i * 17.0f, 12.0f, 12.0f, 3.0f);
            g.setColour (theme::textPrimary);
            g.setFont (theme::font (12.0f));
            g.drawText (groups[i], 30, 8 + i * 17, 160, 16, juce::Justification::centredLeft);
        }
    }

    juce::OwnedArray<IconButton> iconButtons;
    juce::TextButton textOff{"Salvar"}, textOn{"Ligado"}, textDisabled{"Desligado"};
    juce::ToggleButton toggleOff{"Barra de presets"}, toggleOn{"Program change"};
    juce::TextEditor editor;
    juce::ComboBox combo;
    juce::Label label{{}, "Etiqueta comprida demais para caber"};
    juce::Slider fader{juce::Slider::LinearVertical, juce::Slider::NoTextBox};
    juce::Slider hslider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
    juce::Slider knobs[3];
};
} // namespace

namespace
{
// Returns the highest HSB brightness of any pixel in the area, from 0 to 1, or 0 for an empty
// area.
float brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    float most = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = std::max (most, image.getPixelAt (x, y).getBrightness());
    return most;
}
} // namespace

// The board for a person to compare with the design (written only when
// KZR_SCREENSHOT_DIR names a folder), checked for what the look must show:
// on states in their accents, disabled controls dimmed, values in colour.
TEST (LookGallery, BoardShowsOnStatesValuesAndDisabledControls)
{
    KzrLookAndFeel lf;
    Board board (lf);
    ASSERT_TRUE (test::writeScreenshot (board, "look-gallery"));
    const auto image = board.createComponentSnapshot (board.getLocalBounds(), true, 1.0f);

    // Icon buttons: lit ones draw their icon in the accent, the others in text colour.
    EXPECT_GT (test::pixelsNear (image, board.iconButtons[1]->getBounds(), theme::accentBlue), 10);
    EXPECT_EQ (test::pixelsNear (image, board.iconButtons[0]->getBounds(), theme::ledGreen), 0);
    EXPECT_GT (test::pixelsNear (image, board.iconButtons[3]->getBounds(), theme::ledGreen), 10);

    // Switches: the green track only when on.
    EXPECT_GT (test::pixelsNear (image, board.toggleOn.getBounds(), theme::ledGreen, 40), 20);
    EXPECT_EQ (test::pixelsNear (image, board.toggleOff.getBounds(), theme::ledGreen, 40), 0);

    // A disabled text button's caption is dimmer than an enabled one's.
    EXPECT_LT (brightest (image, board.textDisabled.getBounds().reduced (6)),
               brightest (image, board.textOff.getBounds().reduced (6)) - 0.1f);

    // Values: the fader's in its colour, the enabled knobs' arcs, not the disabled one's.
    EXPECT_GT (test::pixelsNear (image, board.fader.getBounds(), theme::groupTint ("Volume")), 20);
    EXPECT_GT (test::pixelsNear (image, board.knobs[0].getBounds(), theme::knobArc), 10);
    EXPECT_GT (test::pixelsNear (image, board.knobs[1].getBounds(), theme::knobArc), 10);
    // The disabled knob must show no arc colour at all, even with a tolerance of 8.
    EXPECT_EQ (test::pixelsNear (image, board.knobs[2].getBounds(), theme::knobArc, 8), 0);
}
