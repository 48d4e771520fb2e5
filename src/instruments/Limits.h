#pragma once

#include <cstddef>
#include <cstdint>

// Fixed limits of instrument loading, in one place.
namespace kzr::limits
{
// Files at least this large are mapped rather than read into memory.
inline constexpr std::int64_t mapThresholdBytes = 4 * 1024 * 1024;

// Instrument loader and its cache.
inline constexpr int loaderGenerationSlots = 64; // layers 0..9 and the audition use the first 11
inline constexpr int loaderStopTimeoutMs = 10000;
inline constexpr std::int64_t cacheBudgetSmallMachineBytes = std::int64_t (512) << 20;
inline constexpr std::int64_t cacheBudgetMaxBytes = std::int64_t (8) << 30;
inline constexpr std::int32_t cacheSmallMachineMiB = 2048; // below this, the small budget
inline constexpr std::int64_t cacheMappedInstrumentCostBytes = std::int64_t (8) << 20;

// SoundFont 2 reader: an INFO sub-chunk and the "pdta" list body at most.
inline constexpr std::int64_t sf2InfoChunkMaxBytes = 1024 * 1024;
inline constexpr std::int64_t sf2PdtaMaxBytes = 64 * 1024 * 1024;
// SoundFont 2 reader: bounds on the RIFF walk, so that a damaged or crafted
// header (a list of gigabytes of empty sub-chunks) is found out at once.
// An INFO list holds a few short texts; a whole file a few dozen chunks
// (three lists, about twenty sub-chunks). Beyond either the file is damaged.
inline constexpr std::int64_t sf2InfoListMaxBytes = 4 * sf2InfoChunkMaxBytes;
inline constexpr int sf2MaxChunks = 4096; // chunk headers walked in one file, every level counted
// Bytes the walk may read besides the sample data: the texts and the "pdta"
// bodies, however many lists repeat them.
inline constexpr std::int64_t sf2MaxHeaderReadBytes = sf2PdtaMaxBytes + sf2InfoListMaxBytes;

// SoundFont 2 reader: records in one table of the "pdta" list (presets,
// zones, generators, modulators, instruments, samples). The tables point
// into each other with 16-bit indices, which reach no further; a table that
// holds more is damaged, refused before its records are read.
inline constexpr std::int64_t sf2MaxRecords = 65536;

// SoundFont 2 builder: bounds on one preset's walk, so that a hostile file
// (many zones naming one large instrument) cannot hang or exhaust the loader.
// Real presets stay far below both.
inline constexpr std::int64_t sf2MaxWalkSteps = 16 * 1024 * 1024; // zones plus generators visited
inline constexpr std::int64_t sf2MaxRegions = 65536;

// SoundFont 2 builder: frames are copied in blocks of this size, asking
// between blocks whether the load should stop.
inline constexpr std::int64_t sf2CopyBlockBytes = 1024 * 1024;

// Mappings of sample files watched at once for a file replaced in place (one
// per file, whatever number of its presets the cache and the layers keep).
inline constexpr int guardedMappingSlots = 1024;

// Seconds of each mapped sample read ahead after a load.
inline constexpr double mappedReadAheadSeconds = 0.3;
} // namespace kzr::limits

