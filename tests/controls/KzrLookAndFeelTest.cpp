#include "controls/KzrLookAndFeel.h"
#include "controls/Theme.h"
#include "support/Display.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace kzr;

namespace
{
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// A rotary slider of 100 × 100 without a text box, drawn by the look.
struct Rotary
{
    Rotary (KzrLookAndFeel& lf, double min, double max, double value)
    {
        slider.setLookAndFeel (&lf);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (min, max);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (100, 100);
    }
    ~Rotary() { slider.setLookAndFeel (nullptr); }

    // Whether the arc is lit at a proportion of the travel.
    bool litAt (const juce::Image& image, float proportion) const
    {
        const auto params = slider.getRotaryParameters();
        const auto a = params.startAngleRadians + proportion * (params.endAngleRadians - params.startAngleRadians);
        constexpr float radius = 46.5f; // (100 - 4) / 2 - 1.5
        const auto px = image.getPixelAt ((int) std::floor (50.0f + radius * std::sin (a)),
                                          (int) std::floor (50.0f - radius * std::cos (a)));
        return px.getGreen() > 150 && px.getRed() < 120; // knobArc, not the grey track
    }

    juce::Slider slider;
};
} // namespace

TEST (KzrLookAndFeel, RegistersThePaletteUnderTheToolkitIds)
{
    KzrLookAndFeel lf;
    const struct
    {
        int id;
        juce::uint32 argb;
    } cases[] = {
        {0x1005700, 0xff090c10},  {0x1001400, 0xfff3f5f8}, {0x1001700, 0x00000000}, {0x1000281, 0xfff3f5f8},
        {0x1000100, 0xff171d25},  {0x1000101, 0xff2f6bff}, {0x1000102, 0xfff3f5f8}, {0x1000103, 0xfff3f5f8},
        {0x1000b00, 0xff0c1015},  {0x1000a00, 0xfff3f5f8}, {0x1000c00, 0xff222a34}, {0x1000e00, 0xffb4bcc8},
        {0x1000700, 0xff171d25},  {0x1000600, 0xfff3f5f8}, {0x1000900, 0x992f6bff}, {0x1000800, 0xfff3f5f8},
        {0x1000200, 0xff0c1015},  {0x1000201, 0xfff3f5f8}, {0x1000205, 0xff222a34}, {0x1000206, 0xff2f6bff},
        {0x1000202, 0x662f6bff},  {0x1002800, 0xff0c1015}, {0x1000400, 0xff2f3944}, {0x1001800, 0xff171d25},
        {0x1001810, 0xfff3f5f8},  {0x1001820, 0xff222a34}, {0x1006501, 0xfff3f5f8}, {0x1006502, 0xff35e26a},
        {0x50d70001, 0xff3ddc84},
    };
    for (const auto& c : cases)
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;

    // Sanity of the table against the toolkit's own names.
    EXPECT_EQ (juce::PopupMenu::highlightedBackgroundColourId, 0x1000900);
    EXPECT_EQ (juce::ToggleButton::tickColourId, 0x1006502);
}

TEST (KzrLookAndFeel, TextButtonFontFollowsTheButtonHeight)
{
    KzrLookAndFeel lf;
    juce::TextButton button;
    const struct
    {
        int height;
        float font;
    } cases[] = {{40, 13.0f}, {20, 9.0f}, {10, 4.5f}};
    for (const auto& c : cases)
    {
        const auto font = lf.getTextButtonFont (button, c.height);
        EXPECT_FLOAT_EQ (font.getHeight(), c.font) << c.height;
        EXPECT_TRUE (font.isBold());
    }
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_EQ (lf.getSliderThumbRadius (*std::make_unique<juce::Slider>()), 12);
}

