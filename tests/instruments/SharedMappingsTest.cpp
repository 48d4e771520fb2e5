// The presets of one mapped SoundFont share one mapping and one descriptor,
// counted by what the process really holds: its open descriptors and its
// mappings of the file.
#include "instruments/InstrumentLoader.h"
#include "instruments/Limits.h"
#include "instruments/SoundFontLoader.h"

#include "support/LogCapture.h"
#include "support/Sf2FixtureWriter.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace kzr;
using kzr::test::Sf2Fixture;

namespace
{
// `count` presets, program k at index k, each playing the lead (a looped
// sine) or the kit of the standard fixture: every sample mapped once the
// filler takes the file past the mapping threshold.
Sf2Fixture mappedPresets (int count)
{
    auto fixture = Sf2Fixture::standard();
    const auto lead = fixture.presets[0], kit = fixture.presets[1];
    fixture.presets.clear();

    for (int k = 0; k < count; ++k)
    {
        auto preset = k % 2 == 0 ? lead : kit;
        preset.name = "Preset " + std::to_string (k);
        preset.bank = 0;
        preset.program = (std::uint16_t) k;
        fixture.presets.push_back (preset);
    }

    fixture.fillerBytes = 5 << 20;
    return fixture;
}

// The same file with other sample frames: same layout, same size.
Sf2Fixture withOtherFrames (Sf2Fixture fixture)
{
    for (auto& sample : fixture.samples)
        for (auto& frame : sample.frames)
            frame = (std::int16_t) (frame / 2 + 1);
    return fixture;
}

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
};

FileIdentity identityOf (const juce::File& file)
{
    struct stat status
    {
    };
    ::stat (file.getFullPathName().toRawUTF8(), &status);
    return {status.st_dev, status.st_ino};
}

// Descriptors this process holds open on the file, deleted or not; other
// tests' threads may open other files meanwhile.
int descriptorsOn (FileIdentity file)
{
    int count = 0;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        struct stat status
        {
        };
        if (::stat (entry.path().c_str(), &status) == 0 && status.st_dev == file.device && status.st_ino == file.inode)
            ++count;
    }

    return count;
}

// Mappings of the file in this process (lines of /proc/self/maps).
int mappingsOf (FileIdentity file)
{
    std::ifstream maps ("/proc/self/maps");
    int count = 0;

    for (std::string line; std::getline (maps, line);)
    {
        std::istringstream fields (line);
        std::string range, permissions, offset, device;
        unsigned long long inode = 0;
        fields >> range >> permissions >> offset >> device >> inode;
        unsigned int major = 0, minor = 0;
        std::sscanf (device.c_str(), "%x:%x", &major, &minor);
        count += inode == file.inode && makedev (major, minor) == file.device ? 1 : 0;
    }

    return count;
}

// True when every sample of the instrument is mapped and reads the frames
// the fixture wrote under its name.
bool readsFramesOf (const Instrument& instrument, const Sf2Fixture& fixture)
{
    for (const auto& sample : instrument.samples)
    {
        const auto written =
            std::find_if (fixture.samples.begin(), fixture.samples.end(),
                          [&] (const Sf2Fixture::Sample& s) { return sample.name == juce::String (s.name); });

        if (sample.mapped == nullptr || written == fixture.samples.end() ||
            (size_t) sample.frames != written->frames.size() ||
            !std::equal (written->frames.begin(), written->frames.end(), sample.mapped))
            return false;
    }

    return !instrument.samples.empty();
}

InstrumentPtr loadDirectly (const juce::File& file, int preset)
{
    LoadRequest request;
    request.reference = FileReference::forFile (file);
    request.presetIndex = preset;
    return SoundFontLoader::load (request).instrument;
}

// A loader on the real load step, stepped through presets as a layer is.
struct SteppedLoader
{
    SteppedLoader() { loader.start(); }

    InstrumentPtr load (const juce::File& file, int preset)
    {
        LoadRequest request;
        request.layer = 0;
        request.presetIndex = preset;
        request.reference = FileReference::forFile (file);

        // Shared with the callback, which a hung load would call late.
        auto answer = std::make_shared<std::pair<bool, InstrumentPtr>>();
        loader.load (request, [answer] (const LoadResult& result) { *answer = {true, result.instrument}; });

        return test::waitUntil ([&] { return answer->first; }) ? answer->second : nullptr;
    }

    test::LogCapture log; // outlives the loader thread
    InstrumentLoader loader;
};

// Writes the fixture over the file's own inode (as "cp" and editors that
// save in place do), an hour after the time it had.
using InPlaceRewrite = std::function<bool (const juce::File&, const Sf2Fixture&)>;

bool writeOverItsBytes (const juce::File& file, const Sf2Fixture& fixture)
{
    const auto bytes = fixture.build();
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
    const bool written =
        descriptor >= 0 && ::pwrite (descriptor, bytes.getData(), bytes.getSize(), 0) == (ssize_t) bytes.getSize();
    return descriptor >= 0 && ::close (descriptor) == 0 && written;
}

bool truncateAndWrite (const juce::File& file, const Sf2Fixture& fixture)
{
    const auto bytes = fixture.build();
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
    return out.good();
}
} // namespace

