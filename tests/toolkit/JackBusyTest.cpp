// What makes an open of a JACK client wait, as our toolkit patch counts it:
// a close started aside, until it returns; a thread that heard its server
// end, until the thread ends. No server needed.
#include "shell/JackBusy.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <thread>

// A close that does not return (a server that stopped answering) holds the
// caller not at all and every open until it returns.
TEST (JackBusy, ACloseAsideIsWaitedForByNobodyAndCountedUntilItReturns)
{
    ASSERT_FALSE (juce::jackOpenWouldWait());
    auto release = std::make_shared<juce::WaitableEvent>();
    auto ended = std::make_shared<juce::WaitableEvent>();

    juce::jackCloseAside (
        [release, ended]
        {
            release->wait();
            ended->signal();
        });

    EXPECT_TRUE (juce::jackOpenWouldWait());
    EXPECT_FALSE (ended->wait (100));
    EXPECT_TRUE (juce::jackOpenWouldWait());

    release->signal();
    ASSERT_TRUE (ended->wait (20000));

    for (int tries = 0; tries < 2000 && juce::jackOpenWouldWait(); ++tries)
        juce::Thread::sleep (10);

    EXPECT_FALSE (juce::jackOpenWouldWait());
}

// A thread told of its server's end counts once, however often it is told,
// until it ends.
TEST (JackBusy, AThreadToldOfTheEndCountsUntilItEnds)
{
    ASSERT_FALSE (juce::jackOpenWouldWait());
    juce::WaitableEvent told, release;

    std::thread notices (
        [&]
        {
            juce::jackThreadTellsAfterEnd();
            juce::jackThreadTellsAfterEnd();
            told.signal();
            release.wait();
        });

    ASSERT_TRUE (told.wait (20000));
    EXPECT_TRUE (juce::jackOpenWouldWait());
    release.signal();
    notices.join();
    EXPECT_FALSE (juce::jackOpenWouldWait());
}
