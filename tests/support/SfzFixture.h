#pragma once

#include "instruments/BookmarkResolver.h"
#include "instruments/LoadTypes.h"
#include "instruments/SFZDocument.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace kzr::test
{
// A generated test tone: a sine, optionally with a second tone between the
// loop points, and the sampler metadata (unity note, first loop) that WAV
// files carry in their sampler chunk and AIFF files in markers.
struct TestTone
{
    double sampleRate = 44100.0;
    int frames = 4410;
    int channels = 1;
    int bitsPerSample = 16; // 8, 16, 24 or 32 (32 is float in WAV)
    double frequencyHz = 440.0;
    float level = 0.5f;
    int rootKey = -1;             // -1: no sampler metadata
    int loopStart = -1;           // first frame of the loop, -1: no loop
    int loopEnd = -1;             // one past its last frame
    double loopFrequencyHz = 0.0; // tone between the loop points; 0: the same tone
};

// Writes a WAV (or, for a ".aif"/".aiff" name, an AIFF) file with JUCE's
// writers. Creates the parent folder. False when it cannot be written.
bool writeTestTone (const juce::File& file, const TestTone& tone);

// The looped sample of the fixture: a low tone around a loop that holds a
// whole number of cycles of a higher tone, so a player that loops is heard.
namespace sfzfixture
{
    inline constexpr double sampleRate = 44100.0;
    inline constexpr int loopFrames = 11025;
    inline constexpr int loopStart = 4410;
    inline constexpr int loopEnd = 6615; // exclusive: 2205 frames, 50 cycles of the loop tone
    inline constexpr double outerToneHz = 250.0;
    inline constexpr double loopToneHz = 1000.0;
    inline constexpr int loopRootKey = 57;
} // namespace sfzfixture

// SFZ instruments with generated samples, written below a folder:
//
// main.sfz: block and line comments, "#define" ($LOUD, $SOFT, $SAMPLES,
//   used in a value, in default_path and in an included text),
//   default_path=samples/, a global release inherited by every region, and
//   groups that give:
//   - velocity layers on keys 36..47 (root 48): soft.wav at 0..63, loud.wav at 64..127;
//   - off_by groups: key 42 hat_closed.wav (group 1), key 46 hat_open.wav (group 2, off_by 1);
//   - keys 60..72: "Grand Piano C4.wav" (a name with blanks, pitch_keycenter=c4, volume=-3);
//   - keys 73..80: "Case.WAV" for the file case.wav (root 64 from its metadata);
//   - then `#include "inc/common.sfz"`, which gives keys 81..90 loop.wav
//     (root and loop from metadata, path "../samples/loop.wav" found from the
//     included text's own folder) and includes "deeper/leaf.sfz", which sets
//     default_path=../../samples/ and gives keys 91..100 soft.wav with
//     ampeg_attack=0.05 (the global release still inherited).
// self.sfz: one region (samples/soft.wav) and an "#include" of itself.
// missing.sfz: seven regions whose samples do not exist (gone1.wav .. gone7.wav).
struct SfzFixture
{
    juce::File folder;
    juce::File main;
    juce::File selfInclude;
    juce::File missingSamples;
    juce::File samplesFolder;
    juce::File loopedSample; // samples/loop.wav
};

SfzFixture writeSfzFixture (const juce::File& folder);

// Parses an SFZ file or text the way the loader does (state set up, text
// parsed at depth 0, last region completed).
SFZDocument parseSfzFile (const juce::File& file);
SFZDocument parseSfzText (const juce::String& text, const juce::File& folder);

// Parses a text that stands at the root of an imported folder tree (its
// document URI is the folder's "file" URI), as the loader does for a file
// reached through a tree. Needs a resolver (ScopedDocumentResolver).
SFZDocument parseSfzTextInTree (const juce::String& text, const juce::File& treeRoot);

// Loads an SFZ file as the loader does: as a plain file, or (inTree) as a
// file of a folder tree imported at its own folder, which is how a folder
// import names each file it finds. Needs a resolver for a tree
// (ScopedDocumentResolver).
LoadResult loadSfz (const juce::File& file, bool inTree);

// The frame count of each region's sample, in the instrument's region order
// (empty without an instrument): which sample each region found.
std::vector<int> framesOfRegions (const Instrument* instrument);

// Installs a DocumentBookmarkResolver for its lifetime; the previous resolver
// comes back afterwards.
class ScopedDocumentResolver
{
public:
    ScopedDocumentResolver();
    ~ScopedDocumentResolver();

private:
    std::unique_ptr<BookmarkResolver> previous;
};

// Writes a text file below a folder, creating its parent folders.
juce::File writeTextFile (const juce::File& folder, const juce::String& relativePath, const juce::String& text);

// Texts as standard strings, so that a failed comparison prints them all.
std::vector<std::string> lines (const juce::StringArray& texts);
} // namespace kzr::test
