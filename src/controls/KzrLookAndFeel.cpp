/*
 * Draws the program's widgets in its dark palette by overriding the toolkit's LookAndFeel_V4
 * drawing hooks. The constructor registers palette colours on the look and feel, so widgets drawn
 * by the base class, and components with no colour of their own, pick them up. Small helpers in
 * the anonymous namespace are shared by several hooks: insetBounds for crisp outlines,
 * fillRoundedWithOutline for fill plus frame, and drawCap for fader caps. Alerts are built by the
 * base class, then createAlertWindow strips their letter shortcuts and arranges focus return.
 * drawAlertBox repaints the frame, puts the icon where alertIconArea says and lays out the text
 * beside it. The static focus-ring helpers let other components draw a ring just outside a
 * control.
 */
#include "controls/KzrLookAndFeel.h"

#include "controls/AlertFocus.h"
#include "controls/Limits.h"
#include "controls/MenuFocus.h"
#include "controls/Theme.h"

namespace kzr
{
namespace
{
    // Shared by buttons, text editors, combo boxes and the focus ring. The ring adds focusRingGap
    // to this radius so its curve stays concentric with the control's corner.
    constexpr float corner = controls::buttonCorner;
    // The focus ring lies just outside its control, so it hides none of it.
    constexpr int focusRingGap = 3;
    // drawFocusRing insets its rectangle by half this value so the whole stroke stays inside the
    // area it is given.
    constexpr float focusRingThickness = 2.0f;

    // The local bounds reduced by half a pixel, for crisp 1 px outlines.
    juce::Rectangle<float> insetBounds (int w, int h)
    {
        // A 1 px stroke centred on a whole-pixel edge straddles two pixels and blurs. Starting at
        // 0.5 puts it on pixel centres, and w - 1 keeps the right edge inside the bounds: w = 40
        // gives x from 0.5 to 39.5. The max keeps a zero or negative size from yielding a negative
        // rectangle.
        return {0.5f, 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0)};
    }

    juce::Colour withEnabledAlpha (juce::Colour c, const juce::Component& component)
    {
        // Disabled components draw their colour at half its alpha.
        return component.isEnabled() ? c : c.withMultipliedAlpha (0.5f);
    }

    // The slider's own value colour, or the look and feel's when it sets none.
    juce::Colour valueColourOf (juce::Slider& slider, juce::LookAndFeel& lf)
    {
        return slider.isColourSpecified (theme::valueColourId) ? slider.findColour (theme::valueColourId)
                                                               : lf.findColour (theme::valueColourId);
    }

    void fillRoundedWithOutline (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize, juce::Colour fill,
                                 juce::Colour outline)
    {
        // The fill goes first so the outline is drawn on top of it.
        g.setColour (fill);
        g.fillRoundedRectangle (r, cornerSize);
        g.setColour (outline);
        g.drawRoundedRectangle (r, cornerSize, 1.0f);
    }

