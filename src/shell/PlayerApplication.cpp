#include "shell/PlayerApplication.h"

#include "controls/Alerts.h"
#include "controls/KzrLookAndFeel.h"
#include "engine/PlayerProcessor.h"
#include "instruments/BookmarkResolver.h"
#include "instruments/ProgramVersion.h"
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
#include "shell/FileSizeSignal.h"
#include "shell/InstanceChannel.h"
#include "shell/KeyRepeat.h"
#include "shell/LaunchPath.h"
#include "shell/MainWindow.h"
#include "shell/Paths.h"
#include "shell/ProcessorEngineInput.h"
#include "shell/QuitFade.h"
#include "shell/QuitSignal.h"
#include "shell/SecondLaunch.h"
#include "shell/SettingsAtQuit.h"
#include "shell/Translations.h"

#include <iostream>

namespace kzr
{
PlayerApplication::PlayerApplication() = default;

PlayerApplication::~PlayerApplication() = default;

const juce::String PlayerApplication::getApplicationName()
{
    return version::applicationName;
}

const juce::String PlayerApplication::getApplicationVersion()
{
    return version::text;
}

bool PlayerApplication::moreThanOneInstanceAllowed()
{
    // One instance per user runs; the channel below decides that. The toolkit's
    // own check is one lock file for the whole machine, which another user's
    // instance holds, and on Linux it cannot hand a path over.
    return true;
}

void PlayerApplication::initialise (const juce::String&)
{
    filesizesignal::ignore();

    // The program's entry kept the arguments as bytes and gave the toolkit
    // none: a name that is not UTF-8 must be refused by that name.
    const auto& commandLine = commandline::keptCommandLine();

    // Read as bytes: made text, a home whose name is not UTF-8 would put the
    // data folder beside it, under another name, or nowhere at all.
    const auto found = paths::findAppDataDirectory();

    if (!found.unreadable.empty())
    {
        refuseToStart (paths::unreadableDataFolderText (found.unreadable));
        return;
    }

    const auto dataFolder = found.folder;

    // Second launches find us from here on; their paths wait in the message
    // queue until the window exists.
    instanceChannel = std::make_unique<InstanceChannel> (InstanceChannel::defaultSocketFile (dataFolder));
    const bool listening = instanceChannel->listen ([this] (const std::string& bytes) { openHandedOver (bytes); });

    if (!listening && instanceChannel->anotherInstanceListens())
    {
        handOverToRunningInstance (*instanceChannel, commandLine);
        instanceChannel.reset();
        return;
    }

    initialised = true;
    diagnostics::installFileLogger (dataFolder);

    if (!listening)
        juce::Logger::writeToLog ("KZR instancia: sem canal para uma segunda abertura em " +
                                  instanceChannel->getSocketFile().getFullPathName());

    // Without a display the window cannot exist: say so and end, before any
    // device or file is touched.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        juce::Logger::writeToLog ("KZR erro: nenhuma tela encontrada (DISPLAY vazio ou servidor X fora do ar); "
                                  "o programa precisa de uma tela para abrir a janela");
        setApplicationReturnValue (1);
        quit();
        return;
    }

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

    if (keyrepeat::makeDetectable() == keyrepeat::Outcome::refused)
        juce::Logger::writeToLog ("KZR teclado: o servidor X recusou a repeticao detectavel de teclas");

    quitSignal = std::make_unique<QuitSignal> ([this] { systemRequestedQuit(); });

    openCommandLine (commandLine);
}

void PlayerApplication::openCommandLine (const std::string& commandLine)
{
    launchpath::openAtStart (commandline::pathFrom (commandLine, commandline::workingFolder()), *mainComponent,
                             *library);
}

void PlayerApplication::refuseToStart (const juce::String& message)
{
    // Nothing is built and nothing is written: said on standard error and,
    // where there is a screen, in an alert whose answer ends the program.
    std::cerr << "Korvala Player: " << message.toStdString() << std::endl;
    setApplicationReturnValue (1);

    refusalLook = std::make_unique<KzrLookAndFeel>();
    juce::Desktop::getInstance().setDefaultLookAndFeel (refusalLook.get());

    if (!alerts::showWarning (getApplicationName(), message, nullptr, [] { quit(); }))
        quit();
}

void PlayerApplication::shutdown()
{
    if (refusalLook != nullptr)
    {
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        refusalLook.reset();
    }

    if (!initialised)
        return;

    quitSignal.reset();
    instanceChannel.reset();

    // A note or pad that still sounds fades out before anything stops, so
    // the device's end cuts silence, not the sound.
    if (processor != nullptr && deviceHost != nullptr)
        quitfade::fadeOut (processor->engine);

    mainComponent = nullptr;
    mainWindow.reset();

    // Saved before any device or graph client closes: a JACK server that
    // stopped answering can hold the toolkit's close for good, and a quit
    // the user then kills keeps what was saved.
    if (library != nullptr)
        library->save();

    // The main screen stores "transpose" without saving; there is no later save.
    if (settings != nullptr)
        settingsatquit::saveUnsavedTranspose (*settings);

    deviceHost.reset();

    fileAccess.reset();
    library.reset();
    session.reset();
    presets.reset();
    settings.reset();
    processor.reset();
}

void PlayerApplication::handOverToRunningInstance (const InstanceChannel& channel, const std::string& commandLine)
{
    // The program runs already: this launch builds nothing and ends with what
    // the hand-over achieved.
    const auto outcome =
        secondlaunch::handOver (commandLine, commandline::workingFolder(),
                                [&channel] (const std::string& bytes) { return channel.send (bytes); });

    if (outcome.message.isNotEmpty())
        std::cerr << outcome.message.toStdString() << std::endl;

    setApplicationReturnValue (outcome.exitStatus);
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

void PlayerApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    openHandedOver (commandLine.toStdString());
}

void PlayerApplication::openHandedOver (const std::string& bytes)
{
    if (mainComponent == nullptr)
        return;

    // Handed over as an absolute path.
    const auto path = commandline::pathFrom (bytes, {});

    if (path.isEmpty())
    {
        // A launch without a path: show the running window instead.
        if (mainWindow != nullptr)
        {
            mainWindow->setMinimised (false);
            mainWindow->toFront (true);
        }
    }
    else
    {
        launchpath::openHandedOver (path, *mainComponent);
    }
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
