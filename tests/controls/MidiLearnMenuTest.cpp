/*
 * Tests the MIDI-learn context menu: the items learnMenu::build lists for an ID, what the result
 * handler from learnMenu::resultHandler does with a chosen item, and how findMidiLearnFor looks
 * for a MidiLearn above a control. It also tests the dot painted for an ID. MenuRig nests a
 * control under a strip under the rig's host. describe flattens a menu into one string, so each
 * case compares the whole menu at once. dotColour reads the centre pixel of a painted dot.
 */
#include "controls/MidiLearnMenu.h"
#include "controls/Theme.h"
#include "support/MidiLearnRig.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// A MidiLearn restored from "midi.ccMap": volume of layer 1 on CC 7 channel 1,
// mute of layer 2 following CC 20 on channel 3. A control sits two levels
// below the host.
struct MenuRig : test::MidiLearnRig
{
    // Although layer1_volume is stored with a mode, its menu lists no mode items. Only
    // layer2_mute's does.
    MenuRig()
        : MidiLearnRig (R"([{"param":"layer1_volume","cc":7,"channel":1,"mode":"toggle"},)"
                        R"({"param":"layer2_mute","cc":20,"channel":3,"mode":"follow"}])")
    {
        host.addAndMakeVisible (strip);
        strip.addAndMakeVisible (*control);
    }

    // Calls the handler at once with the item, as if the menu had returned it.
    void choose (const juce::String& id, int item) { learnMenu::resultHandler (*control, id) (item); }

    juce::Component strip;
    // The control is held by pointer so a test can destroy it while a handler for it still exists.
    std::unique_ptr<juce::Component> control = std::make_unique<juce::Component>();
};

// One line per item: id, text, "(off)" when disabled, "[x]" when ticked;
// "---" for a separator.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add ("---");
            continue;
        }
        auto line = juce::String (item.itemID) + " " + item.text;
        if (!item.isEnabled)
            line << " (off)";
        if (item.isTicked)
            line << " [x]";
        lines.add (line);
    }
    // Lines are joined with "|", so separators show as "|---|" within the string.
    return lines.joinIntoString ("|");
}

juce::Colour dotColour (juce::Component& control, const juce::String& id)
{
    // The image starts fully transparent, so an alpha of 0 at the centre means no dot was painted.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        // The Graphics lives in its own scope, so painting is finished before the pixel is read.
        juce::Graphics g (image);
        paintMidiLearnDotForId (g, control, id, {10.0f, 10.0f}, 8.0f);
    }
    return image.getPixelAt (10, 10);
}
} // namespace

