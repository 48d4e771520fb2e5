/*
 * Binds one layer's power, solo and mute buttons to its enabled, solo and mute parameters. Each
 * binding is a LearnableSwitch, which pairs a parameter attachment with a long-press listener that
 * opens the MIDI-learn menu over the owner.
 */
#include "main_screen/LayerSwitches.h"

#include "controls/MidiLearnMenu.h"
#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"

namespace kzr
{
namespace
{
    constexpr juce::uint8 switchOnAlpha = 0xd9;

    // The index is clamped to the layer range, so an out-of-range index such as -1 binds to layer
    // 0 instead of reading past the array.
    ProcessorParameters::Layer& layerOf (PlayerProcessor& processor, int index)
    {
        return processor.parameters.layers[(size_t) juce::jlimit (0, ids::numLayers - 1, index)];
    }

    // These helpers style the button and return it, so styling happens inside LayerSwitches'
    // member initialisers before each switch attaches to the button.
    juce::Button& asPowerSwitch (IconButton& button)
    {
        button.setClickingTogglesState (true);
        button.setFlat (true);
        return button;
    }

    juce::Button& asLitSwitch (juce::TextButton& button, juce::Colour on)
    {
        button.setClickingTogglesState (true);
        button.setColour (juce::TextButton::buttonOnColourId, on.withAlpha (switchOnAlpha));
        return button;
    }
} // namespace

// The long-press handler keeps references to owner and the parameter, so both must outlive this
// switch.
LearnableSwitch::LearnableSwitch (juce::Component& owner, juce::Button& b, juce::RangedAudioParameter& p)
    : button (b)
    , parameter (p)
    , longPress ([&owner, &p] (juce::Point<int> at) { showMidiLearnMenuForId (owner, p.getParameterID(), at); })
    , attachment (p, b)
{
    button.addMouseListener (&longPress, false);
}

LearnableSwitch::~LearnableSwitch()
{
    // Removes the listener added in the constructor, so the button must still exist when the
    // switch is destroyed.
    button.removeMouseListener (&longPress);
}

LayerSwitches::LayerSwitches (juce::Component& owner, PlayerProcessor& processor, int layerIndex,
                              IconButton& powerButton, juce::TextButton& soloButton, juce::TextButton& muteButton)
    : power (owner, asPowerSwitch (powerButton), *layerOf (processor, layerIndex).enabled)
    , solo (owner, asLitSwitch (soloButton, theme::ledYellow), *layerOf (processor, layerIndex).solo)
    , mute (owner, asLitSwitch (muteButton, theme::accentOrange), *layerOf (processor, layerIndex).mute)
{
}
} // namespace kzr
