/*
 * Lights strip buttons by polling the engine on timers. LayerSettingsLight lights one layer's
 * sheet button while settingsLight::layerDiffers says so. MasterLights tracks a clip light against
 * its own clip count, lights the master sheet button, and ties the limiter button to its parameter
 * through an attachment. Each destructor stops its timer.
 */
#include "main_screen/StripLights.h"

#include "controls/Theme.h"
#include "engine/PlayerProcessor.h"
#include "main_screen/Limits.h"
#include "main_screen/SettingsLight.h"

namespace kzr
{
namespace
{
    constexpr juce::uint8 limiterOnAlpha = 0xbf;

    // Sets the state only when it differs, so a poll with nothing new does nothing. No click or
    // listener calls are sent.
    void light (juce::Button& button, bool on)
    {
        if (button.getToggleState() != on)
            button.setToggleState (on, juce::dontSendNotification);
    }

    // Runs before the attachment is built, so the button already toggles on click. It returns the
    // button so it can be used inside the initialiser list.
    juce::TextButton& asLimiterSwitch (juce::TextButton& button)
    {
        button.setClickingTogglesState (true);
        button.setColour (juce::TextButton::buttonOnColourId, theme::ledGreen.withAlpha (limiterOnAlpha));
        return button;
    }
} // namespace

LayerSettingsLight::LayerSettingsLight (PlayerProcessor& p, int index, juce::Button& b)
    : processor (p)
    , layerIndex (juce::jlimit (0, limits::layerCount - 1, index))
    , button (b)
{
    startTimer (limits::layerLightPollMs);
}

LayerSettingsLight::~LayerSettingsLight()
{
    stopTimer();
}

void LayerSettingsLight::update()
{
    light (button, settingsLight::layerDiffers (processor.engine.layerParameters[(size_t) layerIndex]));
}

void LayerSettingsLight::timerCallback()
{
    update();
}

MasterLights::MasterLights (PlayerProcessor& p, juce::TextButton& limiterButton, juce::Button& sheet)
    : clipSeen (p.engine.clipCount)
    , processor (p)
    , sheetButton (sheet)
    , limiterAttachment (*p.parameters.master_limiter, asLimiterSwitch (limiterButton))
{
    startTimer (limits::masterPollMs);
}

MasterLights::~MasterLights()
{
    stopTimer();
}

void MasterLights::poll()
{
    const bool clip = processor.engine.clippedSince (clipSeen);
    // onClipChanged fires only when clipLit flips, not on every poll.
    if (clip != clipLit)
    {
        clipLit = clip;
        if (onClipChanged)
            onClipChanged();
    }

    light (sheetButton, settingsLight::masterDiffers (processor.engine.masterParameters));
}

void MasterLights::timerCallback()
{
    poll();
}
} // namespace kzr
