/*
 * Turns a parsed SFZ document into an Instrument. Builder holds the state of one build. run walks
 * the regions in order. For each one, addRegion drops regions that use features the player does
 * not honour, resolves the sample through the lookup, decodes each distinct file once (keyed by
 * the lookup's identity) and converts the opcodes. Counters of sample problems later choose
 * between sampleMissing and noSamples, and set the failure cause. The step counter belongs to the
 * lookup, so the lookup's work and the build's share one limit. build wraps a Builder, fills the
 * optional Report and maps bad_alloc to outOfMemory.
 */
#include "instruments/SFZEngine.h"

#include "instruments/Limits.h"
#include "instruments/SFZControllerConditions.h"
#include "instruments/SFZParser.h"
#include "instruments/SFZRegionConverter.h"
#include "instruments/SFZSampleDecoder.h"
#include "instruments/SFZSampleLookup.h"
#include "instruments/SFZValues.h"
#include "instruments/SoundFileAccess.h"

#include <map>
#include <set>
#include <unordered_set>
#include <vector>

namespace kzr
{
namespace
{
    class Builder
    {
    public:
        // Members are set up in declaration order, and that order matters here. ownLookup is made
        // only when the options give no lookup, and it must exist before lookup binds to it. steps
        // is then bound to the lookup's counter, so ++steps and the lookup's own work add to the
        // same total.
        Builder (const SFZDocument& doc, const SFZEngine::Options& opts, juce::StringArray& warningList)
            : document (doc)
            , options (opts)
            , warnings (warningList)
            , ownLookup (opts.lookup != nullptr ? nullptr
                                                : std::make_unique<SFZSampleLookup> (SFZSampleLookup::topFolderOf (doc),
                                                                                     limits::sfzMaxBuildSteps))
            , lookup (opts.lookup != nullptr ? *opts.lookup : *ownLookup)
            , steps (lookup.steps())
            , conditions (steps)
        {
        }

        // Stop requests are honoured before each region. The step limit is checked after each
        // region, so the region whose lookup and conversion push the total past
        // limits::sfzMaxBuildSteps ends the build as corrupted.
        LoadError run (std::shared_ptr<Instrument>& out)
        {
            instrument = std::make_shared<Instrument>();
            describeInstrument();

            for (const auto& region : document.regions)
            {
                if (stopRequested())
                    return LoadError::cancelled;

                ++steps;

                if (const auto error = addRegion (region); error != LoadError::ok)
                    return error;

                if (steps > limits::sfzMaxBuildSteps)
                    return LoadError::corrupted;
            }

            // These totals cover only the distinct problems past the first few that were reported
            // whole.
            if (othersMissing > 0)
                warnings.add (juce::String (othersMissing) + " outros samples nao encontrados.");

            if (othersUnreadable > 0)
                warnings.add (juce::String (othersUnreadable) + " outros samples ilegiveis.");

            // Sanitising comes before the emptiness test, so an instrument left with nothing
            // playable after sanitising counts as empty.
            instrument->sanitise();

            if (!instrument->isEmpty())
            {
                out = std::move (instrument);
                return LoadError::ok;
            }

            // Each region that reaches the lookup adds at most one problem. For example, if 3
            // regions reached it and all 3 had sample problems, the answer is sampleMissing. If
            // one of them decoded but its conversion was dropped, problems is 2, and the answer is
            // noSamples.
            return reachedLookup > 0 && problems >= reachedLookup ? LoadError::sampleMissing : LoadError::noSamples;
        }

        // What made a build with no playable region fail, when every sample
        // problem had that one cause.
        FailureCause causeOfMissingSamples() const
        {
            // For example, 4 problems that are all notRegular give notRegularFile. 4 problems with
            // no notFound and no notRegular were all undecodable, which gives damagedSample. Any
            // mix of causes gives none.
            if (problems > 0 && problems == notRegular)
                return FailureCause::notRegularFile;

            return problems > 0 && notFound == 0 && notRegular == 0 ? FailureCause::damagedSample : FailureCause::none;
        }

