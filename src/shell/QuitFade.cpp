#include "shell/QuitFade.h"

#include "engine/AudioEngine.h"
#include "shell/Limits.h"

namespace kzr::quitfade
{
void fadeOut (AudioEngine& engine)
{
    if (!engine.isSounding())
        return;

    engine.fadeOutForQuit();

    // Polled, never waited on: the audio thread may signal nothing, and a
    // device that stopped rendering only costs the bounded wait.
    const auto started = juce::Time::getMillisecondCounter();
    while (engine.isSounding() &&
           juce::Time::getMillisecondCounter() - started < (juce::uint32) limits::quitFadeMaxWaitMs)
        juce::Thread::sleep (limits::quitFadePollMs);
}
} // namespace kzr::quitfade
