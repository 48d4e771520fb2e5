// Broken and hostile SFZ input: every case ends with an answer (an error or
// warnings), never a crash or a hang. Run under the sanitizers in CI.
#include "instruments/Limits.h"
#include "instruments/SFZEngine.h"
#include "instruments/SFZParser.h"
#include "support/SfzFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kzr;

namespace
{
// Everything one case leaves behind: the parsed document, the build's error and instrument, and
// the warnings of parse and build together.
struct Outcome
{
    SFZDocument document;
    LoadError error = LoadError::ok;
    std::shared_ptr<Instrument> instrument;
    // The parser's warnings first, then whatever SFZEngine::build appends, since parseAndBuild
    // copies the document's list in before building.
    juce::StringArray warnings;

    // Matches by prefix, so a check can name a warning without the file name or line number that
    // follows it.
    bool warned (const juce::String& start) const
    {
        for (const auto& w : warnings)
            if (w.startsWith (start))
                return true;

        return false;
    }
};

// Parses the top-level file with its includes, then builds from the document; the check sees both
// halves, so a case can judge the parse even when the build fails.
Outcome parseAndBuild (const juce::File& top)
{
    Outcome outcome;
    outcome.document = test::parseSfzFile (top);
    outcome.warnings = outcome.document.warnings;
    SFZEngine::Options options;
    // 64 * 1024 * 1024 = 67,108,864 bytes, the sample size handed to the build for every case.
    options.maxSampleBytes = 64 * 1024 * 1024;
    outcome.error = SFZEngine::build (outcome.document, options, outcome.instrument, outcome.warnings);
    return outcome;
}

// Appends `times` copies of `text` to a stream; a count of zero or less gives an empty string.
juce::String repeated (const juce::String& text, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << text;

    return out.toString();
}

// The same seed gives the same bytes on every run, so a failing case repeats; each byte is nextInt
// (256), any value from 0 to 255.
juce::MemoryBlock randomBytes (int size, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock block ((size_t) size);

    for (int i = 0; i < size; ++i)
        block[(size_t) i] = (char) random.nextInt (256);

    return block;
}

// A WAV header with absurd fields in front of a few data bytes.
juce::MemoryBlock hostileWav (int channels, int sampleRate, int bits, juce::uint32 dataBytes, bool samplerChunk)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size claims 0x7fffffff bytes, far more than the header and 64 data bytes written.
    out.writeInt (0x7fffffff);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    // The cast keeps the low 16 bits: 65535 is stored as 0xFFFF and 3000 as itself, both far
    // beyond stereo.
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    // Byte rate is computed in 64 bits and then cut to its low 32, so 65535 channels * 44100 * 16
    // / 8 = 5,780,187,000 wraps to 1,485,219,704 instead of overflowing a signed int.
    out.writeInt ((int) (juce::uint32) ((juce::int64) sampleRate * channels * bits / 8));
    // Block align from the same fields: with 12 bits and one channel it is 12 / 8 = 1, with 0 bits
    // it is 0.
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);

    if (samplerChunk)
    {
        out.write ("smpl", 4);
        // 36 bytes of sampler fields plus one 24-byte loop record, the fifteen ints written below.
        out.writeInt (36 + 24);
        for (int i = 0; i < 3; ++i)
            out.writeInt (0);
        out.writeInt (-1); // unity note far outside 0..127
        for (int i = 0; i < 3; ++i)
            out.writeInt (0);
        out.writeInt (0x7fffffff); // a loop count the chunk cannot hold
        out.writeInt (0);
        out.writeInt (0);
        out.writeInt (0);
        out.writeInt (-10);  // start
        out.writeInt (-100); // end
        out.writeInt (0);
        out.writeInt (0);
    }

    out.write ("data", 4);
    // The declared data size may be far larger (0xffffffff, 0x7fffffff) or smaller (2) than the 64
    // bytes that follow.
    out.writeInt ((int) dataBytes);

    for (int i = 0; i < 64; ++i)
        out.writeByte ((char) i);

    return out.getMemoryBlock();
}

