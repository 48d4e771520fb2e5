/*
 * Lays out and drives the save-preset form: two labelled text fields, each sharing a row with a
 * button at its right, and a hidden error line beneath them. The owner calls reset before showing
 * the form and showError after a failed save. commit and cancel only pass the trimmed texts, or
 * the cancel request, to onSave and onCancel. The save button stays enabled only while the trimmed
 * name is non-blank.
 */
#include "main_screen/SavePresetComponent.h"

#include "controls/Theme.h"
#include "main_screen/Limits.h"

namespace kzr
{
namespace
{
    constexpr int labelHeight = 20;
    constexpr int rowHeight = 40;
    constexpr int rowGap = 12;
    constexpr int fieldGap = 8;
    constexpr int errorGap = 8;
    constexpr int errorHeight = 20;

    // The button takes the right end of the row and the field takes the rest less the gap. For
    // example, a row 400 wide with a 120 button gives a field 272 wide.
    void placeRow (juce::Rectangle<int> row, int buttonWidth, juce::Component& field, juce::Component& button)
    {
        const int fieldSpace = row.getWidth() - buttonWidth;
        button.setBounds (row.removeFromRight (buttonWidth));
        // The min keeps the gap from pushing the width below zero: with fieldSpace 5 the field
        // gets 0.
        field.setBounds (row.getX(), row.getY(), fieldSpace - std::min (fieldSpace, fieldGap), row.getHeight());
    }
} // namespace

SavePresetComponent::SavePresetComponent()
    : saveButton ("SALVAR")
    , cancelButton ("CANCELAR")
{
    const auto labelFont = theme::font (12.0f, true).withExtraKerningFactor (0.06f);
    nameLabel.setText ("Nome do preset", juce::dontSendNotification);
    descriptionLabel.setText (juce::String::fromUTF8 ("Descrição (opcional)"), juce::dontSendNotification);
    for (auto* label : {&nameLabel, &descriptionLabel})
    {
        label->setFont (labelFont);
        label->setColour (juce::Label::textColourId, theme::textSecondary);
        addAndMakeVisible (*label);
    }

    for (auto* editor : {&nameEditor, &descriptionEditor})
    {
        editor->setMultiLine (false);
        editor->setFont (theme::font (15.0f));
        // Selecting all on focus lets typing replace the prefilled text in one go.
        editor->setSelectAllWhenFocused (true);
        editor->setIndents (10, 8);
        addAndMakeVisible (*editor);
    }

    // reset overwrites this, choosing between moving to the description and committing.
    nameEditor.onReturnKey = [this] { descriptionEditor.grabKeyboardFocus(); };
    // Return in the last field saves, as SALVAR does.
    descriptionEditor.onReturnKey = [this] { commit(); };
    nameEditor.onTextChange = [this] { updateSaveButton(); };
    saveButton.onClick = [this] { commit(); };
    cancelButton.onClick = [this] { cancel(); };

    // The editors keep Escape to themselves, so the frame never sees it while
    // one of them has the focus: they close the sheet as CANCELAR does, and,
    // like the frame, not while a modifier key is held.
    for (auto* editor : {&nameEditor, &descriptionEditor})
        editor->onEscapeKey = [this]
        {
            if (!juce::ModifierKeys::currentModifiers.isAnyModifierKeyDown())
                cancel();
        };

    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);

    errorLabel.setFont (theme::font (12.5f));
    errorLabel.setColour (juce::Label::textColourId, theme::accentOrange);
    // A scale of 1 means the message is never squeezed narrower to fit.
    errorLabel.setMinimumHorizontalScale (1.0f);
    // Added hidden; showError shows it only for a non-empty text.
    addChildComponent (errorLabel);
}

SavePresetComponent::~SavePresetComponent() = default;

void SavePresetComponent::reset (const juce::String& name, const juce::String& description, bool showDescription,
                                 const juce::String& saveText)
{
    // Passing false sends no change message, so onTextChange does not run and the save button is
    // updated by hand below.
    nameEditor.setText (name, false);
    descriptionEditor.setText (description, false);
    descriptionLabel.setVisible (showDescription);
    descriptionEditor.setVisible (showDescription);
    saveButton.setButtonText (saveText);
    updateSaveButton();
    showError ({});

    if (showDescription)
        nameEditor.onReturnKey = [this] { descriptionEditor.grabKeyboardFocus(); };
    else
        nameEditor.onReturnKey = [this] { commit(); };
}

void SavePresetComponent::commit()
{
    const auto name = nameEditor.getText().trim();
    // The save button is already off for a blank name, but Return reaches commit directly, so the
    // check is needed here as well.
    if (name.isEmpty())
    {
        nameEditor.grabKeyboardFocus();
        return;
    }

    if (onSave)
        onSave (name, descriptionEditor.getText().trim());
}

void SavePresetComponent::showError (const juce::String& text)
{
    errorLabel.setText (text, juce::dontSendNotification);
    errorLabel.setVisible (text.isNotEmpty());
    // Lays the form out again so the label sits under whichever field is last visible.
    resized();
}

void SavePresetComponent::cancel()
{
    if (onCancel)
        onCancel();
}

void SavePresetComponent::updateSaveButton()
{
    // A name made only of spaces counts as blank.
    saveButton.setEnabled (nameEditor.getText().trim().isNotEmpty());
}

void SavePresetComponent::resized()
{
    // Negative sizes are treated as 0, so the widths below never go negative.
    const int width = std::max (getWidth(), 0);
    const int contentWidth = std::min (width, limits::savePresetMaxWidth);
    const int buttonWidth = std::min (width, limits::savePresetButtonWidth);

    // Each height is capped by what is left; the rows keep their places when
    // the description is hidden.
    juce::Rectangle<int> area (0, 0, contentWidth, std::max (getHeight(), 0));
    nameLabel.setBounds (area.removeFromTop (labelHeight));
    placeRow (area.removeFromTop (rowHeight), buttonWidth, nameEditor, saveButton);
    area.removeFromTop (rowGap);
    descriptionLabel.setBounds (area.removeFromTop (labelHeight));
    placeRow (area.removeFromTop (rowHeight), buttonWidth, descriptionEditor, cancelButton);

    // Right under the last field that shows.
    const int errorTop = descriptionEditor.isVisible() ? descriptionEditor.getBottom() : nameEditor.getBottom();
    errorLabel.setBounds (0, errorTop + errorGap, contentWidth, errorHeight);
}
} // namespace kzr
