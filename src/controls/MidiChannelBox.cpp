/*
 * Shows a layer's MIDI channel as a combo box kept in step with its width and with one bound
 * parameter. rebuildItems refills the list in the full or short form while keeping the selected
 * id. useShortFormWhereNeeded measures the box's own text label through fullFormFits and rebuilds
 * only when the form has to change. attachTo swaps the parameter binding.
 */
#include "controls/MidiChannelBox.h"

#include "engine/Limits.h"

#include <algorithm>

namespace kzr
{
namespace
{
    constexpr int anyChannelId = 1;
}

MidiChannelBox::MidiChannelBox()
{
    rebuildItems();
    setTooltip ("Canal MIDI deste layer: Todos = responde a qualquer controlador; 1-16 = so a esse canal "
                "(o teclado da tela toca sempre)");
    setWantsKeyboardFocus (false);
    setSelectedId (anyChannelId, juce::dontSendNotification);
}

MidiChannelBox::~MidiChannelBox()
{
    // The attachment holds a reference to this box, so it goes while the box is still whole.
    attachment.reset();
}

void MidiChannelBox::rebuildItems()
{
    const int kept = getSelectedId();
    clear (juce::dontSendNotification);
    addItem (compact ? "TD" : "Todos", anyChannelId);
    for (int channel = 1; channel <= limits::midiChannels; ++channel)
        addItem (juce::String (channel), channel + anyChannelId);
    // getSelectedId gives 0 when nothing is chosen, as on the first build, and max turns that into
    // the any-channel id 1.
    setSelectedId (std::max (kept, anyChannelId), juce::dontSendNotification);
}

bool MidiChannelBox::fullFormFits() const
{
    for (auto* child : getChildren())
    {
        // Only the first Label child is measured; with none, the full form counts as not fitting.
        if (auto* text = dynamic_cast<juce::Label*> (child))
        {
            const auto room = text->getBorderSize().subtractedFrom (text->getLocalBounds()).getWidth();
            return text->getFont().getStringWidthFloat ("Todos") <= (float) room;
        }
    }
    return false;
}

void MidiChannelBox::useShortFormWhereNeeded()
{
    const bool shortForm = !fullFormFits();
    if (compact != shortForm)
    {
        compact = shortForm;
        rebuildItems();
    }
}

void MidiChannelBox::attachTo (juce::RangedAudioParameter& parameter)
{
    attachment.reset();
    attachment = std::make_unique<juce::ComboBoxParameterAttachment> (parameter, *this);
}
} // namespace kzr
