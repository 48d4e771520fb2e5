#pragma once

namespace kzr
{
// Portuguese texts for the toolkit's own components and dialogs, in the
// toolkit's translation-file format ("language:", "countries:", then pairs),
// as UTF-8.
extern const char* const kToolkitTranslations;
} // namespace kzr
