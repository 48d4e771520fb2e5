/*
 * Raises SIGTERM, SIGINT and SIGHUP in turn and checks that each one runs the QuitSignal callback
 * exactly once, on the JUCE message thread.
 */
#include "shell/QuitSignal.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace kzr;

TEST (QuitSignal, TerminationBecomesOneQuitRequestOnTheMessageThread)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    {
        int requests = 0;
        bool onMessageThread = false;

        {
            // The QuitSignal lives only inside this block, so it is destroyed before the next
            // signal is raised.
            QuitSignal quit (
                [&]
                {
                    ++requests;
                    onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                });

            std::raise (signal);
            ASSERT_TRUE (test::waitUntil ([&] { return requests > 0; }));
            EXPECT_TRUE (onMessageThread);

            // The condition is never true, so this just waits the 250 ms, which gives a repeated
            // request time to show up.
            test::waitUntil ([] { return false; }, 250); // a few more polls
            EXPECT_EQ (requests, 1);
        }
    }
}
