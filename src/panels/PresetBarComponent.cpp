/*
 * Draws the preset bar as a row of chip buttons inside a horizontally scrolling viewport, one chip
 * per preset up to the program-change count. The chips are rebuilt from the preset manager's list,
 * and they are lit from the session's current preset file. The session's change messages either
 * rebuild the chips, when the count of chips to show differs, or only move the light. A click asks
 * the session to load that preset. The bar relies on the load's own change message to relight
 * itself.
 */
#include "panels/PresetBarComponent.h"

#include "controls/Theme.h"
#include "panels/Limits.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"

namespace kzr
{
namespace
{
    // Paths are compared without regard to letter case, so "a.kzrpreset" and "A.kzrpreset" count
    // as the current preset here.
    bool isCurrentPreset (const juce::File& file, const juce::File& current)
    {
        return file.getFullPathName().equalsIgnoreCase (current.getFullPathName());
    }

    // The chip count is the list size capped at the program-change limit. Three presets give three
    // chips, and a list longer than the limit gives exactly the limit.
    int shownChips (const PresetManager& presets)
    {
        return std::min (static_cast<int> (presets.presets.size()), panels::programChangePresets);
    }

    // A text narrower than the minimum text width gets the fixed minimum chip width. Any other
    // text is capped at the maximum text width, and the padding is then added.
    int chipWidth (const juce::String& text)
    {
        const auto textWidth = static_cast<int> (theme::font (12.0f, true).getStringWidthFloat (text));

        if (textWidth < panels::presetChipMinTextWidth)
            return panels::presetChipMinWidth;

        return std::min (textWidth, panels::presetChipMaxTextWidth) + panels::presetChipPadding;
    }
} // namespace

PresetBarComponent::PresetBarComponent (SessionController& sessionToUse)
    : session (sessionToUse)
{
    // The viewport does not own `content`; the member lives as long as this component.
    viewport.setViewedComponent (&content, false);
    // No scroll bar is drawn, but horizontal scrolling stays possible, so chips past the right
    // edge can still be reached by dragging.
    viewport.setScrollBarsShown (false, false, false, true);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::nonHover);
    addAndMakeVisible (viewport);

    session.addChangeListener (this);
    rebuild();
}

PresetBarComponent::~PresetBarComponent()
{
    // Unregistering first keeps a late change message from reaching chips that are being
    // destroyed.
    session.removeChangeListener (this);
    chips.clear();
}

juce::String PresetBarComponent::hintText()
{
    return juce::String::fromUTF8 ("Salve um preset para tê-lo aqui — o número é o mesmo do Program Change");
}

int PresetBarComponent::currentIndex() const
{
    const auto& presets = session.getPresetManager().presets;
    const auto& current = session.getCurrentPresetFile();

    // The index is that of the first matching entry in the full list. It is -1 when no entry
    // matches, and then no chip is lit.
    for (size_t i = 0; i < presets.size(); ++i)
        if (isCurrentPreset (presets[i].file, current))
            return static_cast<int> (i);

    return -1;
}

void PresetBarComponent::lightCurrentChip()
{
    const int current = currentIndex();

    // An index at or past the shown chip count lights nothing. dontSendNotification keeps the
    // toggle from firing the chip's onClick.
    for (int i = 0; i < chips.size(); ++i)
        chips[i]->setToggleState (i == current, juce::dontSendNotification);
}

void PresetBarComponent::rebuild()
{
    chips.clear();

    const auto& presets = session.getPresetManager();

    for (int i = 0; i < shownChips (presets); ++i)
    {
        const auto number = juce::String (i + 1);
        // The chip text is the one-based number, two spaces, then the stored name, so index 0 of
        // "Pad" reads "1  Pad".
        auto* chip = new juce::TextButton (number + "  " + presets.presets[static_cast<size_t> (i)].name);
        // A click never toggles the chip itself; only lightCurrentChip sets the light, so it
        // always follows the session.
        chip->setClickingTogglesState (false);
        chip->setColour (juce::TextButton::buttonColourId, theme::panelRaised);
        chip->setColour (juce::TextButton::buttonOnColourId, theme::accentBlue.withAlpha (panels::presetSelectedAlpha));
        chip->setColour (juce::TextButton::textColourOffId, theme::textSecondary);
        chip->setColour (juce::TextButton::textColourOnId, theme::textPrimary);
        chip->setTooltip ("Carrega o preset " + number + " (Program Change " + number + ")");
        // The index is captured rather than the file, so chipClicked checks it against the list as
        // it is at click time.
        chip->onClick = [this, i] { chipClicked (i); };

        chips.add (chip);
        content.addAndMakeVisible (chip);
    }

    lightCurrentChip();
    // Laying out again sizes the new chips and the content. Repainting shows or hides the hint for
    // an empty bar.
    resized();
    repaint();
}

void PresetBarComponent::chipClicked (int index)
{
    // The list may have changed since the chip was made.
    const auto& presets = session.getPresetManager().presets;

    if (index < 0 || index >= static_cast<int> (presets.size()))
        return;

    // A copy: loading may change what the session holds.
    const auto file = presets[static_cast<size_t> (index)].file;

    // Clicking the chip that is already current does nothing, rather than reloading it.
    if (isCurrentPreset (file, session.getCurrentPresetFile()))
        return;

    // The session's change message that follows a load lights the chip.
    session.loadPreset (file);
}

void PresetBarComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A changed count rebuilds the chips. When the count is the same, only the light moves, so
    // names that changed with an equal count keep their old chip texts until rebuild is called.
    if (chips.size() != shownChips (session.getPresetManager()))
    {
        rebuild();
        return;
    }

    lightCurrentChip();
}

void PresetBarComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    viewport.setBounds (getLocalBounds());

    // Chips get the bar's height, raised to the minimum bar height, less the inset at top and
    // bottom.
    const int chipHeight = std::max (height, panels::presetChipMinBarHeight) - 2 * panels::presetChipInset;
    // Each chip starts one gap after the previous one. With a gap of 4 and chips of 60 and 80, the
    // chips sit at 4 and 68, and x ends at 152.
    int x = panels::presetChipGap;

    for (auto* chip : chips)
    {
        const int w = chipWidth (chip->getButtonText());
        chip->setBounds (x, panels::presetChipInset, w, chipHeight);
        x += w + panels::presetChipGap;
    }

    // The content is at least as wide as the viewport, and wider only when the chips overflow it.
    content.setSize (std::max (x, width), height);
}

void PresetBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (theme::background);

    // The hint appears only on an empty bar.
    if (!chips.isEmpty())
        return;

    g.setColour (theme::textMuted);
    g.setFont (theme::font (11.5f));
    const auto area = getLocalBounds().reduced (panels::presetBarHintInset, 0);
    // The width is clamped at zero for a bar narrower than twice the hint inset.
    g.drawText (hintText(), area.withWidth (std::max (0, area.getWidth())), juce::Justification::centredLeft, true);
}
} // namespace kzr
