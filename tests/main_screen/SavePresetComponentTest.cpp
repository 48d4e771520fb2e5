/*
 * Tests for the preset save sheet: its name field, its optional description field, and its save
 * and cancel buttons. Each test builds a SavePresetComponent and calls reset with a name, a
 * description, whether the description shows, and the save button's text. It then drives the
 * editors and buttons, records what onSave and onCancel receive, and checks the results. The
 * editors answer some keys through posted messages, so key presses are followed by
 * test::drainMessages before any check. Focus checks need a real window and run only when a
 * display is present.
 */
#include "main_screen/SavePresetComponent.h"
#include "support/Display.h"
#include "support/Scoped.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kzr;

namespace
{
// One onSave call: the name and description exactly as the sheet passed them.
struct Saved
{
    juce::String name, description;
};

// The editors answer Return and text changes through posted messages.
void pressReturn (juce::TextEditor& editor)
{
    // The key goes straight to the editor, so no focus or window is needed; a false result from
    // drainMessages fails the test at once.
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::drainMessages());
}
} // namespace

TEST (SavePresetComponent, ReturnAndTheSaveButtonCommitOnlyANonBlankNameTrimmed)
{
    // One scenario: the texts given to reset, whether the save button starts enabled, and what
    // each route should save.
    struct Case
    {
        const char* label;
        bool showDescription;
        juce::String name, description;
        bool enabled;
        // What Return in the name field saves (nothing when empty) ...
        std::optional<juce::String> savedByReturnInName;
        // ... and what Return in the description or the button saves.
        std::optional<juce::String> savedByCommit;
        juce::String savedDescription;
    };
    // Example: "naming: Return commits" resets with " Pad " and no description row. Return in the
    // name trims and saves "Pad" at once; the later commit and click each save "Pad" again.
    const Case cases[] = {
        {"saving: Return moves on", true, "Piano", "Piano + Cordas", true, std::nullopt, "Piano", "Piano + Cordas"},
        {"saving: texts trimmed", true, "  Piano  ", " \tnota ", true, std::nullopt, "Piano", "nota"},
        {"naming: Return commits", false, " Pad ", "", true, "Pad", "Pad", ""},
        {"naming: hidden description still read", false, "Pad", " resto ", true, "Pad", "Pad", "resto"},
        {"blank name, saving", true, "   ", "descricao", false, std::nullopt, std::nullopt, ""},
        {"blank name, naming", false, " \t ", "", false, std::nullopt, std::nullopt, ""},
        {"empty name", false, "", "", false, std::nullopt, std::nullopt, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SavePresetComponent sheet;
        sheet.setSize (600, 200);
        // Collects every onSave call in order, so both the count and the texts can be checked.
        std::vector<Saved> saved;
        sheet.onSave = [&] (const juce::String& n, const juce::String& d) { saved.push_back ({n, d}); };

        // The button text follows the mode: "SALVAR" when saving with a description, "OK" when
        // only naming.
        sheet.reset (c.name, c.description, c.showDescription, c.showDescription ? "SALVAR" : "OK");
        EXPECT_EQ (sheet.saveButton.isEnabled(), c.enabled);
        EXPECT_EQ (sheet.descriptionEditor.isVisible(), c.showDescription);
        EXPECT_EQ (sheet.descriptionLabel.isVisible(), c.showDescription);
        EXPECT_EQ (sheet.saveButton.getButtonText(), c.showDescription ? "SALVAR" : "OK");

        // With the description shown, Return in the name only moves on, so no save is expected
        // here.
        pressReturn (sheet.nameEditor);
        if (c.savedByReturnInName)
        {
            ASSERT_EQ (saved.size(), 1u);
            EXPECT_EQ (saved[0].name, *c.savedByReturnInName);
            EXPECT_EQ (saved[0].description, c.savedDescription);
        }
        else
        {
            EXPECT_TRUE (saved.empty());
        }

        // Clears the log so only the next two routes count: Return in the description, or commit
        // when it is hidden, and then the button's onClick.
        saved.clear();
        if (c.showDescription)
            pressReturn (sheet.descriptionEditor);
        else
            sheet.commit();
        sheet.saveButton.onClick();
        if (c.savedByCommit)
        {
            // A non-blank name gives exactly one save per route, two in all, with the same trimmed
            // texts.
            ASSERT_EQ (saved.size(), 2u);
            for (const auto& s : saved)
            {
                EXPECT_EQ (s.name, *c.savedByCommit);
                EXPECT_EQ (s.description, c.savedDescription);
            }
        }
        else
        {
            EXPECT_TRUE (saved.empty());
        }
    }
}

TEST (SavePresetComponent, TypingEnablesTheSaveButtonOnlyForANonBlankName)
{
    SavePresetComponent sheet;
    // An empty name from reset starts the button disabled.
    sheet.reset ({}, {}, true, "SALVAR");
    EXPECT_FALSE (sheet.saveButton.isEnabled());

    // Alternates non-blank and blank texts so each step must flip the enabled state.
    for (const auto& [text, enabled] : {std::pair{"a", true}, {"   ", false}, {" x ", true}, {"", false}})
    {
        SCOPED_TRACE (text);
        // Passing true sends the change message, which only takes effect once drainMessages runs
        // it.
        sheet.nameEditor.setText (text, true);
        ASSERT_TRUE (test::drainMessages());
        EXPECT_EQ (sheet.saveButton.isEnabled(), enabled);
    }

    // reset never sends a change message of its own, yet sets the state.
    sheet.reset ("Nome", {}, false, "OK");
    EXPECT_TRUE (sheet.saveButton.isEnabled());
}

TEST (SavePresetComponent, CancelCallsOnCancelWhenSetAndNeverSaves)
{
    SavePresetComponent sheet;
    int saves = 0, cancels = 0;
    sheet.onSave = [&] (const juce::String&, const juce::String&) { ++saves; };
    sheet.reset ("Piano", {}, true, "SALVAR");
    // Clicking cancel before onCancel is set must do nothing and must not save.
    sheet.cancelButton.onClick(); // no handler yet
    sheet.onCancel = [&] { ++cancels; };
    sheet.cancelButton.onClick();
    EXPECT_EQ (cancels, 1);
    EXPECT_EQ (saves, 0);

    // Without onSave a commit is harmless.
    sheet.onSave = nullptr;
    // With onSave cleared, commit on the non-blank "Piano" must not fail.
    sheet.commit();
}

TEST (SavePresetComponent, EscapeInEitherEditorCancelsLikeTheCancelButton)
{
    // The editor that has the focus keeps Escape from the sheet's frame, so
    // the editors themselves must answer it.
    struct Case
    {
        const char* label;
        bool showDescription;
        bool inDescription;
        juce::ModifierKeys held;
        // Expected onCancel calls: one for plain Escape, none when Shift or Command is held.
        int cancels;
    };
    const Case cases[] = {
        {"saving, name", true, false, {}, 1},
        {"saving, description", true, true, {}, 1},
        {"naming, name", false, false, {}, 1},
        {"shift held", true, false, juce::ModifierKeys::shiftModifier, 0},
        {"command held", true, true, juce::ModifierKeys::commandModifier, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        SavePresetComponent sheet;
        sheet.setSize (600, 200);
        int saves = 0, cancels = 0;
        sheet.onSave = [&] (const juce::String&, const juce::String&) { ++saves; };
        sheet.onCancel = [&] { ++cancels; };
        sheet.reset ("Piano", "nota", c.showDescription, "SALVAR");

        auto& editor = c.inDescription ? sheet.descriptionEditor : sheet.nameEditor;
        {
            // The scope covers both keyPressed and the drained messages, so a handler that runs
            // later still sees the same modifiers.
            const test::ScopedModifiers held (c.held);
            // Escape is reported as handled even with a modifier held, so it never reaches the
            // parent.
            EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, c.held, 0)));
            ASSERT_TRUE (test::drainMessages());
        }

        EXPECT_EQ (cancels, c.cancels);
        EXPECT_EQ (saves, 0);
        // Escape does not touch the texts.
        EXPECT_EQ (sheet.nameEditor.getText(), "Piano");
        EXPECT_EQ (sheet.descriptionEditor.getText(), "nota");
    }

    // Without an owner's handler Escape is harmless.
    SavePresetComponent sheet;
    // A sheet with no handlers, no size and no reset must take Escape without failing.
    sheet.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (test::drainMessages());
}

