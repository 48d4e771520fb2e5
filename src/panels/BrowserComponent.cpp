/*
 * Builds the library sheet: a horizontally scrolling row of radio buttons choosing the target
 * layer, a hint shown only when tall, and the library panel below. The panel's load requests stop
 * any audition, go to the controller for the target layer, and then call onLoaded. Audition
 * requests go straight to the controller. The controller's audition-changed callback rewrites the
 * panel's audition label, and that callback is cleared again in the destructor. Hiding the sheet
 * stops the audition.
 */
#include "panels/BrowserComponent.h"

#include "controls/Theme.h"
#include "panels/Limits.h"
#include "session/SessionController.h"

namespace kzr
{
using namespace panels;

BrowserComponent::BrowserComponent (SessionController& session, LibraryManager& library, FileAccess& fileAccess)
    : controller (session)
    , panel (library, fileAccess)
{
    // The buttons share one radio group, so only one stays on. A click records its index as the
    // target layer.
    for (int i = 0; i < targetButtonCount; ++i)
    {
        auto* button = targetButtons.add (new juce::TextButton ("LAYER " + juce::String (i + 1)));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (targetRadioGroup);
        button->setColour (juce::TextButton::buttonOnColourId, theme::layerColour (i));
        button->onClick = [this, i] { targetLayer = i; };
        targetRow.addAndMakeVisible (button);
    }

    // The viewport does not own the row, which is a member. No scroll bars are shown; horizontal
    // scrolling is allowed and works by dragging.
    targetViewport.setViewedComponent (&targetRow, false);
    targetViewport.setScrollBarsShown (false, false, false, true);
    targetViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    addAndMakeVisible (targetViewport);

    // Switches the first button on to match targetLayer's starting value of 0. No notification is
    // sent, so onClick does not run.
    targetButtons[0]->setToggleState (true, juce::dontSendNotification);

    hintLabel.setText ("Escolha o layer de destino e toque duas vezes num instrumento.", juce::dontSendNotification);
    hintLabel.setFont (theme::font (browserHintFontHeight));
    hintLabel.setColour (juce::Label::textColourId, theme::textMuted);
    addAndMakeVisible (hintLabel);

    panel.onLoad = [this] (const FileReference& file, int presetIndex, const juce::String& name)
    { loadIntoTarget (file, presetIndex, name); };
    panel.onAudition = [this] (const FileReference& file, int presetIndex, const juce::String& name)
    { audition (file, presetIndex, name); };

    // The lambda captures this, so the destructor clears it before the component goes away.
    controller.onAuditionChanged = [this] { updateAuditionLabel(); };

    addAndMakeVisible (panel);
}

BrowserComponent::~BrowserComponent()
{
    controller.onAuditionChanged = nullptr;
}

void BrowserComponent::visibilityChanged()
{
    // Leaving the sheet stops any audition that is still playing.
    if (!isVisible())
        controller.stopAudition();
}

void BrowserComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const bool tall = h > browserTallAbove;

    const int r = std::min (h, tall ? targetRowTallHeight : targetRowLowHeight);
    targetViewport.setBounds (0, 0, w, r);

    // n is at least 1, so the division cannot be by zero. Each button gets an equal share of the
    // width after the gaps, clamped to the minimum and maximum widths.
    const int n = std::max (targetButtons.size(), 1);
    int b = (w - targetButtonGap * (n - 1)) / n;
    b = std::max (b, targetButtonMinWidth);
    b = std::min (b, targetButtonMaxWidth);

    // The row is at least as wide as the viewport. When the buttons need more room the row grows
    // wider, and the viewport scrolls it.
    targetRow.setBounds (0, 0, std::max ((b + targetButtonGap) * n - targetButtonGap, w), r);

    for (int i = 0; i < targetButtons.size(); ++i)
        targetButtons[i]->setBounds (i * (b + targetButtonGap), 0, b, r);

    // The gaps are at most 4 px, and shrink to fit when the height is short.
    const int gap = std::min (h - r, 4);
    int rest = h - r - gap;
    int y = r + gap;

    hintLabel.setVisible (tall);

    if (tall)
    {
        const int hintHeight = std::min (rest, browserHintHeight);
        hintLabel.setBounds (0, y, w, hintHeight);
        y += hintHeight;
        rest -= hintHeight;
        const int g = std::min (rest, 4);
        y += g;
        rest -= g;
    }

    // The panel takes whatever height is left below.
    panel.setBounds (0, y, w, rest);
}

void BrowserComponent::setTargetLayer (int layer)
{
    targetLayer = juce::jlimit (0, targetButtonCount - 1, layer);

    auto* button = targetButtons[targetLayer];
    button->setToggleState (true, juce::dontSendNotification);

    // Scrolls only when the button is not wholly in view. The centred position is clamped at 0, so
    // the first buttons never produce a negative offset.
    if (!targetViewport.getViewArea().contains (button->getBounds()))
        targetViewport.setViewPosition (
            std::max (0, button->getX() + button->getWidth() / 2 - targetViewport.getWidth() / 2), 0);
}

void BrowserComponent::loadIntoTarget (const FileReference& file, int presetIndex, const juce::String& name)
{
    // Any audition is stopped before the load into the target layer is requested.
    controller.stopAudition();
    controller.loadIntoLayer (targetLayer, file, presetIndex, name);

    if (onLoaded)
        onLoaded (targetLayer);
}

void BrowserComponent::audition (const FileReference& file, int presetIndex, const juce::String& name)
{
    controller.audition (file, presetIndex, name, true);
}

void BrowserComponent::updateAuditionLabel()
{
    const auto info = controller.getAuditionState();
    juce::String text;

    // Idle clears the label, playing adds the "Ouvindo: " prefix, and loading or error show the
    // session's text as it is.
    switch (info.state)
    {
        case SessionController::AuditionState::idle:
            break;
        case SessionController::AuditionState::playing:
            text = "Ouvindo: " + info.text;
            break;
        case SessionController::AuditionState::loading:
        case SessionController::AuditionState::error:
            text = info.text;
            break;
    }

    panel.auditionLabel.setText (text, juce::dontSendNotification);
}
} // namespace kzr