TEST (KzrLookAndFeel, DisabledTextButtonDrawsItsTextAtHalfAlpha)
{
    KzrLookAndFeel lf;
    juce::TextButton button ("MMMM");
    button.setLookAndFeel (&lf);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setSize (120, 40);

    auto brightestText = [] (const juce::Image& image)
    {
        int best = 0;
        for (int y = 12; y < 28; ++y)
            for (int x = 30; x < 90; ++x)
                best = std::max (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };

    const auto enabled = snapshot (button);
    button.setEnabled (false);
    const auto disabled = snapshot (button);
    button.setLookAndFeel (nullptr);

    // White over the plate (red 0x17): full, then half way.
    EXPECT_GE (brightestText (enabled), 250);
    EXPECT_NEAR (brightestText (disabled), 0x17 + (255 - 0x17) / 2, 8);
    EXPECT_EQ (enabled.getPixelAt (8, 34), disabled.getPixelAt (8, 34)); // background unchanged
    EXPECT_EQ (enabled.getPixelAt (8, 34).getARGB(), theme::panelRaised.getARGB());
}

TEST (KzrLookAndFeel, ToggleButtonIsASwitchAtTheRight)
{
    KzrLookAndFeel lf;
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&lf);
    toggle.setSize (200, 30);

    auto inkRun = [] (const juce::Image& image, bool alongRow, int at)
    {
        int count = 0;
        const int n = alongRow ? image.getWidth() : image.getHeight();
        for (int i = 0; i < n; ++i)
            count += (alongRow ? image.getPixelAt (i, at) : image.getPixelAt (at, i)).getAlpha() > 128 ? 1 : 0;
        return count;
    };

    // Track 22 high and 41.8 wide, ending 2 px from the right edge.
    const auto off = snapshot (toggle);
    EXPECT_NEAR (inkRun (off, true, 15), 41.8, 1.5);
    EXPECT_NEAR (inkRun (off, false, 180), 22, 1.5);
    EXPECT_EQ (off.getPixelAt (199, 15).getAlpha(), 0);
    EXPECT_EQ (off.getPixelAt (162, 15).getARGB(), 0xffffffffu); // knob on the left when off

    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = snapshot (toggle);
    const auto track = on.getPixelAt (162, 15);
    EXPECT_NEAR (track.getAlpha(), 0xd9, 3);
    EXPECT_NEAR (track.getGreen(), theme::ledGreen.getGreen(), 3);
    EXPECT_EQ (on.getPixelAt (188, 15).getARGB(), 0xffffffffu); // knob on the right when on
    toggle.setLookAndFeel (nullptr);
}

TEST (KzrLookAndFeel, RotaryArcLightsFromZeroTowardsTheValue)
{
    KzrLookAndFeel lf;
    const struct
    {
        double min, max, value;
        bool enabled;
        std::vector<float> lit, dark;
    } cases[] = {
        // A range across 0 lights from the middle of the travel.
        {-50, 100 - 50, 25, true, {0.55f, 0.65f, 0.72f}, {0.05f, 0.3f, 0.45f, 0.8f, 0.95f}},
        {-50, 50, -25, true, {0.3f, 0.45f}, {0.05f, 0.2f, 0.55f, 0.8f}},
        // Otherwise from the start.
        {0, 100, 25, true, {0.05f, 0.2f}, {0.3f, 0.5f, 0.9f}},
        // Disabled: no value arc at all.
        {-50, 50, 25, false, {}, {0.05f, 0.55f, 0.65f, 0.72f, 0.95f}},
    };
    for (const auto& c : cases)
    {
        Rotary r (lf, c.min, c.max, c.value);
        r.slider.setEnabled (c.enabled);
        const auto image = snapshot (r.slider);
        for (auto q : c.lit)
            EXPECT_TRUE (r.litAt (image, q)) << c.min << ".." << c.max << " = " << c.value << " at " << q;
        for (auto q : c.dark)
            EXPECT_FALSE (r.litAt (image, q)) << c.min << ".." << c.max << " = " << c.value << " at " << q;
    }

    // The pointer: primary text colour, muted when disabled (value 0 points up).
    for (bool enabled : {true, false})
    {
        Rotary r (lf, -50, 50, 0);
        r.slider.setEnabled (enabled);
        const auto px = snapshot (r.slider).getPixelAt (50, 50 - 23);
        EXPECT_EQ (px.getARGB(), (enabled ? theme::textPrimary : theme::textMuted).getARGB());
    }

    // An owner's value colour wins over the look's.
    Rotary r (lf, 0, 100, 100);
    r.slider.setColour (theme::valueColourId, juce::Colour (0xffff0000));
    const auto px = snapshot (r.slider).getPixelAt (50, 3); // arc at the top, mid-travel
    EXPECT_GT (px.getRed(), 200);
    EXPECT_LT (px.getGreen(), 60);
}

