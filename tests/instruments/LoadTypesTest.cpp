/*
 * Tests the text a user sees after a load: the message for each LoadError, how LoadResult joins
 * that message with a detail, how LoadRequest resolves its file reference, the bracketed technical
 * note with the ceiling and cloud notes, and the memory ceiling that systemmemory derives from the
 * physical size. Messages are compared with exact UTF-8 strings, so any wording change in describe
 * or in the loadnotes functions needs the matching row changed too. The memory test overrides the
 * detected physical size and clears that override at the end by passing 0.
 */
#include "instruments/LoadTypes.h"
#include "instruments/SystemMemory.h"

#include <gtest/gtest.h>

using namespace kzr;

TEST (LoadError, EveryCodeHasItsMessage)
{
    // One row per listed code in order; ok maps to an empty string, and the two cast values that
    // are not among the listed codes must both fall back to the same generic text.
    const std::pair<LoadError, const char*> cases[] = {
        { LoadError::ok, "" },
        { LoadError::fileNotFound, "Arquivo não encontrado. Ele pode ter sido movido ou removido." },
        { LoadError::cannotOpen, "Não foi possível abrir o arquivo (sem permissão de leitura)." },
        { LoadError::invalidFormat, "O arquivo não é um SoundFont SF2 ou SFZ válido." },
        { LoadError::corrupted, "O arquivo está corrompido ou incompleto." },
        { LoadError::readFailed,
          "A leitura do arquivo parou no meio e o timbre viria sem a maior parte das notas. Se ele está na nuvem "
          "(Google Drive, OneDrive) ou num cartão, copie para a memória do aparelho." },
        { LoadError::unsupported, "Formato não suportado nesta versão (ex.: SF3 com samples comprimidos)." },
        { LoadError::presetNotFound, "O instrumento (preset) não existe neste arquivo." },
        { LoadError::noSamples, "O preset não contém samples reproduzíveis." },
        { LoadError::sampleMissing, "Um ou mais samples referenciados pelo SFZ não foram encontrados." },
        { LoadError::tooLarge, "O instrumento é grande demais para a memória disponível neste dispositivo." },
        { LoadError::cancelled, "Carregamento cancelado." },
        { LoadError::outOfMemory, "Memória insuficiente para carregar o instrumento." },
        { static_cast<LoadError> (13), "Erro desconhecido." },
        { static_cast<LoadError> (-1), "Erro desconhecido." },
    };

    // The error's integer value is streamed with a failure so the mismatched row can be found.
    for (const auto& [error, text] : cases)
        EXPECT_EQ (describe (error), juce::String::fromUTF8 (text)) << static_cast<int> (error);
}

// A default result carries no error and yields an empty message; the detail is added after a
// single space only when it is set, so a result without one has no trailing blank.
TEST (LoadResult, MessageJoinsDetailWithoutTrailingBlank)
{
    LoadResult result;
    EXPECT_EQ (result.getMessage(), "");

    result.error = LoadError::cancelled;
    EXPECT_EQ (result.getMessage(), "Carregamento cancelado.");

    result.detail = "[x]";
    EXPECT_EQ (result.getMessage(), "Carregamento cancelado. [x]");
}

// With no reference set, getReference builds the path and file name from file; once a bookmark is
// set, the reference comes back as given, with an empty path.
TEST (LoadRequest, ReferenceFallsBackToThePlainFile)
{
    LoadRequest request;
    request.file = juce::File ("/music/Piano.sf2");
    auto ref = request.getReference();
    EXPECT_EQ (ref.path, "/music/Piano.sf2");
    EXPECT_EQ (ref.fileName, "Piano.sf2");

    request.reference.bookmark = "file:///other/Organ.sf2";
    EXPECT_EQ (request.getReference().bookmark, "file:///other/Organ.sf2");
    EXPECT_TRUE (request.getReference().path.isEmpty());

    auto result = LoadResult::forRequest (request);
    // forRequest copies request.reference itself rather than calling getReference.
    EXPECT_EQ (result.reference, request.reference); // copied as given, not recomputed
}

