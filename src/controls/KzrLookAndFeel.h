#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr
{
// The program's look: every toolkit widget in the dark palette. Popup-menu
// items, scroll bars and list boxes stay the base class's, drawn with the
// colours registered here; so do alert windows, but for their icon, which
// the base class draws oversized over the title and cut by the top edge.
// One instance, owned by the main component and installed as the desktop
// default. Message thread.
class KzrLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KzrLookAndFeel();
    ~KzrLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    // A click on a menu takes no keyboard focus from the window below for good.
    void preparePopupMenuWindow (juce::Component& menuWindow) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    // How the focus ring (accent colour, drawn by the sheets' frame around
    // their focused control) is drawn in an area of the given size.
    static void drawFocusRing (juce::Graphics& g, int width, int height);
    // The outline around a control's bounds: just outside them, hiding nothing.
    static juce::Rectangle<int> focusRingArea (juce::Rectangle<int> control);
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    // The toolkit's alert, answered by a click, Return or Escape only (never a
    // letter); once it is answered the keys go back where they were.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    // Where an alert window of this height draws its icon: inside the column
    // the toolkit keeps free left of the text, level with the title, above
    // the buttons. Empty when there is no room.
    juce::Rectangle<int> alertIconArea (int alertHeight);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KzrLookAndFeel)
};
} // namespace kzr
