/*
 * Maps MIDI controllers, each a number on one channel, to processor parameters and two named
 * actions, kept as id-to-Slot pairs saved under one settings key. A timer drains the control
 * queue. Program changes go to onProgramChange. Every other word either binds the pending learn
 * target, when startLearning set one, or drives each slot on that number and channel. Parameters
 * are looked up by id among the processor's parameters, so restore drops any mapping whose
 * parameter is absent. Each change to the mappings saves at once and calls onChanged.
 */
#include "session/MidiLearn.h"

#include "engine/ControlQueue.h"
#include "engine/Parameters.h"
#include "engine/PlayerProcessor.h"
#include "session/AppSettings.h"
#include "session/JsonFile.h"
#include "session/Limits.h"

namespace kzr
{
namespace
{
    const char* const actionPrev = "action_preset_prev";
    const char* const actionNext = "action_preset_next";
    const char* const ccMapKey = "midi.ccMap";

    // Per-layer keys that MIDI learn serves, in list order.
    const char* const learnableLayerKeys[] = {"volume",    "pan",     "reverb",       "delay",        "chorus",
                                              "cutoff",    "release", "autopan",      "autopan_rate", "vibe",
                                              "vibe_rate", "tremolo", "tremolo_rate", "comp",         "low",
                                              "mid",       "high",    "enabled",      "solo",         "mute"};

    // Every layer key for each of the ids::numLayers layers, in layer order, followed by the three
    // global ids.
    juce::StringArray buildLearnableIds()
    {
        juce::StringArray list;

        for (int layer = 0; layer < ids::numLayers; ++layer)
            for (auto* key : learnableLayerKeys)
                list.add (ids::layerParam (layer, key));

        list.add ("master_volume");
        list.add ("pads_volume");
        list.add ("pads_on");
        return list;
    }

