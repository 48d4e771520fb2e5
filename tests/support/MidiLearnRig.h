#pragma once

#include "engine/ControlQueue.h"
#include "session/AppSettings.h"
#include "session/MidiLearn.h"
#include "support/BareProcessor.h"
#include "support/TempFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kzr::test
{
// The main component's part in MIDI learn: a host that hands out MidiLearn.
struct MidiLearnHostComponent : juce::Component, MidiLearnHost
{
    MidiLearn* learn = nullptr;
    MidiLearn* getMidiLearn() override { return learn; }
};

// A MidiLearn restored from the given "midi.ccMap" text, handed out by `host`.
struct MidiLearnRig
{
    explicit MidiLearnRig (const char* ccMap)
    {
        settings.setValue ("midi.ccMap", ccMap);
        learn = std::make_unique<MidiLearn> (processor, queue, settings);
        host.learn = learn.get();
    }

    TempFolder folder;
    BareProcessor processor;
    ControlQueue queue;
    AppSettings settings{folder.child ("settings.json")};
    std::unique_ptr<MidiLearn> learn;
    MidiLearnHostComponent host;
};
} // namespace kzr::test
