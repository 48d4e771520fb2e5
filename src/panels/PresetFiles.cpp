#include "panels/PresetFiles.h"

#include "session/JsonFile.h"
#include "session/Preset.h"
#include "session/PresetManager.h"
#include "session/SaveFailureLog.h"

#include <sys/stat.h>

namespace kzr::presetfiles
{
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a.getFullPathName() == b.getFullPathName())
        return true;

    struct stat statA
    {
    };
    struct stat statB
    {
    };

    if (stat (a.getFullPathName().toRawUTF8(), &statA) != 0 || stat (b.getFullPathName().toRawUTF8(), &statB) != 0)
        return false;

    return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

juce::Result rename (PresetManager& presets, const juce::File& file, const juce::String& newName)
{
    const auto name = newName.trim();

    if (name.isEmpty() || file.getFullPathName().isEmpty())
        return juce::Result::ok();

    // The manager's reader takes regular files within the size limit only.
    Preset preset;

    if (!presets.load (file, preset))
        return juce::Result::ok();

    preset.name = name;
    const auto target = presets.folder.getChildFile (PresetManager::makeSafeFileName (name) + ".kzrpreset");
    const bool sameAsOld = sameFile (target, file);

    // A rename never overwrites another preset.
    if (!sameAsOld && target.existsAsFile())
        return juce::Result::ok();

    const auto written = jsonfile::write (target, preset.toVar());

    if (!SaveFailureLog().note (target, written))
        return written;

    if (!sameAsOld)
        file.deleteFile();

    presets.scan();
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

bool remove (PresetManager& presets, const juce::File& file)
{
    if (!file.isAChildOf (presets.folder))
        return false;

    const bool deleted = file.deleteFile();
    presets.scan();
    return deleted;
}
} // namespace kzr::presetfiles
