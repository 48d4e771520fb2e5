// A sound file overwritten in place while its samples are mapped. Each case
// runs in a child process: a regression ends that child with SIGBUS, not the
// test program.
#include "instruments/MappingGuard.h"
#include "instruments/InstrumentCache.h"
#include "instruments/SoundFontLoader.h"
#include "support/ResourceLimits.h"
#include "support/Sf2FixtureWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace kzr;

namespace
{
// Passed to runWithLimits as each child process's data-size limit (512 MiB) and CPU-time limit in
// seconds.
constexpr std::int64_t childDataBytes = std::int64_t (512) << 20;
constexpr int childCpuSeconds = 30;

// Sums every frame of every mapped sample, as voices would read them.
std::int64_t readMappedFrames (const Instrument& instrument)
{
    // The volatile pointer forces every frame to be loaded from the mapping, so each call really
    // touches the mapped pages instead of letting the reads be optimised away. The sum is positive
    // as soon as any frame is nonzero, and samples without a mapping add nothing.
    std::int64_t sum = 0;

    for (const auto& sample : instrument.samples)
    {
        const volatile std::int16_t* frames = sample.mapped;

        for (std::int32_t i = 0; frames != nullptr && i < sample.frames; ++i)
            sum += std::abs ((int) frames[i]);
    }

    return sum;
}

int fail (const char* what)
{
    // The returned 1 becomes the child's nonzero result, and the message on stderr says which
    // check failed.
    std::cerr << what << std::endl;
    return 1;
}

// Every mapped frame, in order.
std::vector<std::int16_t> copyMappedFrames (const Instrument& instrument)
{
    // Concatenates the mapped frames of every sample so that contents before and after a change
    // can be compared element by element.
    std::vector<std::int16_t> frames;

    for (const auto& sample : instrument.samples)
        if (sample.mapped != nullptr)
            frames.insert (frames.end(), sample.mapped, sample.mapped + sample.frames);

    return frames;
}

std::string path (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// Writes noise over the file from its first byte, without truncating it
// ("dd conv=notrunc").
bool writeNoiseInPlace (const juce::File& file, std::int64_t bytes)
{
    // Opening without O_TRUNC and writing with pwrite at explicit offsets keeps the same file and
    // only extends it when bytes exceeds its size. The fixed seed makes the noise the same on
    // every run, and it is written in 64 KiB chunks with the last one shortened.
    const auto descriptor = ::open (path (file).c_str(), O_WRONLY);
    juce::Random random (99);
    std::vector<char> noise (1 << 16);
    bool written = descriptor >= 0;

    for (std::int64_t offset = 0; written && offset < bytes; offset += (std::int64_t) noise.size())
    {
        for (auto& byte : noise)
            byte = (char) random.nextInt (256);

        const auto count = (size_t) std::min<std::int64_t> ((std::int64_t) noise.size(), bytes - offset);
        written = ::pwrite (descriptor, noise.data(), count, offset) == (ssize_t) count;
    }

    // Any failure to open, write or close makes the result false.
    return descriptor >= 0 && ::close (descriptor) == 0 && written;
}

// A mapped fixture, written an hour ago so that any change made now shows
// in its modification time, whatever the clock's resolution.
void writeMappedFixture (const juce::File& file)
{
    auto fixture = test::Sf2Fixture::standard();
    fixture.fillerBytes = 5 << 20; // mapped, not copied
    ASSERT_TRUE (fixture.writeTo (file));
    // Backdating by an hour guarantees that any later write moves the modification time visibly.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
}
} // namespace

TEST (MappingGuard, AFileRewrittenInPlaceFallsSilentAndAReplacedOrDeletedOneKeepsItsSamples)
{
    const test::TempFolder folder ("kzr-file-check");

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> change;
        bool rewritten;
    };

