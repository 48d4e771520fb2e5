/*
 * Brings sound files into the library. importDirectory walks a local folder and importTree walks a
 * resolver's bookmarked tree; each collects up to `limit` files with a folder label, and importAll
 * then passes each one to importReference while the name sort is held until the end.
 * importReference tries, in order, an entry for the same file by bookmark or path, then a missing
 * entry of the same name and known size to relink, then refuses when the library is full, and
 * otherwise adds a new entry whose headers read. Every step counts into an ImportResult whose
 * problems carry user messages, and logImport writes one summary line per folder.
 */
#include "instruments/FolderListing.h"
#include "instruments/SoundFileAccess.h"
#include "session/LibraryManager.h"
#include "session/Limits.h"

#include <algorithm>
#include <string>

namespace kzr
{
namespace
{
    // Only ASCII letters are folded: "x.ſf2" is no SoundFont.
    bool isSoundFileName (const std::string& name)
    {
        // Names shorter than the four-character extension cannot match, and name.size() - 4 would
        // wrap round below.
        if (name.size() < 4)
            return false;

        auto extension = name.substr (name.size() - 4);
        // The last four bytes are lowered one by one, so "PIANO.SF2" gives ".sf2"; a non-ASCII
        // byte stays as it is and the name does not match.
        std::transform (extension.begin(), extension.end(), extension.begin(),
                        [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; });
        return extension == ".sf2" || extension == ".sf3" || extension == ".sfz";
    }

    bool isSoundFileName (const juce::String& name)
    {
        // toStdString gives the UTF-8 bytes, so both overloads apply the same ASCII-only folding.
        return isSoundFileName (name.toStdString());
    }

    // Names the listing passed over: the library could not keep them.
    juce::String unreadableNamesText (int count)
    {
        // A count of one gets the singular message; any other count is written in front of the
        // plural text.
        return count == 1
                   ? juce::String::fromUTF8 ("1 arquivo ou pasta com nome fora de UTF-8 ficou de fora; "
                                             "renomeie-o e importe de novo.")
                   : juce::String (count) + juce::String::fromUTF8 (" arquivos ou pastas com nome fora de UTF-8 "
                                                                    "ficaram de fora; renomeie-os e importe de novo.");
    }

    juce::String limitText (int limit)
    {
        // otherProblems rebuilds this text to recognise the limit message, so both must come from
        // this one function.
        return "Limite de " + juce::String (limit) + " arquivos por importacao atingido.";
    }

    // importReference appends this after a file's display name, and otherProblems recognises
    // refusals by that ending.
    const char* const fullText = "biblioteca cheia";

    bool sizesCompatible (std::int64_t a, std::int64_t b)
    {
        // A size of zero or less counts as unknown and matches any size, while two known sizes
        // must be equal: 0 and 1024 match, 1024 and 2048 do not.
        return a <= 0 || b <= 0 || a == b;
    }

    // One more file found past the per-import limit; the first one says so.
    void leaveOut (LibraryManager::ImportResult& result, int limit)
    {
        // The post-increment tests the old count, so only the first file past the limit records
        // the limit and adds the message; later files are only counted.
        if (result.overLimit++ == 0)
        {
            result.limit = limit;
            result.problems.add (limitText (limit));
        }
    }

