/*
 * Parses a SoundFont 2 RIFF file into the fields of SF2File. open picks the source: a mapping when
 * openMapped succeeds, otherwise a stream. Either way openStream runs parseRiff, which walks the
 * top-level chunks and LIST sub-chunks under a WalkBudget, reads the INFO texts, notes where smpl
 * lies and passes the pdta list to parsePdta. parsePdta first locates each table by its header,
 * then reads and decodes it, checks that zone and generator indices only move forward within their
 * tables, and ends with buildPresetList, which orders the presets by bank and program.
 * buildInstrument hands the parsed tables to SF2InstrumentBuilder.
 */
#include "instruments/SF2File.h"

#include "instruments/Limits.h"
#include "instruments/SF2InstrumentBuilder.h"
#include "instruments/SharedMappings.h"
#include "instruments/SoundFileAccess.h"
#include "instruments/TextFromFileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kzr
{
namespace
{
    std::uint16_t le16 (const std::uint8_t* p)
    {
        // Little-endian: bytes 0x34, 0x12 give 0x1234.
        return (std::uint16_t) (p[0] | (p[1] << 8));
    }

    std::uint32_t le32 (const std::uint8_t* p)
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) |
               ((std::uint32_t) p[3] << 24);
    }

    bool isTag (const std::uint8_t* p, const char* tag)
    {
        // Compares exactly four bytes, so tag needs no terminator and p need not be one.
        return std::memcmp (p, tag, 4) == 0;
    }

    bool readAt (juce::InputStream& in, std::int64_t position, void* dest, int bytes)
    {
        // False on a failed seek or a short read; on success the stream is left just past the
        // bytes read, which later reads rely on.
        return in.setPosition (position) && in.read (dest, bytes) == bytes;
    }

    void copyName (char (&dest)[21], const std::uint8_t* source)
    {
        // Names fill all 20 bytes in the file and may lack a terminator, so the 21st byte always
        // ends the copy.
        std::memcpy (dest, source, 20);
        dest[20] = 0;
    }

    // Decodes a table of fixed-size records (a body of a whole number of them).
    template <typename Record, typename Decode>
    void decodeTable (std::vector<Record>& table, const std::uint8_t* body, std::int64_t size, int recordBytes,
                      Decode decodeOne)
    {
        // Integer division drops a trailing partial record: 76 bytes of 38-byte records give 2.
        // parsePdta rejects bodies that are not whole multiples before they reach here.
        table.assign ((size_t) (size / recordBytes), Record{});
        for (size_t i = 0; i < table.size(); ++i)
            decodeOne (table[i], body + i * (size_t) recordBytes);
    }

    // Zone indices of consecutive headers never decrease and stay below the
    // zone count; generator indices of consecutive zones likewise, up to the
    // generator count.
    template <typename Header>
    bool zoneIndicesValid (const std::vector<Header>& headers, const std::vector<SF2File::Bag>& bags)
    {
        // Only neighbouring pairs are compared, so an index that never decreases and whose last
        // value is below bags.size() keeps every later one in range too.
        for (size_t i = 0; i + 1 < headers.size(); ++i)
            if (headers[i + 1].bagIndex < headers[i].bagIndex || (size_t) headers[i + 1].bagIndex + 1 > bags.size())
                return false;
        return true;
    }

    bool generatorIndicesValid (const std::vector<SF2File::Bag>& bags, const std::vector<SF2File::Gen>& gens)
    {
        // A generator index may equal gens.size(), unlike zone indices: a zone can start just past
        // the last generator and own none.
        for (size_t i = 0; i + 1 < bags.size(); ++i)
            if (bags[i + 1].genIndex < bags[i].genIndex || (size_t) bags[i + 1].genIndex > gens.size())
                return false;
        return true;
    }

    // A chunk header that could be real: a printable id and a body that fits.
    bool plausibleChunkAt (juce::InputStream& in, std::int64_t position, std::int64_t limit)
    {
        // Zero-initialised so a failed read leaves no stale bytes to be judged.
        std::uint8_t header[8]{};

        if (position + 8 > limit || !readAt (in, position, header, 8))
            return false;

        // Each id byte must be printable ASCII (space to tilde); anything else means this offset
        // is not a chunk start.
        for (int i = 0; i < 4; ++i)
            if (header[i] < 0x20 || header[i] > 0x7e)
                return false;

        // The declared body must end within limit, otherwise a chunk start here would not be
        // believable.
        return position + 8 + (std::int64_t) le32 (header + 4) <= limit;
    }

    // Where the chunk after one of `size` bytes ending at `end` starts: after
    // the pad byte of an odd size, as RIFF asks, unless no chunk can start
    // there but one can right at `end`. Many files leave the pad byte out
    // (the sample list of common compressed SoundFonts among them).
    std::int64_t nextChunkPosition (juce::InputStream& in, std::int64_t end, std::int64_t size, std::int64_t limit)
    {
        // Even sizes have no pad byte, so nothing needs guessing.
        if ((size & 1) == 0)
            return end;

        // Example: a 5-byte chunk ending at 105. If nothing plausible starts at 106 but something
        // does at 105, the pad is taken as missing and 105 is returned; in every other case 106 is
        // returned.
        if (!plausibleChunkAt (in, end + 1, limit) && plausibleChunkAt (in, end, limit))
            return end;

        return end + 1;
    }

    // What the RIFF walk may still do before the file counts as damaged: read
    // so many chunk headers, and so many bytes of texts and "pdta" bodies.
    struct WalkBudget
    {
        // Each call to takeChunk uses one; with N left, exactly N more calls succeed.
        int chunksLeft = limits::sf2MaxChunks;
        std::int64_t bytesLeft = limits::sf2MaxHeaderReadBytes;

        bool takeChunk() noexcept { return --chunksLeft >= 0; }

        bool takeBytes (std::int64_t bytes) noexcept
        {
            // Subtracts first, so a single request larger than what is left fails at once.
            bytesLeft -= bytes;
            return bytesLeft >= 0;
        }
    };

    // The record size of a "pdta" table by its id; 0 for other sub-chunks.
    int recordBytesOf (const std::uint8_t* id)
    {
        // The modulator tables are listed so parsePdta can bound their record counts, even though
        // it never decodes them.
        static const std::pair<const char*, int> tables[] = {
            {"phdr", SF2File::phdrBytes}, {"pbag", SF2File::bagBytes},  {"pmod", SF2File::modBytes},
            {"pgen", SF2File::genBytes},  {"inst", SF2File::instBytes}, {"ibag", SF2File::bagBytes},
            {"imod", SF2File::modBytes},  {"igen", SF2File::genBytes},  {"shdr", SF2File::shdrBytes},
        };

        for (const auto& [tag, bytes] : tables)
            if (isTag (id, tag))
                return bytes;

        return 0;
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    void log (const juce::String& line)
    {
        juce::Logger::writeToLog (line);
    }
} // namespace

