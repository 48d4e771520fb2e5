// Hostile, damaged and lying files through SoundFontLoader::load. Each case
// runs in a child process with bounded memory and processor time, so a
// regression ends that child (and fails the case) rather than the machine.
#include "instruments/Limits.h"
#include "instruments/SFZEngine.h"
#include "instruments/SoundFontLoader.h"
#include "support/AllocationCounter.h"
#include "support/AudioFileWriter.h"
#include "support/ClaimedLength.h"
#include "support/CraftedInstruments.h"
#include "support/LogCapture.h"
#include "support/ResourceLimits.h"
#include "support/Sf2FixtureWriter.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <string>

using namespace kzr;

namespace
{
// Enough for every case once mended, far below what each took before.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::int64_t caseDataBytes = std::int64_t (768) << 20; // the sanitizers' quarantine, redzones and shadows
#else
// The child's data bound is 256 << 20 bytes (256 MiB) in a plain build and 768 MiB under either
// sanitizer. Every case in this file runs under it.
constexpr std::int64_t caseDataBytes = std::int64_t (256) << 20;
#endif
// The dearest case (40,000 defines used on as many lines) takes about 0.3 s of
// processor time in a release build, 2 s under AddressSanitizer and 6.5 s
// under ThreadSanitizer, the others at most half that: each limit keeps a wide
// margin on a loaded machine, where a core shared with other work gives each
// process less per second.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int caseCpuSeconds = 60;
#else
// These are the processor seconds each child may use. A child ended by this limit has not exited
// with code 0, so its case fails.
constexpr int caseCpuSeconds = 30;
#endif

// Concatenates `times` copies of `text` through one stream and returns them as a String. A count
// of zero or less gives an empty text; repeated ("<region>\n", 1000) gives 1,000 lines.
juce::String repeated (const juce::String& text, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << text;

    return out.toString();
}

// What the result should be: an empty text when it is right, else what is wrong.
using Expectation = std::function<std::string (const LoadResult&)>;

// The sample could not be read: a warning names it and nothing is left.
Expectation expectReadFailure (const char* sampleName)
{
    // Only the pointer is captured. Every caller passes a string literal, which lives for the
    // whole program, so the lambda may run later inside the child.
    return [sampleName] (const LoadResult& result) -> std::string
    {
        const auto warning = "Falha ao ler o sample: " + juce::String (sampleName);

        // The error code is checked first, so a wrong code is reported even when the warning is
        // also present.
        if (result.error != LoadError::sampleMissing)
            return "error " + errorName (result.error).toStdString() + ", expected sampleMissing";

        // StringArray::contains compares whole entries, so the warning must equal one entry
        // exactly, prefix included.
        if (!result.warnings.contains (warning))
            return "no warning \"" + warning.toStdString() +
                   "\" in: " + result.warnings.joinIntoString (" | ").toStdString();

        return {};
    };
}

// A 244-byte WAV whose data chunk claims almost 2 GiB.
juce::MemoryBlock lyingWav()
{
    // The WAV is built by hand: 44 bytes of RIFF, fmt and data headers, then 200 bytes of data,
    // 244 in all. JUCE writes these integers little-endian, as RIFF expects. The data size of
    // 0x7fffffe0 bytes is about 1 G frames of 16-bit mono, far beyond the 200 bytes that follow.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (0x7ffffff0);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);   // PCM
    out.writeShort (1);   // mono
    out.writeInt (44100); // rate
    out.writeInt (88200); // bytes per second
    out.writeShort (2);   // frame bytes
    out.writeShort (16);  // bits
    out.write ("data", 4);
    out.writeInt (0x7fffffe0);
    // These are the only real data bytes, a repeating pattern (0, 7, 14, ...) that wraps in a
    // char.
    for (int i = 0; i < 200; ++i)
        out.writeByte ((char) (i * 7));
    return out.getMemoryBlock();
}

// A noisy mono file of `frames` frames cut to `keptBytes` bytes.
juce::File writeCutSample (const juce::File& file, int frames, int bits, size_t keptBytes)
{
    // A fixed seed gives the same noise on every run, so two cases that write the same name with
    // the same sizes write identical bytes.
    juce::Random random (3);
    // nextFloat() - 0.5 lies in [-0.5, 0.5). At 44,100 frames of 16-bit mono this gives 88,200
    // bytes of samples, the 88 KB of one case.
    test::writeAudioFile (file, 44100.0, 1, frames, bits, [&] (int, int) { return random.nextFloat() - 0.5f; });
    juce::MemoryBlock whole;
    file.loadFileAsData (whole);
    // jmin keeps the whole file when keptBytes exceeds its size, so passing 1 << 30 leaves it
    // complete, while 10 * 1024 keeps the header and the first samples up to 10 KB.
    file.replaceWithData (whole.getData(), juce::jmin (keptBytes, whole.getSize()));
    return file;
}

// Describes one case of the first test: its name for the trace, a writer that creates its files in
// the given folder, and the check of the answer.
struct HostileFile
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> write; // returns the file to load
    Expectation expectation;
};