    juce::String newId()
    {
        return juce::Uuid().toString().toLowerCase();
    }
} // namespace

// Raises exactly one of added, updated or ignored for this one file. Order matters: an exact match
// wins over a relink, and the full-library check guards only new entries, so known files are still
// refreshed when the library is full.
LibraryManager::ImportResult LibraryManager::importReference (const FileReference& ref, const juce::String& folder)
{
    ImportResult result;
    const auto display = SoundFileAccess::getDisplayName (ref);
    const auto problem = [&] (const juce::String& text) { result.problems.add (display + ": " + text); };

    // library.json could not give such a name back: refused before it is
    // matched, relinked or added, whoever imports it.
    if (!ref.isStorable())
    {
        ++result.ignored;
        problem (unstorableNameText());
        // The log names the path when there is one, otherwise the display name.
        juce::Logger::writeToLog ("KZR biblioteca: \"" + (ref.path.isNotEmpty() ? ref.path : display) +
                                  "\" recusado: " + unstorableNameText());
        return result;
    }

    // An entry found again: its headers are read anew; a failure marks it
    // missing as the caller says and keeps its stored presets.
    const auto rereadExisting = [&] (LibraryEntry& entry, bool missingOnFailure)
    {
        juce::String error;

        if (!readHeaders (entry, error))
        {
            // For an exact match the caller passes whether the file is gone, so a file that exists
            // but fails to parse is not marked missing.
            entry.missing = missingOnFailure;
            ++result.ignored;
            problem (error);
            return;
        }

        ++result.updated;

        // A successful read may still leave the compressed-samples warning here; it is reported
        // without failing the import.
        if (error.isNotEmpty())
            problem (error);

        // Once the entry reads, other missing entries of the same name and a compatible size are
        // removed as stale copies of it.
        dropMissingDuplicates (entry.id);
    };

    // 1. The same file, by bookmark or path.
    auto matched =
        std::find_if (entries.begin(), entries.end(),
                      [&ref] (const LibraryEntry& e)
                      {
                          // Unreachable entries are skipped, because their path or bookmark was
                          // read with U+FFFD and must not match a real file. An empty field on the
                          // imported side never matches.
                          return !isUnreachable (e) && ((ref.bookmark.isNotEmpty() && ref.bookmark == e.ref.bookmark) ||
                                                        (ref.path.isNotEmpty() && ref.path == e.ref.path));
                      });

    if (matched != entries.end())
    {
        // Only non-empty fields replace stored ones, so a path-only import keeps an entry's
        // bookmarks.
        if (ref.bookmark.isNotEmpty())
            matched->ref.bookmark = ref.bookmark;

        if (ref.treeBookmark.isNotEmpty())
            matched->ref.treeBookmark = ref.treeBookmark;

        if (folder.isNotEmpty())
            matched->folder = folder;

        rereadExisting (*matched, !SoundFileAccess::exists (matched->ref));
        return result;
    }

    // 2. A moved file: relink a missing entry of the same name and the same,
    // known size. A healthy entry is never pointed at another file.
    if (display.isNotEmpty())
    {
        // The size must be known and equal to the stored one: a stored 1048576 bytes relinks only
        // a file of exactly 1048576 bytes with the same name, case ignored.
        const auto size = SoundFileAccess::getSize (ref);
        auto relinked = std::find_if (entries.begin(), entries.end(),
                                      [&] (const LibraryEntry& e)
                                      {
                                          return e.missing && !isUnreachable (e) &&
                                                 e.ref.fileName.equalsIgnoreCase (display) && size > 0 &&
                                                 e.sizeBytes == size;
                                      });

        if (relinked != entries.end())
        {
            if (ref.path.isNotEmpty())
                relinked->ref.path = ref.path;

            if (ref.bookmark.isNotEmpty())
                relinked->ref.bookmark = ref.bookmark;

            if (ref.treeBookmark.isNotEmpty())
                relinked->ref.treeBookmark = ref.treeBookmark;

            if (folder.isNotEmpty())
                relinked->folder = folder;

            // A relinked entry that then fails to read is marked missing again, as it was before.
            rereadExisting (*relinked, true);
            return result;
        }
    }

    // 3. No room.
    if (static_cast<int> (entries.size()) >= limits::maxLibraryEntries)
    {
        // The result is fresh here, so these counts are set rather than added to.
        result.ignored = 1;
        result.refusedFull = 1;
        problem (fullText);
        return result;
    }

    // 4. A new entry.
    LibraryEntry entry;
    entry.id = newId();
    entry.ref = ref;
    entry.folder = folder;
    entry.addedMs = juce::Time::currentTimeMillis();

    juce::String error;

    // A file whose headers fail to read is never added, and nothing of it stays in entries.
    if (!readHeaders (entry, error))
    {
        ++result.ignored;
        problem (error);
        return result;
    }

    if (error.isNotEmpty())
        problem (error);

    // The id is copied first because push_back moves entry away.
    const auto id = entry.id;
    entries.push_back (std::move (entry));
    dropMissingDuplicates (id);

    // importAll holds the sort; a single import keeps the entries in name order at once.
    if (!holdingSort)
        sortByName();

    ++result.added;
    return result;
}

void LibraryManager::dropMissingDuplicates (const juce::String& id)
{
    const auto* kept = findById (id);

    if (kept == nullptr)
        return;

    // The name and size are copied first because erase moves elements, which can change what kept
    // points at.
    const auto name = kept->ref.fileName;
    const auto size = kept->sizeBytes;

    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&] (const LibraryEntry& e)
                                   {
                                       return e.id != id && e.missing && !isUnreachable (e) &&
                                              e.ref.fileName.equalsIgnoreCase (name) &&
                                              sizesCompatible (size, e.sizeBytes);
                                   }),
                   entries.end());
}

