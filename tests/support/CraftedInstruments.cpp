/*
 * Builds stress fixtures for the instrument loaders. On the SFZ side it makes texts that grow
 * through includes, defines, region counts, sample paths, case differences and symbolic links. On
 * the SoundFont side it makes byte images whose pdta tables or list are enlarged. Each SFZ writer
 * puts its files into the given folder and returns the file to open. The SoundFont helpers start
 * from Sf2Fixture::standard(), then either replace a raw table or splice bytes. After splicing
 * they raise the pdta list size and the RIFF size by the same amount.
 */
#include "support/CraftedInstruments.h"

#include "support/Sf2FixtureWriter.h"
#include "support/SfzFixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace kzr::test::crafted
{
namespace
{
    // Written straight, without the toolkit's flush to disk (slow for large files).
    juce::File writeText (const juce::File& folder, const juce::String& name, const std::string& text)
    {
        const auto file = folder.getChildFile (name);
        // The temporary stream truncates any existing file and is flushed and closed at the end of
        // this statement. The file is therefore complete when it is returned.
        std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << text;
        return file;
    }

    // Whole lines are appended until the size reaches `bytes`, so the text can overshoot by up to
    // one line; the reserve allows for that. For example, a 9-character line with bytes = 25 gives
    // 30 bytes, and bytes <= 0 gives empty text.
    std::string repeatedLines (const std::string& line, std::int64_t bytes)
    {
        std::string text;
        text.reserve ((size_t) bytes + line.size() + 1);

        while ((std::int64_t) text.size() < bytes)
            text.append (line).push_back ('\n');

        return text;
    }

    // Size in bytes of one record in each SoundFont pdta table, used to find the terminal record.
    // An id not listed here makes recordBytes.at throw.
    const std::map<std::string, int> recordBytes = {
        {"phdr", 38}, {"pbag", 4},  {"pmod", 10}, {"pgen", 4},  {"inst", 22},
        {"ibag", 4},  {"imod", 10}, {"igen", 4},  {"shdr", 46},
    };
} // namespace

// Writes 44100 frames at level 0.1 under sampleName. Returns false when writeTestTone fails.
bool writeSample (const juce::File& folder)
{
    TestTone tone;
    tone.frames = 44100;
    tone.level = 0.1f;
    return writeTestTone (folder.getChildFile (sampleName), tone);
}

juce::File writeIncludeBomb (const juce::File& folder, int includes, int leafBytes, const std::string& leafLine)
{
    // One leaf of about leafBytes is included `includes` times, so the expanded text is roughly
    // includes * leafBytes while the files on disk stay small.
    writeText (folder, "leaf.sfz", repeatedLines (leafLine, leafBytes));
    std::string top;

    for (int i = 0; i < includes; ++i)
        top += "#include \"leaf.sfz\"\n";

    return writeText (folder, "include-bomb.sfz", top);
}

juce::File writeDefineSet (const juce::File& folder, int defines)
{
    std::string text;

    // Defines $name0 to $name(n-1) with values i % 128. The two regions use the first and the
    // last, so both ends of the set are looked up.
    for (int i = 0; i < defines; ++i)
        text += "#define $name" + std::to_string (i) + " " + std::to_string (i % 128) + "\n";

    text += "<region> sample=t.wav key=$name0\n";
    text += "<region> sample=t.wav key=$name" + std::to_string (defines - 1) + "\n";
    return writeText (folder, "define-set.sfz", text);
}

juce::File writeDefineGrowth (const juce::File& folder, int lines, int valueBytes)
{
    std::string text;

    // $a to $j each expand to two copies of the next name, and $k is valueBytes of 'x'. So $a
    // becomes 2^10 = 1024 copies of $k, and each label line expands to 1024 * valueBytes bytes.
    for (char name = 'a'; name < 'k'; ++name)
        text += std::string ("#define $") + name + " $" + (char) (name + 1) + "$" + (char) (name + 1) + "\n";

    text += "#define $k " + std::string ((size_t) valueBytes, 'x') + "\n";

    for (int i = 0; i < lines; ++i)
        text += "<region> sample=t.wav label=$a\n";

    return writeText (folder, "define-growth.sfz", text);
}

juce::File writeRegionFlood (const juce::File& folder, int regions, int opcodesPerRegion)
{
    static const char* const names[] = {"lokey",        "hikey", "pitch_keycenter", "lovel",  "hivel",
                                        "seq_position", "tune",  "offset",          "volume", "pan"};
    std::string text = "<global> sample=t.wav\n";

    for (int i = 0; i < regions; ++i)
    {
        // With no opcodes, bare region headers are packed 16 to a line, and the last line always
        // ends with a newline. The global header still gives every region its sample.
        if (opcodesPerRegion == 0)
        {
            text += (i % 16 == 15 || i + 1 == regions) ? "<region>\n" : "<region>";
            continue;
        }

        text += "<region>";

        // Keys 21..108 one by one, velocities whole: every region plays.
        const auto key = std::to_string (21 + i % 88);
        const std::string values[] = {key, key, key, "0", "127", "1", "0", "0", "0", "0"};

        // Names cycle through the ten entries. From the eleventh opcode on, a numeric suffix
        // (lokey10, hikey11, ...) makes each name distinct.
        for (int o = 0; o < opcodesPerRegion; ++o)
            text += " " + std::string (names[o % 10]) + (o < 10 ? "" : std::to_string (o)) + "=" + values[o % 10];

        text += "\n";
    }

    return writeText (folder, "region-flood.sfz", text);
}

juce::File writeNamedSamples (const juce::File& folder, int files, bool upperCase)
{
    std::string text;

    for (int i = 1; i <= files; ++i)
    {
        char name[32];
        std::snprintf (name, sizeof (name), "piano_%04d.wav", i);
        TestTone tone;
        // Each file gets a different length (101, 102, ... frames), so two files can be told apart
        // after loading.
        tone.frames = 100 + i;
        writeTestTone (folder.getChildFile (name), tone);

        auto written = std::string (name);

        // The SFZ then names each file in a different case from the disk, for example
        // PIANO_0001.WAV for piano_0001.wav.
        if (upperCase)
            std::transform (written.begin(), written.end(), written.begin(),
                            [] (unsigned char c) { return (char) std::toupper (c); });

        text += "<region> sample=" + written + " key=" + std::to_string (i % 128) + "\n";
    }

    return writeText (folder, upperCase ? "upper.sfz" : "exact.sfz", text);
}

juce::File writeNestedFolders (const juce::File& folder, int files, int folders, bool otherCase)
{
    std::string text;

    for (int i = 1; i <= files; ++i)
    {
        // Files go round-robin into `folders` leaf folders numbered by tens and units. For
        // example, leaf 23 becomes Bank03/Layer04.
        const auto leaf = (i - 1) % folders;
        char path[64];
        std::snprintf (path, sizeof (path), "Samples/Bank%02d/Layer%02d/piano_%04d.wav", leaf / 10 + 1, leaf % 10 + 1,
                       i);
        TestTone tone;
        tone.frames = 100 + i;
        writeTestTone (folder.getChildFile (path), tone);

        auto written = std::string (path);

        // The folders in lower case, the file's name as it is.
        if (otherCase)
        {
            // Everything before the last slash is lowered, so Samples/Bank03/Layer04/ becomes
            // samples/bank03/layer04/ while the file name keeps its case.
            const auto folderPart = written.rfind ('/');
            std::transform (written.begin(), written.begin() + (std::ptrdiff_t) folderPart, written.begin(),
                            [] (unsigned char c) { return (char) std::tolower (c); });
        }

        text += "<region> sample=" + written + " key=" + std::to_string (i % 128) + "\n";
    }

    return writeText (folder, otherCase ? "nested-other-case.sfz" : "nested-exact.sfz", text);
}

juce::File writeMissingSampleFlood (const juce::File& folder, int regions, int files)
{
    // Empty .wav files lie beside the SFZ, while every region names missing.wav through the global
    // header.
    for (int i = 0; i < files; ++i)
        writeText (folder, "beside_" + juce::String (i) + ".wav", {});

    std::string text = "<global> sample=missing.wav\n";

    for (int i = 0; i < regions; ++i)
        text += "<region>\n";

    return writeText (folder, "missing-flood.sfz", text);
}

juce::File writeSharedConditions (const juce::File& folder, int conditions, int regions)
{
    std::string text = "<global> sample=t.wav";

    // The global header sets each locc to 127 and the group sets it back to 0, so every region
    // inherits `conditions` conditions from two levels.
    for (int i = 0; i < conditions; ++i)
        text += " locc" + std::to_string (i) + "=127";

    text += "\n<group>";

    for (int i = 0; i < conditions; ++i)
        text += " locc" + std::to_string (i) + "=0";

    text += "\n";

    for (int i = 0; i < regions; ++i)
        text += (i % 16 == 15 || i + 1 == regions) ? "<region>\n" : "<region>";

    return writeText (folder, "shared-conditions.sfz", text);
}

juce::File writeFolderNamedManyWays (const juce::File& folder, int files, int links, bool byIncludes)
{
    const auto target = folder.getChildFile ("files");
    target.createDirectory();

    for (int i = 0; i < files; ++i)
        writeText (target, "f" + juce::String (i) + ".wav", {});

    std::string text = "<global> key=60\n";

    for (int i = 0; i < links; ++i)
    {
        const auto link = "link" + juce::String (i);
        // Every link points at the same folder, so link0/, link1/, ... are distinct paths to one
        // directory. The file each path names does not exist there.
        target.createSymbolicLink (folder.getChildFile (link), false);
        text += byIncludes ? "#include \"" + link.toStdString() + "/missing.sfzh\"\n"
                           : "<region> sample=" + link.toStdString() + "/missing.wav\n";
    }

    return writeText (folder, "many-ways.sfz", text);
}

juce::File writeClimbingPaths (const juce::File& folder, int regions, int depth)
{
    std::string climb;

    for (int i = 0; i < depth; ++i)
        climb += "a/";

    std::string text;

    // Each region names its own first folder r<i> followed by `depth` levels of a/. None of these
    // folders is created.
    for (int i = 0; i < regions; ++i)
        text += "<region> sample=r" + std::to_string (i) + "/" + climb + "x.wav\n";

    return writeText (folder, "climbing.sfz", text);
}

juce::File writeDeepMissingFolders (const juce::File& folder, int regions, int depth, bool oneFolder)
{
    std::string deep;

    for (int i = 0; i < depth; ++i)
        deep += "b/";

    std::string text;

    for (int i = 0; i < regions; ++i)
    {
        const auto n = std::to_string (i);
        // With oneFolder, all regions share m/b/.../ and differ only in file name. Otherwise each
        // region has its own top folder m<i> under the same deep path.
        text += "<region> sample=" + (oneFolder ? "m/" + deep + "s" + n : "m" + n + "/" + deep + "s") + ".wav\n";
    }

    return writeText (folder, oneFolder ? "deep-one-folder.sfz" : "deep-folders.sfz", text);
}

juce::File writeUnreadableSampleFlood (const juce::File& folder, int regions)
{
    // A whole file, then cut to a tenth: its header still claims every frame.
    const auto cut = folder.getChildFile ("cut.wav");
    TestTone tone;
    tone.frames = 44100;
    writeTestTone (cut, tone);
    juce::MemoryBlock whole;
    cut.loadFileAsData (whole);
    // Keeps the first tenth of the bytes, header included.
    cut.replaceWithData (whole.getData(), whole.getSize() / 10);

    // The first region plays the whole sample. The group then switches to cut.wav, so every
    // following bare region names the truncated file.
    std::string text = std::string ("<region> sample=") + sampleName + " key=60\n<group> sample=cut.wav key=62\n";

    for (int i = 0; i < regions; ++i)
        text += "<region>\n";

    return writeText (folder, "unreadable-flood.sfz", text);
}

juce::File writeIncludeChain (const juce::File& folder, int levels, int fanOut)
{
    // Each level includes the next fanOut times, so level k is reached fanOut^k times. For
    // example, 3 levels with fanOut 10 expand to 1 + 10 + 100 region lines.
    for (int level = 0; level < levels; ++level)
    {
        std::string text = "<region> sample=t.wav\n";

        if (level + 1 < levels)
            for (int i = 0; i < fanOut; ++i)
                text += "#include \"level" + std::to_string (level + 1) + ".sfz\"\n";

        writeText (folder, "level" + juce::String (level) + ".sfz", text);
    }

    return folder.getChildFile ("level0.sfz");
}

juce::File writeSparseText (const juce::File& folder, const juce::String& name, std::int64_t bytes)
{
    const auto file = writeText (folder, name, "<region> sample=t.wav\n");
    // Reopened with in | out so the stream does not truncate. Writing one newline at bytes - 1
    // extends the file to `bytes` bytes, and the gap reads as zero bytes.
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp (bytes - 1);
    out.put ('\n');
    return file;
}

juce::MemoryBlock soundFontWithRecords (const char* id, int records)
{
    auto fixture = Sf2Fixture::standard();
    const auto size = recordBytes.at (id);

    // The table as the fixture writes it.
    const auto plain = fixture.build();
    // findChunk gives the offset of the chunk header: a 4-byte id, then the 4-byte body size, with
    // the body starting at +8.
    const auto at = sf2bytes::findChunk (plain, id);
    const auto bodyBytes = sf2bytes::getU32 (plain, at + 4);
    const auto* body = static_cast<const std::uint8_t*> (plain.getData()) + at + 8;
    std::vector<std::uint8_t> table (body, body + bodyBytes);

    // Copies of the terminal record go just before it, so that every index
    // stays where it was and none falls.
    const std::vector<std::uint8_t> terminal (table.end() - size, table.end());
    // Only the shortfall is added. For example, a 5-record phdr table (190 bytes) with records =
    // 100 gains 95 copies, and a request at or below the current count adds none.
    const auto copies = std::max (0, records - (int) (table.size() / (size_t) size));
    std::vector<std::uint8_t> added ((size_t) copies * (size_t) size);

    for (int i = 0; i < copies; ++i)
    {
        auto* record = added.data() + (size_t) i * (size_t) size;
        std::memcpy (record, terminal.data(), (size_t) size);

        // Preset copies get distinct names, programs and banks so that none collide. For example,
        // copy 200 gets program 72 and bank 2.
        if (std::strcmp (id, "phdr") == 0)
        {
            const auto name = "Preset " + std::to_string (i);
            std::memset (record, 0, 20);
            std::memcpy (record, name.data(), std::min<size_t> (name.size(), 20));
            record[20] = (std::uint8_t) (i % 128);           // program
            record[22] = (std::uint8_t) (1 + i / 128 % 127); // bank, after the fixture's
        }
    }

    // The copies go in front of the terminal record, which stays last. The fixture then rebuilds
    // from rawTables.
    table.insert (table.end() - size, added.begin(), added.end());
    fixture.rawTables[id] = table;
    return fixture.build();
}

juce::MemoryBlock soundFontWithPdtaFiller (std::int64_t bytes)
{
    auto file = Sf2Fixture::standard().build();
    const auto pdta = sf2bytes::findList (file, "pdta");
    const auto listEnd = pdta + 8 + (std::int64_t) sf2bytes::getU32 (file, pdta + 4);
    // The chunk header, the body, and one pad byte when the body is odd, as RIFF keeps chunks at
    // even sizes. For example, bytes = 5 gives 14.
    const auto added = 8 + bytes + (bytes & 1);

    // The block starts zero-filled, so the body and the pad byte are zeros behind the "junk" id
    // and its size.
    juce::MemoryBlock filler ((size_t) added, true);
    std::memcpy (filler.getData(), "junk", 4);
    sf2bytes::putU32 (filler, 4, (std::uint32_t) bytes);

    juce::MemoryBlock result;
    // Splices the filler at the end of the pdta list, then raises both the list size and the RIFF
    // size at offset 4 by `added`.
    result.append (file.getData(), (size_t) listEnd);
    result.append (filler.getData(), filler.getSize());
    result.append (static_cast<const char*> (file.getData()) + listEnd, file.getSize() - (size_t) listEnd);
    sf2bytes::putU32 (result, pdta + 4, sf2bytes::getU32 (result, pdta + 4) + (std::uint32_t) added);
    sf2bytes::putU32 (result, 4, sf2bytes::getU32 (result, 4) + (std::uint32_t) added);
    return result;
}
juce::MemoryBlock withSubChunksBefore (const juce::MemoryBlock& file, const char* id,
                                       const juce::MemoryBlock& subChunks)
{
    const auto pdta = sf2bytes::findList (file, "pdta");
    const auto at = sf2bytes::findChunk (file, id);
    // subChunks go in front of chunk `id` unchanged and without padding. The list and RIFF sizes
    // grow by their exact size.
    const auto added = (std::uint32_t) subChunks.getSize();

    juce::MemoryBlock result;
    result.append (file.getData(), (size_t) at);
    result.append (subChunks.getData(), subChunks.getSize());
    result.append (static_cast<const char*> (file.getData()) + at, file.getSize() - (size_t) at);
    sf2bytes::putU32 (result, pdta + 4, sf2bytes::getU32 (result, pdta + 4) + added);
    sf2bytes::putU32 (result, 4, sf2bytes::getU32 (result, 4) + added);
    return result;
}

juce::MemoryBlock subChunkOf (const juce::MemoryBlock& file, const char* id)
{
    const auto at = sf2bytes::findChunk (file, id);
    const auto bytes = 8 + (std::int64_t) sf2bytes::getU32 (file, at + 4);
    // Copies the chunk with its header and its pad byte. For example, a 7-byte body gives 8 + 7 +
    // 1 = 16 bytes, a whole chunk that withSubChunksBefore can splice elsewhere.
    return juce::MemoryBlock (static_cast<const char*> (file.getData()) + at, (size_t) (bytes + (bytes & 1)));
}
} // namespace kzr::test::crafted