// Written without the toolkit's flush to disk, which makes a large fixture slow.
juce::File writeText (const juce::File& folder, const char* name, const juce::String& text)
{
    const auto file = folder.getChildFile (name);
    // The temporary ofstream is destroyed, closing and flushing the file, at the end of this
    // statement, before the path is returned. Binary mode keeps the UTF-8 bytes unchanged.
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << text.toStdString();
    return file;
}

void writeTone (const juce::File& file)
{
    // Only the frame count is set; every other field keeps test::TestTone's default.
    test::TestTone tone;
    tone.frames = 1000;
    test::writeTestTone (file, tone);
}
} // namespace

TEST (SoundFontLoaderHostile, EveryCaseAnswersWithinBoundedMemory)
{
    // All cases of this test share one folder and the one tone s.wav that their texts name.
    const test::TempFolder temporary ("kzr-loader-hostile");
    const auto& folder = temporary.get();
    writeTone (folder.getChildFile ("s.wav"));

    const std::vector<HostileFile> cases = {
        {"many global opcodes over many regions",
         [] (const juce::File& dir)
         {
             // Every region inherits all 4,000 global opcodes, 16 million pairs if each were
             // copied into each region. The expected answer is still a plain success with 4,000
             // regions.
             juce::MemoryOutputStream text;
             text << "<global>\n";
             for (int i = 0; i < 4000; ++i)
                 text << "opcode" << i << "=value" << i << "\n";
             text << repeated ("<region> sample=s.wav\n", 4000);
             return writeText (dir, "headers.sfz", text.toString());
         },
         [] (const LoadResult& result) -> std::string
         {
             // An ok code with a null instrument also fails.
             if (result.error != LoadError::ok || result.instrument == nullptr)
                 return "error " + errorName (result.error).toStdString();
             if (result.instrument->regions.size() != 4000)
                 return std::to_string (result.instrument->regions.size()) + " regions";
             return {};
         }},
        {"40,000 defines used on 40,000 lines",
         [] (const juce::File& dir)
         {
             juce::MemoryOutputStream text;
             // i % 128 keeps every key within 0..127. The trailing underscore stops one name from
             // being the start of another, as $key1 would be of $key10.
             for (int i = 0; i < 40000; ++i)
                 text << "#define $key" << i << "_ " << (i % 128) << "\n";
             for (int i = 0; i < 40000; ++i)
                 text << "<region> sample=s.wav key=$key" << i << "_\n";
             return writeText (dir, "defines.sfz", text.toString());
         },
         [] (const LoadResult& result) -> std::string
         {
             if (result.error != LoadError::ok || result.instrument == nullptr)
                 return "error " + errorName (result.error).toStdString();
             const auto& regions = result.instrument->regions;
             // These are spot checks. Region 39,999 needs key 39,999 % 128 = 63 and region 1,000
             // needs key 1,000 % 128 = 104, which holds only if each line took its own define.
             if (regions.size() != 40000 || regions[39999].loKey != 39999 % 128 || regions[1000].loKey != 1000 % 128)
                 return "the defines were not applied";
             return {};
         }},
        {"a WAV header that claims 2 GiB of frames",
         [] (const juce::File& dir)
         {
             // The lying WAV is placed beside its SFZ text, which names it by a relative path.
             const auto wav = lyingWav();
             dir.getChildFile ("lying.wav").replaceWithData (wav.getData(), wav.getSize());
             return writeText (dir, "lying.sfz", "<region> sample=lying.wav");
         },
         expectReadFailure ("lying.wav")},
        {"a WAV cut to 10 KB of 88 KB",
         [] (const juce::File& dir)
         {
             // The header stays intact, but only about 10 KB of the 88,200 sample bytes remain.
             writeCutSample (dir.getChildFile ("cut.wav"), 44100, 16, 10 * 1024);
             return writeText (dir, "cut-wav.sfz", "<region> sample=cut.wav");
         },
         expectReadFailure ("cut.wav")},
        {"a FLAC cut to a fifth of its length",
         [] (const juce::File& dir)
         {
             const auto file = dir.getChildFile ("cut.flac");
             // The first call writes the whole FLAC, since 1 << 30 exceeds its size, only so its
             // length can be measured. The second call rewrites it and keeps the first fifth of
             // those bytes.
             writeCutSample (file, 100000, 16, 1 << 30);
             writeCutSample (file, 100000, 16, (size_t) file.getSize() / 5);
             return writeText (dir, "cut-flac.sfz", "<region> sample=cut.flac");
         },
         expectReadFailure ("cut.flac")},
        {"a 400 KB FLAC whose header claims 600 M frames",
         [] (const juce::File& dir)
         {
             // 100,000 frames are really written while the header claims 600,000,000.
             test::claimedlength::writeLyingFlac (dir.getChildFile ("lying.flac"), 100000, 600000000);
             return writeText (dir, "lying-flac.sfz", "<region> sample=lying.flac");
         },
         expectReadFailure ("lying.flac")},
        {"a cut sample beside a whole one",
         [] (const juce::File& dir)
         {
             // This rewrites the cut.wav of an earlier case; with the fixed seed and the same
             // sizes, the bytes are identical.
             writeCutSample (dir.getChildFile ("cut.wav"), 44100, 16, 10 * 1024);
             return writeText (dir, "mixed.sfz", "<region> sample=cut.wav key=60\n<region> sample=s.wav key=62");
         },
         [] (const LoadResult& result) -> std::string
         {
             if (result.error != LoadError::ok || result.instrument == nullptr)
                 return "error " + errorName (result.error).toStdString();
             // The cut sample's region (key 60) must be dropped and the whole one (key 62) left as
             // region 0. The load still answers ok, and a warning names the cut file.
             if (result.instrument->regions.size() != 1 || result.instrument->regions[0].loKey != 62)
                 return "the whole sample's region alone should remain";
             if (!result.warnings.contains ("Falha ao ler o sample: cut.wav"))
                 return "no warning for the cut sample";
             return {};
         }},
        {"a SoundFont sample rate of 0xFFFFFFFF",
         [] (const juce::File& dir)
         {
             // Every sample of the standard fixture gets the largest 32-bit rate. The check
             // accepts only a load that ends with each sample at 44,100 Hz.
             auto fixture = test::Sf2Fixture::standard();
             for (auto& sample : fixture.samples)
                 sample.sampleRate = 0xffffffffu;
             const auto file = dir.getChildFile ("rate.sf2");
             fixture.writeTo (file);
             return file;
         },
         [] (const LoadResult& result) -> std::string
         {
             if (result.error != LoadError::ok || result.instrument == nullptr)
                 return "error " + errorName (result.error).toStdString();
             for (const auto& sample : result.instrument->samples)
                 if (sample.sampleRate != 44100.0)
                     return "sample rate " + std::to_string (sample.sampleRate);
             return {};
         }},
        {"a compressed SoundFont whose odd sample chunk has no pad byte",
         [] (const juce::File& dir)
         {
             // This combines the unpadded odd sample chunk with 0x10 set in each sample's type,
             // the mark of the compressed case. The expected answer is unsupported, so the
             // unpadded chunk must not make the file count as damaged first.
             auto fixture = test::Sf2Fixture::standard();
             fixture.oddSmplWithoutPad = true;
             for (auto& sample : fixture.samples)
                 sample.type |= 0x10;
             const auto file = dir.getChildFile ("compressed.sf3");
             fixture.writeTo (file);
             return file;
         },
         [] (const LoadResult& result) -> std::string
         {
             if (result.error != LoadError::unsupported)
                 return "error " + errorName (result.error).toStdString() + ", expected unsupported";
             // Only the start of the message is compared against this fixed UTF-8 text; anything
             // appended after it is not checked.
             if (!result.getMessage().startsWith (
                     juce::String::fromUTF8 ("Formato n\xc3\xa3o suportado nesta vers\xc3\xa3o")))
                 return "message " + result.getMessage().toStdString();
             return {};
         }},
        {"a SoundFont whose odd sample chunk has no pad byte",
         [] (const juce::File& dir)
         {
             // The same unpadded chunk without the compressed mark must load normally: preset 0,
             // named Pad, with its two samples.
             auto fixture = test::Sf2Fixture::standard();
             fixture.oddSmplWithoutPad = true;
             const auto file = dir.getChildFile ("unpadded.sf2");
             fixture.writeTo (file);
             return file;
         },
         [] (const LoadResult& result) -> std::string
         {
             if (result.error != LoadError::ok || result.instrument == nullptr)
                 return "error " + errorName (result.error).toStdString();
             if (result.instrument->name != "Pad" || result.instrument->samples.size() != 2)
                 return "not the first preset with its two samples";
             return {};
         }},
    };

    // Each case's files are written here in the parent; only the load and its check run inside
    // runWithLimits.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoadRequest request;
        request.reference = FileReference::forFile (c.write (folder));

        // The parent sees only how the child ended, so the lambda turns the check into an exit
        // code: 0 when there is no problem, 1 after printing the problem to stderr.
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

        // A child ended by a limit has not exited, and one that returned 1 has code 1. Both fail
        // here, and describe() tells which happened.
        EXPECT_TRUE (outcome.exited && outcome.code == 0) << c.name << ": " << outcome.describe();
    }
}

