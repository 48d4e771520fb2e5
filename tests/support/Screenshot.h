#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kzr::test
{
// Writes a component's snapshot as "<name>.png" into the folder named by the
// environment variable KZR_SCREENSHOT_DIR; does nothing when it is unset.
// Returns false only when a file should have been written and was not.
inline bool writeScreenshot (juce::Component& c, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("KZR_SCREENSHOT_DIR", {});
    if (dir.isEmpty())
        return true;

    const juce::File folder (dir);
    if (!folder.createDirectory())
        return false;

    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace kzr::test
