/*
 * Tests the bookmark resolver's path walk and the sound-file access layer, which uses a local path
 * while it names an existing file and otherwise falls back to a bookmark URI. FakeResolver holds
 * an in-memory tree and per-URI infos, so resolveChild and walk can be checked against crafted
 * listings without a file system. ScopedResolver swaps a resolver into SoundFileAccess's
 * process-wide slot and restores the previous one when it goes out of scope, so it must stay alive
 * for the whole test that relies on it. LocalFolder makes a real temporary folder with one
 * ten-byte file for the tests that need disk access.
 */
#include "instruments/BookmarkResolver.h"
#include "instruments/SoundFileAccess.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kzr;

namespace
{
// A resolver over an in-memory tree: folder URI -> children in listing order.
class FakeResolver : public BookmarkResolver
{
public:
    // Folder URI to its children in listing order; the walk's tie rules, such as a later
    // case-insensitive match winning, depend on this order.
    std::map<juce::String, std::vector<Child>> tree;
    // Only URIs present here exist: getInfo gives a default Info for any other URI, and openStream
    // gives null.
    std::map<juce::String, Info> infos;

    Info getInfo (const juce::String& uri) override
    {
        auto it = infos.find (uri);
        return it != infos.end() ? it->second : Info {};
    }

    std::unique_ptr<juce::InputStream> openStream (const juce::String& uri) override
    {
        if (infos.count (uri) == 0)
            return nullptr;

        // The stream's bytes are the URI itself, so a test can read it back to tell which URI was
        // opened; the final true makes the stream keep its own copy of those bytes.
        return std::make_unique<juce::MemoryInputStream> (uri.toRawUTF8(), (size_t) uri.getNumBytesAsUTF8(), true);
    }

    // Never yields a descriptor.
    int openFileDescriptor (const juce::String&) override { return -1; }

    // Unknown URIs list as empty, so a walk into a file or a missing folder finds nothing.
    std::vector<Child> listChildren (const juce::String& uri) override
    {
        auto it = tree.find (uri);
        return it != tree.end() ? it->second : std::vector<Child> {};
    }
};

// The root holds names that differ only in case (kick.WAV before KICK.wav, Snare.wav before
// snare.wav) and a file listed before a folder, both named "notes", so the match order can be
// checked.
FakeResolver makeTree()
{
    FakeResolver r;
    r.tree["root"] = { { "Samples", "root/Samples", true },
                       { "piano.wav", "root/piano.wav", false },
                       { "kick.WAV", "root/kick.WAV", false },
                       { "KICK.wav", "root/KICK.wav", false },
                       { "notes", "root/notes-file", false },
                       { "notes", "root/notes-dir", true },
                       { "Snare.wav", "root/Snare.wav", false },
                       { "snare.wav", "root/snare.wav", false } };
    r.tree["root/Samples"] = { { "Low", "root/Samples/Low", true }, { "a.wav", "root/Samples/a.wav", false } };
    r.tree["root/Samples/Low"] = { { "C1.wav", "root/Samples/Low/C1.wav", false } };
    // Only the folder "notes" has children, which is how "notes/x.wav" shows the file of that name
    // is skipped.
    r.tree["root/notes-dir"] = { { "x.wav", "root/notes-dir/x.wav", false } };
    return r;
}

// Installs a resolver into the process-wide slot for one test.
struct ScopedResolver
{
    // Keeps the resolver already installed before replacing it; passing nullptr leaves the slot
    // empty, as NoResolverKnowsNothing does.
    explicit ScopedResolver (std::unique_ptr<BookmarkResolver> r)
    {
        previous = std::move (SoundFileAccess::resolverSlot());
        SoundFileAccess::resolverSlot() = std::move (r);
    }
    // Puts the saved resolver back even when a failed ASSERT ends the test early.
    ~ScopedResolver() { SoundFileAccess::resolverSlot() = std::move (previous); }
    std::unique_ptr<BookmarkResolver> previous;
};
} // namespace