        std::int64_t stepsTaken() const { return steps; }
        int folderListings() const { return lookup.folderListings(); }
        int decodesDone() const { return decodes; }

    private:
        // A missing callback never stops the build.
        bool stopRequested() const { return options.shouldStop != nullptr && options.shouldStop(); }

        // The name is the display name up to its last dot, falling back to the file name without
        // its extension. The source is the full path when there is one, else the bookmark.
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

        // Kinds are compared as text in givenKinds. The first warning of each kind is kept, and
        // later texts of that kind are dropped for the rest of the build.
        void warnOnce (const char* kind, const juce::String& text)
        {
            if (givenKinds.insert (kind).second)
                warnings.add (text);
        }

        // A sample name that a region could not play: missing (not found, or
        // no regular file) or unreadable. Each kind of problem is told once
        // per sample name, however many regions name it: the first few
        // whole, the others summed up at the end.
        enum class Problem
        {
            missing,
            unreadable
        };

        // A repeated text returns before any counting. With limits::sfzReportedSampleProblems at
        // L, the first L distinct texts are added whole, and each later distinct one only raises
        // its kind's total.
        void sampleProblem (Problem problem, const juce::String& text)
        {
            if (!toldProblems.insert (text).second)
                return;

            if (toldProblems.size() <= (size_t) limits::sfzReportedSampleProblems)
                warnings.add (text);
            else
                ++(problem == Problem::missing ? othersMissing : othersUnreadable);
        }

        // The filters for features the player does not honour; true when the
        // region stays.
        bool passesFilters (const SFZRegionSource& region, const juce::String& sample)
        {
            const auto& opcodes = region.opcodes;
            auto find = [&opcodes] (const char* name) { return opcodes.find (name); };

            // A sample name starting with '*' names a built-in generator rather than a file.
            if (sample.startsWithChar ('*'))
            {
                warnOnce ("gen", "Geradores internos (" + sample + ") nao sao suportados.");
                return false;
            }

            // A region with no trigger stays, as do regions with attack, first or legato.
            if (const auto* trigger = find ("trigger");
                trigger != nullptr && *trigger != "attack" && *trigger != "first" && *trigger != "legato")
            {
                warnOnce ("trigger", "Regioes 'trigger=" + *trigger + "' nao sao suportadas e foram ignoradas.");
                return false;
            }

            // An absent seq_position, or one below 2, keeps the region, so only the first
            // round-robin step plays.
            if (const auto* position = find ("seq_position");
                position != nullptr && sfzvalues::readInteger (*position) >= 2)
            {
                warnOnce ("seq", "Round-robin (seq_position) nao suportado: apenas a primeira variacao e usada.");
                return false;
            }

            const auto* loRand = find ("lorand");
            const auto* hiRand = find ("hirand");

            // Keeps only the layer whose range holds 0.5: lorand <= 0.5 < hirand. For example,
            // lorand=0.5 with hirand=1 stays, while lorand=0 with hirand=0.5 is dropped, since
            // hirand is not above 0.5.
            if ((loRand != nullptr && sfzvalues::readNumber (*loRand) > 0.5f) ||
                (hiRand != nullptr && !(sfzvalues::readNumber (*hiRand) > 0.5f)))
            {
                warnOnce ("rand", "Camadas aleatorias (lorand/hirand) nao suportadas: apenas uma camada e usada.");
                return false;
            }

            // The warning is given even when the region stays. The region is kept only when
            // sw_default names the same note as sw_last.
            if (const auto* last = find ("sw_last"))
            {
                warnOnce ("sw", "Keyswitches nao suportados: apenas a articulacao padrao (sw_default) e usada.");
                const auto* fallback = find ("sw_default");

                if (fallback == nullptr || SFZParser::parseNoteName (*last) != SFZParser::parseNoteName (*fallback))
                    return false;
            }

            // Regions that do not play with the controllers at their default state are dropped.
            if (!conditions.atRest (opcodes))
            {
                warnOnce ("cc", "Regioes condicionadas a controladores (locc/hicc) usam o estado padrao dos CCs.");
                return false;
            }

            return true;
        }

