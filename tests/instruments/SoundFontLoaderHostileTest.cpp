// Hostile, damaged and lying files through SoundFontLoader::load. Each case
// runs in a child process with bounded memory and processor time, so a
// regression ends that child (and fails the case) rather than the machine.
#include "instruments/SoundFontLoader.h"
#include "support/AllocationCounter.h"
#include "support/ResourceLimits.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace kzr;

namespace
{
// Enough for every case once mended, far below what each took before.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t caseDataBytes = std::int64_t (768) << 20; // the sanitizer's quarantine and redzones
#else
constexpr std::int64_t caseDataBytes = std::int64_t (256) << 20;
#endif
constexpr int caseCpuSeconds = 120;

juce::String repeated (const juce::String& text, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << text;

    return out.toString();
}

// What the result should be: an empty text when it is right, else what is wrong.
using Expectation = std::function<std::string (const LoadResult&)>;

struct HostileFile
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> write; // returns the file to load
    Expectation expectation;
};

juce::File writeText (const juce::File& folder, const char* name, const juce::String& text)
{
    const auto file = folder.getChildFile (name);
    file.replaceWithText (text);
    return file;
}

void writeTone (const juce::File& file)
{
    test::TestTone tone;
    tone.frames = 1000;
    test::writeTestTone (file, tone);
}
} // namespace

TEST (SoundFontLoaderHostile, EveryCaseAnswersWithinBoundedMemory)
{
    const test::TempFolder temporary ("kzr-loader-hostile");
    const auto& folder = temporary.get();
    writeTone (folder.getChildFile ("s.wav"));

    const std::vector<HostileFile> cases = {
        {"many global opcodes over many regions",
         [] (const juce::File& dir)
         {
             juce::MemoryOutputStream text;
             text << "<global>\n";
             for (int i = 0; i < 4000; ++i)
                 text << "opcode" << i << "=value" << i << "\n";
             text << repeated ("<region> sample=s.wav\n", 4000);
             return writeText (dir, "headers.sfz", text.toString());
         },
         [] (const LoadResult& result) -> std::string
         {
             if (result.error != LoadError::ok || result.instrument == nullptr)
                 return "error " + errorName (result.error).toStdString();
             if (result.instrument->regions.size() != 4000)
                 return std::to_string (result.instrument->regions.size()) + " regions";
             return {};
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoadRequest request;
        request.reference = FileReference::forFile (c.write (folder));

        const auto outcome = test::runWithLimits (caseDataBytes, caseCpuSeconds,
                                                  [&]
                                                  {
                                                      const auto result = SoundFontLoader::load (request);
                                                      const auto problem = c.expectation (result);

                                                      if (problem.empty())
                                                          return 0;

                                                      std::cerr << c.name << ": " << problem << std::endl;
                                                      return 1;
                                                  });

        EXPECT_TRUE (outcome.exited && outcome.code == 0) << c.name << ": " << outcome.describe();
    }
}

TEST (SoundFontLoaderHostile, AllocationFailureAnywhereIsAnAnswer)
{
    const test::TempFolder temporary ("kzr-loader-nomem");
    const auto& folder = temporary.get();
    writeTone (folder.getChildFile ("s.wav"));

    // Reading the text needs one allocation larger than the limit below.
    const auto file = writeText (folder, "big.sfz", "<region> sample=s.wav\n" + repeated ("// filler\n", 300000));

    {
        LoadRequest request;
        request.reference = FileReference::forFile (file);

        LoadResult result;
        {
            const test::LargeAllocationFailure failure (1 << 20);
            result = SoundFontLoader::load (request);
        }

        EXPECT_EQ (result.error, LoadError::outOfMemory);
        EXPECT_EQ (result.instrument, nullptr);
    }
}
