/*
 * Builds SoundFont 2 files in memory from plain descriptions, and offers helpers that find and
 * patch their chunks. build collects the INFO sub-chunks, packs sample frames into "smpl" with
 * matching "shdr" records, writes the bag and generator tables of presets and instruments through
 * writeZones, and then nests everything in LIST chunks inside one RIFF chunk; every integer is
 * little-endian. rawTables can replace any pdta table, and flags drop lists, add filler or leave
 * out pad bytes, so tests can produce malformed files. The sf2bytes functions walk the RIFF tree
 * of a built block to find the headers that tests then rewrite.
 */
#include "support/Sf2FixtureWriter.h"

#include <cmath>
#include <cstring>

namespace kzr::test
{
namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // Low byte first, so 0x1234 is written as 0x34 then 0x12; bits above 16 are dropped.
    void u16 (Bytes& b, std::uint32_t v)
    {
        b.push_back ((std::uint8_t) (v & 0xff));
        b.push_back ((std::uint8_t) ((v >> 8) & 0xff));
    }

    // Low half first, so 0x01020304 is written as 04 03 02 01.
    void u32 (Bytes& b, std::uint32_t v)
    {
        u16 (b, v & 0xffff);
        u16 (b, v >> 16);
    }

    // Byte by byte: GCC 12 reads an insert of a 4-byte range into an empty
    // vector as an overflow (-Wstringop-overflow).
    void tag (Bytes& b, const char* id)
    {
        // Copies exactly four characters; `id` must have at least four.
        for (int i = 0; i < 4; ++i)
            b.push_back ((std::uint8_t) id[i]);
    }

    // A fixed 20-byte field filled with zeros; a longer name is cut to 20 bytes and has no
    // terminating zero.
    void name20 (Bytes& b, const std::string& name)
    {
        char field[20]{};
        std::memcpy (field, name.data(), std::min<size_t> (name.size(), 20));
        b.insert (b.end(), field, field + 20);
    }

    // The header holds the id and the body size, and that size does not count the pad byte. When
    // `padded` is set, an odd body gets one zero byte so the next chunk starts at an even offset:
    // a 5-byte body takes 8 + 5 + 1 = 14 bytes.
    Bytes chunk (const char* id, const Bytes& body, bool padded = true)
    {
        Bytes b;
        tag (b, id);
        u32 (b, (std::uint32_t) body.size());
        b.insert (b.end(), body.begin(), body.end());
        if (padded && body.size() % 2 != 0)
            b.push_back (0);
        return b;
    }

    // The list type is the first four bytes of the LIST body, so the LIST size counts it together
    // with every sub-chunk.
    Bytes list (const char* type, const std::vector<Bytes>& chunks, bool padded = true)
    {
        Bytes body;
        tag (body, type);
        for (const auto& c : chunks)
            body.insert (body.end(), c.begin(), c.end());
        return chunk ("LIST", body, padded);
    }

    // Adds a terminating zero: "EMU8000" becomes 8 bytes.
    Bytes text (const std::string& s)
    {
        Bytes b (s.begin(), s.end());
        b.push_back (0);
        return b;
    }

    // Zero frames written after each sample; every later sample's start moves forward by its
    // predecessor's length plus this.
    constexpr std::uint32_t framesAfterSample = 46;

    // Zones and generators of one level, with the bag and terminal records.
    template <typename Owner>
    void writeZones (const std::vector<Owner>& owners, Bytes& bags, Bytes& gens, std::vector<std::uint32_t>& firstBag)
    {
        // Bag indexes run across the zones of all owners, and generator indexes run across all
        // generators. Each bag record is a generator index followed by a zero modulator index,
        // since no modulators are written. For two owners with 2 and 1 zones, firstBag becomes {0,
        // 2, 3}.
        std::uint32_t bagCount = 0, genCount = 0;
        for (const auto& owner : owners)
        {
            firstBag.push_back (bagCount);
            for (const auto& zone : owner.zones)
            {
                u16 (bags, genCount);
                u16 (bags, 0);
                ++bagCount;
                for (const auto& g : zone.gens)
                {
                    u16 (gens, g.oper);
                    u16 (gens, g.amount);
                    ++genCount;
                }
            }
        }
        // The extra entry, and the terminal bag that points past the last generator, let a reader
        // work out the last owner's zone count from the next entry. The four zero bytes written to
        // `gens` form the terminal generator.
        firstBag.push_back (bagCount);
        u16 (bags, genCount);
        u16 (bags, 0);
        u32 (gens, 0);
    }
} // namespace

