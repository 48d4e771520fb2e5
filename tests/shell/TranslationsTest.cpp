#include "shell/Translations.h"
#include "resources/ToolkitTranslations.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kzr
{
namespace
{
    TEST (Translations, TableIsPlainAsciiInTheToolkitFormat)
    {
        const juce::String text (kToolkitTranslations);
        EXPECT_EQ (std::strlen (kToolkitTranslations), 1021u);

        for (auto* p = kToolkitTranslations; *p != 0; ++p)
            ASSERT_LT ((unsigned char) *p, 0x80u);

        juce::StringArray lines;
        lines.addTokens (text, "\n", "");
        ASSERT_EQ (lines.size(), 28); // 27 lines, each ending with "\n"
        EXPECT_TRUE (lines[27].isEmpty());
        EXPECT_EQ (lines[0], "language: pt-BR");
        EXPECT_EQ (lines[1], "countries: br pt");
        EXPECT_EQ (lines[2], "\"Output:\" = \"Saida:\"");
        EXPECT_EQ (lines[26], "\"Cancel\" = \"Cancelar\"");
    }

    TEST (Translations, LookupsAreExactAndCaseSensitive)
    {
        const auto table = makeToolkitTranslations();

        EXPECT_EQ (table->getLanguageName(), "pt-BR");
        EXPECT_EQ (table->getCountryCodes(), (juce::StringArray{"br", "pt"}));
        EXPECT_EQ (table->getMappings().size(), 25);

        const std::pair<const char*, const char*> cases[]{
            {"Output:", "Saida:"},
            {"Audio device type:", "Tipo de dispositivo:"},
            {"Error when trying to open audio device!", "Erro ao abrir o dispositivo de audio!"},
            {"<< none >>", "<< nenhum >>"},
            {"OK", "OK"},
            {"Cancel", "Cancelar"},
            {"output:", "output:"}, // differs only in case
            {"Yes", "Yes"},         // not in the table
            {"Cancel ", "Cancel "},
        };

        for (const auto& [text, expected] : cases)
            EXPECT_EQ (table->translate (text), expected) << text;
    }

    TEST (Translations, InstalledTableAnswersTheToolkitsLookup)
    {
        installToolkitTranslations();
        EXPECT_EQ (TRANS ("Output:"), "Saida:");
        EXPECT_EQ (TRANS ("Cancel"), "Cancelar");
        EXPECT_EQ (TRANS ("No"), "No");

        juce::LocalisedStrings::setCurrentMappings (nullptr);
        EXPECT_EQ (TRANS ("Cancel"), "Cancel");
    }
} // namespace
} // namespace kzr
