// The audition of library instruments with a short phrase, and the pads.
#include "session/SessionController.h"

#include "engine/PlayerProcessor.h"
#include "instruments/SoundFileAccess.h"
#include "session/AppSettings.h"

namespace kzr
{
namespace
{
    struct PhraseStep
    {
        int delayMs;
        int note;
        bool on;
    };

    // A rising C major arpeggio, held, then released together.
    constexpr PhraseStep phrase[] = {{0, 60, true},     {160, 64, true},   {320, 67, true},   {480, 72, true},
                                     {1500, 60, false}, {1500, 64, false}, {1500, 67, false}, {1500, 72, false}};

    constexpr int phraseVelocity = 96;

    MidiEvent phraseEvent (int note, bool on)
    {
        MidiEvent event;
        event.type = on ? MidiEvent::Type::noteOn : MidiEvent::Type::noteOff;
        event.channel = 1;
        event.data1 = static_cast<std::uint8_t> (juce::jlimit (0, 127, note));
        event.data2 = static_cast<std::uint8_t> (on ? phraseVelocity : 0);
        event.anyChannel = true;
        event.auditionOnly = true;
        return event;
    }
} // namespace

void SessionController::setAuditionState (AuditionState state, const juce::String& text)
{
    auditionState = state;
    auditionText = text;

    if (onAuditionChanged)
        onAuditionChanged();
}

void SessionController::audition (const FileReference& file, int presetIndex, const juce::String& name, bool playPhrase)
{
    if (auditionState == AuditionState::playing && auditionFile.path == file.path &&
        auditionFile.bookmark == file.bookmark && auditionPresetIndex == presetIndex)
    {
        playAuditionPhrase();
        return;
    }

    ++auditionGeneration;
    const auto requestNumber = ++auditionRequest;
    pushStopEvent();

    auditionFile = file;
    auditionPresetIndex = presetIndex;

    auto target = file;
    bool found = false;

    if (!SoundFileAccess::usesBookmark (file))
    {
        const auto onDisk = resolveFile (file);
        found = onDisk.existsAsFile();

        if (found)
            target.path = onDisk.getFullPathName();
    }
    else
    {
        found = SoundFileAccess::exists (file);
    }

    if (!found)
    {
        loader.cancelLayer (auditionLayer);
        setAuditionState (AuditionState::error, juce::String::fromUTF8 ("Arquivo n\xc3\xa3o encontrado. Ele pode "
                                                                        "ter sido movido ou removido."));
        return;
    }

    setAuditionState (AuditionState::loading, "Carregando " + name + "...");

    LoadRequest request;
    request.layer = auditionLayer;
    request.presetIndex = presetIndex;
    request.name = name;
    request.reference = target;

    loader.load (request,
                 [this, token = aliveToken(), requestNumber, playPhrase] (const LoadResult& result)
                 {
                     if (!token.expired())
                         handleAuditionAnswer (result, requestNumber, playPhrase);
                 });
}

void SessionController::handleAuditionAnswer (const LoadResult& result, int request, bool playPhrase)
{
    // A stop or a newer audition since the request: this answer is stale.
    if (result.error == LoadError::cancelled || request != auditionRequest || auditionState != AuditionState::loading)
        return;

    if (result.error == LoadError::ok && result.instrument != nullptr)
    {
        processor.engine.setAuditionInstrument (result.instrument);
        setAuditionState (AuditionState::playing, result.instrument->name);

        if (playPhrase)
            playAuditionPhrase();
    }
    else
    {
        processor.engine.setAuditionInstrument (nullptr);
        setAuditionState (AuditionState::error, result.getMessage());
    }
}

void SessionController::playAuditionPhrase()
{
    const auto generation = ++auditionGeneration;
    pushStopEvent();

    for (const auto& step : phrase)
    {
        if (step.delayMs == 0)
        {
            if (auditionState == AuditionState::playing)
                pushEvent (phraseEvent (step.note, step.on));
            continue;
        }

        juce::Timer::callAfterDelay (step.delayMs,
                                     [this, token = aliveToken(), generation, note = step.note, on = step.on]
                                     {
                                         if (token.expired() || auditionGeneration != generation ||
                                             auditionState != AuditionState::playing)
                                             return;

                                         pushEvent (phraseEvent (note, on));
                                     });
    }
}

void SessionController::stopAudition()
{
    if (auditionState == AuditionState::idle)
        return;

    ++auditionGeneration;
    ++auditionRequest;
    pushStopEvent();
    // Its answer would be dropped anyway; this spares the loader the work.
    loader.cancelLayer (auditionLayer);
    processor.engine.setAuditionInstrument (nullptr);

    auditionFile = {};
    auditionPresetIndex = -1;
    setAuditionState (AuditionState::idle, {});
}

void SessionController::selectPadKey (int key)
{
    auto* on = padsOnParameter();

    if (juce::isPositiveAndBelow (key, padKeys::count))
    {
        padKey = key;
        chosenPadKey = key;
        settings.setValue ("pads.lastKey", key);
        settings.save();

        // Switched on first, so that a pad answered at once from the cache
        // finds the pads on and plays.
        if (on != nullptr && !on->get())
            on->setValueNotifyingHost (1.0f);

        padLibrary.request (key);
        return;
    }

    stopPads();

    if (on != nullptr && on->get())
        on->setValueNotifyingHost (0.0f);
}

void SessionController::stopPads()
{
    chosenPadKey = -1;
    handedPadKey = -1;
    processor.engine.padPlayer.play (nullptr, -1);
}

void SessionController::parameterValueChanged (int, float newValue)
{
    const bool on = newValue >= 0.5f;

    if (padsOn.exchange (on) == on)
        return;

    juce::MessageManager::callAsync (
        [this, token = aliveToken(), on]
        {
            if (!token.expired())
                applyPadsOn (on);
        });
}

void SessionController::applyPadsOn (bool on)
{
    // The switch moved again since: its own later call decides. A stale "on"
    // would otherwise ask again for a key stopped in between.
    if (auto* parameter = padsOnParameter(); parameter != nullptr && parameter->get() != on)
        return;

    if (!on)
    {
        stopPads();
    }
    else if (chosenPadKey < 0)
    {
        chosenPadKey = padKey;
        padLibrary.request (padKey);
    }

    sendChangeMessage();
}

void SessionController::handlePadError (int key)
{
    // The answer for a key no longer asked for changes nothing.
    if (key != chosenPadKey)
        return;

    // What sounds, if anything, is what is asked for again.
    chosenPadKey = handedPadKey;

    // A key without a file leaves the switch as set. A file that could not be
    // decoded leaves the pads as they were: switched on for it while nothing
    // sounded, they go off again; a pad that sounds goes on sounding.
    if (!padLibrary.getFile (key).existsAsFile())
        return;

    if (auto* on = padsOnParameter(); on != nullptr && on->get() && !processor.engine.padPlayer.hasPad())
        on->setValueNotifyingHost (0.0f);
}

void SessionController::handlePadLoaded (int key, PadFilePtr pad)
{
    // Stopped, or another key chosen, while this pad was being decoded: it
    // never starts, and only the pad that sounds stays decoded.
    if (auto* on = padsOnParameter(); key != chosenPadKey || (on != nullptr && !on->get()))
    {
        padLibrary.releaseCachedExcept (handedPadKey);
        return;
    }

    processor.engine.padPlayer.play (std::move (pad), key);
    handedPadKey = key;
    padLibrary.releaseCachedExcept (key);
}

void SessionController::handlePadFolderChanged()
{
    // The pads of the old folder no longer answer: a key still being decoded
    // from it never comes, and what sounds stays what is asked for.
    chosenPadKey = handedPadKey;
}
} // namespace kzr
