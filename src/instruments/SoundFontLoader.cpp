/*
 * Loads an instrument from a FileReference. load wraps loadUnguarded so that a failed allocation
 * becomes an outOfMemory result rather than an exception. loadUnguarded checks that the file
 * exists, picks the format by name extension or by a RIFF/sfbk header, and hands off to loadSfz or
 * loadSf2. An SFZ load reads the bounded text, parses it against the file's folder or its imported
 * tree, and builds through SFZEngine using the parser's file lookup. An SF2 load opens the
 * headers, builds the requested preset under the sample memory ceiling and logs the time each
 * phase took. Two atomics let tests replace the ceiling and the SFZ bounds.
 */
#include "instruments/SoundFontLoader.h"

#include "instruments/Limits.h"
#include "instruments/SF2File.h"
#include "instruments/SFZEngine.h"
#include "instruments/SFZFiles.h"
#include "instruments/SFZParser.h"
#include "instruments/SoundFileAccess.h"
#include "instruments/SystemMemory.h"

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kzr
{
namespace
{
    // Each is read with an atomic load on every use. Null means the system memory ceiling and the
    // default SfzLoadBounds respectively.
    std::atomic<SoundFontLoader::CeilingSource> ceilingSource{nullptr};
    std::atomic<const limits::SfzLoadBounds*> sfzBoundsForTesting{nullptr};

    void logError (const FileReference& ref, int presetIndex, const juce::String& technicalNote)
    {
        juce::Logger::writeToLog ("KZR erro: \"" + ref.fileName + "\" preset=" + juce::String (presetIndex) + " " +
                                  technicalNote);
    }

    // An SFZ text past one of the load's limits.
    void logDamaged (const FileReference& ref, const juce::String& limit)
    {
        juce::Logger::writeToLog ("KZR erro: \"" + SoundFileAccess::getDisplayName (ref) +
                                  "\" danificado, recusado: " + limit + " (limite)");
    }

    juce::String lowerExtension (const juce::String& name)
    {
        // The result keeps the dot and is lowercased, so "Piano.SF2" gives ".sf2". A name without
        // a dot gives an empty string.
        return name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false).toLowerCase() : juce::String();
    }

    bool mentionsSfzHeader (const juce::String& text)
    {
        // This is consulted only when parsing found no regions. A text naming any SFZ header is
        // then reported as noSamples, and any other text as invalidFormat.
        return text.containsIgnoreCase ("<region>") || text.containsIgnoreCase ("<group>") ||
               text.containsIgnoreCase ("<global>");
    }

    LoadError loadSfz (const FileReference& ref, const SoundFontLoader::StopCheck& shouldStop, LoadResult& result)
    {
        if (!SoundFileAccess::exists (ref))
            return LoadError::fileNotFound;

        auto stream = SoundFileAccess::open (ref);

        if (stream == nullptr)
            return LoadError::cannotOpen;

        // The default bounds apply unless a test has installed lowered ones. They are copied once,
        // so a later change does not touch this load.
        limits::SfzLoadBounds bounds;

        if (const auto* lowered = sfzBoundsForTesting.load())
            bounds = *lowered;

        juce::String text;

        // Text past bounds.textBytes, or text that cannot be read, is refused as corrupted and
        // logged with the parser's description of the text limit.
        if (!sfzfiles::readText (*stream, bounds.textBytes, text))
        {
            logDamaged (ref, SFZParser::textLimitReason (bounds));
            return LoadError::corrupted;
        }

        // The stream is destroyed before parsing starts, so it is not held through the rest of the
        // load.
        stream.reset();

        SFZDocument document;
        document.file = ref.path.isNotEmpty() ? juce::File (ref.path) : juce::File();
        document.reference = ref;

        // The folder is the path up to its last slash: "/sd/piano/a.sfz" gives "/sd/piano". The
        // tree URI is used only when the file itself is read through its bookmark.
        const auto lastSeparator = ref.path.lastIndexOfChar ('/');
        const auto baseDirectory = lastSeparator >= 0 ? ref.path.substring (0, lastSeparator) : juce::String();
        const auto treeUri = SoundFileAccess::usesBookmark (ref) ? ref.treeBookmark : juce::String();

        // With neither a folder nor an imported tree, relative sample names have nothing to
        // resolve against. The user is told to import the whole folder, but the load goes on.
        if (baseDirectory.isEmpty() && treeUri.isEmpty())
            document.warnings.add ("Pasta do SFZ desconhecida: importe a pasta inteira para que os samples sejam "
                                   "encontrados.");

        SFZParser::State state;
        state.document = &document;
        state.baseDirectory = baseDirectory;
        state.treeUri = treeUri;
        state.shouldStop = shouldStop;
        state.bounds = bounds;
        SFZParser::parseInto (text, baseDirectory.isNotEmpty() ? juce::File (baseDirectory) : juce::File(), treeUri, {},
                              state, 0);
        state.flushRegion();

        // Warnings are copied before any early return, so cancelled and refused loads still carry
        // what the parser noted.
        result.warnings = document.warnings;

        // Cancellation is checked before a refusal, so a load that was stopped is never reported
        // as damaged.
        if (state.stopped)
            return LoadError::cancelled;

        if (state.refusal.isNotEmpty())
        {
            logDamaged (ref, state.refusal);
            return LoadError::corrupted;
        }

        if (document.regions.empty())
            return mentionsSfzHeader (text) ? LoadError::noSamples : LoadError::invalidFormat;

        SFZEngine::Options options;
        options.maxSampleBytes = SoundFontLoader::sampleCeilingBytes();
        options.shouldStop = shouldStop;
        // The engine is handed the parser's file lookup, so the folders already listed, the cached
        // answers and the step count carry over from parsing into the build.
        options.lookup = &state.files();

        std::shared_ptr<Instrument> instrument;
        SFZEngine::Report report;
        const auto error = SFZEngine::build (document, options, instrument, result.warnings, &report);
        // A cause set by the build is kept. loadUnguarded derives one from the error only while
        // this is still none.
        result.cause = report.cause;

        if (error == LoadError::corrupted)
            logDamaged (ref, report.refusal);

        if (error == LoadError::ok && instrument != nullptr)
        {
            instrument->reference = ref;
            result.instrument = std::move (instrument);
        }

        return error;
    }

    LoadError loadSf2 (const LoadRequest& request, const FileReference& ref,
                       const SoundFontLoader::StopCheck& shouldStop, LoadResult& result)
    {
        const auto openStarted = juce::Time::getMillisecondCounterHiRes();
        SF2File file;
        auto error = file.open (ref);
        const auto openMs = juce::Time::getMillisecondCounterHiRes() - openStarted;

        if (error != LoadError::ok)
            return error;

        // Files with compressed samples are refused as unsupported before any building starts.
        if (file.hasCompressedSamples)
            return LoadError::unsupported;

        const auto ceiling = SoundFontLoader::sampleCeilingBytes();
        const auto buildStarted = juce::Time::getMillisecondCounterHiRes();
        std::shared_ptr<Instrument> instrument;
        error = file.buildInstrument (request.presetIndex, instrument, ceiling, shouldStop);
        const auto buildMs = juce::Time::getMillisecondCounterHiRes() - buildStarted;
        const bool mapped = file.mapping != nullptr;

        juce::Logger::writeToLog ("KZR fases: cabecalhos=" + juce::String (openMs, 1) + " ms  construir=" +
                                  juce::String (buildMs, 1) + " ms  " + (mapped ? "mapeado" : "copiado"));

        // Cancellation gets no detail and no log line. Otherwise the detail joins the ceiling note
        // (only for tooLarge or outOfMemory), the cloud note and the technical note, in that
        // order.
        if (error != LoadError::ok && error != LoadError::cancelled)
        {
            const auto note = loadnotes::technicalNote (error, ref, mapped, ceiling);
            const auto roomNote = error == LoadError::tooLarge || error == LoadError::outOfMemory
                                      ? loadnotes::ceilingNote (ceiling)
                                      : juce::String();
            result.detail = loadnotes::join (loadnotes::join (roomNote, loadnotes::cloudNote (ref)), note);
            logError (ref, request.presetIndex, note);
        }

        if (error == LoadError::ok && instrument != nullptr)
        {
            // The source is the path when there is one, else the bookmark.
            instrument->source = ref.path.isNotEmpty() ? ref.path : ref.bookmark;
            instrument->reference = ref;
            result.instrument = std::move (instrument);
        }

        return error;
    }
} // namespace

