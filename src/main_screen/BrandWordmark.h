#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace kzr
{
// The embedded word mark as a drawable of any colour. One drawable per colour
// is parsed on first use and kept until shut-down; the header, the action bar
// and the main screen draw it. Message thread only.
class BrandWordmark
{
public:
    // The word mark drawn opaque in the colour's RGB (the alpha is ignored, but
    // colours that differ only in alpha get entries of their own). Null when
    // the SVG cannot be parsed. Valid until shut-down.
    static juce::Drawable* get (juce::Colour colour);

    // Width over height of the mark in opaque black, measured once; 7 without
    // a drawable or with a height not above 0.
    static float aspectRatio();

    // The steps of get and aspectRatio, open so that each can be checked on
    // its own: the SVG text with its one fill "#000000" set to the colour's
    // RGB; the parse (null on failure); the ratio of a given drawable.
    static juce::String recolouredSvg (const juce::String& svg, juce::Colour colour);
    static std::unique_ptr<juce::Drawable> parse (const juce::String& svg);
    static float aspectRatioOf (const juce::Drawable* drawable);

    // The embedded SVG text.
    static juce::String svgText();

    // The drawables by ARGB value; the toolkit deletes it at shut-down.
    class Cache : public juce::DeletedAtShutdown
    {
    public:
        ~Cache() override;

        static Cache* instance;
        std::map<juce::uint32, std::unique_ptr<juce::Drawable>> drawables;
    };

    BrandWordmark() = delete;
};
} // namespace kzr
