#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::test
{
// Alert windows, keyboard focus and real windows need an X display.
inline bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// Set where the tests run under Xvfb: there a missing display is a failure.
inline bool displayRequired()
{
    return juce::SystemStats::getEnvironmentVariable ("KZR_REQUIRE_DISPLAY", {}).isNotEmpty();
}

// The first alert window in the modal stack, or null.
inline juce::AlertWindow* frontAlertWindow()
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return window;

    return nullptr;
}
} // namespace kzr::test

// For tests in suites named "...OnDisplay": CTest runs those a second time
// under Xvfb, where they must not skip.
#define KZR_NEEDS_DISPLAY()                                                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!kzr::test::haveDisplay())                                                                                 \
        {                                                                                                              \
            if (kzr::test::displayRequired())                                                                          \
                FAIL() << "no display where one is required";                                                          \
            GTEST_SKIP() << "needs a display";                                                                         \
        }                                                                                                              \
    } while (false)