        // A region with no sample, or an empty one, is skipped silently. It does not count toward
        // reachedLookup, so it cannot turn the answer into sampleMissing.
        LoadError addRegion (const SFZRegionSource& region)
        {
            const auto* sampleValue = region.opcodes.find ("sample");

            if (sampleValue == nullptr || sampleValue->isEmpty())
                return LoadError::ok;

            const auto& sample = *sampleValue;

            if (!passesFilters (region, sample))
                return LoadError::ok;

            ++reachedLookup;

            // Backslash separators become "/" and surrounding spaces are trimmed before the
            // lookup.
            const auto relative = sample.replaceCharacter ('\\', '/').trim();
            // located is a reference to an answer the lookup keeps. Its identity keys both caches,
            // and its address keys missingAnswers.
            const auto& located = lookup.find (region, relative);

            // A file that could not be decoded is not decoded again for the
            // next region naming it; it counts again, and it is too large
            // when what it asked no longer fits, as decoding it would say.
            if (const auto failed = undecodable.find (located.identity); failed != undecodable.end())
                return failed->second.budgetBytes > options.maxSampleBytes - totalBytes
                           ? LoadError::tooLarge
                           : reportUndecodable (failed->second.status, located.name);

            // A file decoded already is not opened again.
            auto cached = decodeCache.find (located.identity);
            // The file is opened only when it has not been decoded already.
            auto stream = cached == decodeCache.end() ? lookup.open (located) : nullptr;

            // The problem is counted once per region, sorted by the lookup's outcome into
            // notRegular or notFound.
            if (cached == decodeCache.end() && stream == nullptr)
            {
                ++problems;
                ++(located.outcome == SFZSampleLookup::Outcome::notRegularFile ? notRegular : notFound);

                // The text is made once per answer, not once per region.
                if (missingAnswers.insert (&located).second)
                    sampleProblem (Problem::missing, "Sample nao encontrado: " + sample);

                return LoadError::ok;
            }

            // The decoder is given only the budget still left. For example, with maxSampleBytes at
            // 100 MB and 60 MB already taken, it may use 40 MB.
            if (cached == decodeCache.end())
            {
                SampleData data;
                ++decodes;
                const auto result = decoder.decode (std::move (stream), located.name,
                                                    options.maxSampleBytes - totalBytes, options.shouldStop, data);

                switch (result.status)
                {
                    case SFZSampleDecoder::Status::ok:
                        break;
                    case SFZSampleDecoder::Status::invalid:
                    case SFZSampleDecoder::Status::readFailed:
                        // Only invalid and unreadable files are remembered as undecodable.
                        // tooLarge, outOfMemory and cancelled end the whole build instead.
                        undecodable.emplace (located.identity, result);
                        return reportUndecodable (result.status, located.name);
                    case SFZSampleDecoder::Status::tooLarge:
                        return LoadError::tooLarge;
                    case SFZSampleDecoder::Status::outOfMemory:
                        return LoadError::outOfMemory;
                    case SFZSampleDecoder::Status::cancelled:
                        return LoadError::cancelled;
                }

                SFZEngine::DecodedSample decoded;
                // The index is taken before the push, so it names the slot the data is about to
                // fill.
                decoded.sampleIndex = (std::int32_t) instrument->samples.size();
                decoded.rootKey = result.rootKey;
                decoded.loopStart = result.loopStart;
                decoded.loopEnd = result.loopEnd;

                // Growing the sample list may throw. Catching it here turns the failure into this
                // region's outOfMemory answer.
                try
                {
                    instrument->samples.push_back (std::move (data));
                }
                catch (const std::bad_alloc&)
                {
                    return LoadError::outOfMemory;
                }

                // The cost is charged only after the data is stored, so a failed push leaves the
                // budget unchanged.
                totalBytes += result.costBytes;
                cached = decodeCache.emplace (located.identity, decoded).first;
            }

            const auto& decoded = cached->second;
            const auto frames = (std::int64_t) instrument->samples[(std::size_t) decoded.sampleIndex].frames;
            // When conversion yields nothing, no region is added, yet no sample problem is counted
            // either.
            auto converted =
                sfzregions::convert (region.opcodes, decoded, frames,
                                     [this] (const char* kind, const juce::String& text) { warnOnce (kind, text); });

            if (converted.has_value())
                instrument->regions.push_back (*converted);

            return LoadError::ok;
        }

