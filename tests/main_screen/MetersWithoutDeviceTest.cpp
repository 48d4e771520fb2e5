#include "controls/Limits.h"
#include "main_screen/MainComponent.h"
#include "session/LibraryManager.h"
#include "shell/DesktopFileAccess.h"
#include "support/SessionRig.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
void collectMeters (juce::Component& parent, std::vector<LevelMeterComponent*>& meters)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* meter = dynamic_cast<LevelMeterComponent*> (child))
            meters.push_back (meter);

        collectMeters (*child, meters);
    }
}

bool silent (const LevelMeterComponent& meter)
{
    for (int c = 0; c < meter.channels; ++c)
        if (meter.levels[c] * (float) meter.segments >= 0.5f || meter.peaks[c] > 0.0f)
            return false;

    return true;
}
} // namespace

// Every meter of the main screen and of its sheets shows the engine's levels
// while a device runs the engine. When the device stops, the engine's last
// levels stay where they were, yet within a second every meter is dark, and
// the clip lights are out.
TEST (MetersWithoutDevice, EveryMeterFallsToSilenceWithinASecondOfTheDeviceStopping)
{
    test::SessionRig s ("kzr-meters");
    LibraryManager library (s.folder.child ("library.json"));
    DesktopFileAccess fileAccess;
    s.controller->setLibrary (&library);
    MainComponent main (*s.controller, nullptr, library, fileAccess);

    std::vector<LevelMeterComponent*> meters;
    collectMeters (main, meters);
    // Ten layer strips, ten mixer strips, the master panel, the master strip
    // and the master sheet.
    ASSERT_EQ (meters.size(), 23u);

    auto& engine = s.processor.engine;
    s.processor.prepareToPlay (48000.0, 256); // the device starts
    for (auto& layer : engine.layers)
        layer->level[0] = 0.9f;
    engine.masterLevel[0] = 0.9f;
    engine.masterLevel[1] = 0.9f;
    engine.clipCount = engine.clipCount + 1u;

    for (auto* meter : meters)
    {
        meter->stopTimer();
        meter->timerCallback();
        EXPECT_GT (meter->levels[0], 0.9f);
    }

    const std::array<bool*, 3> clipLights{&main.masterPanel.lights.clipLit, &main.masterSheetContent.lights.clipLit,
                                          &main.masterStrip.lights.clipLit};
    main.masterPanel.lights.poll();
    main.masterSheetContent.lights.poll();
    main.masterStrip.lights.poll();
    EXPECT_TRUE (*clipLights[0] || *clipLights[1] || *clipLights[2]);

    s.processor.releaseResources(); // the device stops, as the player tells the processor

    const int ticksInASecond = 1000 / controls::meterIntervalMs;
    for (int i = 0; i < ticksInASecond; ++i)
        for (auto* meter : meters)
            meter->timerCallback();

    for (size_t i = 0; i < meters.size(); ++i)
        EXPECT_TRUE (silent (*meters[i])) << "meter " << i << " of " << meters[i]->getParentComponent()->getName();

    main.masterPanel.lights.poll();
    main.masterSheetContent.lights.poll();
    main.masterStrip.lights.poll();
    for (auto* lit : clipLights)
        EXPECT_FALSE (*lit);
}
