#include "shell/Paths.h"

namespace kzr::paths
{
juce::File getAppDataDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Korvala")
        .getChildFile ("Player");
}
} // namespace kzr::paths
