#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace kzr
{
class AppSettings;
class AudioDeviceHost;
class FileAccess;
class InstanceChannel;
class LibraryManager;
class MainComponent;
class MainWindow;
class PlayerProcessor;
class PresetManager;
class QuitSignal;
class SessionController;

// The application object: builds every long-lived object in a fixed order,
// opens the main window and the path named on the command line, and destroys
// everything in nearly the reverse order. One instance runs per user at a time;
// a second launch hands its path to the running one and ends with a status
// that tells whether it could. Message thread.
class PlayerApplication : public juce::JUCEApplication
{
public:
    PlayerApplication();
    ~PlayerApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override;

private:
    void openCommandLine (const std::string& commandLine);
    void handOverToRunningInstance (const InstanceChannel& channel, const std::string& commandLine);
    void openHandedOver (const std::string& bytes);
    // Ends the start before anything is built, saying why.
    void refuseToStart (const juce::String& message);

    std::unique_ptr<PlayerProcessor> processor;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<PresetManager> presets;
    std::unique_ptr<SessionController> session;
    std::unique_ptr<LibraryManager> library;
    std::unique_ptr<FileAccess> fileAccess;
    std::unique_ptr<AudioDeviceHost> deviceHost;
    std::unique_ptr<MainWindow> mainWindow;
    MainComponent* mainComponent = nullptr;

    // Platform stand-ins: the second-launch channel and quit on a signal.
    std::unique_ptr<InstanceChannel> instanceChannel;
    std::unique_ptr<QuitSignal> quitSignal;
    // The look of the alert that refuses a start.
    std::unique_ptr<juce::LookAndFeel> refusalLook;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (PlayerApplication)
};
} // namespace kzr