    // Half travel or more counts as pressed. With values scaled by 127, 64 gives about 0.504 and
    // is pressed, while 63 gives about 0.496 and is not.
    bool pressed (float normalised)
    {
        return normalised >= 0.5f;
    }
} // namespace

juce::String MidiLearn::Mapping::describe() const
{
    return "CC " + juce::String (cc) + " - canal " + juce::String (channel);
}

MidiLearn::MidiLearn (PlayerProcessor& p, AppSettings& s)
    : MidiLearn (p, p.controlQueue, s)
{
}

MidiLearn::MidiLearn (juce::AudioProcessor& p, ControlQueue& queue, AppSettings& s)
    : processor (p)
    , controlQueue (queue)
    , settings (s)
{
    // Mappings are restored before the timer starts, so the first drain already sees them.
    restore();
    startTimer (limits::midiLearnTimerMs);
}

MidiLearn::~MidiLearn()
{
    stopTimer();
}

bool MidiLearn::isAction (const juce::String& id)
{
    return id == actionPrev || id == actionNext;
}

const juce::StringArray& MidiLearn::learnableIds()
{
    // Built on the first call and shared after it.
    static const juce::StringArray list = buildLearnableIds();
    return list;
}

bool MidiLearn::isLearnable (const juce::String& id)
{
    return isAction (id) || learnableIds().contains (id);
}

bool MidiLearn::isSwitch (const juce::String& id)
{
    // Decided by suffix, so any id ending in "_enabled", "_solo" or "_mute" counts, as does
    // "pads_on".
    return id.endsWith ("_enabled") || id.endsWith ("_solo") || id.endsWith ("_mute") || id == "pads_on";
}

juce::RangedAudioParameter* MidiLearn::findParameter (const juce::String& id) const
{
    // A linear scan comparing ids. Only ranged parameters qualify, since handleController sets
    // normalised values on them.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ranged->getParameterID() == id)
            return ranged;

    return nullptr;
}

void MidiLearn::changed() const
{
    if (onChanged)
        onChanged();
}

void MidiLearn::startLearning (const juce::String& id)
{
    // An id that is not learnable, or that names a parameter the processor lacks, clears the
    // target instead, which also ends any learning under way.
    const bool valid = isLearnable (id) && (isAction (id) || findParameter (id) != nullptr);
    learnTarget = valid ? id : juce::String();

    // Only a controller moved after the request may bind.
    std::uint32_t word = 0;

    // Everything queued before the request is discarded, program changes included.
    while (controlQueue.pop (word))
    {
    }

    changed();
}

void MidiLearn::cancelLearning()
{
    learnTarget = {};
    changed();
}

void MidiLearn::removeMapping (const juce::String& id)
{
    if (slots.erase (id) == 0)
        return;

    save();
    changed();
}

void MidiLearn::clearAll()
{
    if (slots.empty())
        return;

    slots.clear();
    save();
    changed();
}

void MidiLearn::setMappingMode (const juce::String& id, Mode mode)
{
    auto it = slots.find (id);

    // Only switches and actions have a mode; plain parameters always follow the controller.
    // Setting the mode a slot already has saves nothing.
    if (it == slots.end() || !(it->second.isSwitch || it->second.isAction) || it->second.mode == mode)
        return;

    it->second.mode = mode;
    // With lastValue back at -1, which is below 0.5, the next press in toggle mode counts as a
    // fresh press.
    it->second.lastValue = -1.0f;
    save();
    changed();
}

std::optional<MidiLearn::Mapping> MidiLearn::getMapping (const juce::String& id) const
{
    auto it = slots.find (id);

    if (it == slots.end())
        return std::nullopt;

    return Mapping{it->second.cc, it->second.channel, it->second.mode};
}

std::vector<std::pair<juce::String, MidiLearn::Mapping>> MidiLearn::getMappings() const
{
    std::vector<std::pair<juce::String, Mapping>> list;

    for (const auto& [id, slot] : slots)
        list.emplace_back (id, Mapping{slot.cc, slot.channel, slot.mode});

    return list;
}

void MidiLearn::setAction (const juce::String& id, std::function<void()> fn)
{
    if (!isAction (id))
        return;

    if (fn)
        actions[id] = std::move (fn);
    else
        actions.erase (id);
}

bool MidiLearn::save()
{
    juce::Array<juce::var> list;

    for (const auto& [id, slot] : slots)
    {
        auto* item = new juce::DynamicObject();
        item->setProperty ("param", id);
        item->setProperty ("cc", slot.cc);
        item->setProperty ("channel", slot.channel);

        // The mode is written only for switches and actions; restore reads a missing mode as
        // toggle.
        if (slot.isSwitch || slot.isAction)
            item->setProperty ("mode", slot.mode == Mode::follow ? "follow" : "toggle");

        list.add (juce::var (item));
    }

    settings.setValue (ccMapKey, jsonfile::toText (juce::var (list), true));
    saved = settings.save();
    return saved;
}

void MidiLearn::restore()
{
    juce::var parsed;

    // An unreadable or non-array value leaves the mappings empty.
    if (!jsonfile::parse (jsonfile::textOf (settings.getValue (ccMapKey, "[]")), parsed) || !parsed.isArray())
        return;

    for (const auto& element : *parsed.getArray())
    {
        if (element.getDynamicObject() == nullptr)
            continue;

        const auto id = jsonfile::textOf (element["param"]);
        const int cc = jsonfile::toInt (element["cc"], -1, -1, 128);
        const int channel = jsonfile::toInt (element["channel"], 1, 1, 16);
        const auto mode = jsonfile::textOf (element["mode"]) == "follow" ? Mode::follow : Mode::toggle;

        // A missing cc reads as -1 and is refused here along with any number outside 0 to 127. Ids
        // that MIDI learn does not serve are skipped.
        if (cc < 0 || cc > 127 || !isLearnable (id))
            continue;

        Slot slot;
        slot.cc = cc;
        slot.channel = channel;
        slot.mode = mode;

        if (isAction (id))
        {
            slot.isAction = true;
        }
        else
        {
            slot.param = findParameter (id);

            // A parameter mapping whose id the processor no longer has is dropped rather than kept
            // unresolved.
            if (slot.param == nullptr)
                continue;

            slot.isSwitch = isSwitch (id);
        }

        // A later entry with the same id replaces an earlier one.
        slots[id] = slot;
    }
}

void MidiLearn::timerCallback()
{
    drainControlQueue();
}

void MidiLearn::drainControlQueue()
{
    std::uint32_t bits = 0;

    while (controlQueue.pop (bits))
    {
        const auto word = ControlQueue::Word::unpack (bits);

        if (word.kind == ControlQueue::Word::programChange)
        {
            if (onProgramChange)
                onProgramChange (word.number, word.channel);

            continue;
        }

        if (learnTarget.isNotEmpty())
            bindLearnTarget (word.number, word.channel);
        else
            handleController (word.number, word.channel, word.value);
    }
}

void MidiLearn::bindLearnTarget (int number, int channel)
{
    // Copied and cleared first, so the first controller word ends learning even when the binding
    // below is refused.
    const auto target = learnTarget;
    learnTarget = {};

    auto* param = isAction (target) ? nullptr : findParameter (target);

    if (!isLearnable (target) || (!isAction (target) && param == nullptr))
        return;

    // A channel of 0 binds to channel 1.
    const int ch = juce::jlimit (1, 16, channel);

    // One controller on one channel drives one target, so other mappings on the same number and
    // channel are removed. The target's own old mapping is replaced below, with mode back at
    // toggle.
    for (auto it = slots.begin(); it != slots.end();)
    {
        if (it->first != target && it->second.cc == number && it->second.channel == ch)
            it = slots.erase (it);
        else
            ++it;
    }

    Slot slot;
    slot.param = param;
    slot.isAction = isAction (target);
    slot.cc = number;
    slot.channel = ch;
    slot.isSwitch = isSwitch (target);
    slots[target] = slot;

    save();
    changed();
}

void MidiLearn::handleController (int number, int channel, int value)
{
    if (slots.empty())
        return;

    // 127 gives 1.0 and 64 about 0.504; values above 127 are capped at 1.0.
    const float v = juce::jmin (1.0f, static_cast<float> (value) / 127.0f);
    const bool isPressed = pressed (v);
    // Actions are collected and called after the loop, so one that changes the mappings does not
    // alter slots while they are being walked.
    std::vector<std::function<void()>> toFire;

    for (auto& [id, slot] : slots)
    {
        if (slot.cc != number || slot.channel != channel)
            continue;

        if (slot.isAction)
        {
            slot.lastValue = v;

            // In toggle mode an action fires on every word of 64 or more, not only on a rising
            // edge; in follow mode it fires on every word.
            if (value >= 64 || slot.mode == Mode::follow)
                if (auto it = actions.find (id); it != actions.end() && it->second)
                    toFire.push_back (it->second);

            continue;
        }

        if (slot.param == nullptr)
            continue;

        if (!slot.isSwitch)
        {
            slot.lastValue = v;
            slot.param->setValueNotifyingHost (v);
            continue;
        }

        // The switch's current value is read rather than remembered, so a change made elsewhere is
        // respected.
        const float current = slot.param->getValue();
        const float previous = slot.lastValue;
        slot.lastValue = v;

        if (slot.mode == Mode::follow)
        {
            // The switch takes the controller's pressed state and is written only when it differs.
            // A value of 100 with the switch off sets 1.0; with the switch on, nothing is written.
            if (isPressed != pressed (current))
                slot.param->setValueNotifyingHost (isPressed ? 1.0f : 0.0f);
        }
        else if (isPressed && previous < 0.5f)
        {
            // The switch flips only on a rising edge: the previous value was below 0.5 and this
            // one is pressed. Holding at 127 does not flip it again; dropping below 64 and
            // pressing again flips it back.
            slot.param->setValueNotifyingHost (pressed (current) ? 0.0f : 1.0f);
        }
    }

    for (auto& fn : toFire)
        fn();
}
} // namespace kzr