TEST (MidiLearnMenu, ItemsFollowTheMappingAndTheLearningState)
{
    MenuRig rig;
    // Only the ID being learned shows the waiting item. The other IDs' menus are built as usual.
    rig.learn->startLearning ("action_preset_next");

    const struct
    {
        const char* id;
        juce::String items;
    } cases[] = {
        {"layer1_pan", "1 Aprender MIDI|4 Sem mapeamento MIDI (off)"},
        {"layer1_volume", "1 Aprender MIDI de novo|2 Remover mapeamento (CC 7 - canal 1)"},
        {"layer2_mute", "1 Aprender MIDI de novo|---|5 Alternar a cada toque|"
                        "6 Seguir o botao (127 liga / 0 desliga) [x]|---|2 Remover mapeamento (CC 20 - canal 3)"},
        {"action_preset_next", "3 Aguardando o controlador... (cancelar)|4 Sem mapeamento MIDI (off)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (learnMenu::build (*rig.learn, c.id)), c.items) << c.id;

    // An action, once mapped, offers its own wording of the two modes.
    rig.learn->cancelLearning();
    rig.learn->startLearning ("action_preset_prev");
    // A controller word for CC 64 on channel 1, pushed and drained, completes the pending learn of
    // action_preset_prev.
    ControlQueue::Word word;
    word.kind = ControlQueue::Word::controller;
    word.number = 64;
    word.channel = 1;
    word.value = 127;
    rig.queue.push (word.pack());
    rig.learn->drainControlQueue();
    // The new action mapping comes out with item 5 ticked.
    EXPECT_EQ (describe (learnMenu::build (*rig.learn, "action_preset_prev")),
               juce::String::fromUTF8 ("1 Aprender MIDI de novo|---|5 A cada toque do botao [x]|"
                                       "6 Bot\xc3\xa3o que alterna (liga/desliga a cada toque)|---|"
                                       "2 Remover mapeamento (CC 64 - canal 1)"));
}

TEST (MidiLearnMenu, ChosenItemsActOnMidiLearn)
{
    MenuRig rig;
    int changes = 0;
    rig.learn->onChanged = [&] { ++changes; };

    rig.choose ("layer1_pan", learnMenu::learn);
    EXPECT_EQ (rig.learn->getLearnTarget(), "layer1_pan");
    rig.choose ("layer1_pan", learnMenu::cancel);
    EXPECT_TRUE (rig.learn->getLearnTarget().isEmpty());

    rig.choose ("layer2_mute", learnMenu::toggleMode);
    EXPECT_EQ (rig.learn->getMapping ("layer2_mute")->mode, MidiLearn::Mode::toggle);
    rig.choose ("layer2_mute", learnMenu::followMode);
    EXPECT_EQ (rig.learn->getMapping ("layer2_mute")->mode, MidiLearn::Mode::follow);

    rig.choose ("layer1_volume", learnMenu::remove);
    EXPECT_FALSE (rig.learn->getMapping ("layer1_volume").has_value());
    EXPECT_FALSE (rig.settings.getValue ("midi.ccMap").toString().contains ("layer1_volume"));
    // At least the two mode choices and the removal notify, hence at least three changes.
    EXPECT_GE (changes, 3);

    // Dismissing or the disabled line change nothing.
    const auto before = changes;
    // Dismissing, the disabled item and an ID that no item uses are all ignored.
    for (int item : {(int) learnMenu::dismissed, (int) learnMenu::unmapped, 7})
        rig.choose ("layer2_mute", item);
    EXPECT_EQ (changes, before);
    EXPECT_TRUE (rig.learn->getLearnTarget().isEmpty());
    EXPECT_TRUE (rig.learn->getMapping ("layer2_mute").has_value());
}

TEST (MidiLearnMenu, AnswerAfterTheControlIsGoneChangesNothing)
{
    MenuRig rig;
    auto handler = learnMenu::resultHandler (*rig.control, "layer1_volume");
    rig.control.reset();
    // Once the control is gone, neither remove nor learn reaches MidiLearn.
    handler (learnMenu::remove);
    handler (learnMenu::learn);
    EXPECT_TRUE (rig.learn->getMapping ("layer1_volume").has_value());
    EXPECT_TRUE (rig.learn->getLearnTarget().isEmpty());
}

TEST (MidiLearnMenu, OnlyAHostAboveTheControlCounts)
{
    MenuRig rig;
    // The search walks up from the control, through the strip, to the host.
    EXPECT_EQ (findMidiLearnFor (*rig.control), rig.learn.get());

    // The host itself, with nothing above it, finds no MidiLearn.
    EXPECT_EQ (findMidiLearnFor (rig.host), nullptr);
    // On the host, no menu opens and no dot is painted.
    showMidiLearnMenuForId (rig.host, "layer1_volume", {10, 10});
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (dotColour (rig.host, "layer1_volume").getAlpha(), 0);

    // A host without MidiLearn ends the search.
    rig.host.learn = nullptr;
    // Clearing the host's learn stops the search there rather than looking further up.
    EXPECT_EQ (findMidiLearnFor (*rig.control), nullptr);
    EXPECT_EQ (dotColour (*rig.control, "layer1_volume").getAlpha(), 0);
}

TEST (MidiLearnMenu, DotIsOrangeWhileLearnedBlueWhenMapped)
{
    MenuRig rig;
    auto& control = *rig.control;
    EXPECT_EQ (dotColour (control, "layer1_volume"), theme::accentBlue);
    EXPECT_EQ (dotColour (control, "layer1_pan").getAlpha(), 0);
    // An ID with no mapping, and an empty ID, paint no dot.
    EXPECT_EQ (dotColour (control, "").getAlpha(), 0);

    rig.learn->startLearning ("layer1_volume");
    EXPECT_EQ (dotColour (control, "layer1_volume"), juce::Colour (0xffff8c1a));
    rig.learn->startLearning ("layer1_pan");
    EXPECT_EQ (dotColour (control, "layer1_pan"), juce::Colour (0xffff8c1a));
    // Learning a second ID returns the first to its mapped colour, so only one ID shows the
    // learning colour at a time.
    EXPECT_EQ (dotColour (control, "layer1_volume"), theme::accentBlue); // back to mapped
}