namespace
{
// Bytes this process has read from files so far ("rchar" of /proc/self/io).
std::int64_t bytesRead()
{
    // /proc/self/io exists only on Linux. Elsewhere the loop finds no line and the function gives
    // -1, which the second test treats as a failure.
    std::ifstream io ("/proc/self/io");

    // rfind with position 0 tests that the line starts with "rchar:". stoll then skips the blanks
    // after the colon.
    for (std::string line; std::getline (io, line);)
        if (line.rfind ("rchar:", 0) == 0)
            return std::stoll (line.substr (6));

    return -1;
}

// Describes one case of the second test: the writer of the crafted text, the limit phrase the
// refusal must log, the most bytes the load may read, and the bounds to load with.
struct CraftedText
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> write;
    const char* limit;          // as the log line states it
    std::int64_t mostBytesRead; // the parse stops long before the whole file
    // The shipped bounds, or lower ones where reaching a shipped bound costs
    // seconds under the sanitizers.
    limits::SfzLoadBounds bounds = {};
};

// Returns default bounds with only the opcode count replaced.
limits::SfzLoadBounds withOpcodes (std::int64_t opcodes)
{
    limits::SfzLoadBounds bounds;
    bounds.opcodes = opcodes;
    return bounds;
}

// Returns default bounds with only the byte budget for define work replaced.
limits::SfzLoadBounds withDefineWork (std::int64_t bytes)
{
    limits::SfzLoadBounds bounds;
    bounds.defineWorkBytes = bytes;
    return bounds;
}
} // namespace

