/*
 * Builds the toolkit's localised strings from the embedded translation text and installs them; the
 * current mappings take ownership of the released pointer.
 */
#include "shell/Translations.h"

#include "resources/ToolkitTranslations.h"

namespace kzr
{
std::unique_ptr<juce::LocalisedStrings> makeToolkitTranslations()
{
    return std::make_unique<juce::LocalisedStrings> (juce::String::fromUTF8 (kToolkitTranslations), false);
}

void installToolkitTranslations()
{
    juce::LocalisedStrings::setCurrentMappings (makeToolkitTranslations().release());
}
} // namespace kzr
