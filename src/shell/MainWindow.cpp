#include "shell/MainWindow.h"

#include "shell/Limits.h"
#include "shell/ScreenFit.h"

namespace kzr
{
namespace
{
    std::optional<juce::Rectangle<float>> primaryUserArea()
    {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea.toFloat();

        return std::nullopt;
    }
} // namespace

MainWindow::MainWindow (const juce::String& title, juce::Component* content)
    : juce::DocumentWindow (
          title,
          juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::allButtons, false)
{
    // Built off the screen and put on it once. On it, the toolkit makes a new
    // X window for each change of title bar or resizing below and maps it
    // whether the window shows or not: windows of this name came and went, and
    // one showed for a moment before the one that stays.
    setUsingNativeTitleBar (true);
    // A window that takes the focus hands it to its content's first control
    // (the on-screen keyboard, while its row shows) instead of keeping it.
    setWantsKeyboardFocus (false);
    setContentOwned (content, true);
    setResizable (true, true);
    setResizeLimits (limits::windowMinWidth, limits::windowMinHeight, limits::windowMaxSize, limits::windowMaxSize);

    const auto fit = screenfit::fitToScreen (primaryUserArea(), getWidth(), getHeight());

    if (fit.setsGlobalScale)
        juce::Desktop::getInstance().setGlobalScaleFactor (fit.globalScale);

    // A display too low for anything would leave no window at all.
    centreWithSize (fit.width, juce::jmax (limits::windowMinHeight, fit.height));
    addToDesktop();
    setVisible (true);
    eventWake = std::make_unique<XEventWake>();
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace kzr
