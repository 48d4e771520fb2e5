#include "shell/MainWindow.h"
#include "support/Display.h"
#include "support/XNotices.h"
#include "support/XWindowChanges.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kzr;

// The program's window goes on the screen once, built: one X window, mapped
// once, nothing unmapped or destroyed. Before, the toolkit made a new X window
// for each change of title bar and resizing while the window was built, and
// mapped one of them: four windows of the program's name came, three went, and
// one showed for a moment before the one that stays (on a busy machine long
// enough for a tool looking for the window by its name to find the one about
// to go).
TEST (MainWindowOnDisplay, GoesOnTheScreenOnceBuilt)
{
    KZR_NEEDS_DISPLAY();
    test::XWindowChanges changes;
    ASSERT_TRUE (changes.isOpen()) << "no connection to the display";

    auto* content = new juce::Component();
    content->setSize (800, 600);
    MainWindow window ("Korvala Player", content);
    ASSERT_NE (window.getPeer(), nullptr);
    const auto id = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    test::syncToolkitRequests();
    const auto seen = changes.taken();

    using Change = test::XWindowChanges::Change;
    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (seen.front(), (Change{"create", id})) << "another window came first";
    std::vector<Change> maps, ends;
    for (const auto& c : seen)
    {
        if (c.what == "map")
            maps.push_back (c);
        if (c.what == "unmap" || c.what == "destroy")
            ends.push_back (c);
    }
    EXPECT_EQ (maps, (std::vector<Change>{{"map", id}}));
    EXPECT_EQ (ends, std::vector<Change>{}) << "windows unmapped or destroyed while the window was built";
}
