/*
 * Checks that ProcessorEngineInput writes into the engine's event queue. The all-notes-off guard
 * arrives as exactly one event with the fields below, a push to a full queue raises droppedEvents
 * by one, and the chosen velocity curve is stored in the engine's events.
 */
#include "shell/ProcessorEngineInput.h"
#include "engine/PlayerProcessor.h"
#include "shell/Limits.h"

#include <gtest/gtest.h>

using namespace kzr;

TEST (ProcessorEngineInput, GuardIsOneAllNotesOffForEveryLayerAndAFullRingCountsIt)
{
    PlayerProcessor processor;
    auto& events = processor.engine.events;
    ProcessorEngineInput input (processor);

    input.pushAllNotesOff();
    ASSERT_EQ (events.eventQueue.getNumReady(), 1);

    // Reading one item from the queue gives a scope whose startIndex1 is the slot in queuedEvents
    // that holds the pushed event.
    const auto scope = events.eventQueue.read (1);
    const auto& event = events.queuedEvents[(size_t) scope.startIndex1];
    EXPECT_EQ (event.type, MidiEvent::Type::allNotesOff);
    EXPECT_EQ (event.channel, 1);
    EXPECT_EQ (event.data1, 0);
    EXPECT_EQ (event.data2, 0);
    EXPECT_EQ (event.pitchBend, 8192);
    EXPECT_EQ (event.reserved, 0xFF);
    EXPECT_TRUE (event.anyChannel);
    EXPECT_FALSE (event.auditionOnly);
}

TEST (ProcessorEngineInput, FullRingDropsAndCountsTheGuard)
{
    PlayerProcessor processor;
    auto& events = processor.engine.events;
    ProcessorEngineInput input (processor);

    // Pushes until the queue has no free space left, so the next push cannot be stored.
    while (events.eventQueue.getFreeSpace() > 0)
        input.pushAllNotesOff();

    // The count is taken once the queue is full, so only the one extra push below can raise it.
    const auto dropped = (int) events.droppedEvents;
    input.pushAllNotesOff();
    EXPECT_EQ ((int) events.droppedEvents, dropped + 1);
}

TEST (ProcessorEngineInput, CurveReachesTheEngine)
{
    PlayerProcessor processor;
    ProcessorEngineInput input (processor);

    input.setVelocityCurve (VelocityCurve::fixed);
    EXPECT_EQ ((int) processor.engine.events.velocityCurve, 3);
}