// Amplitude 8000. The +1.0 before truncation keeps zero crossings at 1, so no frame is 0: i = 0
// gives 1, and i = 25 with period 100 gives 8001.
std::vector<std::int16_t> Sf2Fixture::tone (int frames, int period)
{
    std::vector<std::int16_t> out ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        out[(size_t) i] = (std::int16_t) (8000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * i / period) + 1.0);
    return out;
}

juce::MemoryBlock Sf2Fixture::build() const
{
    std::vector<Bytes> info;
    {
        Bytes ifil;
        u16 (ifil, versionMajor);
        u16 (ifil, versionMinor);
        info.push_back (chunk ("ifil", ifil));
        info.push_back (chunk ("isng", text (engine)));
        info.push_back (chunk ("INAM", text (infoName)));
        // ICOP and ICMT are written only when their text is non-empty.
        if (!copyright.empty())
            info.push_back (chunk ("ICOP", text (copyright)));
        if (!comment.empty())
            info.push_back (chunk ("ICMT", text (comment)));
    }

    Bytes smpl, shdr;
    std::uint32_t position = 0;
    // smpl holds the frames of all samples back to back. The shdr start, end and loop fields are
    // absolute frame indexes into smpl: a first sample of 1000 frames has start 0 and end 1000,
    // and the next sample starts at 1046.
    for (const auto& s : samples)
    {
        for (auto v : s.frames)
            u16 (smpl, (std::uint16_t) v);
        for (std::uint32_t i = 0; i < framesAfterSample; ++i)
            u16 (smpl, 0);

        const auto length = (std::uint32_t) s.frames.size();
        name20 (shdr, s.name);
        u32 (shdr, position);
        u32 (shdr, position + length);
        u32 (shdr, position + s.loopStart);
        u32 (shdr, position + s.loopEnd);
        u32 (shdr, s.sampleRate);
        shdr.push_back (s.originalKey);
        // The signed correction is stored as its raw byte.
        shdr.push_back ((std::uint8_t) s.correction);
        u16 (shdr, s.link);
        u16 (shdr, s.type);
        position += length + framesAfterSample;
    }
    name20 (shdr, "EOS");
    // Every shdr record is 20 name bytes, five 32-bit fields, two bytes and two 16-bit fields, 46
    // bytes in all, so the 26 zeros fill out the terminal "EOS" record.
    shdr.resize (shdr.size() + 26, 0);

    Bytes phdr, pbag, pgen, inst, ibag, igen;
    std::vector<std::uint32_t> presetBags, instBags;
    writeZones (presets, pbag, pgen, presetBags);
    writeZones (instruments, ibag, igen, instBags);

    // Each record is name, program, bank, first bag and 12 zero bytes, 38 in all; presetBags holds
    // presets.size() + 1 entries, so indexing by i stays in range.
    for (size_t i = 0; i < presets.size(); ++i)
    {
        name20 (phdr, presets[i].name);
        u16 (phdr, presets[i].program);
        u16 (phdr, presets[i].bank);
        u16 (phdr, presetBags[i]);
        phdr.resize (phdr.size() + 12, 0);
    }
    name20 (phdr, "EOP");
    u16 (phdr, 0);
    u16 (phdr, 0);
    // The terminal "EOP" record points at the total bag count.
    u16 (phdr, presetBags.back());
    phdr.resize (phdr.size() + 12, 0);

    // Each inst record is 22 bytes: a 20-byte name and a first-bag index.
    for (size_t i = 0; i < instruments.size(); ++i)
    {
        name20 (inst, instruments[i].name);
        u16 (inst, instBags[i]);
    }
    name20 (inst, "EOI");
    u16 (inst, instBags.back());

    // A single all-zero 10-byte modulator record, which the zero modulator indexes of every bag
    // refer to.
    const Bytes terminalModulator (10, 0);
    // A raw table replaces only the body; chunk recomputes the header size from those bytes.
    auto table = [this] (const char* id, const Bytes& generated)
    {
        const auto raw = rawTables.find (id);
        return chunk (id, raw != rawTables.end() ? raw->second : generated);
    };

    Bytes riffBody;
    tag (riffBody, "sfbk");
    auto append = [&riffBody] (const Bytes& b) { riffBody.insert (riffBody.end(), b.begin(), b.end()); };

    append (list ("INFO", info));
    // smpl is always an even number of bytes, so the extra byte makes it odd. With padding off on
    // both chunks, the sdta list size (4 + 8 + odd) is odd as well.
    if (withSdta && oddSmplWithoutPad)
    {
        smpl.push_back (0);
        append (list ("sdta", {chunk ("smpl", smpl, false)}, false));
    }
    else if (withSdta)
    {
        append (list ("sdta", {chunk ("smpl", smpl)}));
    }
    if (fillerBytes > 0)
        append (chunk ("junk", Bytes ((size_t) fillerBytes, 0x55)));
    if (withPdta)
        append (list ("pdta", {table ("phdr", phdr), table ("pbag", pbag), table ("pmod", terminalModulator),
                               table ("pgen", pgen), table ("inst", inst), table ("ibag", ibag),
                               table ("imod", terminalModulator), table ("igen", igen), table ("shdr", shdr)}));

    // The RIFF header's size covers "sfbk" and every list appended above.
    const auto riff = chunk ("RIFF", riffBody);
    return juce::MemoryBlock (riff.data(), riff.size());
}

