/*
 * Shows the whole preset folder as a list box, with a number column for the rows program change
 * can reach, and buttons to load, save the current sound, rename and delete. Each name request
 * goes through askName. askName either hands it to the onAskName hook or opens its own modal
 * window. A window's answer goes through answerOwnWindow, which may first ask about replacing a
 * preset. Each successful change calls refresh, which clears the error line, rescans the folder
 * and reselects the session's current preset. Errors from deletion show in an orange label above
 * the buttons, which takes space only while it is visible.
 */
#include "panels/PresetListComponent.h"

#include "controls/Theme.h"
#include "panels/Limits.h"
#include "panels/PresetFiles.h"
#include "panels/ReplaceQuestion.h"
#include "session/Preset.h"
#include "session/PresetManager.h"
#include "session/SessionController.h"

namespace kzr
{
namespace
{
    // Case-insensitive, matching the preset bar's test for the current preset.
    bool samePresetPath (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }

    // These are the row layout sizes in pixels: a right-aligned number column, then a name line
    // over a description line that starts one pixel above the name line's bottom.
    constexpr int numberX = 8;
    constexpr int numberWidth = 26;
    constexpr int textX = 42;
    constexpr int textRightMargin = 12;
    constexpr int nameY = 4;
    constexpr int nameHeight = 18;
    constexpr int descriptionY = 21;
    constexpr int descriptionHeight = 16;
} // namespace

PresetListComponent::PresetListComponent (SessionController& sessionToUse)
    : session (sessionToUse)
    , list ("presets", this)
    , loadButton ("Carregar")
    , saveCurrentButton ("Salvar atual")
    , renameButton ("Renomear")
    , removeButton ("Apagar")
{
    list.setRowHeight (panels::presetRowHeight);
    // Only one row can be selected, since selectedFile reads selected row 0 only.
    list.setMultipleSelectionEnabled (false);
    addAndMakeVisible (list);

    loadButton.onClick = [this] { load(); };
    saveCurrentButton.onClick = [this] { saveCurrent(); };
    renameButton.onClick = [this] { rename(); };
    removeButton.onClick = [this] { remove(); };

    for (auto* button : {&loadButton, &saveCurrentButton, &renameButton, &removeButton})
        addAndMakeVisible (*button);

    errorLabel.setFont (theme::font (12.5f));
    errorLabel.setColour (juce::Label::textColourId, theme::accentOrange);
    errorLabel.setMinimumHorizontalScale (1.0f);
    // The error label starts hidden. showError shows it and relays out.
    addChildComponent (errorLabel);

    refresh();
}

PresetListComponent::~PresetListComponent()
{
    // An open window closes with it; its answer, posted later, finds neither.
    nameDialog.reset();
}

void PresetListComponent::resized()
{
    auto area = getLocalBounds();
    // The button row is taken from the bottom first. Each removal is clamped to what is left, so a
    // very short component gives zero-height parts rather than negative ones.
    auto row = area.removeFromBottom (std::min (area.getHeight(), panels::presetButtonRowHeight));
    // For example, four columns, a gap of 8 and a width of 403 give columns of (403 - 24) / 4 =
    // 94.
    const int column =
        (getWidth() - (panels::presetButtonColumns - 1) * panels::presetButtonGap) / panels::presetButtonColumns;

    // take never removes more than is left or a negative width, so narrow widths yield empty
    // buttons.
    auto take = [&row] (int width) { return row.removeFromLeft (std::max (0, std::min (row.getWidth(), width))); };

    loadButton.setBounds (take (column));
    take (panels::presetButtonGap);
    saveCurrentButton.setBounds (take (column));
    take (panels::presetButtonGap);
    renameButton.setBounds (take (column));
    take (panels::presetButtonGap);
    // The last button gets whatever remains, absorbing the division's remainder: 97 instead of 94
    // in the example above.
    removeButton.setBounds (row);

    area.removeFromBottom (std::min (area.getHeight(), panels::presetListGap));

    // The error line and its gap are carved out only while the label is visible. Otherwise the
    // list gets that space.
    if (errorLabel.isVisible())
    {
        errorLabel.setBounds (area.removeFromBottom (std::min (area.getHeight(), panels::presetErrorHeight)));
        area.removeFromBottom (std::min (area.getHeight(), panels::presetListGap));
    }

    list.setBounds (area);
}

int PresetListComponent::getNumRows()
{
    // Every preset gets a row, including those past the program-change count.
    return static_cast<int> (session.getPresetManager().presets.size());
}

void PresetListComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int, bool rowIsSelected)
{
    const auto& presets = session.getPresetManager().presets;

    // A row outside the current list draws nothing.
    if (row < 0 || row >= static_cast<int> (presets.size()))
        return;

    const auto& entry = presets[static_cast<size_t> (row)];

    if (rowIsSelected)
        g.fillAll (theme::accentBlue.withAlpha (panels::presetSelectedAlpha));
    else
        g.fillAll (row % 2 == 0 ? theme::panel : theme::panelInset);

    // Rows at or past the program-change count show a dimmed "-" instead of a number. Row 0 shows
    // "1".
    const bool reachable = row < panels::programChangePresets;
    g.setColour (reachable ? theme::textMuted : theme::textMuted.withAlpha (panels::unreachableNumberAlpha));
    g.setFont (theme::font (11.5f, true));
    g.drawText (reachable ? juce::String (row + 1) : juce::String ("-"), numberX, 0, numberWidth,
                panels::presetRowHeight, juce::Justification::centredRight, false);

    const int textWidth = width - textX - textRightMargin;
    g.setColour (theme::textPrimary);
    g.setFont (theme::font (14.0f, true));
    g.drawText (entry.name, textX, nameY, textWidth, nameHeight, juce::Justification::centredLeft, true);

    g.setColour (theme::textMuted);
    g.setFont (theme::font (11.5f));
    g.drawText (entry.description, textX, descriptionY, textWidth, descriptionHeight, juce::Justification::centredLeft,
                true);
}