TEST (SavePresetComponent, RowsKeepTheirPlacesAndTheFieldsStay720Wide)
{
    struct Case
    {
        int w, h;
        // The bounds each child should have for a sheet of w by h.
        juce::Rectangle<int> nameLabel, nameEditor, saveButton, descriptionLabel, descriptionEditor, cancelButton;
    };
    // At 600 wide, the name label is 20 high. The name row is 40 high: the button is 140 wide and
    // starts at 460, and the editor is 460 - 8 = 452. The description rows begin at 20 + 40 + 12 =
    // 72.
    const Case cases[] = {
        {600,
         200,
         {0, 0, 600, 20},
         {0, 20, 452, 40},
         {460, 20, 140, 40},
         {0, 72, 600, 20},
         {0, 92, 452, 40},
         {460, 92, 140, 40}},
        // A very wide sheet keeps the fields at the left, 720 wide.
        {2000,
         400,
         {0, 0, 720, 20},
         {0, 20, 572, 40},
         {580, 20, 140, 40},
         {0, 72, 720, 20},
         {0, 92, 572, 40},
         {580, 92, 140, 40}},
        // Narrower than a button: the buttons take the whole width.
        {100,
         200,
         {0, 0, 100, 20},
         {0, 20, 0, 40},
         {0, 20, 100, 40},
         {0, 72, 100, 20},
         {0, 92, 0, 40},
         {0, 92, 100, 40}},
        // The gap shrinks before the field goes.
        {145,
         200,
         {0, 0, 145, 20},
         {0, 20, 0, 40},
         {5, 20, 140, 40},
         {0, 72, 145, 20},
         {0, 92, 0, 40},
         {5, 92, 140, 40}},
        // Heights are capped by what is left.
        {600,
         50,
         {0, 0, 600, 20},
         {0, 20, 452, 30},
         {460, 20, 140, 30},
         {0, 50, 600, 0},
         {0, 50, 452, 0},
         {460, 50, 140, 0}},
    };

    // Both modes share the same expectations, so a hidden description row still keeps its place.
    for (const bool shown : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + (shown ? " shown" : " hidden"));
            SavePresetComponent sheet;
            // reset comes before setSize, so the bounds come from the layout that the resize
            // triggers.
            sheet.reset ("x", {}, shown, "OK");
            sheet.setSize (c.w, c.h);
            EXPECT_EQ (sheet.nameLabel.getBounds(), c.nameLabel);
            EXPECT_EQ (sheet.nameEditor.getBounds(), c.nameEditor);
            EXPECT_EQ (sheet.saveButton.getBounds(), c.saveButton);
            EXPECT_EQ (sheet.descriptionLabel.getBounds(), c.descriptionLabel);
            EXPECT_EQ (sheet.descriptionEditor.getBounds(), c.descriptionEditor);
            EXPECT_EQ (sheet.cancelButton.getBounds(), c.cancelButton);
        }
}

