#pragma once

#include "controls/Icons.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr
{
// A button showing one icon and, when its button text is set, that text as a
// caption beside it. While toggled on, icon and caption are drawn in the
// accent on a plate tinted with it. Message thread.
class IconButton : public juce::Button
{
public:
    IconButton (icons::Kind kind, juce::Colour accent);
    ~IconButton() override;

    // No plate and no outline; only icon and caption.
    void setFlat (bool shouldBeFlat);
    bool isFlat() const { return flat; }

    // Changes the accent after construction and repaints.
    void setAccent (juce::Colour newAccent);

    // The caption's font, and the box it is drawn in (left-aligned, cut with
    // an ellipsis when wider) at the button's present size.
    static juce::Font captionFont();
    juce::Rectangle<int> captionArea() const;

    // The narrowest width at which a button `height` pixels high shows
    // `caption` whole beside its icon.
    static int widthToShow (const juce::String& caption, int height);

    icons::Kind kind;
    // Colour of icon, caption, tinted plate and outline while toggled on.
    juce::Colour accent;
    // Colour of icon and caption while off; fully transparent means textPrimary.
    juce::Colour idleColour;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool flat = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace kzr