TEST (KzrLookAndFeel, FaderCapIsAtMost26Wide)
{
    KzrLookAndFeel lf;
    for (const auto& [width, cap] : {std::pair{20, 20}, std::pair{40, 26}})
    {
        juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader.setLookAndFeel (&lf);
        fader.setRange (0, 1);
        fader.setValue (0.5, juce::dontSendNotification);
        fader.setSize (width, 200);
        const auto image = snapshot (fader);
        fader.setLookAndFeel (nullptr);

        int ink = 0;
        for (int x = 0; x < width; ++x)
            ink += image.getPixelAt (x, 100 + 8).getAlpha() > 128 ? 1 : 0; // through the cap body
        EXPECT_NEAR (ink, cap, 1) << width;
    }
}

TEST (KzrLookAndFeel, AlertIconStaysInItsColumnBelowTheTopAndAboveTheButtons)
{
    // The toolkit starts an alert's text 81 px in and its title 30 px down
    // when there is an icon, and stands its 40 px buttons on 95 % of the
    // height; the lowest alert (a title alone) is 122 px high.
    KzrLookAndFeel look;
    ASSERT_EQ (look.getAlertWindowButtonHeight(), 40);
    for (int height = 122; height <= 600; ++height)
    {
        SCOPED_TRACE (height);
        const auto icon = look.alertIconArea (height);
        ASSERT_FALSE (icon.isEmpty());
        EXPECT_GE (icon.getX(), 8);
        EXPECT_LE (icon.getRight(), 80 - 8);
        EXPECT_EQ (icon.getY(), 30);
        EXPECT_LE (icon.getBottom(), juce::roundToInt ((float) height * 0.95f) - 40 - 8);
        EXPECT_GE (icon.getWidth(), 24);
        EXPECT_LE (icon.getWidth(), 48);
        EXPECT_EQ (icon.getWidth(), icon.getHeight());
    }
    // No room at all: no icon rather than one over the buttons.
    EXPECT_TRUE (look.alertIconArea (60).isEmpty());
}

namespace
{
// The bounds of the pixels of an alert picture that match a test, between the
// window's outline rows and columns.
juce::Rectangle<int> boundsWhere (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
{
    juce::Rectangle<int> found;
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 2; x < image.getWidth() - 2; ++x)
            if (test (image.getPixelAt (x, y)))
                found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({x, y, 1, 1});
    return found;
}
} // namespace