// Defined here, though defaulted, so the members are destroyed where their types are complete.
SF2File::~SF2File() = default;

LoadError SF2File::open (const FileReference& reference)
{
    try
    {
        // Plain paths are checked with stat and opened by name; bookmarked references go through
        // SoundFileAccess.
        if (!SoundFileAccess::usesBookmark (reference))
        {
            if (reference.path.isEmpty() || !SoundFileAccess::isPathUsable (reference.path))
                return LoadError::fileNotFound;

            // Opening a FIFO or a device would block the loader thread for good.
            struct stat status
            {
            };
            // Any stat failure is reported as cannotOpen rather than fileNotFound, because the
            // path already passed isPathUsable.
            if (::stat (reference.path.toRawUTF8(), &status) != 0 || !S_ISREG (status.st_mode))
                return LoadError::cannotOpen;

            const auto file = juce::File::createFileWithoutCheckingPath (reference.path);
            const auto mapped = openMapped (FileReference::forFile (file));
            // openMapped returns cannotOpen whenever it does not map, files under the threshold
            // included; only then is a stream tried. Any other result, ok or a parse error, is
            // final.
            if (mapped != LoadError::cannotOpen)
                return mapped;

            auto input = std::make_unique<juce::FileInputStream> (file);
            if (input->failedToOpen() || input->getStatus().failed())
                return LoadError::cannotOpen;
            return openStream (std::move (input));
        }

        // For bookmarks the existence check goes through SoundFileAccess, since the path may not
        // be usable directly.
        if (!SoundFileAccess::exists (reference))
            return LoadError::fileNotFound;

        const auto mapped = openMapped (reference);
        if (mapped != LoadError::cannotOpen)
            return mapped;

        auto input = SoundFileAccess::open (reference);
        if (input == nullptr)
            return LoadError::cannotOpen;
        return openStream (std::move (input));
    }
    catch (const std::bad_alloc&)
    {
        // open itself has no other state to undo; only opened is forced back to false.
        opened = false;
        return LoadError::outOfMemory;
    }
}