// Each case is a path relative to "root" and the URI resolveChild must return, where empty means
// not found. Empty, "." and separator-only parts resolve to the root itself, any ".." fails the
// whole path, and case is ignored only in the last part.
TEST (BookmarkResolver, ChildWalk)
{
    auto r = makeTree();

    struct Case
    {
        const char* relative;
        const char* expected;
    };

    const Case cases[] = {
        { "", "root" },
        { "./", "root" },
        { "///", "root" },
        { "  /", "root" },
        { "piano.wav", "root/piano.wav" },
        { "PIANO.WAV", "root/piano.wav" },                 // case-insensitive last part
        { "Samples/a.wav", "root/Samples/a.wav" },
        { "Samples\\a.wav", "root/Samples/a.wav" },        // backslash separates parts
        { "Samples//Low/./C1.wav", "root/Samples/Low/C1.wav" },
        { "samples/a.wav", "" },                            // inner parts match exactly
        { "piano.wav/x", "" },                              // a file never serves as a folder
        { "notes/x.wav", "root/notes-dir/x.wav" },         // inner part skips a file of that name
        { "../piano.wav", "" },
        { "Samples/../piano.wav", "" },
        { "Samples/..", "" },
        { "kick.wav", "root/KICK.wav" },                    // no exact match: the later one wins
        { "snare.wav", "root/snare.wav" },                  // exact match beats an earlier case match
        { "missing.wav", "" },
        { " piano.wav", "" },                               // parts are not trimmed
    };

    // The streamed path names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ (r.resolveChild ("root", c.relative), juce::String (c.expected)) << "path: '" << c.relative << "'";
}

// Texts made where letter case does not matter name folders in another
// case; the SFZ lookup's walk lets such a folder part match where no folder
// has the exact name, the last one so named in listing order.
TEST (BookmarkResolver, WalkMatchesFoldersIgnoringCaseWhereNoneIsNamedExactly)
{
    // Three folders differing only in case, and a file "drums" listed before a folder "DRUMS",
    // test which candidate a case-insensitive folder match picks.
    auto r = makeTree();
    r.tree["root"].push_back ({"kit", "root/kit", true});
    r.tree["root"].push_back ({"KIT", "root/KIT", true});
    r.tree["root"].push_back ({"Kit", "root/Kit", true});
    r.tree["root"].push_back ({"drums", "root/drums-file", false});
    r.tree["root"].push_back ({"DRUMS", "root/DRUMS", true});

    // Each such folder holds its own a.wav, so the URI returned shows which folder was entered.
    for (const auto* kit : {"root/kit", "root/KIT", "root/Kit", "root/DRUMS"})
        r.tree[kit] = {{"a.wav", juce::String (kit) + "/a.wav", false}};

    struct Case
    {
        const char* relative;
        const char* expected;
    };

    const Case cases[] = {
        {"samples/low/c1.WAV", "root/Samples/Low/C1.wav"},
        {"KIT/a.wav", "root/KIT/a.wav"},     // the exact name wins
        {"kIt/a.wav", "root/Kit/a.wav"},     // else the last listed
        {"drums/a.wav", "root/DRUMS/a.wav"}, // a file of the exact name is no folder
        {"samples/none.wav", ""},
        {"../samples/low/c1.wav", ""},
    };

    // walk takes a callback that returns a reference to a ChildIndex. This lambda keeps one
    // optional index in its own state and rebuilds it from listChildren on every call, so mutable
    // is required, and each call replaces the index the previous reference pointed to.
    const BookmarkResolver::ChildrenOf childrenOf =
        [&r, index = std::optional<BookmarkResolver::ChildIndex>() ](const juce::String& uri) mutable -> const auto&
    {
        return index.emplace (r.listChildren (uri));
    };

    for (const auto& c : cases)
    {
        // ignoredWhenMissing lets a folder part match regardless of case when no folder has the
        // exact name; "samples/low/c1.WAV" therefore reaches root/Samples/Low/C1.wav.
        EXPECT_EQ (
            BookmarkResolver::walk ("root", c.relative, childrenOf, BookmarkResolver::FolderCase::ignoredWhenMissing),
            juce::String (c.expected))
            << "path: '" << c.relative << "'";
    }

    // The walk of resolveChild still matches folders exactly only.
    EXPECT_EQ (r.resolveChild ("root", "kIt/a.wav"), "");
}

// createTempFile only yields an unused path, which SetUp then turns into a directory holding one
// file of ten bytes whose name contains spaces.
class LocalFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile ("kzr-access");
        ASSERT_TRUE (root.createDirectory());
        file = root.getChildFile ("Piano de cauda.sf2");
        ASSERT_TRUE (file.replaceWithText ("0123456789"));
    }
    // Removes everything the tests add inside the folder as well, such as the FIFO and the Sub
    // folder.
    void TearDown() override { root.deleteRecursively(); }

    juce::File root, file;
};