bool Sf2Fixture::writeTo (const juce::File& file) const
{
    const auto bytes = build();
    // True only when the write succeeded and the file on disk has exactly the built size.
    return file.replaceWithData (bytes.getData(), bytes.getSize()) && file.getSize() == (juce::int64) bytes.getSize();
}

Sf2Fixture Sf2Fixture::standard()
{
    // The generator ids that the zones below use by name.
    enum : int
    {
        gPan = 17,
        gAttackVol = 34,
        gDecayVol = 36,
        gSustainVol = 37,
        gReleaseVol = 38,
        gInstrument = 41,
        gKeyRange = 43,
        gVelRange = 44,
        gAttenuation = 48,
        gFineTune = 52,
        gSampleId = 53,
        gSampleModes = 54,
        gExclusive = 57,
        gRootKey = 58,
        gFilterFc = 8,
        gFilterQ = 9
    };

    Sf2Fixture f;
    f.comment = "Test fixture";

    // 1000 frames with period 100; the loop from 100 to 900 spans eight whole periods.
    Sample sine{"Sine Loop", tone (1000, 100)};
    sine.loopStart = 100;
    sine.loopEnd = 900;
    sine.originalKey = 69;
    sine.correction = -5;

    // Type 4 with link 2 and, below, type 2 with link 1 point at each other through their
    // positions (1 and 2) in f.samples.
    Sample padLeft{"Pad L", tone (800, 80)};
    padLeft.loopStart = 200;
    padLeft.loopEnd = 700;
    padLeft.sampleRate = 22050;
    padLeft.type = 4;
    padLeft.link = 2;
    // The copy keeps padLeft's loop points and rate; only the name, frames, type and link change.
    Sample padRight = padLeft;
    padRight.name = "Pad R";
    padRight.frames = tone (800, 60);
    padRight.type = 2;
    padRight.link = 1;

    Sample kick{"Kick", tone (600, 150)};
    kick.originalKey = 36;
    Sample closedHat{"Hat Closed", tone (300, 7)};
    closedHat.originalKey = 42;
    Sample openHat{"Hat Open", tone (500, 9)};
    openHat.originalKey = 46;

    // This order fixes the gSampleId values: 0 sine, 1 and 2 pads, 3 kick, 4 and 5 hats.
    f.samples = {sine, padLeft, padRight, kick, closedHat, openHat};

    Instrument lead{"Lead Inst", {}};
    // This zone has no gSampleId, so it stands as the global zone of "Lead Inst".
    lead.zones.push_back ({{value (gReleaseVol, -1200), value (gFilterFc, 7200), value (gFilterQ, 100)}});
    // range packs lo into the low byte and hi into the high byte, and value stores negatives as
    // 16-bit two's complement: -2400 becomes 63136.
    lead.zones.push_back (
        {{range (gKeyRange, 0, 72), value (gAttackVol, -2400), value (gPan, -250), value (gAttenuation, 60),
          value (gFineTune, 10), value (gSampleModes, 1), value (gSampleId, 0)}});
    lead.zones.push_back ({{range (gKeyRange, 73, 127), value (gRootKey, 84), value (gSustainVol, 200),
                            value (gDecayVol, 0), value (gSampleModes, 3), value (gSampleId, 0)}});

    Instrument pad{"Pad Inst", {}};
    pad.zones.push_back ({{value (gSampleModes, 1), value (gSampleId, 1)}});
    pad.zones.push_back ({{value (gSampleModes, 1), value (gSampleId, 2)}});

    Instrument kit{"Kit Inst", {}};
    kit.zones.push_back ({{range (gKeyRange, 36, 36), value (gSampleId, 3)}});
    kit.zones.push_back ({{range (gKeyRange, 42, 42), value (gExclusive, 1), value (gSampleId, 4)}});
    kit.zones.push_back ({{range (gKeyRange, 46, 46), value (gExclusive, 1), value (gSampleId, 5)}});

    // This order fixes the gInstrument values: 0 lead, 1 pad, 2 kit.
    f.instruments = {lead, pad, kit};

    Preset leadPreset{"Lead", 1, 0, {}};
    leadPreset.zones.push_back ({{value (gAttackVol, 1200), value (gFilterFc, 1200)}});
    leadPreset.zones.push_back ({{range (gKeyRange, 48, 96), value (gInstrument, 0)}});

    Preset kitPreset{"Kit", 0, 128, {}};
    kitPreset.zones.push_back ({{value (gInstrument, 2)}});

    Preset padPreset{"Pad", 0, 0, {}};
    padPreset.zones.push_back ({{range (gVelRange, 0, 100), value (gInstrument, 1)}});

    // Stored out of order; the reader sorts by bank, then program.
    f.presets = {leadPreset, kitPreset, padPreset};
    return f;
}

