#pragma once

namespace kzr
{
// Portuguese texts for the toolkit's own components and dialogs, in the
// toolkit's translation-file format ("language:", "countries:", then pairs).
extern const char* const kToolkitTranslations;
} // namespace kzr
