#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Hostile instrument files, built at run time (never stored): SFZ texts that
// grow without end through "#include", "#define" or region headers, and
// SoundFonts whose tables hold more records than the format can index.
namespace kzr::test::crafted
{
// The sample every crafted SFZ names: one second of a quiet tone, 44.1 kHz mono.
inline constexpr const char* sampleName = "t.wav";
bool writeSample (const juce::File& folder);

// `includes` lines '#include "leaf.sfz"' in the returned file, and beside it
// leaf.sfz: `leafBytes` bytes of `leafLine` lines.
juce::File writeIncludeBomb (const juce::File& folder, int includes, int leafBytes,
                             const std::string& leafLine = "<region> sample=t.wav");

// `defines` lines '#define $nameN N', then one region that uses the first
// and one that uses the last.
juce::File writeDefineSet (const juce::File& folder, int defines);

// Ten defines that double each other ("$a" is 1024 copies of a value of
// `valueBytes` bytes), then `lines` region lines that use "$a".
juce::File writeDefineGrowth (const juce::File& folder, int lines, int valueBytes);

// One global header that names the sample, then `regions` region headers,
// sixteen to a line; or, with opcodes, one region to a line with that many
// opcodes of its own, as real instruments give them (keys, velocities,
// round robin, tuning).
juce::File writeRegionFlood (const juce::File& folder, int regions, int opcodesPerRegion = 0);

// Files level0.sfz .. level<levels-1>.sfz: each holds one region and
// includes the next `fanOut` times. Returns level0.sfz.
juce::File writeIncludeChain (const juce::File& folder, int levels, int fanOut);

// A sparse file of `bytes` bytes (zeros but for a first region line) that
// takes no room on the disk.
juce::File writeSparseText (const juce::File& folder, const juce::String& name, std::int64_t bytes);

// `files` sample files "piano_0001.wav" ... (short tones of 101, 102...
// frames, so that each file is known by its length) and an SFZ of one region
// per file on keys 0..127 in turn, naming
// each file as it is ("piano_0001.wav") or, with `upperCase`, all in upper
// case ("PIANO_0001.WAV"), as instruments made where case does not matter do.
juce::File writeNamedSamples (const juce::File& folder, int files, bool upperCase);

// `files` sample files as writeNamedSamples writes them, spread in turn over
// `folders` nested folders "Samples/Bank01/Layer01" ... (ten layers to a
// bank), and an SFZ of one region per file naming each file's folders as
// they are or, with `otherCase`, in lower case ("samples/bank01/layer01"),
// as instruments made where case does not matter do.
juce::File writeNestedFolders (const juce::File& folder, int files, int folders, bool otherCase);

// A global header naming "missing.wav", which does not exist, then `regions`
// region headers one to a line, beside `files` other files in the folder.
juce::File writeMissingSampleFlood (const juce::File& folder, int regions, int files);

// A global header naming the sample with `conditions` conditions "loccN=127"
// that the controllers at rest do not meet (but 11's), a group header that
// meets them all again ("loccN=0"), and `regions` region headers, sixteen to
// a line: every region plays.
juce::File writeSharedConditions (const juce::File& folder, int conditions, int regions);

// A folder "files" of `files` empty files, `links` symbolic links to it
// ("link0", "link1"...), and an SFZ whose regions name a missing sample
// through each link in turn: one folder named in `links` ways. With
// `byIncludes`, its lines include a missing text through each link instead.
juce::File writeFolderNamedManyWays (const juce::File& folder, int files, int links, bool byIncludes = false);

// `regions` regions, one to a line, each naming a sample below `depth`
// missing folders of its own: "r0/a/a/.../x.wav", "r1/a/a/.../x.wav"...
juce::File writeClimbingPaths (const juce::File& folder, int regions, int depth);

// `regions` regions, one to a line, whose samples lie `depth` missing
// folders down: each in a folder of its own ("m0/b/b/.../s.wav"), or with
// `oneFolder` all in the same one ("m/b/b/.../s0.wav", "m/b/b/.../s1.wav"...).
juce::File writeDeepMissingFolders (const juce::File& folder, int regions, int depth, bool oneFolder);

// A WAV file "cut.wav" whose header claims more frames than it holds, named
// by `regions` regions, beside one region that plays the crafted sample.
juce::File writeUnreadableSampleFlood (const juce::File& folder, int regions);

// A well-formed SoundFont (the test fixture's three presets) whose table `id`
// ("phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen" or "shdr")
// holds `records` records in all, its terminal record included: copies of
// the terminal record fill it, so that every index stays valid; with "phdr",
// every added preset has no zone, a name and a number of its own.
juce::MemoryBlock soundFontWithRecords (const char* id, int records);
// The test fixture's SoundFont with an unknown sub-chunk of `bytes` bytes at
// the end of its "pdta" list: the largest list a reader has to read.
juce::MemoryBlock soundFontWithPdtaFiller (std::int64_t bytes);
// `file` with `subChunks` (whole sub-chunks, headers included) put into its
// "pdta" list just before its sub-chunk `id`.
juce::MemoryBlock withSubChunksBefore (const juce::MemoryBlock& file, const char* id,
                                       const juce::MemoryBlock& subChunks);
// The sub-chunk `id` of `file`, its header included.
juce::MemoryBlock subChunkOf (const juce::MemoryBlock& file, const char* id);
} // namespace kzr::test::crafted
