#include "shell/BoundedClose.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using namespace kzr;

// A close that ends is waited for (it ran when the call returns); one that
// never ends while the call waits (a JACK client whose server was stopped
// with SIGSTOP) holds the caller, the quit, only for the time given. Before,
// a quit waited in such a close for good.
TEST (BoundedClose, AQuickCloseIsWaitedForAndAHungOneIsLeftBehind)
{
    bool ran = false;
    EXPECT_TRUE (boundedclose::run ([&ran] { ran = true; }, 20000));
    EXPECT_TRUE (ran);

    auto release = std::make_shared<juce::WaitableEvent>();
    auto ended = std::make_shared<juce::WaitableEvent>();
    auto caller = std::async (std::launch::async,
                              [release, ended]
                              {
                                  return boundedclose::run (
                                      [release, ended]
                                      {
                                          release->wait();
                                          ended->signal();
                                      },
                                      100);
                              });

    const auto status = caller.wait_for (std::chrono::seconds (20));
    release->signal(); // the hung close ends with the test, whatever happened
    ASSERT_EQ (status, std::future_status::ready) << "the caller waited for the hung close";
    EXPECT_FALSE (caller.get());
    EXPECT_TRUE (ended->wait (20000));
}