void PresetListComponent::listBoxItemDoubleClicked (int, const juce::MouseEvent&)
{
    // The list box selected the clicked row before it calls this.
    load();
}

void PresetListComponent::returnKeyPressed (int)
{
    // Return loads the selected row, as a double-click does.
    load();
}

juce::File PresetListComponent::selectedFile() const
{
    const auto& presets = session.getPresetManager().presets;
    // With no selection the row is -1, and an empty File comes back.
    const int row = list.getSelectedRow (0);

    if (row < 0 || row >= static_cast<int> (presets.size()))
        return {};

    return presets[static_cast<size_t> (row)].file;
}

void PresetListComponent::load()
{
    // onLoaded runs only when the session reports that the load succeeded.
    if (session.loadPreset (selectedFile()) && onLoaded)
        onLoaded();
}

void PresetListComponent::saveCurrent()
{
    const auto& current = session.getCurrentPresetFile();
    // The field starts with the current preset's name only while its file still exists. Otherwise
    // it starts empty.
    const auto initialName = current.getFullPathName().isNotEmpty() && current.existsAsFile()
                                 ? session.getCurrentPresetName()
                                 : juce::String();

    askName (
        "Salvar preset", initialName,
        [safeThis = juce::Component::SafePointer<PresetListComponent> (this)] (const juce::String& name)
        {
            // The list may be gone before the answer arrives, and an empty name saves nothing.
            if (safeThis == nullptr || name.isEmpty())
                return juce::Result::ok();

            // A failed write changes nothing, on the disk or in the session.
            const auto saved = safeThis->session.savePresetAs (name, {});

            if (saved.failed())
                return juce::Result::fail (presetfiles::saveFailedText (saved.getErrorMessage()));

            safeThis->refresh();
            return juce::Result::ok();
        },
        Replacing::afterAsking);
}

void PresetListComponent::rename()
{
    const auto file = selectedFile();

    // An empty path means no row is selected.
    if (file.getFullPathName().isEmpty())
        return;

    // An unreadable file starts the request with the default, empty name.
    Preset preset;
    session.getPresetManager().load (file, preset);

    askName ("Renomear preset", preset.name,
             [safeThis = juce::Component::SafePointer<PresetListComponent> (this), file] (const juce::String& name)
             {
                 // The file was captured when the request opened, so the rename acts on that row
                 // even if the selection moved since.
                 if (safeThis == nullptr || name.isEmpty())
                     return juce::Result::ok();

                 // A taken name or a failed write keeps the request open with its line.
                 const auto renamed = presetfiles::rename (safeThis->session, file, name);

                 if (renamed.failed())
                     return renamed;

                 safeThis->refresh();
                 return juce::Result::ok();
             });
}

void PresetListComponent::remove()
{
    const auto file = selectedFile();

    if (file.getFullPathName().isEmpty())
        return;

    // The question names the file, not the preset's stored name.
    const auto message = "Apagar \"" + file.getFileNameWithoutExtension() + "\"?";
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("Apagar preset")
                             .withMessage (message)
                             .withButton ("Apagar")
                             .withButton ("Cancelar");

    juce::AlertWindow::showAsync (
        options,
        [safeThis = juce::Component::SafePointer<PresetListComponent> (this), file] (int result)
        {
            // Only answer 1, the first button "Apagar", deletes. Cancelling or a closed list does
            // nothing.
            if (safeThis == nullptr || result != 1)
                return;

            const auto removed = presetfiles::remove (safeThis->session, file);
            // refresh clears the error line, so a failure has to be shown after it.
            safeThis->refresh();

            if (removed.failed())
                safeThis->showError (presetfiles::removeFailedText (removed.getErrorMessage()));
        });
}