    // The cap is drawn in three passes: a shadow shifted 2 px down, then the gradient body over it
    // so only the shadow's lower edge shows, then a faint 1 px rim.
    void drawCap (juce::Graphics& g, juce::Rectangle<float> cap)
    {
        constexpr float capCorner = 4.0f;
        g.setColour (juce::Colour (0x80000000));
        g.fillRoundedRectangle (cap.translated (0.0f, 2.0f), capCorner);

        // The gradient runs vertically from the cap's top edge to its bottom edge.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff353d47), cap.getX(), cap.getY(),
                                                 juce::Colour (0xff161b21), cap.getX(), cap.getBottom(), false));
        g.fillRoundedRectangle (cap, capCorner);

        g.setColour (juce::Colour (0x14ffffff));
        // The rim is inset by half a pixel, like insetBounds, so the 1 px stroke is crisp. The max
        // keeps a very small cap from yielding negative sizes.
        g.drawRoundedRectangle (cap.getX() + 0.5f, cap.getY() + 0.5f, std::max (cap.getWidth() - 1.0f, 0.0f),
                                std::max (cap.getHeight() - 1.0f, 0.0f), capCorner, 1.0f);
    }

    // The toolkit's alert layout: the text column starts this far right of
    // the window's edge when there is an icon, and its first line (the
    // title) this far down; the buttons stand on 95 % of the height.
    constexpr int alertIconColumn = 80;
    // drawAlertBox also uses this as the top of its text layout, so the icon and the title start
    // level.
    constexpr int alertTextTop = 30;
    // With an alert 200 px high, the button line lies at 190 px.
    constexpr float alertButtonLine = 0.95f;
    // These set the icon's left margin, its largest size and the space kept free between the icon
    // and the buttons.
    constexpr int alertIconLeft = 16;
    constexpr int alertIconMaxSize = 48;
    constexpr int alertIconButtonGap = 8;
    constexpr float alertCorner = 4.0f;

    // Builds a triangle with rounded corners for warnings and a circle for every other type. The
    // sign is then added to the same path: '!' for warnings, 'i' for info and '?' otherwise.
    juce::Path alertIconPath (juce::MessageBoxIconType type, juce::Rectangle<float> r)
    {
        juce::Path icon;
        char character = '?';

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
            // The corners are rounded to a tenth of the width: a 48 px icon gets a 4.8 px radius.
            icon = icon.createPathWithRoundedCorners (r.getWidth() / 10.0f);
        }
        else
        {
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (r);
        }

        // The sign cut out of the shape.
        juce::GlyphArrangement ga;
        // The glyph is 70 % of the icon's height. For the triangle, its box starts 15 % lower and
        // is 85 % tall, so the sign sits in the wide lower part rather than in the narrow tip.
        ga.addFittedText (theme::font (r.getHeight() * 0.7f, true), juce::String::charToString (character), r.getX(),
                          r.getY() + (type == juce::MessageBoxIconType::WarningIcon ? r.getHeight() * 0.15f : 0.0f),
                          r.getWidth(), r.getHeight() * (type == juce::MessageBoxIconType::WarningIcon ? 0.85f : 1.0f),
                          juce::Justification::centred, false);
        // createPath appends the glyph outlines to the shape's path instead of replacing it.
        ga.createPath (icon);
        // With even-odd filling, the glyph lying inside the shape becomes a hole, so the sign
        // shows in the background colour when the path is filled.
        icon.setUsingNonZeroWinding (false);
        return icon;
    }

    // The toolkit gives each button of a question its first letter as a key,
    // and the computer keys are an instrument: a note played while a question
    // shows would answer it ("s" for "Sim"). Only Return and Escape are kept,
    // on the buttons the toolkit gave them to.
    void answerOnlyReturnAndEscape (juce::AlertWindow& alert)
    {
        const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);

        // Each Button among the alert's direct children is visited. Other children are left alone.
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                // Both registrations are read before clearShortcuts, because clearing removes them
                // along with the letter keys.
                const bool onReturn = button->isRegisteredForShortcut (returnKey);
                const bool onEscape = button->isRegisteredForShortcut (escapeKey);
                button->clearShortcuts();

                if (onReturn)
                    button->addShortcut (returnKey);
                if (onEscape)
                    button->addShortcut (escapeKey);
            }
    }
} // namespace