TEST (KzrLookAndFeelOnDisplay, AlertIconNeverTouchesTheTitleTheTextOrTheTopEdge)
{
    KZR_NEEDS_DISPLAY();

    KzrLookAndFeel look;
    struct Case
    {
        const char* title;
        const char* message;
        juce::MessageBoxIconType icon;
    };
    const Case cases[] = {
        {"Remover pasta", "Tirar da biblioteca a pasta \"Pianos\" e tudo abaixo dela?",
         juce::MessageBoxIconType::QuestionIcon},
        {"Apagar preset", "Apagar \"Piano\"?", juce::MessageBoxIconType::WarningIcon},
        {"Novo",
         "Esvaziar todas as layers para montar um timbre novo?\n\nOs presets que voce salvou continuam na "
         "biblioteca. So o que esta montado agora e perdido.",
         juce::MessageBoxIconType::QuestionIcon},
        {"Aviso", "", juce::MessageBoxIconType::InfoIcon},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        juce::AlertWindow alert (c.title, c.message, c.icon);
        alert.setLookAndFeel (&look);
        alert.addButton ("Sim", 1);
        alert.addButton (juce::String::fromUTF8 ("Não"), 0);
        const auto image = alert.createComponentSnapshot (alert.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (test::writeScreenshot (alert, juce::String ("alert-") + c.title));

        // The icon is drawn in an accent; the texts are near white.
        const auto icon =
            boundsWhere (image, [] (juce::Colour p) { return p.getSaturation() > 0.4f && p.getBrightness() > 0.35f; });
        const auto text =
            boundsWhere (image, [] (juce::Colour p) { return p.getSaturation() < 0.2f && p.getBrightness() > 0.6f; });
        ASSERT_FALSE (icon.isEmpty());
        ASSERT_FALSE (text.isEmpty());

        // Left of every text (title, message and buttons), wholly inside the window.
        EXPECT_LT (icon.getRight(), text.getX());
        EXPECT_GE (icon.getY(), 20);
        EXPECT_LE (icon.getRight(), 80);
        alert.setLookAndFeel (nullptr);
    }
}

// Whatever alert the toolkit makes through the look (a message, a question, a
// yes/no/cancel box), its buttons answer Return and Escape where the toolkit
// puts them and no other key. The toolkit also gave each button of a question
// its first letter, and the computer keys are an instrument: a note played
// while a question showed answered it.
TEST (KzrLookAndFeelOnDisplay, AlertButtonsAnswerNoKeyButReturnAndEscape)
{
    KZR_NEEDS_DISPLAY();

    KzrLookAndFeel look;
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);
    struct Answers
    {
        bool onReturn, onEscape;
    };
    struct Case
    {
        juce::StringArray buttons;
        std::vector<Answers> answers; // per button
    };
    const Case cases[] = {
        {{"OK"}, {{true, true}}},
        {{"Sim", juce::String::fromUTF8 ("N\xc3\xa3o")}, {{true, false}, {false, true}}},
        {{"Apagar", "Cancelar"}, {{true, false}, {false, true}}},
        {{"Yes", "No", "Cancel"}, {{false, false}, {false, false}, {false, true}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttons.joinIntoString (" / "));
        const std::unique_ptr<juce::AlertWindow> alert (
            look.createAlertWindow ("Pergunta", "Texto", c.buttons[0], c.buttons[1], c.buttons[2],
                                    juce::MessageBoxIconType::QuestionIcon, c.buttons.size(), nullptr));
        ASSERT_NE (alert, nullptr);

        for (int i = 0; i < c.buttons.size(); ++i)
        {
            SCOPED_TRACE (c.buttons[i]);
            juce::Button* button = nullptr;
            for (auto* child : alert->getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == c.buttons[i])
                    button = b;
            ASSERT_NE (button, nullptr);

            EXPECT_EQ (button->isRegisteredForShortcut (returnKey), c.answers[(size_t) i].onReturn);
            EXPECT_EQ (button->isRegisteredForShortcut (escapeKey), c.answers[(size_t) i].onEscape);
            for (int code = ' '; code < 127; ++code)
                EXPECT_FALSE (button->isRegisteredForShortcut (juce::KeyPress (code))) << "'" << (char) code << "'";
        }
    }
}

// The ring itself: the accent colour along the edge, nothing inside.
TEST (KzrLookAndFeel, FocusRingIsTheAccentColourAlongTheEdgeOnly)
{
    juce::Image image (juce::Image::ARGB, 60, 30, true);
    {
        juce::Graphics g (image);
        KzrLookAndFeel::drawFocusRing (g, 60, 30);
    }
    EXPECT_EQ (image.getPixelAt (1, 15), theme::accentBlue);
    EXPECT_EQ (image.getPixelAt (58, 15), theme::accentBlue);
    EXPECT_EQ (image.getPixelAt (30, 1), theme::accentBlue);
    EXPECT_EQ (image.getPixelAt (30, 28), theme::accentBlue);
    EXPECT_EQ (image.getPixelAt (30, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 15).getAlpha(), 0);
}
