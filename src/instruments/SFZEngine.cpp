#include "instruments/SFZEngine.h"

#include "instruments/Limits.h"
#include "instruments/SFZFiles.h"
#include "instruments/SFZParser.h"
#include "instruments/SFZRegionConverter.h"
#include "instruments/SFZSampleDecoder.h"
#include "instruments/SFZValues.h"
#include "instruments/SoundFileAccess.h"

#include <map>
#include <set>
#include <vector>

namespace kzr
{
namespace
{
    struct LocatedSample
    {
        juce::String identity; // full path, or the document URI inside a tree
        juce::String name;
        std::unique_ptr<juce::InputStream> stream;
    };

    LocatedSample locatePlain (const SFZRegionSource& region, const juce::String& relative, const juce::File& topFolder)
    {
        const auto base =
            juce::File::isAbsolutePath (region.baseDirectory) ? juce::File (region.baseDirectory) : juce::File();
        const auto folder = region.defaultPath.isEmpty() ? base : sfzfiles::childOf (base, region.defaultPath);

        // Exact, then ignoring the case of the last name; with default_path,
        // then without it (without default_path both rounds would be one).
        // Last, the top-level file's folder: libraries that keep their
        // shared definitions in an included file name samples from there.
        std::vector<juce::File> starts{folder};

        if (region.defaultPath.isNotEmpty())
            starts.push_back (base);

        if (topFolder.getFullPathName().isNotEmpty() && topFolder != base)
            starts.push_back (topFolder);

        juce::File found;

        for (const auto& start : starts)
        {
            const auto exact = sfzfiles::childOf (start, relative);

            if (sfzfiles::isRegularFile (exact))
            {
                found = exact;
                break;
            }

            if (const auto other = sfzfiles::findCaseInsensitive (exact); sfzfiles::isRegularFile (other))
            {
                found = other;
                break;
            }
        }

        LocatedSample located;

        if (found.getFullPathName().isNotEmpty())
        {
            located.identity = found.getFullPathName();
            located.name = found.getFileName();
            located.stream = sfzfiles::openRegularFile (found);
        }

        return located;
    }

    LocatedSample locateInTree (const SFZRegionSource& region, const juce::String& relative)
    {
        LocatedSample located;
        auto* resolver = SoundFileAccess::resolverSlot().get();

        if (resolver == nullptr)
            return located;

        auto resolve = [&] (const juce::String& path)
        {
            const auto treePath = SFZParser::normaliseTreePath (path);
            return SFZParser::isEscapeMarker (treePath) ? juce::String()
                                                        : resolver->resolveChild (region.treeUri, treePath);
        };

        juce::String uri;

        if (region.defaultPath.isNotEmpty())
            uri = resolve (region.treeFolder + "/" + region.defaultPath + "/" + relative);

        if (uri.isEmpty())
            uri = resolve (region.treeFolder + "/" + relative);

        if (uri.isEmpty())
            return located;

        located.identity = uri;
        located.name = relative.fromLastOccurrenceOf ("/", false, false);
        located.stream = sfzfiles::openTreeUri (*resolver, uri);
        return located;
    }

    class Builder
    {
    public:
        Builder (const SFZDocument& doc, const SFZEngine::Options& opts, juce::StringArray& warningList)
            : document (doc)
            , options (opts)
            , warnings (warningList)
        {
        }

        LoadError run (std::shared_ptr<Instrument>& out)
        {
            instrument = std::make_shared<Instrument>();
            describeInstrument();

            for (const auto& region : document.regions)
            {
                if (stopRequested())
                    return LoadError::cancelled;

                if (const auto error = addRegion (region); error != LoadError::ok)
                    return error;
            }

            if (problems > limits::sfzReportedSampleProblems)
                warnings.add (juce::String (problems - limits::sfzReportedSampleProblems) +
                              " outros samples nao encontrados.");

            instrument->sanitise();

            if (!instrument->isEmpty())
            {
                out = std::move (instrument);
                return LoadError::ok;
            }

            return reachedLookup > 0 && problems >= reachedLookup ? LoadError::sampleMissing : LoadError::noSamples;
        }

        // Every sample problem was a file found but not readable.
        bool onlyDamagedSamples() const { return problems > 0 && notFound == 0; }

    private:
        juce::File topFolder() const
        {
            return document.file.getFullPathName().isNotEmpty() ? document.file.getParentDirectory() : juce::File();
        }

