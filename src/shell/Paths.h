#pragma once

#include <juce_core/juce_core.h>

namespace kzr::paths
{
// The data folder that holds settings.json, library.json, the presets and the
// diagnostics logs: the user application-data location, then
// "Application Support/Korvala/Player". Only builds the path; creates nothing.
juce::File getAppDataDirectory();
} // namespace kzr::paths