// Colours set here are found by any component that sets none of its own, including the widgets the
// base class draws.
KzrLookAndFeel::KzrLookAndFeel()
{
    // valueColourId is the program's own id. It gives every slider its default value colour
    // through valueColourOf.
    const std::pair<int, juce::Colour> registered[] = {
        {juce::ResizableWindow::backgroundColourId, theme::background},
        {juce::Slider::textBoxTextColourId, theme::textPrimary},
        {juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack},
        {juce::Label::textColourId, theme::textPrimary},
        {juce::TextButton::buttonColourId, theme::panelRaised},
        {juce::TextButton::buttonOnColourId, theme::accentBlue},
        {juce::TextButton::textColourOffId, theme::textPrimary},
        {juce::TextButton::textColourOnId, theme::textPrimary},
        {juce::ComboBox::backgroundColourId, theme::panelInset},
        {juce::ComboBox::textColourId, theme::textPrimary},
        {juce::ComboBox::outlineColourId, theme::border},
        {juce::ComboBox::arrowColourId, theme::textSecondary},
        {juce::PopupMenu::backgroundColourId, theme::panelRaised},
        {juce::PopupMenu::textColourId, theme::textPrimary},
        {juce::PopupMenu::highlightedBackgroundColourId, theme::accentBlue.withAlpha ((juce::uint8) 0x99)},
        {juce::PopupMenu::highlightedTextColourId, theme::textPrimary},
        {juce::TextEditor::backgroundColourId, theme::panelInset},
        {juce::TextEditor::textColourId, theme::textPrimary},
        {juce::TextEditor::outlineColourId, theme::border},
        {juce::TextEditor::focusedOutlineColourId, theme::accentBlue},
        {juce::TextEditor::highlightColourId, theme::accentBlue.withAlpha ((juce::uint8) 0x66)},
        {juce::ListBox::backgroundColourId, theme::panelInset},
        {juce::ScrollBar::thumbColourId, theme::borderLight},
        {juce::AlertWindow::backgroundColourId, theme::panelRaised},
        {juce::AlertWindow::textColourId, theme::textPrimary},
        {juce::AlertWindow::outlineColourId, theme::border},
        {juce::ToggleButton::textColourId, theme::textPrimary},
        {juce::ToggleButton::tickColourId, theme::ledGreen},
        {theme::valueColourId, theme::knobArc},
    };
    for (const auto& [id, colour] : registered)
        setColour (id, colour);
}

KzrLookAndFeel::~KzrLookAndFeel() = default;

// A toggled-on button uses the on-colour instead of the colour passed in. Pressing brightens the
// base more than hovering does, and a press wins when both hold.
void KzrLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    auto base = on ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;
    if (down)
        base = base.brighter (0.15f);
    else if (highlighted)
        base = base.brighter (0.06f);

    const auto w = button.getWidth();
    // An on button is framed by a brighter shade of its own fill, and an off button by the fixed
    // light border.
    fillRoundedWithOutline (g, insetBounds (w, button.getHeight()), corner, base,
                            on ? base.brighter (0.3f) : theme::borderLight);

    // This is a faint highlight line one pixel inside the top outline. With w = 100 it runs from x
    // 5.5 to 94.5, which keeps it clear of the 6 px rounded corners.
    g.setColour (juce::Colour (0x0affffff));
    g.drawLine (5.5f, 1.5f, (float) std::max (w - 1, 0) - 4.5f, 1.5f, 1.0f);
}

juce::Font KzrLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 45 % of the button height, capped at 13: a 24 px button gets 10.8 and a 40 px
    // button gets 13.
    return theme::font (std::min (0.45f * (float) buttonHeight, 13.0f), true);
}

void KzrLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The text box leaves 4 px on each side. Its width is clamped at zero for very narrow buttons,
    // and the text is fitted to one line.
    const auto w = button.getWidth(), h = button.getHeight();
    g.setFont (getTextButtonFont (button, h));
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    g.setColour (withEnabledAlpha (colour, button));
    g.drawFittedText (button.getButtonText(), 4, 0, std::max (w - 8, 0), std::max (h, 0), juce::Justification::centred,
                      1);
}

// Draws a switch: a rounded track against the right edge, a white knob at the track's left end
// when off and its right end when on, and the caption on the left.
void KzrLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const bool on = button.getToggleState();

    // The track height is the button height minus 4, at most 22, and the width is 1.9 times that.
    // For h = 30 this gives th = 22 and tw = 41.8, with an 18 px knob and a 2 px margin.
    const auto th = std::min (h - 4.0f, 22.0f);
    const auto tw = 1.9f * th;
    const juce::Rectangle<float> track (w - 2.0f - tw, h / 2.0f - th / 2.0f, tw, th);
    fillRoundedWithOutline (g, track, th / 2.0f,
                            on ? theme::ledGreen.withAlpha ((juce::uint8) 0xd9) : theme::panelInset, theme::border);

    const auto kd = th - 4.0f;
    const auto kx = on ? track.getX() + tw - kd - 2.0f : track.getX() + 2.0f;
    g.setColour (juce::Colours::white);
    g.fillEllipse (kx, track.getY() + 2.0f, kd, kd);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (theme::font (13.0f, true));
    // The caption stops 8 px before the track. The lower bound of 4 keeps the width textRight - 4
    // from going negative.
    const int textRight = std::max (button.getWidth() - (int) tw - 8, 4);
    g.drawText (button.getButtonText(), juce::Rectangle<int> (4, 0, textRight - 4, button.getHeight()),
                juce::Justification::centredLeft, true);
}

