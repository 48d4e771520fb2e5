#include "shell/PlayerApplication.h"

#include "engine/PlayerProcessor.h"
#include "instruments/BookmarkResolver.h"
#include "instruments/SoundFileAccess.h"
#include "main_screen/MainComponent.h"
#include "session/AppSettings.h"
#include "session/LibraryManager.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"
#include "shell/AudioDeviceHost.h"
#include "shell/CommandLine.h"
#include "shell/DesktopFileAccess.h"
#include "shell/Diagnostics.h"
#include "shell/InstanceChannel.h"
#include "shell/Limits.h"
#include "shell/MainWindow.h"
#include "shell/Paths.h"
#include "shell/ProcessorEngineInput.h"
#include "shell/QuitSignal.h"
#include "shell/SettingsAtQuit.h"
#include "shell/Translations.h"

namespace kzr
{
PlayerApplication::PlayerApplication() = default;

PlayerApplication::~PlayerApplication() = default;

const juce::String PlayerApplication::getApplicationName()
{
    return "Korvala Player";
}

const juce::String PlayerApplication::getApplicationVersion()
{
    return "1.1.0";
}

bool PlayerApplication::moreThanOneInstanceAllowed()
{
    return false;
}

void PlayerApplication::initialise (const juce::String& commandLine)
{
    initialised = true;
    const auto dataFolder = paths::getAppDataDirectory();

    diagnostics::installFileLogger (dataFolder);

    // Second launches find us from here on; their paths wait in the message
    // queue until the window exists.
    instanceChannel = std::make_unique<InstanceChannel> (InstanceChannel::defaultSocketFile (dataFolder));
    instanceChannel->listen ([this] (const juce::String& text) { anotherInstanceStarted (text); });

    installToolkitTranslations();

    processor = std::make_unique<PlayerProcessor>();

    settings = std::make_unique<AppSettings> (dataFolder.getChildFile ("settings.json"));
    settings->load();

    const auto presetFolder = dataFolder.getChildFile ("Presets");

    if (!presetFolder.isDirectory())
        presetFolder.createDirectory();

    presets = std::make_unique<PresetManager> (presetFolder);
    presets->scan();

    session = std::make_unique<SessionController> (*processor, *presets, *settings);

    SoundFileAccess::resolverSlot() = std::make_unique<DocumentBookmarkResolver>();

    fileAccess = std::make_unique<DesktopFileAccess>();

    library = std::make_unique<LibraryManager> (dataFolder.getChildFile ("library.json"));
    library->load();
    session->setLibrary (library.get());

    deviceHost = std::make_unique<AudioDeviceHost> (*processor, *settings);

    mainComponent = new MainComponent (*session, deviceHost.get(), *library, *fileAccess);
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), mainComponent);

    quitSignal = std::make_unique<QuitSignal> ([this] { systemRequestedQuit(); });

    openCommandLine (commandLine);
}

void PlayerApplication::openCommandLine (const juce::String& commandLine)
{
    const auto path = commandline::pathFrom (commandLine);

    if (path == juce::File())
        return;

    if (path.existsAsFile())
    {
        mainComponent->openFile (path);
    }
    else if (path.isDirectory())
    {
        library->importDirectory (path, true, limits::commandLineImportLimit);
        library->save();
    }
}

void PlayerApplication::shutdown()
{
    if (!initialised)
    {
        handOverToRunningInstance();
        return;
    }

    quitSignal.reset();
    instanceChannel.reset();

    mainComponent = nullptr;
    mainWindow.reset();

    deviceHost.reset();

    if (library != nullptr)
        library->save();

    // The main screen stores "transpose" without saving; there is no later save.
    if (settings != nullptr)
        settingsatquit::saveUnsavedTranspose (*settings);

    fileAccess.reset();
    library.reset();
    session.reset();
    presets.reset();
    settings.reset();
    processor.reset();
}

void PlayerApplication::handOverToRunningInstance()
{
    // The toolkit stopped this launch before initialise because another
    // instance runs; hand it our path (made absolute against our own folder).
    const auto path = commandline::pathFrom (getCommandLineParameters());

    if (path == juce::File())
        return;

    const InstanceChannel channel (InstanceChannel::defaultSocketFile (paths::getAppDataDirectory()));

    if (!channel.send (path.getFullPathName()))
        juce::Logger::writeToLog ("KZR instancia: o programa ja esta aberto e nao recebeu " + path.getFullPathName());
}

void PlayerApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (mainComponent == nullptr)
        return;

    const auto path = commandline::pathFrom (commandLine);

    if (path != juce::File() && path.existsAsFile())
        mainComponent->openFile (path);
}

void PlayerApplication::systemRequestedQuit()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

void PlayerApplication::suspended()
{
    if (processor != nullptr)
        ProcessorEngineInput (*processor).pushAllNotesOff();
}
} // namespace kzr