LibraryManager::ImportResult LibraryManager::importDirectory (const juce::File& dir, bool recursive, int limit)
{
    ImportResult result;

    // An empty path or a path that is not a folder gives one problem and an empty result, logged
    // like any other import.
    if (dir.getFullPathName().isEmpty() || !dir.isDirectory())
    {
        result.problems.add (dir.getFileName() + ": pasta nao encontrada");
        logImport (dir.getFullPathName(), 0, result);
        return result;
    }

    const auto root = dir.getFileName().isEmpty() ? juce::String ("Pasta") : dir.getFileName();
    result.folder = root;

    // Extensions are compared ignoring case (the toolkit's wildcards are
    // case-sensitive here); links are followed, but never round a cycle.
    // Past the limit the walk only counts the files it leaves out.
    std::vector<std::pair<FileReference, juce::String>> found;
    int pastLimit = 0;

    const auto visit = [&] (const juce::File& f)
    {
        // Fullness is judged before the name is looked at, so once `limit` files are kept every
        // further item, sound file or not, counts toward the bounded walk past the limit.
        const bool full = static_cast<int> (found.size()) >= limit;

        // More than maxItemsCountedPastImportLimit items past the limit stop the walk (visit
        // returns false) and make overLimit a lower bound.
        if (full && ++pastLimit > limits::maxItemsCountedPastImportLimit)
        {
            result.overLimitCounted = false;
            return false;
        }

        const auto name = f.getFileName().toStdString();

        // Names starting with a dot are skipped. name is not empty here, because isSoundFileName
        // needs four characters.
        if (!isSoundFileName (name) || name.front() == '.')
            return true;

        if (full)
        {
            leaveOut (result, limit);
            return true;
        }

        // The label is the root plus the parent folder relative to dir, with forward slashes: a
        // file directly in dir gets "Root", and one in Sub/Deep gets "Root/Sub/Deep".
        auto rel = f.getParentDirectory().getRelativePathFrom (dir).replaceCharacter ('\\', '/');

        // "." or a path that climbs out of dir, such as through a followed link, falls back to the
        // root label.
        if (rel == "." || rel.startsWith (".."))
            rel = {};

        found.emplace_back (FileReference::forFile (f), rel.isEmpty() ? root : root + "/" + rel);
        return true;
    };

    // Both walks return how many names they passed over as unreadable. The flat walk returns true
    // for folders, so only files reach visit.
    const auto unreadable =
        recursive
            ? folderlisting::forEachFileBelow (dir, visit)
            : folderlisting::forEach (dir, [&] (const folderlisting::Entry& entry)
                                      { return entry.isFolder || visit (folderlisting::childFile (dir, entry.name)); });

    if (unreadable > 0)
        result.problems.add (unreadableNamesText (unreadable));

    importAll (found, result);
    // The logged count is found.size(), which leaves out the files skipped past the limit.
    logImport (dir.getFullPathName(), static_cast<int> (found.size()), result);
    return result;
}

LibraryManager::ImportResult LibraryManager::importTree (const juce::String& treeBookmark, int limit)
{
    ImportResult result;
    auto* resolver = SoundFileAccess::resolverSlot().get();

    // Without a resolver or a bookmark nothing is walked, and the single problem says folder
    // access is unavailable.
    if (resolver == nullptr || treeBookmark.isEmpty())
    {
        result.problems.add ("Acesso a pastas nao disponivel nesta plataforma.");
        logImport (treeBookmark, 0, result);
        return result;
    }

    auto root = resolver->getInfo (treeBookmark).name;

    if (root.isEmpty())
        root = "Pasta";

    result.folder = root;

    // Past the limit the walk only counts the files it leaves out.
    std::vector<std::pair<FileReference, juce::String>> collected;
    int pastLimit = 0;

    std::function<void (const juce::String&, const juce::String&, int)> visit;
    visit = [&] (const juce::String& uri, const juce::String& label, int depth)
    {
        // Past maxTreeImportDepth a level returns without listing. Once the walk past the limit
        // has stopped, every pending level returns too.
        if (depth > limits::maxTreeImportDepth || !result.overLimitCounted)
            return;

        for (const auto& child : resolver->listChildren (uri))
        {
            const bool full = static_cast<int> (collected.size()) >= limit;

            if (full && ++pastLimit > limits::maxItemsCountedPastImportLimit)
            {
                result.overLimitCounted = false;
                return;
            }

            if (child.name.startsWithChar ('.'))
                continue;

            if (child.isDirectory)
            {
                // A subfolder extends the label by its own name, so its files are grouped as
                // "Root/Sub".
                visit (child.uri, label + "/" + child.name, depth + 1);
            }
            else if (isSoundFileName (child.name))
            {
                if (full)
                {
                    leaveOut (result, limit);
                    continue;
                }

                // A tree file is known only through the resolver: bookmark is the file's uri,
                // treeBookmark is the folder it was listed in, and there is no path.
                FileReference ref;
                ref.fileName = child.name;
                ref.bookmark = child.uri;
                ref.treeBookmark = uri;
                collected.emplace_back (ref, label);
            }
        }
    };

    visit (treeBookmark, root, 0);
    importAll (collected, result);
    logImport (root, static_cast<int> (collected.size()), result);
    return result;
}