std::int64_t SoundFontLoader::sampleCeilingBytes()
{
    // A test source, when installed, replaces the system ceiling entirely.
    if (auto source = ceilingSource.load())
        return source();

    return systemmemory::sampleCeilingBytes();
}

void SoundFontLoader::setCeilingSourceForTesting (CeilingSource source)
{
    ceilingSource.store (source);
}

void SoundFontLoader::setSfzBoundsForTesting (const limits::SfzLoadBounds* bounds)
{
    sfzBoundsForTesting.store (bounds);
}

InstrumentFormat SoundFontLoader::detectFormat (const FileReference& reference)
{
    const auto extension = lowerExtension (SoundFileAccess::getDisplayName (reference));

    if (extension == ".sf2" || extension == ".sf3")
        return InstrumentFormat::sf2;

    if (extension == ".sfz")
        return InstrumentFormat::sfz;

    // The file is opened only when the extension decides nothing, so a name ending in .sf2, .sf3
    // or .sfz is taken at its word without reading it. An SFZ file under any other name comes out
    // unknown.
    auto stream = SoundFileAccess::open (reference);

    if (stream == nullptr)
        return InstrumentFormat::unknown;

    char header[12]{};

    // Only bytes 0-3 ("RIFF") and 8-11 ("sfbk") are compared; the size field in bytes 4-7 is not
    // checked.
    if (stream->read (header, 12) == 12 && std::memcmp (header, "RIFF", 4) == 0 &&
        std::memcmp (header + 8, "sfbk", 4) == 0)
        return InstrumentFormat::sf2;

    return InstrumentFormat::unknown;
}

