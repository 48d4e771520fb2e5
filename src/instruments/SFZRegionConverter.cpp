/*
 * Turns one region's opcodes, together with its decoded sample's loop points, root key and frame
 * count, into a Region ready to play, or into no region when "end" is -1. A small Opcodes wrapper
 * looks values up by name and reads them as clamped numbers, integers or note names. convert then
 * fills keys, velocities, pitch, gain, filter, the two envelopes, play range, loop and groups.
 * Unsupported filter types are reported through warnOnce.
 */
#include "instruments/SFZRegionConverter.h"

#include "instruments/Limits.h"
#include "instruments/SFZParser.h"
#include "instruments/SFZValues.h"

#include <cmath>
#include <limits>

namespace kzr::sfzregions
{
namespace
{
    // Holds a reference to the opcode set, so it must not outlive that set; in convert it lives
    // only for the call.
    class Opcodes
    {
    public:
        explicit Opcodes (const SFZOpcodes& set)
            : opcodes (set)
        {
        }

        const juce::String* find (const char* name) const { return opcodes.find (name); }

        // The first of the names that is present.
        const juce::String* find (const char* name, const char* alias) const
        {
            const auto* value = find (name);
            return value != nullptr ? value : find (alias);
        }

        // This String overload reads without clamping; the callers for tune and pan clamp after
        // their own arithmetic.
        float number (const juce::String& name, float fallback) const
        {
            const auto* value = find (name.toRawUTF8());
            return value != nullptr ? sfzvalues::readNumber (*value) : fallback;
        }

        float number (const char* name, float fallback, float lo, float hi) const
        {
            return juce::jlimit (lo, hi, number (juce::String (name), fallback));
        }

        std::int64_t integer (const char* name, std::int64_t fallback) const
        {
            const auto* value = find (name);
            return value != nullptr ? sfzvalues::readInteger (*value) : fallback;
        }

        std::int64_t integer (const char* name, std::int64_t fallback, std::int64_t lo, std::int64_t hi) const
        {
            return juce::jlimit (lo, hi, integer (name, fallback));
        }

        // Returns -1 both when the name is absent and when its value is not a note in 0..127, so
        // callers treat the two cases alike.
        int note (const char* name) const
        {
            const auto* value = find (name);
            return value != nullptr ? SFZParser::parseNoteName (*value) : -1;
        }

    private:
        const SFZOpcodes& opcodes;
    };

    // Reads the prefix plus each stage name, e.g. "ampeg_attack". Times are floored at 0 and have
    // no upper bound. Sustain is a percentage, so 50 gives 0.5 and values outside 0..100 are
    // clamped. Release defaults to 0.001 rather than 0.
    RegionEnvelope envelope (const Opcodes& opcodes, const juce::String& prefix)
    {
        auto time = [&] (const char* stage, float fallback)
        { return juce::jmax (0.0f, opcodes.number (prefix + stage, fallback)); };

        RegionEnvelope result;
        result.delay = time ("delay", 0.0f);
        result.attack = time ("attack", 0.0f);
        result.hold = time ("hold", 0.0f);
        result.decay = time ("decay", 0.0f);
        result.sustain = juce::jlimit (0.0f, 1.0f, opcodes.number (prefix + "sustain", 100.0f) / 100.0f);
        result.release = time ("release", 0.001f);
        result.decayToSustain = 1;
        result.keynumToHold = 0.0f;
        result.keynumToDecay = 0.0f;
        return result;
    }

    // min (value + 1, limit) without overflowing at the top of the range.
    std::int64_t pastLast (std::int64_t last, std::int64_t limit)
    {
        // Example: last 99 with limit 100 gives 100, last 150 gives 100, and a last at the int64
        // maximum also gives the limit instead of wrapping.
        return last >= limit ? limit : last + 1;
    }

