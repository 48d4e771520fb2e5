/*
 * Saves the settings at quit only when the stored transpose differs from the value in the file on
 * disk.
 */
#include "shell/SettingsAtQuit.h"

#include "session/AppSettings.h"
#include "session/JsonFile.h"
#include "session/Limits.h"

namespace kzr::settingsatquit
{
bool saveUnsavedTranspose (AppSettings& settings)
{
    static const juce::Identifier transposeKey{"transpose"};
    const auto stored = settings.getValue (transposeKey.toString());

    if (stored.isVoid())
        return false;

    const auto onDisk = jsonfile::read (settings.getFile(), limits::maxSettingsFileBytes);

    // Only a readable file whose values hold an equal transpose skips the save; a missing key, a
    // missing file or a failed read all lead to saving.
    if (onDisk.status == jsonfile::ReadStatus::ok)
        if (auto* root = onDisk.value.getDynamicObject())
            if (auto* values = root->getProperty ("values").getDynamicObject())
                if (values->hasProperty (transposeKey) && values->getProperty (transposeKey) == stored)
                    return false;

    return settings.save();
}
} // namespace kzr::settingsatquit
