#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kzr
{
// The Portuguese table for the toolkit's own texts, case-sensitive, no fallback.
std::unique_ptr<juce::LocalisedStrings> makeToolkitTranslations();

// Makes that table the toolkit's current mappings (the toolkit owns it from then
// on and drops the table installed before). Message thread, once at start-up.
void installToolkitTranslations();
} // namespace kzr