TEST (SharedMappings, SixtyPresetsSteppedThroughHoldOneDescriptorAndAreChargedOnce)
{
    const test::TempFolder folder ("kzr-shared-mapping");
    const auto file = folder.child ("General.sf2");
    ASSERT_TRUE (mappedPresets (60).writeTo (file));
    const auto identity = identityOf (file);

    {
        SteppedLoader stepped;
        InstrumentPtr first;

        for (int preset = 0; preset < 60; ++preset)
        {
            const auto instrument = stepped.load (file, preset);
            ASSERT_NE (instrument, nullptr) << preset;
            ASSERT_EQ (instrument->ownedSampleBytes(), 0) << "every sample should be mapped";
            ASSERT_EQ (instrument->name, "Preset " + juce::String (preset));

            if (first == nullptr)
                first = instrument;
            EXPECT_EQ (instrument->mapping.get(), first->mapping.get()) << preset;
        }

        first = nullptr;
        const auto& cache = stepped.loader.getCache();
        EXPECT_EQ (cache.getEntries().size(), 60u) << "the cache keeps every preset";
        EXPECT_EQ (cache.getTotalBytes(), limits::cacheMappedInstrumentCostBytes) << "and their mapping once";
        EXPECT_EQ (descriptorsOn (identity), 1);
        EXPECT_EQ (mappingsOf (identity), 1);

        // Listing the presets meanwhile shares the mapping too, and lets go.
        SF2Info info;
        ASSERT_EQ (SoundFontLoader::listPresets (file, info), LoadError::ok);
        EXPECT_EQ (info.presets.size(), 60u);
        EXPECT_EQ (descriptorsOn (identity), 1);
    }

    // The cache was the last owner.
    EXPECT_EQ (descriptorsOn (identity), 0);
    EXPECT_EQ (mappingsOf (identity), 0);
}

namespace
{
// Caches preset 0, rewrites the file in place, then loads preset 1 and
// preset 0 again.
void expectPresetsReadFromTheRewrittenFile (const InPlaceRewrite& rewrite)
{
    const test::TempFolder folder ("kzr-shared-mapping");
    const auto file = folder.child ("Rewritten.sf2");
    const auto before = mappedPresets (4);
    const auto after = withOtherFrames (before);
    ASSERT_TRUE (before.writeTo (file));
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    const auto identity = identityOf (file);

    SteppedLoader stepped;
    auto cached = stepped.load (file, 0);
    ASSERT_NE (cached, nullptr);
    ASSERT_TRUE (readsFramesOf (*cached, before));

    ASSERT_TRUE (rewrite (file, after));
    ASSERT_EQ (identityOf (file).inode, identity.inode) << "the same file, not a new one";

    // Not served from the old mapping, whose pages now hold the new bytes at
    // the old places (or none).
    const auto other = stepped.load (file, 1);
    ASSERT_NE (other, nullptr);
    EXPECT_NE (other->mapping.get(), cached->mapping.get());
    EXPECT_TRUE (readsFramesOf (*other, after));

    // The cached preset is noticed as rewritten, silenced, and read again
    // from the new file's mapping.
    const auto again = stepped.load (file, 0);
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again.get(), cached.get());
    EXPECT_TRUE (cached->isDamaged());
    EXPECT_EQ (again->mapping.get(), other->mapping.get());
    EXPECT_TRUE (readsFramesOf (*again, after));

    // The old mapping goes with its last preset.
    EXPECT_EQ (descriptorsOn (identity), 2);
    cached = nullptr;
    EXPECT_EQ (descriptorsOn (identity), 1);
}
} // namespace

TEST (SharedMappings, APresetOfAFileRewrittenInPlaceAfterAnotherWasCachedIsReadFromTheNewFile)
{
    const std::pair<const char*, InPlaceRewrite> rewrites[] = {
        {"written over its bytes, same size", writeOverItsBytes},
        {"truncated and written again", truncateAndWrite},
    };

    for (const auto& [what, rewrite] : rewrites)
    {
        SCOPED_TRACE (what);
        expectPresetsReadFromTheRewrittenFile (rewrite);
    }
}

TEST (SharedMappings, AFileRemovedWhileItsPresetsPlayKeepsThemAndGoesWithTheLast)
{
    const test::LogCapture log;
    const test::TempFolder folder ("kzr-shared-mapping");
    const auto file = folder.child ("Removed.sf2");
    const auto fixture = mappedPresets (4);
    ASSERT_TRUE (fixture.writeTo (file));
    const auto identity = identityOf (file);

    auto lead = loadDirectly (file, 0);
    auto kit = loadDirectly (file, 1);
    ASSERT_NE (lead, nullptr);
    ASSERT_NE (kit, nullptr);
    ASSERT_EQ (lead->mapping.get(), kit->mapping.get());
    EXPECT_EQ (descriptorsOn (identity), 1);

    ASSERT_TRUE (file.deleteFile());
    EXPECT_TRUE (readsFramesOf (*lead, fixture));
    EXPECT_TRUE (readsFramesOf (*kit, fixture));

    // A new file at the path is another file: its presets get a mapping of
    // their own, and the removed one's keep playing.
    const auto replacement = withOtherFrames (fixture);
    ASSERT_TRUE (replacement.writeTo (file));
    const auto fresh = loadDirectly (file, 0);
    ASSERT_NE (fresh, nullptr);
    EXPECT_NE (fresh->mapping.get(), lead->mapping.get());
    EXPECT_TRUE (readsFramesOf (*fresh, replacement));

    lead = nullptr;
    EXPECT_EQ (descriptorsOn (identity), 1) << "the kit still plays from it";
    EXPECT_EQ (mappingsOf (identity), 1);
    EXPECT_TRUE (readsFramesOf (*kit, fixture));

    kit = nullptr;
    EXPECT_EQ (descriptorsOn (identity), 0);
    EXPECT_EQ (mappingsOf (identity), 0);
    EXPECT_TRUE (readsFramesOf (*fresh, replacement));
}
