/*
 * Tests MidiChannelBox, a combo box of seventeen items where item ID = channel + 1 and the first
 * item stands for channel 0. After attachTo, selection and the layer's midich parameter follow
 * each other in both directions. Rebuilding the items or rebinding changes only what is shown, and
 * writes to no parameter.
 */
#include "controls/MidiChannelBox.h"
#include "ParameterHelpers.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

using namespace kzr;

TEST (MidiChannelBox, NewBoxListsAllChannelsWithTodosSelected)
{
    MidiChannelBox box;
    // The box has one item for channel 0 plus sixteen numbered channels.
    ASSERT_EQ (box.getNumItems(), 17);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "Todos");
    // Item indices 1–16 carry the text of their own channel number.
    EXPECT_EQ (box.getItemText (1), "1");
    EXPECT_EQ (box.getItemId (16), 17);
    EXPECT_EQ (box.getItemText (16), "16");
    EXPECT_FALSE (box.getWantsKeyboardFocus());
    EXPECT_TRUE (box.getTooltip().startsWith ("Canal MIDI deste layer"));
    // A new box has no attachment until attachTo is called.
    EXPECT_EQ (box.attachment, nullptr);
}

TEST (MidiChannelBox, CompactFormKeepsTheChannelAndLeavesTheParameterAlone)
{
    test::BareProcessor processor;
    auto& midich = *processor.params.layers[0].midich;
    test::setReal (midich, 5.0f);

    MidiChannelBox box;
    box.attachTo (midich);
    // Channel 5 is item ID 6.
    ASSERT_EQ (box.getSelectedId(), 6);

    // The counter proves that rebuilding the items never writes to the parameter.
    test::WriteCounter writes (midich);
    box.compact = true;
    box.rebuildItems();
    EXPECT_EQ (box.getItemText (0), "TD");
    EXPECT_EQ (box.getSelectedId(), 6);
    // In compact form only the first item is renamed, so channel 5 still reads "5".
    EXPECT_EQ (box.getText(), "5");
    EXPECT_EQ (writes.writes, 0);
    EXPECT_EQ (midich.get(), 5);

    box.compact = false;
    // Selecting ID 1 with a synchronous notification before the rebuild lets the full name show
    // again.
    box.setSelectedId (1, juce::sendNotificationSync);
    box.rebuildItems();
    EXPECT_EQ (box.getText(), "Todos");
}

TEST (MidiChannelBox, ItemIdIsTheChannelPlusOneBothWays)
{
    test::BareProcessor processor;
    auto& midich = *processor.params.layers[3].midich;
    MidiChannelBox box;
    box.attachTo (midich);

    test::setReal (midich, 16.0f);
    EXPECT_EQ (box.getSelectedId(), 17);
    EXPECT_EQ (box.getText(), "16");

    box.setSelectedId (1, juce::sendNotificationSync);
    // Selecting ID 1 writes channel 0, and ID 4 writes channel 3.
    EXPECT_EQ (midich.get(), 0);

    box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (midich.get(), 3);
}

TEST (MidiChannelBox, RebindingLeavesThePreviousParameterUnchanged)
{
    test::BareProcessor processor;
    auto& first = *processor.params.layers[0].midich;
    auto& second = *processor.params.layers[1].midich;
    test::setReal (first, 3.0f);

    MidiChannelBox box;
    box.attachTo (first);
    ASSERT_EQ (box.getSelectedId(), 4);

    box.attachTo (second);
    EXPECT_EQ (first.get(), 3);
    EXPECT_EQ (second.get(), 0);
    // The box takes the new parameter's value, 0, as ID 1, and leaves the first parameter at 3.
    EXPECT_EQ (box.getSelectedId(), 1);

    // Only the new parameter follows the box from now on.
    box.setSelectedId (10, juce::sendNotificationSync);
    EXPECT_EQ (second.get(), 9);
    EXPECT_EQ (first.get(), 3);
}
