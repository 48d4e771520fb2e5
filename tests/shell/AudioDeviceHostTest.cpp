/*
 * Tests the audio device host's static status-line and recovery-line formatting, its
 * external-interface check, and a host started where no audio device can open. The formatting
 * cases show that a status line starts with the state, then device, rate, buffer and outputs, and
 * appends "usb" or "erro=" only when these apply. The last test builds the host on a temporary
 * settings file holding broken XML. It then checks the first log line, the status, the settings
 * save, the change hook and the rescan.
 */
#include "shell/AudioDeviceHost.h"
#include "CountingEngineInput.h"
#include "session/AppSettings.h"
#include "support/BareProcessor.h"
#include "support/LogCapture.h"
#include "support/Scoped.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace kzr;

// The cases cover a running device, the same device flagged usb, a non-integer rate and a
// default-built stopped status with an error text.
TEST (AudioDeviceHostStatusLine, ShowsStateDeviceAndError)
{
    AudioDeviceHost::Status running;
    running.running = true;
    running.deviceName = "system";
    running.sampleRate = 48000.0;
    running.bufferSize = 256;
    running.numOutputs = 2;

    auto external = running;
    external.deviceName = "USB Audio";
    external.usb = true;
    external.sampleRate = 44100.0;

    auto odd = running;
    // 44100.5 is printed with its fraction, while 48000.0 and 44100.0 lose theirs.
    odd.sampleRate = 44100.5; // six significant digits, as the stream writes them

    const AudioDeviceHost::Status stopped;

    struct Case
    {
        AudioDeviceHost::Status status;
        juce::String error;
        juce::String expected;
    };

    const std::vector<Case> cases{
        {running, {}, "KZR audio: ok device=system sr=48000 buffer=256 outs=2"},
        {external, {}, "KZR audio: ok device=USB Audio sr=44100 buffer=256 outs=2 usb"},
        {odd, {}, "KZR audio: ok device=system sr=44100.5 buffer=256 outs=2"},
        {stopped, "No device", "KZR audio: PARADO device= sr=0 buffer=0 outs=0 erro=No device"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (AudioDeviceHost::formatStatusLine (c.status, c.error), c.expected);

    // The recovery line carries the same fields.
    EXPECT_EQ (AudioDeviceHost::formatRecoveryLine (external),
               "KZR audio: dispositivo recuperado device=USB Audio sr=44100 buffer=256 outs=2 usb");
}

TEST (AudioDeviceHostStatusLine, ExternalInterfaceByNameBeforeAskingTheSystem)
{
    // Counting calls lets the test prove that a name match skips the system test.
    int asked = 0;
    const auto system = [&asked] (const juce::String& name)
    {
        ++asked;
        return name == "Card on the bus";
    };

    EXPECT_TRUE (AudioDeviceHost::isExternalInterface ("My usb box", system));
    EXPECT_TRUE (AudioDeviceHost::isExternalInterface ("Audio INTERFACE 2", system));
    // "usb" and "INTERFACE" match by name in any case, so the system test is never asked for them.
    EXPECT_EQ (asked, 0);
    EXPECT_TRUE (AudioDeviceHost::isExternalInterface ("Card on the bus", system));
    EXPECT_FALSE (AudioDeviceHost::isExternalInterface ("Built-in", system));
    // Each of the two names without a match reached the system test exactly once.
    EXPECT_EQ (asked, 2);
}

// The tests' ALSA configuration names no device, whatever cards or sound
// server the machine has; a JACK server of a name nobody runs makes sure no
// device opens even where a JACK server runs.
TEST (AudioDeviceHost, WithoutADeviceStartsLogsAndStopsInOrder)
{
    const test::ScopedEnvironment noServer ("JACK_DEFAULT_SERVER", "kzr-no-such-server");
    test::TempFolder folder;
    AppSettings settings (folder.child ("settings.json"));
    // Broken XML lets the test see later that the host leaves this value untouched.
    settings.setValue ("audioDeviceState", "<not xml");
    test::BareProcessor processor;
    auto counting = std::make_unique<test::CountingEngineInput>();
    // The reference is taken before ownership moves into the host, so the curve can still be read.
    auto& engine = *counting;
    test::LogCapture log;

    {
        AudioDeviceHost host (processor, std::move (counting), settings);
        ASSERT_NE (host.getMidiManager(), nullptr);

        const auto lines = log.lines();
        ASSERT_GE (lines.size(), 1);
        EXPECT_TRUE (lines[0].startsWith ("KZR audio: ")) << lines[0];

        // These checks only hold when no device opened, which depends on the machine.
        if (host.getDeviceManager().getCurrentAudioDevice() == nullptr)
        {
            EXPECT_TRUE (lines[0].startsWith ("KZR audio: PARADO device= sr=0 buffer=0 outs=0 erro=")) << lines[0];
            EXPECT_TRUE (lines[lines.size() - 1].startsWith ("Audio device error: "));

            const auto status = host.getStatus();
            EXPECT_FALSE (status.running);
            EXPECT_TRUE (status.deviceName.isEmpty());
            EXPECT_EQ (status.numOutputs, 0);
            EXPECT_GE (status.xruns, 0);
            EXPECT_TRUE (status.cpuUsage >= 0.0 && status.cpuUsage <= 1.0);
        }

        // The MIDI manager's start saved the settings with the curve.
        EXPECT_TRUE (settings.getFile().existsAsFile());
        EXPECT_EQ (engine.curve, 0);

        // A change calls the hook; without a chosen set-up nothing is stored
        // over what the settings hold.
        int hookCalls = 0;
        host.onDevicesChanged = [&hookCalls] { ++hookCalls; };
        // Deleting the file shows whether handling the change writes the settings again.
        settings.getFile().deleteFile();
        host.getDeviceManager().sendChangeMessage();
        // The change message is delivered on the message loop, so the test waits for the hook.
        ASSERT_TRUE (test::waitUntil ([&] { return hookCalls == 1; }));

        if (host.getDeviceManager().createStateXml() == nullptr)
        {
            EXPECT_FALSE (settings.getFile().existsAsFile());
            EXPECT_EQ (settings.getValue ("audioDeviceState", {}).toString(), "<not xml");
        }

        host.rescanAudioDevices();
        // No wait is needed, because the rescan calls the hook before it returns.
        EXPECT_EQ (hookCalls, 2);
    }
}
