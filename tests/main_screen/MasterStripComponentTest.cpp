#include "main_screen/MasterStripComponent.h"
#include "engine/PlayerProcessor.h"

#include <gtest/gtest.h>

using namespace kzr;

TEST (MasterStripComponent, Layout)
{
    PlayerProcessor processor;
    MasterStripComponent strip (processor);
    strip.setSize (120, 400);

    EXPECT_EQ (strip.titleArea, juce::Rectangle<int> (6, 8, 108, 24));
    EXPECT_EQ (strip.detailButton.getBounds(), juce::Rectangle<int> (81, 361, 32, 32));
    EXPECT_EQ (strip.limiterButton.getBounds(), juce::Rectangle<int> (6, 360, 70, 34));
    // Body from y 48 to 354: meter 22 wide inset 6, fader centred left of it.
    EXPECT_EQ (strip.meter.getBounds(), juce::Rectangle<int> (92, 54, 22, 294));
    EXPECT_EQ (strip.fader.getBounds(), juce::Rectangle<int> (6 + (80 - 56) / 2, 48, 56, 306));
    EXPECT_TRUE (strip.fader.hasReference);
    EXPECT_EQ (strip.fader.referenceValue, 0.0);

    // Too narrow for both: the detail button takes the whole row.
    strip.setSize (40, 200);
    EXPECT_EQ (strip.limiterButton.getWidth(), 0);
    EXPECT_EQ (strip.detailButton.getX(), 7);
}
