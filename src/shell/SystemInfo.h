#pragma once

#include <juce_core/juce_core.h>

// Machine facts for the report header, read through the operating system
// where the toolkit leaves them empty on Linux (memory: systemmemory).
namespace kzr::systeminfo
{
// The toolkit's system name followed by the kernel release.
juce::String operatingSystemName();
// The toolkit's hardware description, else the machine type from uname.
juce::String deviceModel();
// The toolkit's manufacturer text (empty on Linux).
juce::String deviceManufacturer();
} // namespace kzr::systeminfo