// Texts that grow without end through "#include", "#define", region headers
// or opcodes, or whose build would not end, are refused as damaged once they
// pass one of the load's limits, with the file's name and the limit in the
// log, having read and kept only what the limits allow (the child's memory is
// bounded as above).
TEST (SoundFontLoaderHostile, TextsPastTheLoadsLimitsAreDamaged)
{
    namespace crafted = test::crafted;
    // MiB is 1,048,576 bytes; mostBytesRead below is given in it.
    constexpr std::int64_t MiB = 1 << 20;

    // Each case passes its limit by a clear margin. 5,000 includes of 64 KB make about 320 MB of
    // text against 33,554,432 bytes (32 MiB). 300,000 defines face 65,536, 200,000 headers face
    // 131,072 regions, and 20 regions of 4,000 opcodes make 80,000 against bounds lowered to
    // 65,536. 100 lines grown by 400 KB each add about 40 MB against 32 MiB. The 1 GB text may
    // read only 1 MiB, so it must be refused before its body is read.
    const std::vector<CraftedText> cases = {
        {"5,000 includes of 64 KB of regions",
         [] (const juce::File& dir) { return crafted::writeIncludeBomb (dir, 5000, 64 * 1024); }, "131072 regioes",
         16 * MiB},
        {"5,000 includes of 64 KB of comments",
         [] (const juce::File& dir) { return crafted::writeIncludeBomb (dir, 5000, 64 * 1024, "// a comment"); },
         "33554432 bytes de texto", 40 * MiB},
        {"a text of 1 GB",
         [] (const juce::File& dir) { return crafted::writeSparseText (dir, "huge.sfz", std::int64_t (1) << 30); },
         "33554432 bytes de texto", MiB},
        {"300,000 defines", [] (const juce::File& dir) { return crafted::writeDefineSet (dir, 300000); },
         "65536 #define", 16 * MiB},
        {"200,000 region headers", [] (const juce::File& dir) { return crafted::writeRegionFlood (dir, 200000); },
         "131072 regioes", 4 * MiB},
        {"one region of 1.1 million opcodes, each of its own name",
         [] (const juce::File& dir) { return crafted::writeRegionFlood (dir, 1, 1100000); }, "65536 nomes de opcode",
         32 * MiB},
        {"20 regions of the same 4,000 opcodes",
         [] (const juce::File& dir) { return crafted::writeRegionFlood (dir, 20, 4000); }, "65536 opcodes", 4 * MiB,
         withOpcodes (65536)},
        {"defines that lengthen 100 lines by 400 KB each",
         [] (const juce::File& dir) { return crafted::writeDefineGrowth (dir, 100, 400); },
         "33554432 bytes acrescentados por #define", MiB},
        {"defines that overflow 2,000 lines",
         [] (const juce::File& dir) { return crafted::writeDefineGrowth (dir, 2000, 2048); },
         "16777216 bytes de trabalho de #define", MiB, withDefineWork (16 * MiB)},
        // The build after the parse: a folder of 1,100 files named through
        // 1,200 links, each listed anew.
        {"one folder named in 1,200 ways",
         [] (const juce::File& dir) { return crafted::writeFolderNamedManyWays (dir, 1100, 1200); },
         "2097152 passos de montagem", MiB},
        // The same through "#include" lines: the parse's lookups count alike.
        {"one folder named in 1,200 ways by includes",
         [] (const juce::File& dir) { return crafted::writeFolderNamedManyWays (dir, 1100, 1200, true); },
         "2097152 passos de montagem", MiB},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own folder and sample, so no case sees another's files.
        const test::TempFolder temporary ("kzr-loader-crafted");
        crafted::writeSample (temporary.get());
        const auto file = c.write (temporary.get());
        LoadRequest request;
        request.reference = FileReference::forFile (file);

        const auto outcome = test::runWithLimits (
            caseDataBytes, caseCpuSeconds,
            [&]
            {
                // The bounds are set inside the child, so only the child's loader state changes.
                // c.bounds outlives the load because c refers into cases.
                SoundFontLoader::setSfzBoundsForTesting (&c.bounds);
                const test::LogCapture log;
                // Bytes read are measured around the load alone, so writing the fixture and
                // starting the capture are not counted.
                const auto before = bytesRead();
                const auto result = SoundFontLoader::load (request);
                const auto read = bytesRead() - before;
                // This is the exact line the refusal must log, with the file's name and the case's
                // limit phrase.
                const auto line = "KZR erro: \"" + file.getFileName() + "\" danificado, recusado: mais de " +
                                  juce::String (c.limit) + " (limite)";
                std::string problem;

                // Only the first failing check is reported, in this order: the answer, then the
                // log line, then the bytes read. A missing /proc reading (before < 0) fails the
                // last check.
                if (result.error != LoadError::corrupted || result.instrument != nullptr)
                    problem = "answer " + errorName (result.error).toStdString() + ", expected corrupted";
                else if (!log.lines().contains (line))
                    problem = "no line \"" + line.toStdString() +
                              "\" in: " + log.lines().joinIntoString (" | ").toStdString();
                else if (before < 0 || read > c.mostBytesRead)
                    problem = std::to_string (read) + " bytes read";

                if (problem.empty())
                    return 0;

                std::cerr << c.name << ": " << problem << std::endl;
                return 1;
            });

        EXPECT_TRUE (outcome.exited && outcome.code == 0) << c.name << ": " << outcome.describe();
    }
}

