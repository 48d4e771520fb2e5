// The hold on libjack's cancel of its threads, without a server.
#include "shell/JackLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace kzr
{
namespace
{
    // A thread that runs as libjack's do (cancelled asynchronously) and
    // holds the cancel off while a cancel comes.
    struct HeldThread
    {
        std::atomic<bool> holding{false}, cancelled{false}, pastHold{false};

        static void* run (void* arg)
        {
            auto& self = *static_cast<HeldThread*> (arg);
            pthread_setcanceltype (PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
            pthread_setcancelstate (PTHREAD_CANCEL_ENABLE, nullptr);

            {
                const jack::CancelHeld held;
                self.holding = true;

                while (!self.cancelled.load())
                    sched_yield();
            }

            self.pastHold = true;
            return nullptr;
        }
    };

    // Exit status: 0 when the thread ended by the cancel at the hold's end,
    // 1 when it ran past the hold. (glibc 2.36 gives the join no
    // PTHREAD_CANCELED for a cancel that acts as the state is enabled.)
    [[noreturn]] void cancelDuringHold()
    {
        HeldThread held;
        pthread_t thread{};

        if (pthread_create (&thread, nullptr, HeldThread::run, &held) != 0)
            std::_Exit (3);

        while (!held.holding.load())
            sched_yield();

        pthread_cancel (thread);
        held.cancelled = true;
        pthread_join (thread, nullptr);
        std::_Exit (held.pastHold.load() ? 1 : 0);
    }
} // namespace

// A cancel that comes while a callback holds it off ends the thread as the
// hold ends, as libjack's close means it to; before, it acted inside the
// hold's destructor, whose unwinding ended the whole program
// (std::terminate).
TEST (JackCancelHeldTest, ACancelDuringTheHoldEndsTheThreadAtItsEndAndOnlyThere)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (cancelDuringHold(), ::testing::ExitedWithCode (0), "");
}
} // namespace kzr