TEST_F (LocalFolder, DocumentResolverServesFileUris)
{
    DocumentBookmarkResolver resolver;
    const auto uri = juce::URL (file).toString (true);

    auto info = resolver.getInfo (uri);
    EXPECT_TRUE (info.exists);
    EXPECT_FALSE (info.isDirectory);
    EXPECT_EQ (info.name, "Piano de cauda.sf2");
    EXPECT_EQ (info.sizeBytes, 10);
    EXPECT_GT (info.modifiedMs, 0);

    auto folderInfo = resolver.getInfo (juce::URL (root).toString (true));
    EXPECT_TRUE (folderInfo.isDirectory);

    // A content URI and the empty string both report that nothing exists.
    EXPECT_FALSE (resolver.getInfo ("content://com.example/doc").exists);
    EXPECT_FALSE (resolver.getInfo ("").exists);

    auto stream = resolver.openStream (uri);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->readEntireStreamAsString(), "0123456789");

    root.getChildFile ("Sub").createDirectory();
    root.getChildFile (".hidden.wav").replaceWithText ("x");
    // Three children: the sf2 file, Sub and .hidden.wav, so names starting with a dot are listed
    // too; a file's URI lists no children.
    auto children = resolver.listChildren (juce::URL (root).toString (true));
    EXPECT_EQ (children.size(), 3u);
    EXPECT_TRUE (resolver.listChildren (uri).empty());

    // The walk works on real folders through the same listing.
    EXPECT_EQ (resolver.resolveChild (juce::URL (root).toString (true), "piano DE CAUDA.SF2"), uri);
}

TEST_F (LocalFolder, FileDescriptorRefusalsAreLogged)
{
    DocumentBookmarkResolver resolver;

    // A regular file's URI yields a real descriptor, which is closed at once so it is not left
    // open.
    int fd = resolver.openFileDescriptor (juce::URL (file).toString (true));
    EXPECT_GE (fd, 0);
    ::close (fd);

    // The capture starts after the successful open, so only the two refusals should appear in it.
    test::LogCapture log;
    EXPECT_EQ (resolver.openFileDescriptor (juce::URL (root).toString (true)), -1);
    // The URI has 219 characters (19 before the run of 200 letters); its log line must carry only
    // the first 110.
    const auto longUri = "content://provider/" + juce::String::repeatedString ("a", 200);
    EXPECT_EQ (resolver.openFileDescriptor (longUri), -1);

    auto lines = log.lines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("KZR fd: nem documento nem arquivo -> \"file://"));
    // The refusal line quotes the URI cut to 110 characters.
    EXPECT_EQ (lines[1], "KZR fd: sem rota -> \"" + longUri.substring (0, 110) + "\"");
}

TEST_F (LocalFolder, PathFirstThenBookmark)
{
    auto fake = std::make_unique<FakeResolver>();
    // Info fields in order: exists, isDirectory, name, sizeBytes, modifiedMs, as read back in
    // DocumentResolverServesFileUris.
    fake->infos["doc://piano"] = { true, false, "Remoto.sf2", 4242, 77 };
    ScopedResolver installed (std::move (fake));

    // The reference carries both a path to the real file and a bookmark; while the file exists
    // every query answers from the path.
    auto ref = FileReference::forFile (file);
    ref.bookmark = "doc://piano";

    EXPECT_FALSE (SoundFileAccess::usesBookmark (ref));
    EXPECT_TRUE (SoundFileAccess::exists (ref));
    EXPECT_EQ (SoundFileAccess::getSize (ref), 10);
    EXPECT_EQ (SoundFileAccess::open (ref)->readEntireStreamAsString(), "0123456789");

    // Once the file is deleted, every query falls back to the bookmark, so size, time and name
    // come from the fake's Info.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_TRUE (SoundFileAccess::usesBookmark (ref));
    EXPECT_TRUE (SoundFileAccess::exists (ref));
    EXPECT_EQ (SoundFileAccess::getSize (ref), 4242);
    EXPECT_EQ (SoundFileAccess::getModifiedMs (ref), 77);
    // Reading back the URI's own bytes shows the fake's stream was the one opened.
    EXPECT_EQ (SoundFileAccess::open (ref)->readEntireStreamAsString(), "doc://piano");

    // A folder path counts as missing.
    FileReference folderRef;
    // A path naming a folder is treated like a missing file, so only the bookmark can make this
    // reference exist.
    folderRef.path = root.getFullPathName();
    EXPECT_FALSE (SoundFileAccess::exists (folderRef));
    EXPECT_EQ (SoundFileAccess::open (folderRef), nullptr);
    folderRef.bookmark = "doc://piano";
    EXPECT_TRUE (SoundFileAccess::exists (folderRef));
    EXPECT_EQ (SoundFileAccess::getSize (folderRef), 4242);

    // Display name: fileName, else the path's last component even when missing.
    FileReference named;
    named.path = "/nowhere/Orgao.sfz";
    EXPECT_EQ (SoundFileAccess::getDisplayName (named), "Orgao.sfz");
    named.bookmark = "doc://piano";
    // With no path, the display name comes from the bookmark's Info.
    named.path = {};
    EXPECT_EQ (SoundFileAccess::getDisplayName (named), "Remoto.sf2");
}

