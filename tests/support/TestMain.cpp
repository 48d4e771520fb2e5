// Shared test main: JUCE's message manager and GUI state are set up once for
// the whole program, then GoogleTest runs.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/FileSizeSignal.h"

#include <cstdlib>
#include <dlfcn.h>

int main (int argc, char** argv)
{
    // ALSA reads its configuration once, at its first use: ours names no
    // device and no plugin, so the toolkit's ALSA types find what they find on
    // a machine without sound, whatever this machine holds.
    ::setenv ("ALSA_CONFIG_PATH", KZR_TEST_ALSA_CONFIG, 1);

    // Under a bare X server JUCE only installs its X error handler when an
    // application object can be created; an empty one is enough.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    // As the program does first at start: a file-size limit makes writes fail
    // instead of ending the process.
    kzr::filesizesignal::ignore();

    // The toolkit loads the X libraries itself and unloads them at exit, after
    // which LeakSanitizer can no longer tell whose their allocations were. Kept
    // loaded, their leaks match the suppressions that name them.
    for (const auto* library :
         {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1", "libXrandr.so.2"})
        dlopen (library, RTLD_LAZY | RTLD_NODELETE);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