        bool stopRequested() const { return options.shouldStop != nullptr && options.shouldStop(); }

        void describeInstrument()
        {
            const auto displayName = SoundFileAccess::getDisplayName (document.reference);
            instrument->name = displayName.upToLastOccurrenceOf (".", false, false);

            if (instrument->name.isEmpty())
                instrument->name = document.file.getFileNameWithoutExtension();

            instrument->source = document.file.getFullPathName().isNotEmpty() ? document.file.getFullPathName()
                                                                              : document.reference.bookmark;
            instrument->reference = document.reference;
        }

        void warnOnce (const char* kind, const juce::String& text)
        {
            if (givenKinds.insert (kind).second)
                warnings.add (text);
        }

        void sampleProblem (const juce::String& text)
        {
            if (problems < limits::sfzReportedSampleProblems)
                warnings.add (text);

            ++problems;
        }

        // The filters for features the player does not honour; true when the
        // region stays.
        bool passesFilters (const SFZRegionSource& region, const juce::String& sample)
        {
            const auto& opcodes = region.opcodes;
            auto find = [&opcodes] (const char* name) { return opcodes.find (name); };

            if (sample.startsWithChar ('*'))
            {
                warnOnce ("gen", "Geradores internos (" + sample + ") nao sao suportados.");
                return false;
            }

            if (const auto* trigger = find ("trigger");
                trigger != nullptr && *trigger != "attack" && *trigger != "first" && *trigger != "legato")
            {
                warnOnce ("trigger", "Regioes 'trigger=" + *trigger + "' nao sao suportadas e foram ignoradas.");
                return false;
            }

            if (const auto* position = find ("seq_position");
                position != nullptr && sfzvalues::readInteger (*position) >= 2)
            {
                warnOnce ("seq", "Round-robin (seq_position) nao suportado: apenas a primeira variacao e usada.");
                return false;
            }

            const auto* loRand = find ("lorand");
            const auto* hiRand = find ("hirand");

            if ((loRand != nullptr && sfzvalues::readNumber (*loRand) > 0.5f) ||
                (hiRand != nullptr && !(sfzvalues::readNumber (*hiRand) > 0.5f)))
            {
                warnOnce ("rand", "Camadas aleatorias (lorand/hirand) nao suportadas: apenas uma camada e usada.");
                return false;
            }

            if (const auto* last = find ("sw_last"))
            {
                warnOnce ("sw", "Keyswitches nao suportados: apenas a articulacao padrao (sw_default) e usada.");
                const auto* fallback = find ("sw_default");

                if (fallback == nullptr || SFZParser::parseNoteName (*last) != SFZParser::parseNoteName (*fallback))
                    return false;
            }

            if (!controllersAtRest (opcodes))
            {
                warnOnce ("cc", "Regioes condicionadas a controladores (locc/hicc) usam o estado padrao dos CCs.");
                return false;
            }

            return true;
        }

        // The "locc"/"hicc" conditions of one level that the assumed
        // controller values do not meet.
        static std::vector<juce::String> unmetConditions (const SFZOpcodes::Map& level)
        {
            std::vector<juce::String> unmet;

            for (const auto* prefix : {"hicc", "locc"})
            {
                for (auto it = level.lower_bound (prefix); it != level.end() && it->first.startsWith (prefix); ++it)
                {
                    const bool low = *prefix == 'l';
                    const auto controller = sfzvalues::readInteger (it->first.substring (4));
                    const std::int64_t assumed = controller == 7    ? 100
                                                 : controller == 10 ? 64
                                                 : controller == 11 ? 127
                                                                    : 0;
                    const auto bound = sfzvalues::readInteger (it->second);

                    if ((low && bound > assumed) || (!low && bound < assumed))
                        unmet.push_back (it->first);
                }
            }

            return unmet;
        }

        // True when every controller condition in force is met by the
        // assumed values. The unmet conditions of a shared level are worked
        // out once, so a large global level costs nothing per region.
        bool controllersAtRest (const SFZOpcodes& opcodes)
        {
            const auto& levels = opcodes.getLevels();

            for (int level = SFZOpcodes::levelCount - 1; level >= 0; --level)
            {
                const auto& map = levels[(size_t) level];

                if (map == nullptr)
                    continue;

                std::vector<juce::String> own;
                const std::vector<juce::String>* unmet = &own;

                if (level == SFZOpcodes::region)
                {
                    own = unmetConditions (*map);
                }
                else
                {
                    auto cached = unmetByLevel.find (map.get());

                    if (cached == unmetByLevel.end())
                        cached = unmetByLevel.emplace (map.get(), unmetConditions (*map)).first;

                    unmet = &cached->second;
                }

                for (const auto& name : *unmet)
                    if (!opcodes.isOverridden (name, level))
                        return false;
            }

            return true;
        }