    // rewritten tells whether the change reaches the very file the mapping was made from. Writing
    // in place, truncating and rewriting, and appending all change that file. A rename over the
    // name or a deletion only changes the directory entry, so the mapped file keeps its old bytes.
    const Case cases[] = {
        {"left alone", [] (const juce::File&) { return true; }, false},
        {"overwritten in place with the same size",
         [] (const juce::File& file) { return writeNoiseInPlace (file, file.getSize()); }, true},
        {"overwritten in place by a larger file",
         [] (const juce::File& file)
         {
             const auto size = file.getSize();
             // Truncating first and then writing 4096 bytes past the old size leaves the same file
             // both rewritten and larger.
             return std::ofstream (path (file), std::ios::binary | std::ios::trunc).good() &&
                    writeNoiseInPlace (file, size + 4096);
         },
         true},
        {"grown at its end",
         [] (const juce::File& file) { return (bool) (std::ofstream (path (file), std::ios::app) << "more"); }, true},
        {"replaced by a rename",
         [] (const juce::File& file)
         {
             const auto other = file.getSiblingFile ("other.sf2");
             // The replacement is all zero bytes of the same size, written to a sibling and then
             // renamed over the loaded name.
             return other.replaceWithData (juce::MemoryBlock ((size_t) file.getSize(), true).getData(),
                                           (size_t) file.getSize()) &&
                    std::rename (path (other).c_str(), path (file).c_str()) == 0;
         },
         false},
        {"deleted", [] (const juce::File& file) { return file.deleteFile(); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.child ("loaded.sf2");
        // The fixture is written afresh under the same name for every case, undoing whatever the
        // previous case did.
        writeMappedFixture (file);

        LoadRequest request;
        request.reference = FileReference::forFile (file);
        const auto result = SoundFontLoader::load (request);
        ASSERT_NE (result.instrument, nullptr);
        ASSERT_NE (result.instrument->mapping, nullptr) << "the fixture should be loaded mapped";
        const auto& instrument = *result.instrument;
        const auto before = copyMappedFrames (instrument);
        ASSERT_GT (readMappedFrames (instrument), 0);

        // Also cached under a document reference, which has no path the
        // cache could compare.
        InstrumentCache cache (std::int64_t (1) << 30);
        FileReference document;
        document.fileName = "loaded.sf2";
        document.bookmark = "content://documents/loaded.sf2";
        cache.insert (document, 0, result.instrument);
        const auto key = InstrumentCache::makeKey (document, 0);

        // checkFile reports true only once the file behind the mapping has been rewritten.
        EXPECT_FALSE (instrument.checkFile()) << "nothing changed yet";
        ASSERT_TRUE (c.change (file));

        // lookUp runs before checkFile here, so the cache itself has to notice the rewrite and
        // withhold the instrument.
        EXPECT_EQ (cache.lookUp (key) == nullptr, c.rewritten);
        EXPECT_EQ (instrument.checkFile(), c.rewritten);
        EXPECT_EQ (instrument.isDamaged(), c.rewritten);

        // A rewritten file must read as silence; any other change must leave the old frames
        // exactly as they were.
        if (c.rewritten)
            EXPECT_EQ (readMappedFrames (instrument), 0) << "the new bytes must not play as samples";
        else
            EXPECT_EQ (copyMappedFrames (instrument), before) << "the old samples must keep playing";
    }
}

TEST (MappingGuard, AFileTruncatedWhileItsSamplesAreReadPlaysSilence)
{
    const test::TempFolder folder ("kzr-mapping-guard");
    auto fixture = test::Sf2Fixture::standard();
    fixture.fillerBytes = 5 << 20; // mapped, not copied
    const auto file = folder.child ("loaded.sf2");
    ASSERT_TRUE (fixture.writeTo (file));

    // Runs in a child process, so a fault while reading the truncated mapping ends only the child;
    // the lambda's return value becomes the child's exit code.
    const auto outcome =
        test::runWithLimits (childDataBytes, childCpuSeconds,
                             [&]
                             {
                                 LoadRequest request;
                                 request.reference = FileReference::forFile (file);
                                 const auto result = SoundFontLoader::load (request);

                                 if (result.instrument == nullptr || result.instrument->mapping == nullptr)
                                     return fail ("the fixture was not loaded mapped");

                                 const auto& instrument = *result.instrument;
                                 InstrumentCache cache (std::int64_t (1) << 30);
                                 // Here the instrument is cached under the file reference itself,
                                 // path included.
                                 cache.insert (request.reference, 0, result.instrument);

                                 if (readMappedFrames (instrument) == 0 || instrument.isDamaged())
                                     return fail ("the samples should sound before the file is cut");

                                 // A reader (a voice) keeps going while the file is overwritten in
                                 // place, as "cp new.sf2 loaded.sf2" does.
                                 std::atomic<bool> reading{true};
                                 // Reads the mapping in a loop while the main thread truncates the
                                 // file, so reads land on pages that no longer have any file data
                                 // behind them.
                                 std::thread voice (
                                     [&]
                                     {
                                         while (reading.load())
                                             readMappedFrames (instrument);
                                     });

                                 if (::truncate (file.getFullPathName().toRawUTF8(), 0) != 0)
                                     return fail ("truncate failed");

                                 // There is no timeout here; the loop waits until the guard has
                                 // marked the instrument as damaged.
                                 while (!instrument.isDamaged())
                                     std::this_thread::yield();

                                 // The reader is stopped and joined before the final reads and the
                                 // cache check, so nothing else touches the mapping while they
                                 // run.
                                 reading.store (false);
                                 voice.join();

                                 if (readMappedFrames (instrument) != 0)
                                     return fail ("the lost samples should read as silence");

                                 if (cache.lookUp (InstrumentCache::makeKey (request.reference, 0)) != nullptr)
                                     return fail ("a damaged instrument must not be served from the cache");

                                 return 0;
                             });

    EXPECT_TRUE (outcome.exited && outcome.code == 0) << outcome.describe();
}

TEST (MappingGuard, AFaultOutsideEveryWatchedMappingKeepsItsDefaultAction)
{
    const test::TempFolder folder ("kzr-mapping-guard");
    const auto watchedFile = folder.child ("watched.bin");
    const auto otherFile = folder.child ("other.bin");
    juce::MemoryBlock bytes (1 << 16, true);
    ASSERT_TRUE (watchedFile.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (otherFile.replaceWithData (bytes.getData(), bytes.getSize()));

    auto mapFile = [] (const juce::File& f)
    {
        const auto descriptor = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY);
        // Maps 64 KiB read-only and private; closing the descriptor right away leaves the mapping
        // usable.
        auto* address = ::mmap (nullptr, 1 << 16, PROT_READ, MAP_PRIVATE, descriptor, 0);
        ::close (descriptor);
        return static_cast<const volatile char*> (address);
    };

    const auto outcome = test::runWithLimits (childDataBytes, childCpuSeconds,
                                              [&]
                                              {
                                                  // The guard is installed and watches another mapping.
                                                  const auto* watched = mapFile (watchedFile);
                                                  // Only the first mapping's range is registered, so
                                                  // the fault below happens outside every watched
                                                  // range.
                                                  mappingguard::watch ((const void*) watched, 1 << 16);
                                                  const auto* other = mapFile (otherFile);
                                                  ::truncate (otherFile.getFullPathName().toRawUTF8(), 0);
                                                  // Offset 100 lies past the end of the now-empty
                                                  // file, so this read raises SIGBUS and the return is
                                                  // never reached.
                                                  return (int) other[100]; // SIGBUS
                                              });

    // The child must not finish normally: the fault outside the watched range has to end it.
    EXPECT_FALSE (outcome.exited && outcome.code == 0) << outcome.describe();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_EQ (outcome.signal, SIGBUS) << outcome.describe();
#endif
}
