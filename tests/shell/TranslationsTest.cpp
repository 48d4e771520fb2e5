/*
 * Checks the pt-BR translation table used by the toolkit. The first test checks its raw text: its
 * size, its bytes, its valid UTF-8 and its line layout. The second checks the parsed table's
 * lookups. The third checks that TRANS uses the table only while a ScopedToolkitTranslations is
 * alive.
 */
#include "shell/Translations.h"
#include "resources/ToolkitTranslations.h"
#include "support/Scoped.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kzr
{
namespace
{
    TEST (Translations, TableIsUtf8InTheToolkitFormatWithOneAccent)
    {
        const auto text = juce::String::fromUTF8 (kToolkitTranslations);
        EXPECT_EQ (std::strlen (kToolkitTranslations), 1066u);

        // Written without accents but for the tilde of "Não" (two bytes).
        int nonAscii = 0;
        // Counts each byte at or above 0x80; the whole string must contain exactly the two bytes
        // of one accented letter.
        for (auto* p = kToolkitTranslations; *p != 0; ++p)
            nonAscii += (unsigned char) *p >= 0x80u ? 1 : 0;
        EXPECT_EQ (nonAscii, 2);
        // 1 << 16 is only the most bytes the check may read, far beyond the table's length.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (kToolkitTranslations, 1 << 16));

        juce::StringArray lines;
        lines.addTokens (text, "\n", "");
        // Splitting on "\n" leaves one empty token after the last newline, so 30 lines give 31
        // tokens.
        ASSERT_EQ (lines.size(), 31); // 30 lines, each ending with "\n"
        EXPECT_TRUE (lines[30].isEmpty());
        EXPECT_EQ (lines[0], "language: pt-BR");
        EXPECT_EQ (lines[1], "countries: br pt");
        EXPECT_EQ (lines[2], "\"Output:\" = \"Saida:\"");
        EXPECT_EQ (lines[26], "\"Cancel\" = \"Cancelar\"");
        EXPECT_EQ (lines[28], juce::String::fromUTF8 ("\"No\" = \"Não\""));
    }

    TEST (Translations, LookupsAreExactAndCaseSensitive)
    {
        const auto table = makeToolkitTranslations();

        EXPECT_EQ (table->getLanguageName(), "pt-BR");
        EXPECT_EQ (table->getCountryCodes(), (juce::StringArray{"br", "pt"}));
        // 28 mappings: the 30 lines minus the "language:" and "countries:" header lines.
        EXPECT_EQ (table->getMappings().size(), 28);

        const std::pair<const char*, juce::String> cases[]{
            {"Output:", "Saida:"},
            {"Audio device type:", "Tipo de dispositivo:"},
            {"Error when trying to open audio device!", "Erro ao abrir o dispositivo de audio!"},
            {"<< none >>", "<< nenhum >>"},
            {"OK", "OK"},
            {"Cancel", "Cancelar"},
            {"Yes", "Sim"},
            {"No", juce::String::fromUTF8 ("Não")},
            {"Open", "Abrir"},
            {"output:", "output:"}, // differs only in case
            {"yes", "yes"},
            {"Save", "Save"}, // not in the table
            {"Cancel ", "Cancel "},
        };

        // Text with no exact match, including a different case or a trailing space, comes back
        // unchanged.
        for (const auto& [text, expected] : cases)
            EXPECT_EQ (table->translate (text), expected) << text;
    }

    TEST (Translations, InstalledTableAnswersTheToolkitsLookup)
    {
        {
            // The table is installed only for this block; after it ends, TRANS returns the
            // original English below.
            const test::ScopedToolkitTranslations translations;
            EXPECT_EQ (TRANS ("Output:"), "Saida:");
            EXPECT_EQ (TRANS ("Cancel"), "Cancelar");
            EXPECT_EQ (TRANS ("No"), juce::String::fromUTF8 ("Não"));
        }

        EXPECT_EQ (TRANS ("Cancel"), "Cancel");
        EXPECT_EQ (TRANS ("No"), "No");
    }
} // namespace
} // namespace kzr