TEST (LoadNotes, TechnicalNoteFormat)
{
    auto file = juce::File::createTempFile ("sf2");
    {
        juce::FileOutputStream out (file);
        // 3.5 MiB of zero bytes; the note shows it as 3 MB, so sizes are truncated to whole
        // megabytes.
        juce::MemoryBlock block (3 * 1048576 + 524288); // 3.5 MiB
        out.write (block.getData(), block.getSize());
    }

    const auto ref = FileReference::forFile (file);
    // 8192 shifted left by 20 is 8 GiB, which the note prints as 8192 MB.
    const std::int64_t ceiling = std::int64_t (8192) << 20;

    // The boolean picks the copied or mapped label, false giving the first and true the second; a
    // code outside the known ones prints as a question mark.
    EXPECT_EQ (loadnotes::technicalNote (LoadError::tooLarge, ref, false, ceiling),
               juce::String::fromUTF8 ("[tooLarge · copiado · arquivo 3 MB · teto 8192 MB · em este computador · "
                                       "v1.1.0+40]"));
    EXPECT_EQ (loadnotes::technicalNote (static_cast<LoadError> (99), ref, true, ceiling),
               juce::String::fromUTF8 ("[? · mapeado · arquivo 3 MB · teto 8192 MB · em este computador · "
                                       "v1.1.0+40]"));

    // A missing file on a bookmark whose storage is unknown: 0 MB, no storage part.
    FileReference missing;
    missing.path = "/nowhere/x.sf2";
    missing.bookmark = "file:///nowhere/x.sf2";
    EXPECT_EQ (loadnotes::technicalNote (LoadError::fileNotFound, missing, false, ceiling),
               juce::String::fromUTF8 ("[fileNotFound · copiado · arquivo 0 MB · teto 8192 MB · v1.1.0+40]"));

    EXPECT_EQ (loadnotes::ceilingNote (ceiling), "Cabem 8192 MB por timbre agora.");
    // A plain file reference yields no cloud note, while a content bookmark from a recognised
    // storage provider yields one naming that provider.
    EXPECT_EQ (loadnotes::cloudNote (ref), "");

    FileReference cloud;
    cloud.bookmark = "content://com.microsoft.skydrive.content.StorageAccessProvider/doc";
    EXPECT_EQ (loadnotes::cloudNote (cloud),
               juce::String::fromUTF8 ("Este timbre está sendo lido do OneDrive, não da memória do aparelho."));
    file.deleteFile();
}

TEST (SystemMemory, CeilingIsHalfRoundedWithAFloor)
{
    constexpr std::int64_t GiB = std::int64_t (1) << 30;
    // Each row is physical size then expected ceiling. Half of 3 GiB is 1.5 GiB and half of 16 GiB
    // is 8 GiB, but 1 GiB keeps the whole 1 GiB, so a floor applies there. With 1048575 extra
    // bytes, half is 8 GiB plus 524287.5, which rounds down to 8 GiB; one more byte makes it
    // exactly 8 GiB plus 524288.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        { 1 * GiB, 1 * GiB },
        { 3 * GiB, 3 * GiB / 2 },
        { 16 * GiB, 8 * GiB },
        { 16 * GiB + 1048575, 8 * GiB }, // rounded down to 512 KiB
        { 16 * GiB + 1048576, 8 * GiB + 524288 },
    };

    for (const auto& [physical, ceiling] : cases)
    {
        systemmemory::setPhysicalBytesForTesting (physical);
        EXPECT_EQ (systemmemory::sampleCeilingBytes(), ceiling) << physical;
    }

    // Passing 0 clears the override, after which physicalBytes reports a positive, detected size.
    systemmemory::setPhysicalBytesForTesting (0);
    EXPECT_GT (systemmemory::physicalBytes(), 0);
}