// The fill covers the whole editor, while drawTextEditorOutline strokes inset by half a pixel over
// it.
void KzrLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);
}

void KzrLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by any of the editor's child components.
    const bool focused = editor.hasKeyboardFocus (true);
    g.setColour (
        editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (insetBounds (width, height), corner, 1.0f);
}

// The menu is given a 1 px frame along its edge in the light border colour.
void KzrLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (theme::panelRaised);
    g.setColour (theme::borderLight);
    g.drawRect (0, 0, width, height, 1);
}

void KzrLookAndFeel::preparePopupMenuWindow (juce::Component& menuWindow)
{
    menufocus::giveBackWhenClosed (menuWindow);
}

juce::AlertWindow* KzrLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                      const juce::String& button1, const juce::String& button2,
                                                      const juce::String& button3, juce::MessageBoxIconType iconType,
                                                      int numButtons, juce::Component* associatedComponent)
{
    auto* alert = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                           numButtons, associatedComponent);

    // The look and feel changes the window only when the base class returned one; a null result is
    // passed back unchanged.
    if (alert != nullptr)
    {
        answerOnlyReturnAndEscape (*alert);
        alertfocus::giveBackWhenClosed (*alert, associatedComponent);
    }

    return alert;
}

juce::Font KzrLookAndFeel::getPopupMenuFont()
{
    return theme::font (14.0f, false);
}

// Uses the box's own colour ids, so colours set on one box override the registered ones. The
// chevron is 8 px wide and ends 12 px from the right edge.
void KzrLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    fillRoundedWithOutline (g, insetBounds (width, height), corner, box.findColour (juce::ComboBox::backgroundColourId),
                            box.findColour (juce::ComboBox::outlineColourId));

    const auto w = (float) width, midY = (float) height / 2.0f;
    juce::Path chevron;
    // With a height of 24, midY is 12 and the chevron runs from (w-20, 10) down to (w-16, 14.5)
    // and back up to (w-12, 10).
    chevron.startNewSubPath (w - 20.0f, midY - 2.0f);
    chevron.lineTo (w - 16.0f, midY + 2.5f);
    chevron.lineTo (w - 12.0f, midY - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (chevron, juce::PathStrokeType (controls::iconStrokeWidth, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

juce::Font KzrLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return theme::font (13.0f, false);
}

void KzrLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label spans from x = 8 to width - 24, which keeps it clear of the chevron drawn between
    // w - 20 and w - 12.
    label.setBounds (8, 1, box.getWidth() - 32, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// Disabled labels are dimmed by withEnabledAlpha, and the text is fitted inside the label's
// border.
void KzrLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto font = label.getFont();
    g.setColour (withEnabledAlpha (label.findColour (juce::Label::textColourId), label));
    g.setFont (font);

    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    // Allows as many lines as whole font heights fit, at least one: a 40 px label with a 14 px
    // font allows 2.
    const int lines = std::max (1, (int) ((float) label.getHeight() / font.getHeight()));
    // A minimum scale of zero or less is replaced by 1, so such a label's text is never squeezed
    // horizontally.
    const auto minScale = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale() : 1.0f;
    g.drawFittedText (label.getText(), area, label.getJustificationType(), lines, minScale);
}

// Draws vertical and horizontal faders as a 6 px track, a value fill from the low end to the thumb
// position, and a cap centred on that position. Other styles are handed to the base class.
void KzrLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                       juce::Slider& slider)
{
    const auto vc = valueColourOf (slider, *this);
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height, p = sliderPos;

    if (style == juce::Slider::LinearVertical)
    {
        const auto cx = fx + fw / 2.0f;
        fillRoundedWithOutline (g, {cx - 3.0f, fy, 6.0f, fh}, 3.0f, theme::panelInset, theme::border);

        g.setColour (vc.withAlpha ((juce::uint8) 0xd9));
        // The fill runs from the thumb down to the bottom: with fy = 0, fh = 200 and p = 50 it is
        // 150 px tall.
        g.fillRoundedRectangle (cx - 1.5f, p, 3.0f, fy + fh - p, 1.5f);

        // The cap is at most 26 px wide and 34 px tall, centred on p. It is narrowed to the
        // slider's width when that is smaller.
        const auto capW = std::min (fw, 26.0f);
        const auto capX = cx - capW / 2.0f;
        drawCap (g, {capX, p - 17.0f, capW, 34.0f});

        g.setColour (vc);
        g.fillRoundedRectangle (capX + 4.0f, p - 1.5f, capW - 8.0f, 3.0f, 1.5f);
        g.setColour (juce::Colour (0x59ffffff));
        g.fillRect (capX + 5.0f, p - 6.0f, capW - 10.0f, 1.0f);
        g.fillRect (capX + 5.0f, p + 5.0f, capW - 10.0f, 1.0f);
        return;
    }

    if (style == juce::Slider::LinearHorizontal)
    {
        const auto cy = fy + fh / 2.0f;
        fillRoundedWithOutline (g, {fx, cy - 3.0f, fw, 6.0f}, 3.0f, theme::panelInset, theme::border);

        g.setColour (vc.withAlpha ((juce::uint8) 0xd9));
        // The horizontal fill grows from the left edge to the thumb.
        g.fillRoundedRectangle (fx, cy - 1.5f, p - fx, 3.0f, 1.5f);

        const auto capH = std::min (fh, 26.0f);
        // The cap is 22 px wide and starts 11 px left of p, so it is centred on the thumb. Its
        // value line lies at its middle, 9.5 + 1.5 px in.
        const auto capX = p - 11.0f, capY = cy - capH / 2.0f;
        drawCap (g, {capX, capY, 22.0f, capH});

        g.setColour (vc);
        g.fillRoundedRectangle (capX + 9.5f, capY + 4.0f, 3.0f, capH - 8.0f, 1.5f);
        return;
    }

    juce::ignoreUnused (minSliderPos, maxSliderPos);
    LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, 0.0f, 0.0f, style, slider);
}

