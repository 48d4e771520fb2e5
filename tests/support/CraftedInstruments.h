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

// A well-formed SoundFont (the test fixture's three presets) whose table `id`
// ("phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen" or "shdr")
// holds `records` records in all, its terminal record included: copies of
// the terminal record fill it, so that every index stays valid; with "phdr",
// every added preset has no zone, a name and a number of its own.
juce::MemoryBlock soundFontWithRecords (const char* id, int records);
// The test fixture's SoundFont with an unknown sub-chunk of `bytes` bytes at
// the end of its "pdta" list: the largest list a reader has to read.
juce::MemoryBlock soundFontWithPdtaFiller (std::int64_t bytes);
} // namespace kzr::test::crafted