LoadError SF2File::openMapped (const FileReference& reference)
{
    // The path was already checked in open; it is checked again because openMapped may be reached
    // with a bookmark reference whose path is all that is usable.
    const bool plainPath = !SoundFileAccess::usesBookmark (reference);
    int descriptor = -1;
    int openErrno = 0;

    if (plainPath)
    {
        if (reference.path.isEmpty() || !SoundFileAccess::isPathUsable (reference.path))
        {
            log ("KZR map: " + quoted (reference.fileName) + " sem mapeamento - caminho nao existe: " + reference.path);
            return LoadError::cannotOpen;
        }
        descriptor = ::open (reference.path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
        // Saved straight after open(), before logging can overwrite errno.
        openErrno = errno;
    }
    else if (reference.bookmark.isNotEmpty() &&
             !(reference.path.isNotEmpty() && SoundFileAccess::isPathUsable (reference.path)))
    {
        // A descriptor comes from the resolver only when the path is not usable; with a usable
        // path, or no bookmark, descriptor stays -1 and the failure is logged below.
        if (auto& resolver = SoundFileAccess::resolverSlot(); resolver != nullptr)
            descriptor = resolver->openFileDescriptor (reference.bookmark);
        else
            log ("KZR fd: nenhum resolver instalado");
    }

    // Each failure to get a descriptor is logged with the file name, the cause, whether a bookmark
    // or a path was used, and the storage description when there is one.
    if (descriptor < 0)
    {
        auto line = "KZR map: " + quoted (reference.fileName) + " sem mapeamento - ";
        line << (plainPath ? "open() falhou: " + juce::String (std::strerror (openErrno))
                           : juce::String ("o provedor nao deu descritor"));
        line << (reference.bookmark.isNotEmpty() ? " [bookmark]" : " [path]");
        if (const auto storage = SoundFileAccess::describeStorage (reference); storage.isNotEmpty())
            line << " em " << storage;
        log (line);
        return LoadError::cannotOpen;
    }

    struct stat status
    {
    };
    if (::fstat (descriptor, &status) != 0)
    {
        log ("KZR map: " + quoted (reference.fileName) + " sem mapeamento - fstat falhou");
        ::close (descriptor);
        return LoadError::cannotOpen;
    }

    // Smaller files are not mapped: closing and returning cannotOpen makes open fall back to a
    // stream.
    if ((std::int64_t) status.st_size < limits::mapThresholdBytes)
    {
        ::close (descriptor);
        return LoadError::cannotOpen;
    }

    // The mapping keeps the descriptor, to notice a rewrite in place; one
    // in use for the file already, or a failed mapping, closes it.
    auto file = sharedmappings::mapFile (descriptor, (std::int64_t) status.st_size);
    if (file == nullptr)
    {
        // Read straight after mapFile fails, before the string building below can change it.
        const int mapErrno = errno;
        log ("KZR map: " + quoted (reference.fileName) +
             " sem mapeamento - mmap falhou: " + juce::String (std::strerror (mapErrno)));
        return LoadError::cannotOpen;
    }

    // A mapped file that does not parse is not retried through a stream.
    return openMapping (std::move (file));
}

LoadError SF2File::openStream (std::unique_ptr<juce::InputStream> input)
{
    // Clears any earlier mapping and marks the file unopened before parsing, so a failure never
    // leaves stale state that looks valid.
    mapping.reset();
    opened = false;
    stream = std::move (input);
    if (stream == nullptr)
        return LoadError::cannotOpen;

    try
    {
        // opened becomes true only when the whole RIFF walk and pdta check succeed.
        const auto result = parseRiff();
        opened = result == LoadError::ok;
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return LoadError::outOfMemory;
    }
}

LoadError SF2File::openMapping (std::shared_ptr<const MappedFile> file)
{
    // A mapping without data or with a negative size cannot back a stream.
    if (file == nullptr || file->data == nullptr || file->size < 0)
        return LoadError::cannotOpen;

    // The final false tells MemoryInputStream not to copy, so the stream reads the mapped pages in
    // place; this is why the mapping must outlive the stream.
    auto result = openStream (std::make_unique<juce::MemoryInputStream> (file->data, (size_t) file->size, false));
    if (result == LoadError::ok)
    {
        // Kept only on success, so parsed offsets such as smplOffset can later be read from the
        // mapping.
        mapping = std::move (file);
        return result;
    }

    // The stream reads the mapping: it goes first.
    stream.reset();
    return result;
}

LoadError SF2File::parseRiff()
{
    auto& in = *stream;
    // getTotalLength may be negative when the length is unknown; each comparison with total below
    // is guarded for that.
    const auto total = in.getTotalLength();

    if (total >= 0 && total < 12)
        return LoadError::invalidFormat;

    std::uint8_t header[12]{};
    if (!readAt (in, 0, header, 12) || !isTag (header, "RIFF") || !isTag (header + 8, "sfbk"))
        return LoadError::invalidFormat;

    // The RIFF size excludes its own 8-byte header. Example: a size of 1000 gives limit 1008,
    // which a 900-byte file cuts to 900.
    auto limit = (std::int64_t) le32 (header + 4) + 8;
    if (total >= 0 && total < limit)
        limit = total;
    // Twelve bytes of RIFF header plus at least one 8-byte chunk header are needed.
    if (limit < 20)
        return LoadError::corrupted;

    bool sawSdta = false, sawPdta = false;
    WalkBudget budget;

    for (std::int64_t position = 12; position + 8 <= limit;)
    {
        std::uint8_t chunk[8]{};
        if (!budget.takeChunk() || !readAt (in, position, chunk, 8))
            return LoadError::corrupted;

        // Widened to 64 bits, so end cannot overflow even for a size near 4 GiB.
        const std::int64_t size = le32 (chunk + 4);
        const auto end = position + 8 + size;
        if (end > limit)
            return LoadError::corrupted;

        if (isTag (chunk, "LIST") && size >= 4)
        {
            std::uint8_t listType[4]{};
            // readAt left the stream just after the chunk header, so this reads the list type at
            // position + 8.
            if (in.read (listType, 4) != 4)
                return LoadError::corrupted;

            const bool isInfo = isTag (listType, "INFO");
            const bool isSdta = isTag (listType, "sdta");

            if (isInfo && size > limits::sf2InfoListMaxBytes)
                return LoadError::corrupted;

            // An INFO list needs at least one sub-chunk header after its type; sub-chunks start at
            // position + 12, past header and type.
            if ((isInfo && size >= 12) || isSdta)
            {
                for (auto sub = position + 12; sub + 8 <= end;)
                {
                    std::uint8_t subHeader[8]{};
                    if (!budget.takeChunk() || !readAt (in, sub, subHeader, 8))
                        return LoadError::corrupted;

                    const std::int64_t subSize = le32 (subHeader + 4);
                    if (isInfo && subSize > limits::sf2InfoChunkMaxBytes)
                        return LoadError::corrupted;
                    if (sub + 8 + subSize > end)
                        return LoadError::corrupted;

                    if (isSdta)
                    {
                        if (isTag (subHeader, "smpl"))
                        {
                            // Stored as an absolute file offset; with several smpl sub-chunks the
                            // last one stands.
                            smplOffset = sub + 8;
                            smplSize = subSize;
                        }
                    }
                    else if (isTag (subHeader, "ifil"))
                    {
                        std::uint8_t version[4]{};
                        // The stream sits just after the sub-chunk header, so this reads the ifil
                        // body; if it is shorter than four bytes, the version stays 0.
                        if (subSize >= 4 && in.read (version, 4) == 4)
                        {
                            versionMajor = (std::int16_t) le16 (version);
                            versionMinor = (std::int16_t) le16 (version + 2);
                        }
                    }
                    else
                    {
                        // Only these four INFO ids are kept; other texts are skipped unread and
                        // cost no byte budget.
                        juce::String* target = isTag (subHeader, "INAM")   ? &name
                                               : isTag (subHeader, "isng") ? &engine
                                               : isTag (subHeader, "ICOP") ? &rightsNotice
                                               : isTag (subHeader, "ICMT") ? &comment
                                                                           : nullptr;
                        if (target != nullptr)
                        {
                            if (!budget.takeBytes (subSize))
                                return LoadError::corrupted;

                            // A short read keeps what arrived; the zeros end the text.
                            std::vector<char> body ((size_t) subSize + 1, 0);
                            // The return value is ignored: the vector was zero-filled and has one
                            // extra byte, so a short read still gives terminated text.
                            in.read (body.data(), (int) subSize);
                            *target = text::fromFileBytes (body.data(), (int) subSize);
                        }
                    }

                    // Bounded by end, the end of the enclosing list, so a pad guess never looks
                    // past it.
                    sub = nextChunkPosition (in, sub + 8 + subSize, subSize, end);
                }
                sawSdta = sawSdta || isSdta;
            }
            else if (isTag (listType, "pdta"))
            {
                // The 4 bytes of list type are not part of the tables' bytes.
                if (!budget.takeBytes (size - 4))
                    return LoadError::corrupted;

                // The pdta body starts after the list header and type, 12 bytes in.
                const auto result = parsePdta (position + 12, size - 4);
                if (result != LoadError::ok)
                    return result;
                sawPdta = true;
            }
        }

        position = nextChunkPosition (in, end, size, limit);
    }

    // A file without presets or samples cannot be played, even if every chunk parsed.
    if (!sawPdta || shdr.empty() || phdr.empty())
        return LoadError::corrupted;

    // Without an sdta list any smpl found does not count, so the reported sample size is 0.
    sampleDataBytes = sawSdta ? smplSize : 0;
    hasCompressedSamples = std::any_of (
        shdr.begin(), shdr.end(), [] (const Shdr& record) { return (record.sampleType & compressedSampleBit) != 0; });
    return LoadError::ok;
}

LoadError SF2File::parsePdta (std::int64_t offset, std::int64_t size)
{
    // Unlike parseRiff, pads here are always skipped by the RIFF rule, with no guessing.
    if (size < 1 || size > limits::sf2PdtaMaxBytes)
        return LoadError::corrupted;

    // Only the tables are read, each after its header said it is within the
    // reach of its indices; other sub-chunks are skipped unread, however
    // large (a listing on the message thread reads a few MB at most). A
    // table given more than once is read once: the last one stands, the
    // earlier ones are only checked by their headers.
    int chunksLeft = limits::sf2MaxChunks;
    // An ordered map: the tables are decoded in order of id, which is harmless because each decode
    // is independent of the others.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> tables; // id -> body position, size

    for (std::int64_t position = 0; position + 8 <= size;)
    {
        std::uint8_t chunk[8]{};
        if (--chunksLeft < 0 || !readAt (*stream, offset + position, chunk, 8))
            return LoadError::corrupted;

        const std::int64_t chunkSize = le32 (chunk + 4);
        if (position + 8 + chunkSize > size)
            return LoadError::corrupted;

        const auto recordBytes = recordBytesOf (chunk);
        // Checked for modulator tables as well, so a huge pmod or imod fails here even though it
        // is never read.
        if (recordBytes > 0 && chunkSize / recordBytes > limits::sf2MaxRecords)
            return LoadError::corrupted;

        if (recordBytes > 0 && !isTag (chunk, "pmod") && !isTag (chunk, "imod"))
        {
            // A partial record means the table is damaged; decodeTable relies on whole multiples.
            if (chunkSize % recordBytes != 0)
                return LoadError::corrupted;

            // Assignment overwrites, so for a repeated table id the last header wins.
            tables[std::string ((const char*) chunk, 4)] = {offset + position + 8, chunkSize};
        }

        // chunkSize & 1 adds the pad byte after an odd body.
        position += 8 + chunkSize + (chunkSize & 1);
    }

    std::vector<std::uint8_t> body;

    for (const auto& [id, where] : tables)
    {
        const auto [bodyPosition, chunkSize] = where;
        // One buffer is reused for every table; resize grows it only when a larger body comes.
        body.resize ((size_t) chunkSize);
        if (chunkSize > 0 && !readAt (*stream, bodyPosition, body.data(), (int) chunkSize))
            return LoadError::corrupted;

        const auto* data = body.data();
        const auto* tag = (const std::uint8_t*) id.data();

        if (isTag (tag, "phdr"))
            decodeTable (phdr, data, chunkSize, phdrBytes,
                         [] (Phdr& r, const std::uint8_t* p)
                         {
                             copyName (r.name, p);
                             r.preset = le16 (p + 20);
                             r.bank = le16 (p + 22);
                             r.bagIndex = le16 (p + 24);
                         });
        else if (isTag (tag, "pbag") || isTag (tag, "ibag"))
            decodeTable (isTag (tag, "pbag") ? pbag : ibag, data, chunkSize, bagBytes,
                         [] (Bag& r, const std::uint8_t* p)
                         {
                             r.genIndex = le16 (p);
                             r.modIndex = le16 (p + 2);
                         });
        else if (isTag (tag, "pgen") || isTag (tag, "igen"))
            decodeTable (isTag (tag, "pgen") ? pgen : igen, data, chunkSize, genBytes,
                         [] (Gen& r, const std::uint8_t* p)
                         {
                             r.oper = le16 (p);
                             r.amount = le16 (p + 2);
                         });
        else if (isTag (tag, "inst"))
            decodeTable (inst, data, chunkSize, instBytes,
                         [] (Inst& r, const std::uint8_t* p)
                         {
                             copyName (r.name, p);
                             r.bagIndex = le16 (p + 20);
                         });
        else if (isTag (tag, "shdr"))
            decodeTable (shdr, data, chunkSize, shdrBytes,
                         [] (Shdr& r, const std::uint8_t* p)
                         {
                             copyName (r.name, p);
                             r.start = le32 (p + 20);
                             r.end = le32 (p + 24);
                             r.loopStart = le32 (p + 28);
                             r.loopEnd = le32 (p + 32);
                             r.sampleRate = le32 (p + 36);
                             r.originalKey = p[40];
                             r.pitchCorrection = (std::int8_t) p[41];
                             r.sampleLink = le16 (p + 42);
                             r.sampleType = le16 (p + 44);
                         });
    }

    // The last header of each list only closes it (buildPresetList leaves out the last phdr), so
    // phdr, inst and shdr need at least two records each to describe anything.
    if (phdr.size() < 2 || inst.size() < 2 || shdr.size() < 2 || pbag.empty() || ibag.empty())
        return LoadError::corrupted;

    if (!zoneIndicesValid (phdr, pbag) || !zoneIndicesValid (inst, ibag) || !generatorIndicesValid (pbag, pgen) ||
        !generatorIndicesValid (ibag, igen))
        return LoadError::corrupted;

    buildPresetList();
    return LoadError::ok;
}

void SF2File::buildPresetList()
{
    // Example: headers bank 1 program 0, bank 0 program 5, bank 0 program 2, plus the closing one,
    // give presetOrder 2, 1, 0.
    presetOrder.resize (phdr.size() - 1);
    std::iota (presetOrder.begin(), presetOrder.end(), 0);
    std::stable_sort (presetOrder.begin(), presetOrder.end(),
                      [this] (std::int32_t a, std::int32_t b)
                      {
                          const auto& pa = phdr[(size_t) a];
                          const auto& pb = phdr[(size_t) b];
                          // stable_sort keeps file order among presets with the same bank and
                          // program.
                          return pa.bank != pb.bank ? pa.bank < pb.bank : pa.preset < pb.preset;
                      });

    presets.clear();
    presets.reserve (presetOrder.size());
    for (size_t k = 0; k < presetOrder.size(); ++k)
    {
        const auto& record = phdr[(size_t) presetOrder[k]];
        SF2PresetInfo info;
        info.bank = record.bank;
        info.program = record.preset;
        info.name = text::fromFileBytes (record.name, 20);
        // Names that are empty or decode to nothing get a bank:program label such as Preset 0:5.
        if (info.name.isEmpty())
            info.name = "Preset " + juce::String (record.bank) + ":" + juce::String (record.preset);
        // index is the position in the sorted list, not the phdr index; presetOrder[k] leads back
        // to the header.
        info.index = (std::int32_t) k;
        presets.push_back (std::move (info));
    }
}

LoadError SF2File::buildInstrument (int presetIndex, std::shared_ptr<Instrument>& out, std::int64_t maxSampleBytes,
                                    const std::function<bool()>& shouldStop) const
{
    // A builder is made per call; it reads this parsed file and is bound to maxSampleBytes and
    // shouldStop.
    return SF2InstrumentBuilder (*this, maxSampleBytes, shouldStop).build (presetIndex, out);
}
} // namespace kzr