void PresetListComponent::askName (const juce::String& title, const juce::String& initialName, NameHandler onName,
                                   Replacing replacing)
{
    // When the hook is set, it takes the whole request, and no window of this list opens.
    if (onAskName)
    {
        onAskName (title, initialName, std::move (onName), replacing);
        return;
    }

    nameDialog = std::make_unique<juce::AlertWindow> (title, "Nome:", juce::MessageBoxIconType::NoIcon);
    nameDialog->addTextEditor ("name", initialName);
    // OK answers 1 and Return presses it; Cancel answers 0 and Escape presses it.
    nameDialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    nameDialog->addButton ("Cancelar", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The toolkit answers a deleted window later with 0, after this list or a
    // newer window may have taken its place: the answer touches only what
    // still exists, and deletes only its own window.
    const juce::Component::SafePointer<juce::AlertWindow> window (nameDialog.get());
    const juce::Component::SafePointer<PresetListComponent> safeThis (this);

    nameDialog->enterModalState (true,
                                 juce::ModalCallbackFunction::create (
                                     [safeThis, window, title, replacing, onName = std::move (onName)] (int result)
                                     {
                                         // The text is read before the window is released, because
                                         // the reset destroys its editor.
                                         if (safeThis == nullptr || window == nullptr)
                                             return;

                                         juce::String text;

                                         if (auto* editor = window->getTextEditor ("name"))
                                             text = editor->getText().trim();

                                         // A newer window may already hold nameDialog. Only this
                                         // answer's own window is released.
                                         if (safeThis->nameDialog.get() == window.getComponent())
                                             safeThis->nameDialog.reset();

                                         // Cancel, or a window deleted from elsewhere, which
                                         // answers 0, ends here without calling the handler.
                                         if (result != 1 || !onName)
                                             return;

                                         safeThis->answerOwnWindow (title, text, replacing, onName);
                                     }),
                                 false);

    // Focus is given once the window is on screen. Selecting all lets typing replace the initial
    // name.
    juce::MessageManager::callAsync (
        [window]
        {
            if (window == nullptr)
                return;

            if (auto* editor = window->getTextEditor ("name"))
            {
                editor->grabKeyboardFocus();
                editor->selectAll();
            }
        });
}

void PresetListComponent::answerOwnWindow (const juce::String& title, const juce::String& text, Replacing replacing,
                                           const NameHandler& onName)
{
    // The window is gone: a failure is told in one of its own.
    auto answer = [title, text, onName]
    {
        if (const auto answered = onName (text); answered.failed())
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (title)
                                              .withMessage (answered.getErrorMessage())
                                              .withButton ("OK"),
                                          nullptr);
    };

    // The replacement check runs only for afterAsking requests. Passing the session's own file
    // lets a save under its current name go ahead without a question.
    const auto replaced =
        replacing == Replacing::afterAsking
            ? presetfiles::presetReplacedBy (session.getPresetManager(), session.getOwnPresetFile(), text)
            : juce::String();

    // With nothing to replace, the handler runs at once. Otherwise the answer is handed to the
    // replace question along with the name that would be replaced.
    if (replaced.isEmpty())
        answer();
    else
        replacequestion::ask (*this, replaced, std::move (answer));
}

void PresetListComponent::refresh()
{
    showError ({});
    // Every refresh rescans the folder from disk, then updates the row count before reselecting.
    session.getPresetManager().scan();
    list.updateContent();
    selectCurrentPreset();
}

void PresetListComponent::selectCurrentPreset()
{
    const auto& presets = session.getPresetManager().presets;
    const auto& current = session.getCurrentPresetFile();

    for (size_t i = 0; i < presets.size(); ++i)
    {
        // The first matching row is selected. With no match, the selection is left as it was.
        if (samePresetPath (presets[i].file, current))
        {
            // selectRow leaves the view alone for a row that is already
            // selected, so the row is scrolled into view here.
            list.selectRow (static_cast<int> (i), false, true);
            list.scrollToEnsureRowIsOnscreen (static_cast<int> (i));
            break;
        }
    }

    // The repaint redraws the rows even when the selection did not change.
    list.repaint();
}

void PresetListComponent::showError (const juce::String& text)
{
    // Nothing is laid out again when the text and visibility already match.
    if (errorLabel.getText() == text && errorLabel.isVisible() == text.isNotEmpty())
        return;

    errorLabel.setText (text, juce::dontSendNotification);
    errorLabel.setVisible (text.isNotEmpty());
    resized();
}
} // namespace kzr