// Draws the full-sweep track arc, then a value arc, then a shadowed gradient knob with a light rim
// and a dark edge, and finally a pointer turned to the value's angle.
void KzrLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                       float startAngle, float endAngle, juce::Slider& slider)
{
    const auto w = (float) std::max (width - 4, 0), h = (float) std::max (height - 4, 0);
    // The knob takes the largest square inside a 2 px margin, centred. With width 60 and height
    // 80, s = 56 and r = 28, and the centre lies at (x+30, y+40).
    const auto s = std::min (w, h), r = s / 2.0f;
    const auto cx = (float) x + 2.0f + (w - s) / 2.0f + r;
    const auto cy = (float) y + 2.0f + (h - s) / 2.0f + r;
    const auto angle = startAngle + proportion * (endAngle - startAngle);
    const auto arcRadius = r - 1.5f;
    const juce::PathStrokeType arcStroke (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (theme::border);
    g.strokePath (track, arcStroke);

    const bool enabled = slider.isEnabled();
    // A disabled slider shows only the track and draws its pointer in the muted colour.
    if (enabled)
    {
        const auto min = slider.getMinimum(), max = slider.getMaximum();
        // For a range spanning zero, the value arc starts at zero's position. From -12 to 12, z =
        // 0.5, and from -24 to 12, z is about 0.667. Other ranges start at the start angle.
        const auto z = (min < 0.0 && max > 0.0) ? (float) ((0.0 - min) / (max - min)) : 0.0f;
        const auto zeroAngle = startAngle + z * (endAngle - startAngle);

        juce::Path value;
        // The angles are ordered so the arc is drawn correctly whichever side of zero the value
        // lies.
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, std::min (angle, zeroAngle),
                             std::max (angle, zeroAngle), true);
        g.setColour (valueColourOf (slider, *this));
        g.strokePath (value, arcStroke);
    }

    // The knob body is 70 % of the arc radius: r = 28 gives kr = 19.6.
    const auto kr = 0.7f * r, kd = 2.0f * kr;
    const auto kx = cx - kd / 2.0f, ky = cy - kd / 2.0f;

    g.setColour (juce::Colour (0x8c000000));
    g.fillEllipse (kx - 1.0f, ky + 0.5f, std::max (kd + 2.0f, 0.0f), std::max (kd + 2.0f, 0.0f));

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff3a424d), kx, ky, juce::Colour (0xff12161c), kx, ky + kd, false));
    g.fillEllipse (kx, ky, kd, kd);

    g.setColour (juce::Colour (0x1affffff));
    g.drawEllipse (kx + 0.6f, ky + 0.6f, std::max (kd - 1.2f, 0.0f), std::max (kd - 1.2f, 0.0f), 1.2f);
    g.setColour (juce::Colour (0x59000000));
    g.drawEllipse (kx - 0.4f, ky - 0.4f, std::max (kd + 0.8f, 0.0f), std::max (kd + 0.8f, 0.0f), 0.8f);

    juce::Path pointer;
    // The pointer is built about the origin, pointing up: it starts 3 px inside the knob's edge
    // and is 45 % of kr long. It is then rotated by the value's angle and moved to the centre.
    pointer.addRoundedRectangle (-1.4f, 3.0f - kr, 2.8f, 0.45f * kr, 1.4f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (enabled ? theme::textPrimary : theme::textMuted);
    g.fillPath (pointer);
}

int KzrLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    // The same fixed margin is returned for every slider.
    return controls::sliderThumbRadius;
}
// Example with a 28 px button height and a 200 px alert: buttonsTop = 190 - 28 = 162, room = 162 -
// 8 - 30 = 124, so the icon is 48. At 100 px the room is 29, giving a 29 px icon.
juce::Rectangle<int> KzrLookAndFeel::alertIconArea (int alertHeight)
{
    const int buttonsTop = juce::roundToInt ((float) alertHeight * alertButtonLine) - getAlertWindowButtonHeight();
    const int size = std::min (alertIconMaxSize, buttonsTop - alertIconButtonGap - alertTextTop);
    // When there is no room, drawAlertBox skips the icon but still keeps its column.
    if (size <= 0)
        return {};
    return {alertIconLeft, alertTextTop, size, size};
}

juce::Rectangle<int> KzrLookAndFeel::focusRingArea (juce::Rectangle<int> control)
{
    // The control grows by the gap on every side: a 100 by 30 control at the origin gives a 106 by
    // 36 area starting at (-3, -3).
    return control.expanded (focusRingGap);
}

// The ring is inset by half its thickness so the 2 px stroke fits inside the area, and its radius
// is corner plus gap so it follows the control's corner 3 px further out.
void KzrLookAndFeel::drawFocusRing (juce::Graphics& g, int width, int height)
{
    const auto half = focusRingThickness / 2.0f;
    const juce::Rectangle<float> ring (half, half, std::max ((float) width - focusRingThickness, 0.0f),
                                       std::max ((float) height - focusRingThickness, 0.0f));
    g.setColour (theme::accentBlue);
    g.drawRoundedRectangle (ring, corner + (float) focusRingGap, focusRingThickness);
}

// The textArea passed in is not used: the text rectangle is recomputed from alertTextTop, the icon
// column and the button height.
void KzrLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                   juce::TextLayout& textLayout)
{
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The 2 px outline is centred on the window's edge, so only its inner pixel shows. The clip
    // set next keeps the background fill off that pixel.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), alertCorner, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), alertCorner);

    int iconSpace = 0;
    const auto type = alert.getAlertType();

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // The toolkit leaves the column free whenever there is an icon, so
        // the text keeps its place even when the window is too low for one.
        iconSpace = alertIconColumn;
        const auto area = alertIconArea (alert.getHeight()).toFloat();

        if (!area.isEmpty())
        {
            // Warnings are drawn in red, and info and question icons in the accent blue.
            g.setColour (type == juce::MessageBoxIconType::WarningIcon ? theme::ledRed : theme::accentBlue);
            g.fillPath (alertIconPath (type, area));
        }
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text box runs from the title line down to 20 px above the buttons. With a bounds width
    // of 398 and an icon, it starts at x = 81 and is 318 px wide.
    textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + iconSpace, alertTextTop, bounds.getWidth() - iconSpace,
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}
} // namespace kzr