void LibraryManager::importAll (const std::vector<std::pair<FileReference, juce::String>>& files, ImportResult& result)
{
    // Sorting after every new entry would cost the whole library's sort per
    // file: the folder's new entries are sorted in once, at the end.
    holdingSort = true;
    // Only this call's additions decide the sort, even when result already holds earlier counts.
    const auto addedBefore = result.added;

    for (const auto& [ref, label] : files)
        result.add (importReference (ref, label));

    // holdingSort is cleared before the final sort, so later single imports sort again.
    holdingSort = false;

    if (result.added > addedBefore)
        sortByName();
}

juce::StringArray LibraryManager::ImportResult::otherProblems() const
{
    juce::StringArray others;

    // The limit message is matched by its exact text and refusals by their ": biblioteca cheia"
    // ending, each only when its counter shows such problems were added.
    for (const auto& text : problems)
        if (!(overLimit > 0 && text == limitText (limit)) &&
            !(refusedFull > 0 && text.endsWith (juce::String (": ") + fullText)))
            others.add (text);

    return others;
}

void logImport (const juce::String& folder, int found, const LibraryManager::ImportResult& result)
{
    juce::String line;
    line << "KZR importPasta: \"" << folder << "\" " << found << " encontrado(s) -> add=" << result.added
         << " atualizados=" << result.updated << " ignorados=" << result.ignored;

    if (!result.problems.isEmpty())
        line << "  problemas: " << result.problems.joinIntoString (" | ").substring (0, limits::importLogProblemChars);

    juce::Logger::writeToLog (line);
}

juce::String LibraryManager::normaliseForSearch (const juce::String& text)
{
    static const juce::String from = juce::String::fromUTF8 (
        "\xc3\xa1\xc3\xa0\xc3\xa3\xc3\xa2\xc3\xa4\xc3\xa9\xc3\xa8\xc3\xaa\xc3\xab\xc3\xad\xc3\xac\xc3\xae\xc3\xaf"
        "\xc3\xb3\xc3\xb2\xc3\xb5\xc3\xb4\xc3\xb6\xc3\xba\xc3\xb9\xc3\xbb\xc3\xbc\xc3\xa7\xc3\x81\xc3\x80\xc3\x83"
        "\xc3\x82\xc3\x84\xc3\x89\xc3\x88\xc3\x8a\xc3\x8b\xc3\x8d\xc3\x8c\xc3\x8e\xc3\x8f\xc3\x93\xc3\x92\xc3\x95"
        "\xc3\x94\xc3\x96\xc3\x9a\xc3\x99\xc3\x9b\xc3\x9c\xc3\x87");
    static const juce::String to = "aaaaaeeeeiiiiooooouuuucAAAAAEEEEIIIIOOOOOUUUUC";

    // Each character of `from` is replaced by the character at the same position in `to`, so the
    // two must stay the same length. The text is then lower-cased and trimmed.
    return text.replaceCharacters (from, to).toLowerCase().trim();
}

bool LibraryManager::isInFolder (const LibraryEntry& entry, const juce::String& folder)
{
    // An empty folder matches every entry. Otherwise the label itself or any label below it
    // matches: "Root" matches "Root/Sub" but not "Rooted".
    return folder.isEmpty() || entry.folder == folder || entry.folder.startsWith (folder + "/");
}

LibrarySearchIndex::Results LibraryManager::search (const juce::String& query, const juce::String& folder) const
{
    // The index gets the current entries on every call.
    return searchIndex.search (entries, query, folder);
}
} // namespace kzr