// Creates a uniquely named file with the given extension in the system's temporary folder.
TemporarySf2::TemporarySf2 (const juce::MemoryBlock& bytes, const juce::String& extension)
    : path (juce::File::createTempFile (extension))
{
    // An empty block would delete the file instead of writing it.
    if (bytes.getSize() == 0)
        path.create();
    else
        path.replaceWithData (bytes.getData(), bytes.getSize());
}

TemporarySf2::~TemporarySf2()
{
    // Removes the file when the object goes away.
    path.deleteFile();
}

namespace sf2bytes
{
    namespace
    {
        // Scans chunk headers within [from, to); a header needs all 8 bytes inside the range.
        // `occurrence` is shared by reference across the recursion and drops on each match, so
        // matches count in depth-first file order. LIST and RIFF chunks are entered after their
        // 4-byte type, bounded by their declared size; for a RIFF chunk the type is "sfbk", so
        // findList can find it too.
        std::int64_t walk (const juce::MemoryBlock& file, std::int64_t from, std::int64_t to, const char* id,
                           const char* listType, int& occurrence)
        {
            const auto* d = static_cast<const std::uint8_t*> (file.getData());
            for (auto p = from; p + 8 <= to;)
            {
                const std::int64_t size = getU32 (file, p + 4);
                const bool isList = std::memcmp (d + p, "LIST", 4) == 0 || std::memcmp (d + p, "RIFF", 4) == 0;

                if (listType == nullptr && std::memcmp (d + p, id, 4) == 0 && occurrence-- == 0)
                    return p;
                if (isList && listType != nullptr && p + 12 <= to && std::memcmp (d + p + 8, listType, 4) == 0 &&
                    occurrence-- == 0)
                    return p;
                if (isList)
                    if (const auto found = walk (file, p + 12, std::min (to, p + 8 + size), id, listType, occurrence);
                        found >= 0)
                        return found;

                // Skips the body and its pad byte: a 5-byte chunk at p moves the scan to p + 14.
                p += 8 + size + (size & 1);
            }
            return -1;
        }
    } // namespace

    std::int64_t findChunk (const juce::MemoryBlock& file, const char* id, int occurrence)
    {
        // Matches by id alone, so an id of "LIST" finds list headers too.
        return walk (file, 0, (std::int64_t) file.getSize(), id, nullptr, occurrence);
    }

    std::int64_t findList (const juce::MemoryBlock& file, const char* listType)
    {
        int occurrence = 0;
        // Takes the first list whose type matches.
        return walk (file, 0, (std::int64_t) file.getSize(), nullptr, listType, occurrence);
    }

    std::uint32_t getU32 (const juce::MemoryBlock& file, std::int64_t position)
    {
        // Little-endian; `position` must leave four readable bytes in the block.
        const auto* d = static_cast<const std::uint8_t*> (file.getData()) + position;
        return (std::uint32_t) d[0] | ((std::uint32_t) d[1] << 8) | ((std::uint32_t) d[2] << 16) |
               ((std::uint32_t) d[3] << 24);
    }

    void putU32 (juce::MemoryBlock& file, std::int64_t position, std::uint32_t value)
    {
        // Low half at `position`, high half two bytes later.
        putU16 (file, position, (std::uint16_t) (value & 0xffff));
        putU16 (file, position + 2, (std::uint16_t) (value >> 16));
    }

    void putU16 (juce::MemoryBlock& file, std::int64_t position, std::uint16_t value)
    {
        auto* d = static_cast<std::uint8_t*> (file.getData()) + position;
        d[0] = (std::uint8_t) (value & 0xff);
        d[1] = (std::uint8_t) (value >> 8);
    }
} // namespace sf2bytes
} // namespace kzr::test