// An AIFF header: the sample rate is an 80-bit float given by its exponent
// (0x400e is 44100 with the mantissa below; 0x7fff is infinite).
juce::MemoryBlock hostileAiff (int channels, int bits, int rateExponent)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // 110 bytes: the form type, the 26-byte COMM chunk, the 16 bytes of SSND header, offset and
    // block size, and 64 data bytes.
    out.writeIntBigEndian (4 + 26 + 16 + 64);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian ((short) channels);
    // The frame count claims 1000 frames though only 64 bytes of sound follow.
    out.writeIntBigEndian (1000);
    out.writeShortBigEndian ((short) bits);
    out.writeShortBigEndian ((short) rateExponent);
    out.writeIntBigEndian ((int) 0xac440000);
    out.writeIntBigEndian (0);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 64);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);

    for (int i = 0; i < 64; ++i)
        out.writeByte ((char) i);

    return out.getMemoryBlock();
}

// One input: `write` puts its files into the shared folder and returns the top-level file, `check`
// judges the Outcome.
struct HostileCase
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> write; // returns the top-level file
    std::function<void (const Outcome&)> check;
};
} // namespace

TEST (SFZHostileInput, EndsWithAnErrorOrWarnings)
{
    // Every case writes into this one folder under its own file names; s.wav is shared by all of
    // them.
    const test::TempFolder temporary ("kzr-sfz-hostile");
    const auto& folder = temporary.get();
    test::TestTone tone;
    // The 1000 frames bound the "huge and odd numbers" case: its end and loop points must fit
    // inside this sample.
    tone.frames = 1000;
    test::writeTestTone (folder.getChildFile ("s.wav"), tone);

    // Turns a name and text into a writer for HostileCase::write; both are captured by value, so
    // the writer outlives this call.
    auto text = [] (const char* name, juce::String content)
    {
        return [name, content] (const juce::File& dir)
        {
            const auto file = dir.getChildFile (name);
            file.replaceWithText (content);
            return file;
        };
    };

    // The same for raw bytes, written exactly as given.
    auto bytes = [] (const char* name, juce::MemoryBlock content)
    {
        return [name, content] (const juce::File& dir)
        {
            const auto file = dir.getChildFile (name);
            file.replaceWithData (content.getData(), content.getSize());
            return file;
        };
    };

    const std::vector<HostileCase> cases = {
        {"unterminated block comment", text ("open.sfz", "<region> sample=s.wav\n/* never closed\n<region> sample=x"),
         [] (const Outcome& o)
         {
             // The comment runs to the end of the text and swallows the second region, yet the
             // load succeeds with the first.
             EXPECT_EQ (o.error, LoadError::ok);
             EXPECT_EQ (o.document.regions.size(), 1u);
         }},
        {"huge and odd numbers",
         text ("huge.sfz", "<region> sample=s.wav lokey=99999999999999999999999 hikey=-99999999999999999999 "
                           "lovel=inf hivel=nan tune=1e999999999999999999 transpose=-9223372036854775808 "
                           "volume=-1e400 amplitude=1e99999 pan=1e39 offset=-9223372036854775808 "
                           "end=9223372036854775807 loop_mode=loop_continuous loop_start=-9223372036854775808 "
                           "loop_end=99999999999999999999999999 group=99999999999999 off_by=-99999999999999 "
                           "seq_position=-99999999999999999999 ampeg_attack=1e39 ampeg_release=1e-99999 "
                           "cutoff=nan resonance=-inf pitch_keytrack=-99999999999999999999 "
                           "locc99999999999999999999999=-5 hicc-7=999999999999999999999"),
         [] (const Outcome& o)
         {
             // ASSERT stops this check before regions[0] could be read from an empty list; the
             // rest requires every overflowing, infinite or NaN value to come out finite and
             // inside the sample.
             ASSERT_EQ (o.error, LoadError::ok);
             ASSERT_EQ (o.instrument->regions.size(), 1u);
             const auto& r = o.instrument->regions[0];
             EXPECT_TRUE (std::isfinite (r.tuneCents));
             EXPECT_TRUE (std::isfinite (r.volumeDb));
             EXPECT_TRUE (std::isfinite (r.ampEnv.attack));
             EXPECT_TRUE (std::isfinite (r.cutoffHz));
             EXPECT_LE (std::abs (r.tuneCents), 9600.0f);
             EXPECT_LE (r.volumeDb, 48.0f);
             EXPECT_GE (r.start, 0);
             EXPECT_LE (r.end, 1000);
             EXPECT_LT (r.loopStart, r.loopEnd);
             EXPECT_LE (r.loopEnd, r.end);
         }},
        {"binary garbage", bytes ("garbage.sfz", randomBytes (256 * 1024, 42)),
         [] (const Outcome& o) { EXPECT_NE (o.error, LoadError::ok); }},
        {"garbage full of headers and equals",
         bytes ("noise.sfz",
                []
                {
                    // Noise mapped onto the characters that drive the parser, so headers, opcodes,
                    // comments, defines and quotes appear at random; the check is empty, only
                    // returning counts.
                    auto block = randomBytes (128 * 1024, 7);
                    const char alphabet[] = "<>=/*#$ \n\r\"region";

                    // sizeof - 1 leaves out the terminating NUL, giving 17 characters, and the
                    // unsigned char cast keeps the byte's index non-negative.
                    for (size_t i = 0; i < block.getSize(); ++i)
                        block[i] = alphabet[(unsigned char) block[i] % (sizeof (alphabet) - 1)];

                    return block;
                }()),
         [] (const Outcome&) {}},
        {"one long line of equals", text ("equals.sfz", "<region> sample=s.wav a" + repeated ("=", 2000000)),
         [] (const Outcome& o) { EXPECT_EQ (o.document.regions.size(), 1u); }},
        {"one long line of opcodes", text ("opcodes.sfz", "<region> sample=s.wav" + repeated (" a=b", 200000)),
         [] (const Outcome& o) { EXPECT_EQ (o.error, LoadError::ok); }},
        {"unclosed headers", text ("angles.sfz", repeated ("<", 1000000) + "\n<region> sample=s.wav"),
         [] (const Outcome& o) { EXPECT_EQ (o.document.regions.size(), 1u); }},
        {"defines that double each other",
         text ("defines.sfz",
               []
               {
                   juce::String t;
                   // Each name is defined as the next name twice, names rising from 'A' in
                   // character code, so expanding $A would double 40 times, 2^40 copies.
                   for (int i = 0; i < 40; ++i)
                       t << "#define $" << juce::String::charToString ((juce::juce_wchar) ('A' + i)) << " $"
                         << juce::String::charToString ((juce::juce_wchar) ('A' + i + 1)) << "$"
                         << juce::String::charToString ((juce::juce_wchar) ('A' + i + 1)) << "\n";
                   return t + "<region> sample=s.wav lokey=$A\n<region> sample=s.wav\n";
               }()),
         [] (const Outcome& o)
         {
             EXPECT_EQ (o.document.regions.size(), 1u);
             EXPECT_TRUE (o.warned ("Linha longa demais depois de #define, ignorada: linha 41"));
         }},
        {"deep includes",
         [] (const juce::File& dir)
         {
             // A chain of 60 files, each a region and an include of the next; the depth limit
             // stops it after nine regions, the top-level text and eight below.
             for (int i = 0; i < 60; ++i)
                 dir.getChildFile ("deep" + juce::String (i) + ".sfz")
                     .replaceWithText ("<region> sample=s.wav\n#include \"deep" + juce::String (i + 1) + ".sfz\"\n");
             return dir.getChildFile ("deep0.sfz");
         },
         [] (const Outcome& o)
         {
             EXPECT_EQ (o.document.regions.size(), 9u);
             EXPECT_TRUE (o.warned ("#include ignorado (profundidade maxima): "));
         }},
        {"every file includes every other",
         [] (const juce::File& dir)
         {
             juce::String includes;
             // Every file includes all six, itself among them.
             for (int i = 0; i < 6; ++i)
                 includes << "#include \"mesh" << i << ".sfz\"\n";
             for (int i = 0; i < 6; ++i)
                 dir.getChildFile ("mesh" + juce::String (i) + ".sfz")
                     .replaceWithText ("<region> sample=s.wav\n" + includes);
             return dir.getChildFile ("mesh0.sfz");
         },
         [] (const Outcome& o)
         {
             // Each text is read once along every path without repeats: 326 readings, not 6^8.
             EXPECT_EQ (o.document.regions.size(), 326u);
             // 1 + 5 + 20 + 60 + 120 + 120 = 326 is the number of ways mesh0 can be followed by
             // distinct other files; an include of a file already on the path is refused as
             // circular.
             EXPECT_TRUE (o.warned ("#include circular ignorado: "));
         }},
        {"each file includes the next many times",
         [] (const juce::File& dir)
         {
             // Fifty includes of the next file in each of eight files would mean 50^8 readings;
             // wide8.sfz is never written, so each reading of wide7 meets it missing.
             for (int i = 0; i < 8; ++i)
                 dir.getChildFile ("wide" + juce::String (i) + ".sfz")
                     .replaceWithText ("<region> sample=s.wav\n" +
                                       repeated ("#include \"wide" + juce::String (i + 1) + ".sfz\"\n", 50));
             return dir.getChildFile ("wide0.sfz");
         },
         [] (const Outcome& o)
         {
             // The limit on files ends the load long before the 50^8 readings.
             EXPECT_TRUE (o.warned ("#include ignorado (arquivos demais): "));
             // Met hundreds of thousands of times, said as often as the limit allows.
             EXPECT_EQ (std::count (o.warnings.begin(), o.warnings.end(), "#include nao encontrado: wide8.sfz"),
                        limits::sfzMaxWarnings);
         }},
        {"thousands of unknown headers",
         [] (const juce::File& dir)
         {
             juce::String t;
             // Each unknown header warns; the document's own list stops at the cap, and the region
             // after them still parses.
             for (int i = 0; i < 5000; ++i)
                 t << "<header" << i << ">\n";
             const auto file = dir.getChildFile ("headers.sfz");
             file.replaceWithText (t + "<region> sample=s.wav\n");
             return file;
         },
         [] (const Outcome& o)
         {
             EXPECT_EQ (o.document.regions.size(), 1u);
             EXPECT_EQ (o.document.warnings.size(), limits::sfzMaxWarnings);
         }},
        {"includes of folders and devices",
         text ("devices.sfz", "#include \"/dev/zero\"\n#include \"/dev/null\"\n"
                              "#include \"..\"\n#include \"\"\n<region> sample=/dev/urandom\n"),
         [] (const Outcome& o)
         {
             // The region's sample is a device, so the build fails; the four includes name a
             // device, an empty device, a folder and an empty path, and the warnings must number
             // exactly five.
             EXPECT_EQ (o.error, LoadError::sampleMissing);
             EXPECT_EQ (o.warnings.size(), 5);
         }},
        {"hostile wave headers",
         [] (const juce::File& dir)
         {
             // Each header breaks a different field: 65535 or 3000 channels, rates of 0 or -5, 0
             // or 12 bits, data sizes beyond or below the bytes present; the AIFF headers give 0
             // or 4 bits, 3000 channels, and an infinite or huge rate.
             const std::vector<juce::MemoryBlock> wavs = {
                 hostileWav (65535, 44100, 16, 0xffffffffu, true),
                 hostileWav (3000, 44100, 16, 100000, false),
                 hostileWav (2, 0, 16, 0x7fffffff, true),
                 hostileWav (1, 44100, 0, 100, false),
                 hostileWav (1, -5, 24, 1000, true),
                 hostileWav (1, 44100, 16, 2, true),
                 hostileWav (1, 44100, 12, 1000, false),
                 hostileAiff (1, 0, 0x400e),
                 hostileAiff (1, 4, 0x400e),
                 hostileAiff (3000, 16, 0x400e),
                 hostileAiff (1, 16, 0x7fff),
                 hostileAiff (2, 16, 0x4fff),
             };
             juce::String sfz;
             for (size_t i = 0; i < wavs.size(); ++i)
             {
                 dir.getChildFile ("bad" + juce::String ((int) i) + ".wav")
                     .replaceWithData (wavs[i].getData(), wavs[i].getSize());
                 sfz << "<region> sample=bad" << (int) i << ".wav\n";
             }
             const auto file = dir.getChildFile ("wavs.sfz");
             file.replaceWithText (sfz);
             return file;
         },
         [] (const Outcome& o)
         {
             // A build that takes no instrument passes; only what does load is bounded.
             if (o.instrument == nullptr)
                 return;

             for (const auto& r : o.instrument->regions)
             {
                 // Root keys stay MIDI notes, even where the smpl chunk gave a unity note of -1.
                 EXPECT_TRUE (r.rootKey >= 0 && r.rootKey <= 127);
             }

             for (const auto& sample : o.instrument->samples)
             {
                 EXPECT_TRUE (sample.sampleRate > 0.0 && sample.sampleRate <= 1.0e7);
                 EXPECT_LE (sample.channels, 2);
             }
         }},
    };

    // SCOPED_TRACE names the case in any failure raised by its check.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // `write` runs first, so the case's files exist before the parse reads them.
        const auto outcome = parseAndBuild (c.write (folder));
        c.check (outcome);
    }
}