        // Counts the problem and returns ok, so the build goes on with the remaining regions.
        LoadError reportUndecodable (SFZSampleDecoder::Status status, const juce::String& name)
        {
            ++problems;
            sampleProblem (Problem::unreadable, (status == SFZSampleDecoder::Status::readFailed
                                                     ? "Falha ao ler o sample: "
                                                     : "Sample invalido ou formato nao suportado: ") +
                                                    name);
            return LoadError::ok;
        }

        const SFZDocument& document;
        const SFZEngine::Options& options;
        juce::StringArray& warnings;
        // Null when the options supply the lookup.
        std::unique_ptr<SFZSampleLookup> ownLookup;
        SFZSampleLookup& lookup;
        // Counted against limits::sfzMaxBuildSteps: regions, and the work of
        // the file lookup (the parse's included texts too) and of the
        // controller conditions.
        std::int64_t& steps;
        SFZControllerConditions conditions;
        std::shared_ptr<Instrument> instrument;
        SFZSampleDecoder decoder;
        // Keyed by the lookup's identity, so two spellings of one file share a single decode.
        std::map<juce::String, SFZEngine::DecodedSample> decodeCache;
        // Remembers each failed result with the budget it asked for, so later regions naming that
        // file skip decoding.
        std::map<juce::String, SFZSampleDecoder::Result> undecodable;
        std::set<juce::String> givenKinds;
        std::int64_t totalBytes = 0;
        // Regions that passed the filters with a sample named.
        int reachedLookup = 0;
        // Regions whose sample could not be played.
        int problems = 0;
        // The sample problems told, and those past the first few.
        std::unordered_set<juce::String> toldProblems;
        // Keyed by the answer's address, so the missing text is made once per answer.
        std::unordered_set<const SFZSampleLookup::Answer*> missingAnswers;
        int othersMissing = 0;
        int othersUnreadable = 0;
        // notFound and notRegular split the missing problems, and causeOfMissingSamples reads
        // them.
        int notFound = 0;
        int notRegular = 0;
        // The sample files handed to the decoder, as reported to the caller.
        int decodes = 0;
    };
} // namespace

// out is reset first, so every answer other than ok leaves it empty. The try block also covers
// building the Builder and its lookup.
LoadError SFZEngine::build (const SFZDocument& document, const Options& options, std::shared_ptr<Instrument>& out,
                            juce::StringArray& warnings, Report* report)
{
    out.reset();

    try
    {
        Builder builder (document, options, warnings);
        const auto error = builder.run (out);

        if (report != nullptr)
        {
            report->cause = error == LoadError::sampleMissing ? builder.causeOfMissingSamples() : FailureCause::none;
            // The refusal text is given only with corrupted, the one answer caused by the step
            // limit.
            report->refusal = error == LoadError::corrupted ? SFZParser::buildStepsReason() : juce::String();
            report->steps = builder.stepsTaken();
            report->folderListings = builder.folderListings();
            report->decodes = builder.decodesDone();
        }

        return error;
    }
    catch (const std::bad_alloc&)
    {
        // A bad_alloc thrown while the report is filled can come after run has set out, so it is
        // emptied again here.
        out.reset();
        return LoadError::outOfMemory;
    }
}
} // namespace kzr
