/*
 * Builds, shows and acts on a control's MIDI-learn context menu, and paints its mapping dot. Every
 * entry point finds the MidiLearn by walking up to the nearest MidiLearnHost. build turns the
 * state of an id into menu items, and showMidiLearnMenuForId opens that menu asynchronously. When
 * the answer arrives, resultHandler looks the MidiLearn up again, and apply maps the chosen item
 * onto startLearning, removeMapping, cancelLearning or setMappingMode.
 */
#include "controls/MidiLearnMenu.h"

#include "controls/Theme.h"
#include "session/MidiLearn.h"

namespace kzr
{
namespace
{
    const juce::Colour learningColour{0xffff8c1a};

    bool isMapped (const MidiLearn& learn, const juce::String& id)
    {
        const auto m = learn.getMapping (id);
        // A mapping whose cc is negative counts as no mapping.
        return m && m->cc >= 0;
    }

    bool isBeingLearned (const MidiLearn& learn, const juce::String& id)
    {
        // An empty learn target means nothing is being learned, so an empty id never matches it.
        return learn.getLearnTarget().isNotEmpty() && learn.getLearnTarget() == id;
    }
} // namespace

MidiLearn* findMidiLearnFor (juce::Component& control)
{
    // The search starts at the parent. The first host found answers even when its getMidiLearn
    // gives null, and no further parent is tried.
    for (auto* c = control.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* host = dynamic_cast<MidiLearnHost*> (c))
            return host->getMidiLearn();
    return nullptr;
}

namespace learnMenu
{
    juce::PopupMenu build (const MidiLearn& learn, const juce::String& id)
    {
        const auto mapping = learn.getMapping (id);
        const bool mapped = mapping && mapping->cc >= 0;
        juce::PopupMenu menu;

        // While this id is being learned, the cancel item takes the place of the learn item.
        if (isBeingLearned (learn, id))
            menu.addItem (cancel, "Aguardando o controlador... (cancelar)");
        else
            menu.addItem (learnMenu::learn, mapped ? "Aprender MIDI de novo" : "Aprender MIDI");

        if (!mapped)
        {
            // Added disabled, so it cannot be chosen; without a mapping the menu ends here, with
            // no mode or remove items.
            menu.addItem (unmapped, "Sem mapeamento MIDI", false);
            return menu;
        }

        const bool isSwitch = MidiLearn::isSwitch (id);
        // Only switches and actions offer a mode choice. The ticked item shows the mapping's
        // current mode: follow ticks the second item, anything else ticks the first.
        if (isSwitch || MidiLearn::isAction (id))
        {
            const bool follows = mapping->mode == MidiLearn::Mode::follow;
            menu.addSeparator();
            menu.addItem (toggleMode, isSwitch ? "Alternar a cada toque" : "A cada toque do botao", true, !follows);
            menu.addItem (followMode,
                          isSwitch ? juce::String ("Seguir o botao (127 liga / 0 desliga)")
                                   : juce::String::fromUTF8 ("Bot\xc3\xa3o que alterna (liga/desliga a cada toque)"),
                          true, follows);
            menu.addSeparator();
        }

        // The remove item names the current mapping through describe.
        menu.addItem (remove, "Remover mapeamento (" + mapping->describe() + ")");
        return menu;
    }

    void apply (MidiLearn& learn, const juce::String& id, int item)
    {
        // Item values come from the Item enum; dismissed (0) and unmapped fall to the default and
        // change nothing.
        switch (item)
        {
            case learnMenu::learn:
                learn.startLearning (id);
                break;
            case remove:
                learn.removeMapping (id);
                break;
            case cancel:
                learn.cancelLearning();
                break;
            case toggleMode:
                learn.setMappingMode (id, MidiLearn::Mode::toggle);
                break;
            case followMode:
                learn.setMappingMode (id, MidiLearn::Mode::follow);
                break;
            default:
                break; // dismissed, or the disabled line
        }
    }

    std::function<void (int)> resultHandler (juce::Component& control, const juce::String& id)
    {
        // The menu answers later; the control may be gone by then.
        return [safeControl = juce::Component::SafePointer<juce::Component> (&control), id] (int item)
        {
            if (safeControl == nullptr)
                return;
            // The MidiLearn is looked up again rather than captured, so a control that is no
            // longer under a host changes nothing.
            if (auto* learn = findMidiLearnFor (*safeControl))
                apply (*learn, id, item);
        };
    }
} // namespace learnMenu

void showMidiLearnMenuForId (juce::Component& control, const juce::String& id, juce::Point<int> screenPosition)
{
    auto* learn = findMidiLearnFor (control);
    if (learn == nullptr || id.isEmpty() || !MidiLearn::isLearnable (id))
        return;

    // The target area is a 1x1 rectangle at the press, so the menu opens at that point.
    learnMenu::build (*learn, id)
        .showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({screenPosition.x, screenPosition.y, 1, 1}),
                        learnMenu::resultHandler (control, id));
}

void paintMidiLearnDotForId (juce::Graphics& g, juce::Component& control, const juce::String& id,
                             juce::Point<float> centre, float diameter)
{
    auto* learn = findMidiLearnFor (control);
    if (learn == nullptr || id.isEmpty())
        return;

    juce::Colour colour;
    // Learning is checked before mapping, so a mapped id being learned again shows the learning
    // colour.
    if (isBeingLearned (*learn, id))
        colour = learningColour;
    else if (isMapped (*learn, id))
        colour = theme::accentBlue;
    else
        return;

    g.setColour (colour);
    // fillEllipse takes the top-left corner, hence the offset of half the diameter on each axis.
    g.fillEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
}
} // namespace kzr