TEST_F (LocalFolder, NoResolverKnowsNothing)
{
    // An empty slot: bookmark queries give false, zero, null and an empty name rather than
    // failing.
    ScopedResolver none (nullptr);
    FileReference ref;
    ref.bookmark = "doc://x";
    EXPECT_FALSE (SoundFileAccess::exists (ref));
    EXPECT_EQ (SoundFileAccess::getSize (ref), 0);
    EXPECT_EQ (SoundFileAccess::open (ref), nullptr);
    EXPECT_EQ (SoundFileAccess::getDisplayName (ref), "");
}

TEST_F (LocalFolder, ModificationTimeKeepsMilliseconds)
{
    // times[0] sets the access time and times[1] the modification time; 1700000000 s plus
    // 987654321 ns must come out as 1700000000987 ms, keeping milliseconds and dropping the rest.
    const struct timespec times[2] = { { 1700000000, 0 }, { 1700000000, 987654321 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);

    EXPECT_EQ (SoundFileAccess::getModifiedMs (FileReference::forFile (file)), 1700000000987);
    // A missing file reports a modification time of zero.
    EXPECT_EQ (SoundFileAccess::getModifiedMs (FileReference::forFile (root.getChildFile ("none"))), 0);
}

TEST_F (LocalFolder, SpecialFilesAreNeverOpened)
{
    // The .wav name keeps the file type as the only reason to refuse it; opening a FIFO for
    // reading would block until a writer appears, so open must refuse it without reading.
    auto fifo = root.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (SoundFileAccess::open (FileReference::forFile (fifo)), nullptr);
}

TEST (SoundFileAccess, StorageLabels)
{
    struct Case
    {
        const char* path;
        const char* bookmark;
        const char* label;
    };

    const Case cases[] = {
        { "/tmp/x.sf2", "", "este computador" },
        { "", "", "este computador" },
        { "/nowhere/x.sf2", "file:///nowhere/x.sf2", "" },
        { "", "content://com.google.android.apps.docs.storage/document/1", "Google Drive" },
        { "", "content://com.microsoft.skydrive.content.StorageAccessProvider/x", "OneDrive" },
        { "", "content://com.dropbox.product.android.dbapp.document_provider.documentsprovider/x", "Dropbox" },
        { "", "content://com.box.android.documents/x", "Box" },
        { "", "content://mega.privacy.android.app.providers/x", "MEGA" },
        { "", "content://com.android.externalstorage.documents/document/primary%3AMusic", "aparelho" },
        { "", "content://com.android.externalstorage.documents/document/1A2B%3AMusic",
          "cart\xc3\xa3o de mem\xc3\xb3ria" },
        { "", "content://com.android.providers.downloads.documents/document/9", "Downloads do aparelho" },
        { "", "content://unknown.provider/x", "" },
        { "", "content:///x", "" },
    };

    for (const auto& c : cases)
    {
        FileReference ref;
        ref.path = c.path;
        ref.bookmark = c.bookmark;
        // fromUTF8 because some expected labels hold bytes beyond ASCII.
        EXPECT_EQ (SoundFileAccess::describeStorage (ref), juce::String::fromUTF8 (c.label)) << c.bookmark;
    }
}
