#include "panels/PresetFiles.h"

#include "session/FileIdentity.h"
#include "session/JsonFile.h"
#include "session/Preset.h"
#include "session/PresetManager.h"
#include "session/SaveFailureLog.h"
#include "session/SessionController.h"

namespace kzr::presetfiles
{
namespace
{
    void logDeleteFailure (const juce::File& file, const juce::Result& deleted)
    {
        juce::Logger::writeToLog ("KZR erro: nao foi possivel apagar " + file.getFullPathName() + ": " +
                                  deleted.getErrorMessage());
    }
} // namespace

bool sameFile (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName() == b.getFullPathName() || FileIdentity::of (a).sameInode (FileIdentity::of (b));
}

juce::File fileFor (const PresetManager& presets, const juce::String& name)
{
    return presets.folder.getChildFile (PresetManager::makeSafeFileName (name.trim()) + ".kzrpreset");
}

juce::String presetReplacedBy (const PresetManager& presets, const juce::File& ownFile, const juce::String& name)
{
    // A blank name is never saved.
    if (name.trim().isEmpty())
        return {};

    const auto target = fileFor (presets, name);

    if (!target.existsAsFile())
        return {};

    Preset preset;
    const bool readable = presets.load (target, preset);

    // The own file under another name that maps to it ("Piano: Live" over
    // "Piano Live") is another preset.
    if (sameFile (target, ownFile) && readable && preset.name == name.trim())
        return {};

    // Named as the list names it; a file that is no preset is still replaced.
    if (readable && preset.name.isNotEmpty())
        return preset.name;

    return target.getFileNameWithoutExtension();
}

juce::Result rename (SessionController& session, const juce::File& file, const juce::String& newName)
{
    auto& presets = session.getPresetManager();
    const auto name = newName.trim();

    if (name.isEmpty() || file.getFullPathName().isEmpty())
        return juce::Result::ok();

    // The manager's reader takes regular files within the size limit only.
    Preset preset;

    if (!presets.load (file, preset))
        return juce::Result::ok();

    preset.name = name;
    const auto target = fileFor (presets, name);
    const bool sameAsOld = sameFile (target, file);
    // Asked before the disk changes: afterwards the old file is gone.
    const bool sessionsOwn = session.getOwnPresetFile() == file;

    // A rename never overwrites another preset.
    if (!sameAsOld && target.existsAsFile())
        return juce::Result::fail (takenNameText());

    const auto written = jsonfile::write (target, preset.toVar());

    if (!SaveFailureLog().note (target, written))
        return juce::Result::fail (renameFailedText (written.getErrorMessage()));

    if (!sameAsOld)
    {
        // Both files hold the preset now. The session's own file, when it was
        // the old one, stays true: it still holds the old name.
        if (const auto deleted = jsonfile::deleteFile (file); deleted.failed())
        {
            logDeleteFailure (file, deleted);
            presets.scan();
            return juce::Result::fail (oldFileKeptText (deleted.getErrorMessage()));
        }
    }

    presets.scan();

    if (sessionsOwn)
        session.presetFileRenamed (file, target, name);

    return juce::Result::ok();
}

juce::String saveFailedText (const juce::String& reason)
{
    return juce::String::fromUTF8 ("N\xc3\xa3o foi poss\xc3\xadvel salvar o preset: ") + reason;
}

juce::String renameFailedText (const juce::String& reason)
{
    return juce::String::fromUTF8 ("N\xc3\xa3o foi poss\xc3\xadvel renomear o preset: ") + reason;
}

juce::String removeFailedText (const juce::String& reason)
{
    return juce::String::fromUTF8 ("N\xc3\xa3o foi poss\xc3\xadvel apagar o preset: ") + reason;
}

juce::String oldFileKeptText (const juce::String& reason)
{
    return juce::String::fromUTF8 ("Gravado com o novo nome, mas o arquivo antigo n\xc3\xa3o p\xc3\xb4"
                                   "de ser apagado: ") +
           reason;
}

juce::String takenNameText()
{
    return juce::String::fromUTF8 ("J\xc3\xa1 existe um preset com esse nome");
}

juce::Result remove (SessionController& session, const juce::File& file)
{
    auto& presets = session.getPresetManager();
    auto deleted = juce::Result::fail ("fora da pasta de presets");

    if (file.isAChildOf (presets.folder))
    {
        deleted = jsonfile::deleteFile (file);
        presets.scan();

        if (deleted.wasOk())
            session.presetFileDeleted (file);
    }

    if (deleted.failed())
        logDeleteFailure (file, deleted);

    return deleted;
}
} // namespace kzr::presetfiles
