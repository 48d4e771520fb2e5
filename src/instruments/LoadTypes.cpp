/*
 * Maps load errors to user messages and code names, finds a failure's cause from the file itself,
 * fills results from their request, and builds the detail notes appended to a failure message. The
 * two-argument describe falls back to the plain one, and getMessage joins that text with the
 * result's detail through loadnotes::join. Both tables are indexed by the error's numeric value,
 * so each must hold one entry per LoadError in enum order, guarded by inRange.
 */
#include "instruments/LoadTypes.h"

#include "instruments/ProgramVersion.h"
#include "instruments/SoundFileAccess.h"

#include <sys/stat.h>

namespace kzr
{
namespace
{
    // Indexed by LoadError value: entry 0 is ok's empty message, the last one is outOfMemory's.
    const char* const userMessages[] = {
        "",
        "Arquivo n\xc3\xa3o encontrado. Ele pode ter sido movido ou removido.",
        "N\xc3\xa3o foi poss\xc3\xadvel abrir o arquivo (sem permiss\xc3\xa3o de leitura).",
        "O arquivo n\xc3\xa3o \xc3\xa9 um SoundFont SF2 ou SFZ v\xc3\xa1lido.",
        "O arquivo est\xc3\xa1 corrompido ou incompleto.",
        "A leitura do arquivo parou no meio e o timbre viria sem a maior parte das notas. Se ele est\xc3\xa1 na "
        "nuvem (Google Drive, OneDrive) ou num cart\xc3\xa3o, copie para a mem\xc3\xb3ria do aparelho.",
        "Formato n\xc3\xa3o suportado nesta vers\xc3\xa3o (ex.: SF3 com samples comprimidos).",
        "O instrumento (preset) n\xc3\xa3o existe neste arquivo.",
        "O preset n\xc3\xa3o cont\xc3\xa9m samples reproduz\xc3\xadveis.",
        "Um ou mais samples referenciados pelo SFZ n\xc3\xa3o foram encontrados.",
        "O instrumento \xc3\xa9 grande demais para a mem\xc3\xb3ria dispon\xc3\xadvel neste dispositivo.",
        "Carregamento cancelado.",
        "Mem\xc3\xb3ria insuficiente para carregar o instrumento.",
    };

    const char* const errorNames[] = {
        "ok",         "fileNotFound", "cannotOpen",     "invalidFormat", "corrupted",
        "readFailed", "unsupported",  "presetNotFound", "noSamples",     "sampleMissing",
        "tooLarge",   "cancelled",    "outOfMemory",
    };

    // Guards every table lookup: a value cast from outside the enum, such as 13 or -1, gives
    // false, so describe and errorName return their fallback instead of reading past the arrays.
    // The upper bound is outOfMemory, so an error added after it needs this bound and both tables
    // extended.
    bool inRange (LoadError error)
    {
        const auto value = static_cast<std::int32_t> (error);
        return value >= 0 && value <= static_cast<std::int32_t> (LoadError::outOfMemory);
    }

    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

juce::String describe (LoadError error)
{
    if (!inRange (error))
        return "Erro desconhecido.";

    return juce::String::fromUTF8 (userMessages[static_cast<int> (error)]);
}

// Only three pairs of error and cause have texts of their own; any other pair, including a cause
// given with an error it does not belong to, falls back to the error's plain message.
juce::String describe (LoadError error, FailureCause cause)
{
    if (error == LoadError::cannotOpen && cause == FailureCause::notRegularFile)
        return juce::String::fromUTF8 (
            "N\xc3\xa3o foi poss\xc3\xadvel abrir o arquivo (n\xc3\xa3o \xc3\xa9 um arquivo comum).");

    if (error == LoadError::sampleMissing && cause == FailureCause::notRegularFile)
        return juce::String::fromUTF8 (
            "Um ou mais samples referenciados pelo SFZ n\xc3\xa3o s\xc3\xa3o arquivos comuns.");

    if (error == LoadError::sampleMissing && cause == FailureCause::damagedSample)
        return juce::String::fromUTF8 (
            "Um ou mais samples referenciados pelo SFZ est\xc3\xa3o danificados ou corrompidos.");

    return describe (error);
}

// Only cannotOpen is examined. A local path that exists but is neither a regular file nor a folder
// gives notRegularFile; a folder, an empty path, a failing stat or any other error gives none.
FailureCause causeOf (LoadError error, const FileReference& reference)
{
    struct stat info;

    if (error == LoadError::cannotOpen && reference.path.isNotEmpty() &&
        ::stat (reference.path.toRawUTF8(), &info) == 0 && !S_ISREG (info.st_mode) && !S_ISDIR (info.st_mode))
        return FailureCause::notRegularFile;

    return FailureCause::none;
}

juce::String errorName (LoadError error)
{
    return inRange (error) ? juce::String (errorNames[static_cast<int> (error)]) : juce::String ("?");
}

// The request's file is used only when the reference names no file and the file has a path;
// otherwise the reference is returned as it is, even when it names nothing either.
FileReference LoadRequest::getReference() const
{
    if (!reference.namesAFile() && file.getFullPathName().isNotEmpty())
        return FileReference::forFile (file);

    return reference;
}

// Copies only the fields that identify the request; error stays ok and the instrument empty until
// the load sets them.
LoadResult LoadResult::forRequest (const LoadRequest& request)
{
    LoadResult result;
    result.layer = request.layer;
    result.file = request.file;
    result.presetIndex = request.presetIndex;
    result.name = request.name;
    result.reference = request.reference;
    return result;
}

juce::String LoadResult::getMessage() const
{
    return loadnotes::join (describe (error, cause), detail);
}

namespace loadnotes
{
    // The storage label must equal one of these names exactly; any other label, an empty one
    // included, gives no note.
    juce::String cloudNote (const FileReference& reference)
    {
        const auto label = SoundFileAccess::describeStorage (reference);

        for (auto* cloud : {"Google Drive", "OneDrive", "Dropbox", "Box", "MEGA"})
            if (label == cloud)
                return juce::String::fromUTF8 ("Este timbre est\xc3\xa1 sendo lido do ") + label +
                       juce::String::fromUTF8 (", n\xc3\xa3o da mem\xc3\xb3ria do aparelho.");

        return {};
    }

    juce::String technicalNote (LoadError error, const FileReference& reference, bool mapped, std::int64_t ceilingBytes)
    {
        // Integer division, so a file under 1 MiB shows as 0 MB; the ceiling's shift truncates
        // likewise, e.g. 8589934592 bytes >> 20 gives 8192.
        const auto megabytes = SoundFileAccess::getSize (reference) / 1048576;
        auto note = "[" + errorName (error) + dot + (mapped ? "mapeado" : "copiado") + dot + "arquivo " +
                    juce::String (megabytes) + " MB" + dot + "teto " + juce::String (ceilingBytes >> 20) + " MB";

        const auto storage = SoundFileAccess::describeStorage (reference);

        // The storage part is left out when the reference has no storage label.
        if (storage.isNotEmpty())
            note << dot << "em " << storage;

        note << dot << "v" << version::text << "+" << version::build << "]";
        return note;
    }

    juce::String ceilingNote (std::int64_t ceilingBytes)
    {
        return "Cabem " + juce::String (ceilingBytes >> 20) + " MB por timbre agora.";
    }

    // An empty part adds no separating blank, so joining with an empty detail returns the other
    // part unchanged.
    juce::String join (const juce::String& a, const juce::String& b)
    {
        if (a.isEmpty())
            return b;

        if (b.isEmpty())
            return a;

        return a + " " + b;
    }
} // namespace loadnotes
} // namespace kzr