namespace
{
// Describes one case of the third test: the file to build, the expected answer, every warning in
// order, the check of the instrument, and ceilings on the work the build reports.
struct CraftedBuild
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> write;
    LoadError answer;
    std::vector<std::string> warnings; // all of them, in order
    // What the instrument should be: an empty text when it is right.
    std::function<std::string (const Instrument*)> check;
    int mostListings;       // folders the sample lookup may list
    std::int64_t mostSteps; // work the build may count
    bool inTree = false;    // read as the root of an imported folder tree
    // The default of 1,000 decodes is lowered to 1 for cases built on one damaged file.
    int mostDecodes = 1000; // sample files the build may decode
};

// `count` regions, the n-th playing the n-th of writeNamedSamples's files,
// known by its length (101, 102... frames).
std::function<std::string (const Instrument*)> eachRegionItsOwnFile (size_t count)
{
    // Region i must play a sample of 101 + i frames, so a region that found the wrong file shows
    // up through a wrong length.
    return [count] (const Instrument* instrument) -> std::string
    {
        if (instrument == nullptr || instrument->regions.size() != count)
            return "not " + std::to_string (count) + " regions";

        for (size_t i = 0; i < count; ++i)
            if (instrument->samples[(size_t) instrument->regions[i].sampleIndex].frames != 101 + (int) i)
                return "region " + std::to_string (i) + " plays another file";

        return {};
    };
}

