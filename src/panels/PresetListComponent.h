#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kzr
{
class SessionController;

// Content of the presets sheet: the preset folder's files in program-change
// order, with buttons to load one, save the current set-up, rename and delete.
// Owns no model: the rows are the preset manager's list, read on every paint.
// Message thread only.
class PresetListComponent : public juce::Component, public juce::ListBoxModel
{
public:
    explicit PresetListComponent (SessionController& session);
    ~PresetListComponent() override;

    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    // The list's own Up and Down move the selection; Return loads it.
    void returnKeyPressed (int lastRowSelected) override;

    void load();
    void saveCurrent();
    void rename();
    void remove();

    // Gets a confirmed name (possibly empty) and answers what became of it:
    // a failure carries the one line to show to the user, and the request
    // stays open for another try where it can.
    using NameHandler = std::function<juce::Result (const juce::String& name)>;

    // Whether the name may replace another preset's file. A save may, once
    // the user agreed to it (the current preset's own file, while it holds
    // that name, without asking); a rename never does, its handler refuses a
    // taken name.
    enum class Replacing
    {
        never,
        afterAsking,
    };

    // Hands the request to onAskName when set; otherwise asks in a window of
    // its own. onName gets the name only when confirmed.
    void askName (const juce::String& title, const juce::String& initialName, NameHandler onName,
                  Replacing replacing = Replacing::never);

    // Rescans the preset folder, shows the new list and selects the current
    // preset's row (scrolled into view); with no current row the selection
    // keeps its row number.
    void refresh();

    // Called after a preset was loaded.
    std::function<void()> onLoaded;
    // When set, every name request goes here instead of the own window.
    std::function<void (const juce::String& title, const juce::String& initialName, NameHandler onName,
                        Replacing replacing)>
        onAskName;

    SessionController& session;
    juce::ListBox list;
    juce::TextButton loadButton;
    juce::TextButton saveCurrentButton;
    juce::TextButton renameButton;
    juce::TextButton removeButton;
    std::unique_ptr<juce::AlertWindow> nameDialog;
    // One line above the buttons saying why a deletion failed; the next
    // refresh clears it.
    juce::Label errorLabel;

private:
    void selectCurrentPreset();
    void showError (const juce::String& text);
    // The own name window's confirmed name: handed on, after the question
    // when it would replace another preset.
    void answerOwnWindow (const juce::String& title, const juce::String& text, Replacing replacing,
                          const NameHandler& onName);
    // The file of the first selected row; an empty file when none is selected.
    juce::File selectedFile() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListComponent)
};
} // namespace kzr
