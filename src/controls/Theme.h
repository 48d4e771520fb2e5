#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's visual vocabulary: palette, layer colours, group tints, the
// user-interface font rule and the value colour id of sliders. Message thread.
namespace kzr::theme
{
inline const juce::Colour background{0xff090c10};
inline const juce::Colour panel{0xff11161c};
inline const juce::Colour panelRaised{0xff171d25};
inline const juce::Colour panelInset{0xff0c1015};
inline const juce::Colour border{0xff222a34};
inline const juce::Colour borderLight{0xff2f3944};
inline const juce::Colour textPrimary{0xfff3f5f8};
inline const juce::Colour textSecondary{0xffb4bcc8};
inline const juce::Colour textMuted{0xff7b8594};
inline const juce::Colour metalLight{0xffd9dde3};
inline const juce::Colour metalDark{0xff5b636e};
inline const juce::Colour accentBlue{0xff2f6bff};
inline const juce::Colour accentPurple{0xff7a3cff};
inline const juce::Colour accentOrange{0xffff4a2d};
inline const juce::Colour ledGreen{0xff35e26a};
inline const juce::Colour ledYellow{0xffe6d33a};
inline const juce::Colour ledRed{0xffff3b30};
inline const juce::Colour knobArc{0xff3ddc84};

// The program's own colour id (outside the toolkit's ranges) for the value arc
// or fill of a slider; the look and feel registers knobArc under it.
constexpr int valueColourId = 0x50d70001;

// Colour of layer 0..9; other indices are clamped.
juce::Colour layerColour (int layer);

// Tint of a named control group, by substrings of its lower-cased name.
juce::Colour groupTint (const juce::String& groupName);

// The default sans-serif font. Under a desktop scale below 1 the height
// shrinks less than the rest of the drawing (by at most 1.35); at least 1.
juce::Font font (float height, bool bold = false);

// The factor font() applies to a height at a given global scale.
float fontScaleFor (float globalScale);
} // namespace kzr::theme