std::function<std::string (const Instrument*)> regionsKept (size_t count)
{
    return [count] (const Instrument* instrument) -> std::string
    {
        // A null instrument counts as zero regions, so a failed build can still pass regionsKept
        // (0).
        const auto kept = instrument != nullptr ? instrument->regions.size() : 0;
        return kept == count ? std::string() : std::to_string (kept) + " regions";
    };
}
} // namespace

// Builds whose work grew with regions times files, regions times shared
// conditions, or regions times a damaged file's length: the same answer as
// ever, from one listing per folder, one lookup per name, one weighing of
// each shared level and one decoding of each file.
TEST (SoundFontLoaderHostile, BuildsDoWorkInProportionToTheirText)
{
    namespace crafted = test::crafted;
    // Each name not found told once, the first five whole.
    auto namesNotFound = [] (int count, const std::function<std::string (int)>& name)
    {
        // For 250 names this gives five named lines and then "245 outros samples nao
        // encontrados."; five names or fewer get no summary line.
        std::vector<std::string> told;

        for (int i = 0; i < std::min (count, 5); ++i)
            told.push_back ("Sample nao encontrado: " + name (i));

        if (count > 5)
            told.push_back (std::to_string (count - 5) + " outros samples nao encontrados.");

        return told;
    };
    const auto climbing = namesNotFound (250,
                                         [] (int i)
                                         {
                                             // Each name climbs its own r<i>/ folder and then
                                             // 2,000 levels of a/, about 4,000 characters of path.
                                             std::string path = "r" + std::to_string (i) + "/";

                                             for (int level = 0; level < 2000; ++level)
                                                 path += "a/";

                                             return path + "x.wav";
                                         });
    const auto deep = namesNotFound (20000,
                                     [] (int i)
                                     {
                                         // Each name has 40 levels of b/ below its own m<i>/. With
                                         // 20,000 names the warnings list five and summarise
                                         // 19,995.
                                         std::string path = "m" + std::to_string (i) + "/";

                                         for (int level = 0; level < 40; ++level)
                                             path += "b/";

                                         return path + "s.wav";
                                     });

    // The ceilings follow how each name is found. Exact names list no folder. Names in another
    // case list their one folder once. An imported tree may count more steps for the same 500
    // samples (10,000 against 6,500).
    const std::vector<CraftedBuild> cases = {
        {"500 samples named in upper case",
         [] (const juce::File& dir) { return crafted::writeNamedSamples (dir, 500, true); },
         LoadError::ok,
         {},
         eachRegionItsOwnFile (500),
         1,
         6500},
        {"the same in an imported folder",
         [] (const juce::File& dir) { return crafted::writeNamedSamples (dir, 500, true); },
         LoadError::ok,
         {},
         eachRegionItsOwnFile (500),
         1,
         10000,
         true},
        {"the same named as they are",
         [] (const juce::File& dir) { return crafted::writeNamedSamples (dir, 500, false); },
         LoadError::ok,
         {},
         eachRegionItsOwnFile (500),
         0,
         3500},
        // Folders named in another case: each folder above a part to
        // match (the top folder, Samples and its 12 banks) listed once.
        {"2,000 samples over 120 folders named in another case",
         [] (const juce::File& dir) { return crafted::writeNestedFolders (dir, 2000, 120, true); },
         LoadError::ok,
         {},
         eachRegionItsOwnFile (2000),
         14,
         30000,
         false,
         2000},
        {"the same in an imported folder",
         [] (const juce::File& dir) { return crafted::writeNestedFolders (dir, 2000, 120, true); },
         LoadError::ok,
         {},
         eachRegionItsOwnFile (2000),
         134, // every folder of the tree that its paths pass, once
         55000,
         true,
         2000},
        {"the same named as they are",
         [] (const juce::File& dir) { return crafted::writeNestedFolders (dir, 2000, 120, false); },
         LoadError::ok,
         {},
         eachRegionItsOwnFile (2000),
         0,
         16000,
         false,
         2000},
        {"10,000 regions naming one missing sample beside 500 files",
         [] (const juce::File& dir) { return crafted::writeMissingSampleFlood (dir, 10000, 500); },
         LoadError::sampleMissing,
         {"Sample nao encontrado: missing.wav"},
         regionsKept (0),
         1,
         15000},
        // Paths of thousands of folders that are not there: the way down
        // stops at the first, and nothing below it is kept.
        {"250 regions whose samples climb 2,000 missing folders each",
         [] (const juce::File& dir) { return crafted::writeClimbingPaths (dir, 250, 2000); }, LoadError::sampleMissing,
         climbing, regionsKept (0), 1, 30000},
        {"20,000 regions each below 40 missing folders of its own",
         [] (const juce::File& dir) { return crafted::writeDeepMissingFolders (dir, 20000, 40, false); },
         LoadError::sampleMissing, deep, regionsKept (0), 1, 180000},
        {"1,000 regions naming one FLAC cut short",
         [] (const juce::File& dir)
         {
             const auto file = dir.getChildFile ("cut.flac");
             writeCutSample (file, 100000, 16, 1 << 30);
             // As in the first test, the file is written whole to be measured, then cut to half.
             // It is named once in <global>, so all 1,000 regions share it, and mostDecodes of 1
             // demands one decode rather than one per region.
             writeCutSample (file, 100000, 16, (size_t) file.getSize() / 2);
             return writeText (dir, "cut.sfz", "<global> sample=cut.flac\n" + repeated ("<region>\n", 1000));
         },
         LoadError::sampleMissing,
         {"Falha ao ler o sample: cut.flac"},
         regionsKept (0),
         0,
         3000,
         false,
         1},
        {"1,000 regions naming one file that is no audio",
         [] (const juce::File& dir)
         {
             // This is plain text under a .wav name. Its single warning must cover all 1,000
             // regions that inherit it.
             dir.getChildFile ("garbage.wav").replaceWithText ("not audio at all");
             return writeText (dir, "garbage.sfz", "<global> sample=garbage.wav\n" + repeated ("<region>\n", 1000));
         },
         LoadError::sampleMissing,
         {"Sample invalido ou formato nao suportado: garbage.wav"},
         regionsKept (0),
         0,
         3000,
         false,
         1},
        {"2,000 shared conditions over 5,000 regions",
         [] (const juce::File& dir) { return crafted::writeSharedConditions (dir, 2000, 5000); },
         LoadError::ok,
         {},
         regionsKept (5000),
         0,
         12000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const test::TempFolder temporary ("kzr-loader-build-work");
        crafted::writeSample (temporary.get());
        const auto file = c.write (temporary.get());

        const auto outcome = test::runWithLimits (
            caseDataBytes, caseCpuSeconds,
            [&]
            {
                // The resolver, the parse and the build all run in the child, so the document and
                // instrument exist only there.
                const test::ScopedDocumentResolver resolver;
                // inTree cases parse the loaded text against its parent folder as an imported
                // tree; other cases parse the file itself.
                auto document = c.inTree ? test::parseSfzTextInTree (file.loadFileAsString(), file.getParentDirectory())
                                         : test::parseSfzFile (file);
                // The build appends to a copy of the parse warnings, so the comparison covers both
                // stages in order.
                auto warnings = document.warnings;
                SFZEngine::Options options;
                // The sample limit is 1 << 30 bytes, 1 GiB per sample.
                options.maxSampleBytes = std::int64_t (1) << 30;
                std::shared_ptr<Instrument> instrument;
                SFZEngine::Report report;
                // report receives the folder listings, steps and decodes that are compared with
                // the case's ceilings.
                const auto answer = SFZEngine::build (document, options, instrument, warnings, &report);
                auto problem = c.check (instrument.get());

                // A wrong answer or wrong warnings replace any problem from check. The work counts
                // are examined only when all three agree, so a count never hides a wrong result.
                if (answer != c.answer)
                    problem = "answer " + errorName (answer).toStdString();
                else if (test::lines (warnings) != c.warnings)
                    problem = "warnings: " + warnings.joinIntoString (" | ").toStdString();
                else if (problem.empty() && (report.folderListings > c.mostListings || report.steps > c.mostSteps ||
                                             report.decodes > c.mostDecodes))
                    problem = std::to_string (report.folderListings) + " folders listed, " +
                              std::to_string (report.steps) + " steps, " + std::to_string (report.decodes) +
                              " files decoded";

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
    // This test runs in the test process itself, not a child; allocation failure is confined to
    // the inner scope.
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
            // Allocations above 1 << 20 bytes fail while failure lives. The text is 22 + 300,000 ×
            // 10 = 3,000,022 bytes, well past that.
            const test::LargeAllocationFailure failure (1 << 20);
            // The result is stored inside the scope and checked after it ends, so gtest's own
            // allocations are not made to fail.
            result = SoundFontLoader::load (request);
        }

        // The failure must come back as outOfMemory with no instrument.
        EXPECT_EQ (result.error, LoadError::outOfMemory);
        EXPECT_EQ (result.instrument, nullptr);
    }
}
