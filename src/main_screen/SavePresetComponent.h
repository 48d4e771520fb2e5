#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kzr
{
// Content of the save-preset sheet: a name, an optional description and two
// buttons. It only collects and checks the texts; its owner decides what
// saving means through onSave and onCancel. Message thread only.
class SavePresetComponent : public juce::Component
{
public:
    SavePresetComponent();
    ~SavePresetComponent() override;

    // Prepares the sheet before it is shown: the texts (no change message),
    // whether the description is shown, the save button's caption. With the
    // description shown, Return in the name moves on to it; hidden, Return
    // in the name commits.
    void reset (const juce::String& name, const juce::String& description, bool showDescription,
                const juce::String& saveText);

    // A blank name returns the focus to the name field and saves nothing;
    // otherwise onSave gets both texts trimmed.
    void commit();

    // One line under the fields saying why saving failed; reset clears it.
    void showError (const juce::String& text);

    void resized() override;

    std::function<void (const juce::String& name, const juce::String& description)> onSave;
    std::function<void()> onCancel;

    juce::Label nameLabel;
    juce::Label descriptionLabel;
    juce::TextEditor nameEditor;
    juce::TextEditor descriptionEditor;
    juce::TextButton saveButton;
    juce::TextButton cancelButton;
    juce::Label errorLabel;

private:
    void cancel();
    void updateSaveButton();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetComponent)
};
} // namespace kzr
