// A file-size limit: with the program's start-up step a write past it fails
// like a full disk; without it the process dies at the write.
#include "shell/FileSizeSignal.h"
#include "session/AppSettings.h"
#include "session/JsonFile.h"
#include "support/ResourceLimits.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace kzr;

namespace
{
constexpr rlim_t limitBytes = 1024;

// Exit codes of the child that wrote.
constexpr int survivedAsExpected = 0;
constexpr int wroteAnyway = 1;
constexpr int wrongReason = 2;
constexpr int oldFileChanged = 3;
constexpr int temporaryLeft = 4;
} // namespace

TEST (FileSizeSignal, AWritePastTheLimitFailsInsteadOfEndingTheProgram)
{
    struct Case
    {
        const char* what;
        bool startUpStep;
    };
    const Case cases[] = {
        {"with the program's start-up step", true},
        {"with the signal at its default", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::TempFolder folder;
        const auto file = folder.child ("settings.json");
        const juce::String old = "{ \"values\": {} }";
        ASSERT_TRUE (file.replaceWithText (old));

        const auto outcome = test::runWithLimits (
            512 << 20, 20,
            [&]
            {
                // The test program ignores it already, as the program does.
                std::signal (SIGXFSZ, SIG_DFL);

                if (c.startUpStep)
                    filesizesignal::ignore();

                rlimit limit{};
                getrlimit (RLIMIT_FSIZE, &limit);
                limit.rlim_cur = limitBytes;
                setrlimit (RLIMIT_FSIZE, &limit);

                // Settings larger than the limit.
                AppSettings settings (file);
                for (int i = 0; i < 100; ++i)
                    settings.recentFiles.add (folder.child ("piano-" + juce::String (i) + ".sf2").getFullPathName());

                if (settings.save())
                    return wroteAnyway;
                if (file.loadFileAsString() != old)
                    return oldFileChanged;
                if (folder.entryNames() != juce::StringArray ("settings.json"))
                    return temporaryLeft;
                return survivedAsExpected;
            });

        if (c.startUpStep)
        {
            EXPECT_TRUE (outcome.exited) << outcome.describe();
            EXPECT_EQ (outcome.code, survivedAsExpected) << outcome.describe();
        }
        else
        {
            EXPECT_FALSE (outcome.exited) << outcome.describe();
            EXPECT_EQ (outcome.signal, SIGXFSZ) << outcome.describe();
        }
    }
}