LoadError SoundFontLoader::listPresets (const juce::File& file, SF2Info& info)
{
    return listPresets (FileReference::forFile (file), info);
}

LoadError SoundFontLoader::listPresets (const FileReference& reference, SF2Info& info)
{
    if (detectFormat (reference) == InstrumentFormat::sfz)
    {
        if (!SoundFileAccess::exists (reference))
            return LoadError::fileNotFound;

        info = SF2Info();
        // An SFZ file lists a single preset named after the file without its last extension:
        // "Strings.sfz" gives "Strings".
        info.name = SoundFileAccess::getDisplayName (reference).upToLastOccurrenceOf (".", false, false);
        info.presets.push_back ({0, 0, info.name, 0});
        return LoadError::ok;
    }

    SF2File file;
    const auto error = file.open (reference);

    // For SF2, `info` is filled only on success. On failure it is left as the caller passed it.
    if (error == LoadError::ok)
    {
        info.name = file.name;
        info.engine = file.engine;
        info.rightsNotice = file.rightsNotice;
        info.comment = file.comment;
        info.versionMajor = file.versionMajor;
        info.versionMinor = file.versionMinor;
        info.sampleDataBytes = file.sampleDataBytes;
        info.hasCompressedSamples = file.hasCompressedSamples;
        info.presets = file.presets;
    }

    return error;
}

LoadResult SoundFontLoader::load (const LoadRequest& request, const StopCheck& shouldStop)
{
    // A hostile file may ask for more memory than the machine has anywhere:
    // reading its text, parsing, building or decoding. That is an answer,
    // never the end of the program.
    try
    {
        return loadUnguarded (request, shouldStop);
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }

    // The result is rebuilt from the request alone, so anything loadUnguarded had filled in before
    // the throw, such as warnings, is dropped.
    auto result = LoadResult::forRequest (request);
    result.error = LoadError::outOfMemory;
    return result;
}

LoadResult SoundFontLoader::loadUnguarded (const LoadRequest& request, const StopCheck& shouldStop)
{
    auto result = LoadResult::forRequest (request);
    const auto ref = request.getReference();

    // A missing file is answered here, with a cloud note and a log line, before detectFormat would
    // try to open it.
    if (!SoundFileAccess::exists (ref))
    {
        result.error = LoadError::fileNotFound;
        const auto note = loadnotes::technicalNote (result.error, ref, false, sampleCeilingBytes());
        result.detail = loadnotes::join (loadnotes::cloudNote (ref), note);
        logError (ref, request.presetIndex, note);
        return result;
    }

    switch (detectFormat (ref))
    {
        case InstrumentFormat::sfz:
            result.error = loadSfz (ref, shouldStop, result);
            break;
        case InstrumentFormat::sf2:
            result.error = loadSf2 (request, ref, shouldStop, result);
            break;
        case InstrumentFormat::unknown:
        default:
            result.error = LoadError::invalidFormat;
            break;
    }

    // A cause already set by the SFZ build wins; otherwise the cause is derived from the error and
    // the reference.
    if (result.cause == FailureCause::none)
        result.cause = causeOf (result.error, ref);

    return result;
}
} // namespace kzr