TEST (SavePresetComponent, TextsAndSetUp)
{
    SavePresetComponent sheet;
    // These defaults hold straight after construction, before any reset.
    EXPECT_EQ (sheet.nameLabel.getText(), "Nome do preset");
    EXPECT_EQ (sheet.descriptionLabel.getText(), juce::String::fromUTF8 ("Descrição (opcional)"));
    EXPECT_EQ (sheet.saveButton.getButtonText(), "SALVAR");
    EXPECT_EQ (sheet.cancelButton.getButtonText(), "CANCELAR");
    EXPECT_FALSE (sheet.nameEditor.isMultiLine());
    EXPECT_FALSE (sheet.descriptionEditor.isMultiLine());
    // The editors' text indents are 10 on the left and 8 on the top.
    EXPECT_EQ (sheet.nameEditor.getLeftIndent(), 10);
    EXPECT_EQ (sheet.nameEditor.getTopIndent(), 8);
}

// Keyboard focus needs a window on a display (CTest runs this suite under Xvfb).
TEST (SavePresetComponentOnDisplay, ReturnInTheNameMovesTheFocusWhenTheDescriptionIsShown)
{
    // Skips the test when no display is available.
    KZR_NEEDS_DISPLAY();

    SavePresetComponent sheet;
    sheet.setSize (600, 200);
    // The sheet needs its own window on the desktop before grabKeyboardFocus can take effect.
    sheet.addToDesktop (0);
    sheet.setVisible (true);
    int saves = 0;
    sheet.onSave = [&] (const juce::String&, const juce::String&) { ++saves; };

    sheet.reset ("Piano", {}, true, "SALVAR");
    sheet.nameEditor.grabKeyboardFocus();
    // Return in the name with the description shown moves the focus on and saves nothing.
    pressReturn (sheet.nameEditor);
    EXPECT_TRUE (sheet.descriptionEditor.hasKeyboardFocus (false));
    EXPECT_EQ (saves, 0);

    // A blank name sends the focus back to the name field.
    sheet.reset ("  ", {}, false, "OK");
    sheet.descriptionEditor.grabKeyboardFocus();
    sheet.commit();
    EXPECT_TRUE (sheet.nameEditor.hasKeyboardFocus (false));
    EXPECT_EQ (saves, 0);
    // Takes the window off the desktop before the sheet is destroyed.
    sheet.removeFromDesktop();
}