// SFZ texts and instruments.
namespace kzr::limits
{
// "#include" at this depth or deeper is not followed.
inline constexpr int sfzMaxIncludeDepth = 8;

// One SFZ load as a whole. Past any of these the file is refused as damaged:
// the parse stops at once, so that no text can cost unbounded time or memory.
// Text read in one load, the included texts counted each time they are read.
// Real instruments, even generated ones of tens of thousands of regions,
// hold a few MB of text.
inline constexpr std::int64_t sfzMaxTextBytes = std::int64_t (32) << 20;
// Regions of one load. The largest public instruments hold tens of thousands
// (several velocity layers, round robins and release samples on 88 keys).
inline constexpr std::size_t sfzMaxRegions = 131072;
// Opcode values one load keeps: every region's own, and every copy of a
// global, master or group level that regions share. A real region holds a
// handful of its own (sample, keys, velocities, round robin), the levels a
// few dozen shared by many regions: tens of thousands of regions keep a few
// hundred thousand.
inline constexpr std::int64_t sfzMaxOpcodes = 1048576;
// "#define" names of one load. Real instruments define a few dozen; the
// automaton that finds them in lines grows with their number.
inline constexpr std::size_t sfzMaxDefines = 65536;
// Bytes by which "#define" substitution may lengthen the lines of one load,
// all lines together: the longer lines are kept as opcode values, so this
// bounds what substitution adds to the parse's memory. Real instruments
// substitute short values: a few bytes per line.
inline constexpr std::int64_t sfzMaxDefineGrowthBytes = std::int64_t (32) << 20;
// Bytes "#define" substitution may copy and scan in one load, all lines
// together (each line is bounded alone below): about a second of work.
inline constexpr std::int64_t sfzMaxDefineWorkBytes = std::int64_t (1) << 30;
// Distinct opcode names of one load. The format's names, their numbered
// families (controllers, curve points, envelope and LFO stages) included,
// give real instruments a few hundred; a text of ever new names is damaged.
inline constexpr std::size_t sfzMaxOpcodeNames = 65536;
// The bounds above of one SFZ load, as the parse checks them: the shipped
// values unless a test lowers them to reach one cheaply under the sanitizers.
struct SfzLoadBounds
{
    std::int64_t textBytes = sfzMaxTextBytes;
    std::size_t regions = sfzMaxRegions;
    std::int64_t opcodes = sfzMaxOpcodes;
    std::size_t defines = sfzMaxDefines;
    std::int64_t defineGrowthBytes = sfzMaxDefineGrowthBytes;
    std::int64_t defineWorkBytes = sfzMaxDefineWorkBytes;
    std::size_t opcodeNames = sfzMaxOpcodeNames;
};
// Distinct opcode names and values one load shares among its regions
// (a real instrument repeats a few hundred); later ones are kept apart.
inline constexpr std::size_t sfzSharedTexts = 65536;
// Warnings of one parse about single lines; more say nothing new (a text
// that includes past the depth limit thousands of times).
inline constexpr int sfzMaxWarnings = 1000;
// Texts read through "#include" in one load: a few files that each include
// the next many times would otherwise be read billions of times.
inline constexpr int sfzMaxIncludedTexts = 4096;
// Answers of the "#include" lookup one load keeps, each path in each folder
// asked for once: a real instrument names a few hundred texts; one of ever
// new paths gains nothing from more, and costs memory and time to keep them.
inline constexpr std::size_t sfzKeptTextAnswers = 4096;
// A line that "#define" substitution would grow beyond this is skipped: a few
// defines that double each other would otherwise need gigabytes.
inline constexpr std::size_t sfzMaxSubstitutedLineBytes = 1 << 20;
// Bytes a line's "#define" substitution may copy and scan: real lines stay
// far below; a line that uses thousands of names that keep creating each
// other is skipped like an overlong one.
inline constexpr std::size_t sfzMaxSubstitutionWorkBytes = std::size_t (64) << 20;
// Work of one SFZ build after its parse, in steps of about a microsecond:
// a region visited, a controller condition weighed, a name probed on the
// disk or a file opened (a step, and its path's bytes sixteen times over:
// the system walks the path folder by folder), a folder entry read (two), a
// child listed through the resolver (eight), and the bytes of the paths the
// file lookup builds, copies or compares (see below); finding the parse's
// included texts counts alike. Past it the file is refused as damaged.
// Sixteen steps for each region the parse may give: a region whose sample
// is a file of its own takes about five (ten when its folders are named in
// another letter case), one whose sample was met before one or two. Real
// instruments, tens of thousands of regions and files in a few folders, take
// a few hundred thousand. Measured with load_bench (Release, on a machine
// shared with other work): the dearest texts, one folder of 1,100 files named
// through 2,000 links and listed anew for each, are refused after 2.5 to 3.3 s
// of processor time and at most 130 MB (plain files; 66 MB in an imported
// tree); a 1 MB text of 250 samples below 2,000 missing folders each is
// answered in 0.07 s and 1 MB.
inline constexpr std::int64_t sfzMaxBuildSteps = 16 * (std::int64_t) sfzMaxRegions;
// The bytes of the paths the SFZ file lookup handles: this many built,
// copied or compared in memory make a build step, and a path handed to the
// system counts this many times its bytes.
inline constexpr std::int64_t sfzBuildStepBytes = 1024;
inline constexpr std::int64_t sfzSystemPathWeight = 16;
// Sample names that cannot be played, told one by one; the rest are summed
// up, missing and unreadable apart.
inline constexpr int sfzReportedSampleProblems = 5;
// Sample files of this many frames or more are refused as too large.
inline constexpr std::int64_t sfzMaxSampleFrames = 2147483639;
// Sample files with more channels are refused: JUCE 7.0.5's WAV and AIFF
// readers loop forever on frames wider than their 5760-byte buffer.
inline constexpr unsigned int sfzMaxFileChannels = 256;
// Sample rates outside (0, this] are not believed; 44100 is used instead.
inline constexpr double sfzMaxSampleRate = 10000000.0;
// A compressed sample file may decode to at most this many times its own
// size; a header that claims more is not believed. Long digital silence,
// the most compressible content, stays well below it.
inline constexpr std::int64_t sfzMaxCompressionRatio = 8192;
// Frames decoded per read through the 16-bit scratch buffer.
inline constexpr int sfzDecodeBlockFrames = 65536;
// The toolkit's Ogg Vorbis reader decodes windows of at most this many
// frames, so reading a whole file's last frames may run into its end.
inline constexpr std::int64_t oggReadWindowFrames = 4096;
// Region tuning (tune + 100 x transpose) stays within this many cents, so that
// the playback increment stays finite and representable.
inline constexpr float sfzMaxTuneCents = 9600.0f;
// Float sample values are kept within this magnitude (about +48 dB over full
// scale) and non-finite ones become 0, so that no gain on the way can make
// them infinite.
inline constexpr float sfzMaxFloatSample = 256.0f;
} // namespace kzr::limits

// Folder listings.
namespace kzr::limits
{
// Names passed over as not UTF-8 that a folder's log line names; the rest
// are counted.
inline constexpr int folderListingNamesShown = 5;
// Folders whose passed-over names the listing remembers, so that a rescan
// passing over the same names says nothing again; past this many it forgets
// them all and starts again.
inline constexpr std::size_t folderListingFoldersRemembered = 4096;
} // namespace kzr::limits