        LoadError addRegion (const SFZRegionSource& region)
        {
            const auto* sampleValue = region.opcodes.find ("sample");

            if (sampleValue == nullptr || sampleValue->isEmpty())
                return LoadError::ok;

            const auto& sample = *sampleValue;

            if (!passesFilters (region, sample))
                return LoadError::ok;

            ++reachedLookup;

            const auto relative = sample.replaceCharacter ('\\', '/').trim();
            auto located = region.treeUri.isEmpty() ? locatePlain (region, relative, topFolder())
                                                    : locateInTree (region, relative);

            if (located.stream == nullptr)
            {
                sampleProblem ("Sample nao encontrado: " + sample);
                ++notFound;
                return LoadError::ok;
            }

            auto cached = decodeCache.find (located.identity);

            if (cached == decodeCache.end())
            {
                SampleData data;
                const auto result = decoder.decode (std::move (located.stream), located.name,
                                                    options.maxSampleBytes - totalBytes, options.shouldStop, data);

                switch (result.status)
                {
                    case SFZSampleDecoder::Status::ok:
                        break;
                    case SFZSampleDecoder::Status::invalid:
                        sampleProblem ("Sample invalido ou formato nao suportado: " + located.name);
                        return LoadError::ok;
                    case SFZSampleDecoder::Status::readFailed:
                        warnings.add ("Falha ao ler o sample: " + located.name);
                        ++problems;
                        return LoadError::ok;
                    case SFZSampleDecoder::Status::tooLarge:
                        return LoadError::tooLarge;
                    case SFZSampleDecoder::Status::outOfMemory:
                        return LoadError::outOfMemory;
                    case SFZSampleDecoder::Status::cancelled:
                        return LoadError::cancelled;
                }

                SFZEngine::DecodedSample decoded;
                decoded.sampleIndex = (std::int32_t) instrument->samples.size();
                decoded.rootKey = result.rootKey;
                decoded.loopStart = result.loopStart;
                decoded.loopEnd = result.loopEnd;

                try
                {
                    instrument->samples.push_back (std::move (data));
                }
                catch (const std::bad_alloc&)
                {
                    return LoadError::outOfMemory;
                }

                totalBytes += result.costBytes;
                cached = decodeCache.emplace (located.identity, decoded).first;
            }

            const auto& decoded = cached->second;
            const auto frames = (std::int64_t) instrument->samples[(std::size_t) decoded.sampleIndex].frames;
            auto converted =
                sfzregions::convert (region.opcodes, decoded, frames,
                                     [this] (const char* kind, const juce::String& text) { warnOnce (kind, text); });

            if (converted.has_value())
                instrument->regions.push_back (*converted);

            return LoadError::ok;
        }

        const SFZDocument& document;
        const SFZEngine::Options& options;
        juce::StringArray& warnings;
        std::shared_ptr<Instrument> instrument;
        SFZSampleDecoder decoder;
        std::map<juce::String, SFZEngine::DecodedSample> decodeCache;
        std::set<juce::String> givenKinds;
        // Shared levels stay alive in the document for the whole build.
        std::map<const SFZOpcodes::Map*, std::vector<juce::String>> unmetByLevel;
        std::int64_t totalBytes = 0;
        int reachedLookup = 0;
        int problems = 0;
        int notFound = 0;
    };
} // namespace

LoadError SFZEngine::build (const SFZDocument& document, const Options& options, std::shared_ptr<Instrument>& out,
                            juce::StringArray& warnings, FailureCause* cause)
{
    out.reset();

    try
    {
        Builder builder (document, options, warnings);
        const auto error = builder.run (out);

        if (cause != nullptr)
            *cause = error == LoadError::sampleMissing && builder.onlyDamagedSamples() ? FailureCause::damagedSample
                                                                                       : FailureCause::none;

        return error;
    }
    catch (const std::bad_alloc&)
    {
        out.reset();
        return LoadError::outOfMemory;
    }
}
} // namespace kzr