    void applyLoop (const Opcodes& opcodes, const SFZEngine::DecodedSample& sample, std::int64_t frames, Region& region)
    {
        // The sample's own loop counts only when its start is non-negative and comes before its
        // end.
        const bool sampleLoops = sample.loopStart >= 0 && sample.loopStart < sample.loopEnd;
        juce::String mode;

        if (const auto* written = opcodes.find ("loop_mode", "loopmode"))
            mode = *written;

        // With no mode written, a sample with its own loop plays looped and any other sample plays
        // once.
        if (mode.isEmpty())
            mode = sampleLoops ? "loop_continuous" : "no_loop";

        if (mode == "loop_continuous")
            region.loopMode = Region::LoopMode::continuous;
        else if (mode == "loop_sustain")
            region.loopMode = Region::LoopMode::untilRelease;
        else
        {
            // Every other mode, whether written or defaulted, including no_loop, plays without a
            // loop and zeroes the loop points.
            region.loopMode = Region::LoopMode::none;
            region.loopStart = 0;
            region.loopEnd = 0;
            return;
        }

        auto loopStart = sampleLoops ? sample.loopStart : (std::int64_t) 0;
        auto loopLast = sampleLoops ? sample.loopEnd - 1 : frames - 1;

        // Both spellings are read in order, so when both are present the underscore spelling wins;
        // each read defaults to the value before it.
        for (const auto* name : {"loopstart", "loop_start"})
            loopStart = opcodes.integer (name, loopStart);

        for (const auto* name : {"loopend", "loop_end"})
            loopLast = opcodes.integer (name, loopLast);

        // loopEnd is exclusive, while the opcode names the last frame. Example with 1000 frames:
        // loop_end=2000 becomes 1000, loop_start=-5 becomes 0, and a last frame below the start
        // gives a one-frame loop.
        region.loopStart = loopStart < 0 ? 0 : juce::jmin (loopStart, frames - 1);
        region.loopEnd = loopLast < region.loopStart ? region.loopStart + 1 : pastLast (loopLast, frames);
    }
} // namespace

std::optional<Region> convert (const SFZOpcodes& map, const SFZEngine::DecodedSample& sample, std::int64_t frames,
                               const WarnOnce& warnOnce)
{
    const Opcodes opcodes (map);
    Region region;
    region.sampleIndex = sample.sampleIndex;

    // Keys: "key" sets all three; "lokey", "hikey" and "pitch_keycenter" refine it.
    const auto key = opcodes.note ("key");
    const auto loKey = opcodes.note ("lokey");
    const auto hiKey = opcodes.note ("hikey");
    // Example: "key=c4" alone gives 60..60 with root 60, and "lokey=48 key=60" gives 48..60. A
    // value that is not a note counts as absent.
    region.loKey = (std::uint8_t) (loKey >= 0 ? loKey : key >= 0 ? key : 0);
    region.hiKey = (std::uint8_t) (hiKey >= 0 ? hiKey : key >= 0 ? key : 127);
    region.loVel = (std::uint8_t) opcodes.integer ("lovel", 0, 0, 127);
    region.hiVel = (std::uint8_t) opcodes.integer ("hivel", 127, 0, 127);

    // The root comes from pitch_keycenter, then key, then the sample's own root key, and finally
    // 60.
    auto root = opcodes.note ("pitch_keycenter");

    if (root < 0)
        root = key;

    if (root < 0)
        root = sample.rootKey;

    region.rootKey = root >= 0 ? root : 60;
    region.keytrackCents = (std::int32_t) opcodes.integer ("pitch_keytrack", 100, -1200, 1200);

    // Bounded so that the pitch ratio, and the playback increment made from
    // it, stays finite however large the text's numbers are.
    const auto tune = (double) opcodes.number (juce::String ("tune"), 0.0f) +
                      100.0 * (double) opcodes.integer ("transpose", 0, -1000000, 1000000);
    // Example: tune=-20 with transpose=2 gives -20 + 200 = 180 cents. transpose is clamped to
    // ±1000000 before being scaled to cents.
    region.tuneCents = (float) juce::jlimit ((double) -limits::sfzMaxTuneCents, (double) limits::sfzMaxTuneCents, tune);

    // Gain: "amplitude" adds to the clamped volume; the sum never exceeds the
    // volume's own ceiling, so a huge percentage cannot make the gain infinite.
    auto volume = opcodes.number ("volume", 0.0f, -144.0f, 48.0f);

    // Example: amplitude=50 adds 20 * log10(0.5), about -6.02 dB. Zero or negative adds -144, and
    // exactly 100 adds nothing.
    if (const auto* amplitudeText = opcodes.find ("amplitude"))
    {
        const auto amplitude = sfzvalues::readNumber (*amplitudeText);

        if (amplitude != 100.0f)
            volume += amplitude <= 0.0f ? -144.0f : 20.0f * std::log10 (amplitude / 100.0f);
    }

    region.volumeDb = juce::jmin (volume, 48.0f);
    // Pan is a percentage, so -100..100 maps to -1..1.
    region.pan = juce::jlimit (-1.0f, 1.0f, opcodes.number (juce::String ("pan"), 0.0f) / 100.0f);
    region.ampVeltrackPercent = opcodes.number ("amp_veltrack", 100.0f, -100.0f, 100.0f);

    const auto* filterType = opcodes.find ("fil_type");

    // An absent type, or one starting with "lpf", uses the cutoff and resonance opcodes. Any other
    // type is warned once under the key "fil" and leaves the filter fully open.
    if (filterType != nullptr && !filterType->startsWith ("lpf"))
    {
        warnOnce ("fil", "Tipo de filtro '" + *filterType + "' nao suportado (apenas low-pass).");
        region.cutoffHz = 20000.0f;
        region.resonanceDb = 0.0f;
    }
    else
    {
        region.cutoffHz = opcodes.number ("cutoff", 20000.0f, 20.0f, 20000.0f);
        region.resonanceDb = opcodes.number ("resonance", 0.0f, 0.0f, 40.0f);
    }

    region.ampEnv = envelope (opcodes, "ampeg_");
    region.filterEnv = envelope (opcodes, "fileg_");
    region.filterEnvDepthCents = opcodes.number ("fileg_depth", 0.0f, -12000.0f, 12000.0f);

    // Positions in frames; "end" names the last frame played.
    const auto offset = opcodes.integer ("offset", 0);
    // offset is clamped into 0..frames-1, so when frames is positive the start lies inside the
    // sample.
    region.start = offset < 0 ? 0 : juce::jmin (offset, frames - 1);

    if (const auto* endText = opcodes.find ("end"))
    {
        const auto last = sfzvalues::readInteger (*endText);

        // An end of exactly -1 yields no region, and anything below -1 plays to the sample's end.
        // Example with 1000 frames and offset=10: end=499 gives end 500, and end=5 gives 11.
        if (last == -1)
            return std::nullopt;

        if (last < -1)
            region.end = frames;
        else if (last < region.start)
            region.end = region.start + 1;
        else
            region.end = pastLast (last, frames);
    }
    else
    {
        region.end = frames;
    }

    applyLoop (opcodes, sample, frames, region);

    constexpr auto lo32 = (std::int64_t) std::numeric_limits<std::int32_t>::min();
    constexpr auto hi32 = (std::int64_t) std::numeric_limits<std::int32_t>::max();
    // Both values are clamped to the int32 range before the cast, and a missing off_by reads as 0.
    region.group = (std::int32_t) opcodes.integer ("group", 0, lo32, hi32);
    const auto* offBy = opcodes.find ("off_by", "offby");
    region.offBy = (std::int32_t) juce::jlimit (lo32, hi32, offBy != nullptr ? sfzvalues::readInteger (*offBy) : 0);

    return region;
}
} // namespace kzr::sfzregions
