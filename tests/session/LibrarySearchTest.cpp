// The library's search keeps an index of folded texts; its answers must be
// exactly those of normalising every text and looking for the normalised
// query in it, whatever the texts and however the library changed since the
// last search.
#include "session/LibraryManager.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
juce::String u (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The search written out plainly: every text normalised on every call.
juce::StringArray referenceSearch (const std::vector<LibraryEntry>& entries, const juce::String& query,
                                   const juce::String& folder)
{
    const auto q = LibraryManager::normaliseForSearch (query);
    const auto matches = [&q] (const juce::String& text)
    { return LibraryManager::normaliseForSearch (text).contains (q); };
    juce::StringArray ids;
    for (const auto& entry : entries)
    {
        if (!LibraryManager::isInFolder (entry, folder))
            continue;
        bool taken = q.isEmpty() || matches (entry.name) || matches (entry.ref.fileName);
        for (const auto& preset : entry.instruments)
            taken = taken || matches (preset.name);
        if (taken)
            ids.add (entry.id);
    }
    return ids;
}

juce::StringArray idsOf (const LibrarySearchIndex::Results& found)
{
    juce::StringArray ids;
    for (const auto& entry : found)
        ids.add (entry->id);
    return ids;
}

LibraryEntry entry (const juce::String& id, const juce::String& name, const juce::String& fileName,
                    juce::StringArray presets, const juce::String& folder = {})
{
    LibraryEntry e;
    e.id = id;
    e.name = name;
    e.ref.fileName = fileName;
    e.ref.path = "/sons/" + fileName;
    e.folder = folder;
    for (int i = 0; i < presets.size(); ++i)
        e.instruments.push_back ({i, 0, i, presets[i]});
    return e;
}

// clang-format off
// Texts whose folding is easy to get wrong: accents the normalisation
// replaces and those it keeps, upper-case letters outside ASCII, letters whose
// lower case is another length in bytes, white space and other scripts.
const char* const trickyTexts[] = {
    "\xc3\x93rg\xc3\xa3o de Tubos", // Órgão
    "A\xc3\xa7\xc3\xba\xc3\xa7\xc3\xa3r", // Açúçar
    "SE\xc3\x91OR",                 // SEÑOR: Ñ is lower-cased but not replaced
    "\xc3\x85ngstr\xc3\xb6m",       // Ångström
    "Stra\xc3\x9f" "e",             // Straße
    "\xce\xa3\xce\x99\xce\x93\xce\x9c\xce\x91", // ΣΙΓΜΑ
    "\xc4\xb0stanbul",              // İstanbul: İ lower-cases to i
    "K\xe2\x84\xaa" "lvin",         // the Kelvin sign lower-cases to k
    "\xe7\xae\xa1\xe9\xa2\xa8\xe7\x90\xb4", // 管風琴
    "Pad \xf0\x9f\x8e\xb9 Quente",  // a keyboard emoji
    "  Piano  ",
    "\tCordas\xc2\xa0Lentas ",      // a no-break space inside
    "\xc3\x89" "CLAT",              // ÉCLAT
    "",
};

const char* const trickyQueries[] = {
    "orgao", "ORGÃO", "  tubos ", "acucar", "señor", "SENOR", "ñ", "angstrom", "ångström", "straße", "STRASSE",
    "σιγμα", "istanbul", "i̇stanbul", "kelvin", "K", "管風", "🎹", "pad 🎹", "piano", " ", "", "cordas\xc2\xa0lentas",
    "éclat", "eclat", "s q", "e",
};
// clang-format on
} // namespace

TEST (LibrarySearch, FindsExactlyWhatNormalisingEveryTextFinds)
{
    LibraryManager library{juce::File()};
    int n = 0;
    for (const auto* name : trickyTexts)
        for (const auto* preset : trickyTexts)
        {
            const auto id = juce::String (n++);
            library.entries.push_back (entry (id, u (name), "file " + id + ".sf2", {u (preset), "Piano " + id}));
        }
    // Every text also as a file name only.
    for (const auto* text : trickyTexts)
    {
        const auto id = juce::String (n++);
        library.entries.push_back (entry (id, "x", u (text), {}));
    }

    for (const auto* query : trickyQueries)
    {
        SCOPED_TRACE (query);
        const auto q = u (query);
        const auto expected = referenceSearch (library.entries, q, {});
        EXPECT_EQ (idsOf (library.search (q, {})), expected);
        EXPECT_FALSE (expected.isEmpty() && q.trim().isEmpty()); // the empty query takes everything
    }
}

TEST (LibrarySearch, RandomTextsAgreeWithTheNormalisedSearch)
{
    // Short texts over a small alphabet of letters, accented capitals and
    // blanks, so that queries hit often and in every position.
    const juce::String alphabet = u ("aAoOãÃçÇéÉíÍñÑ ßΣσ");
    juce::Random random (4242);
    auto text = [&] (int maxLength)
    {
        juce::String s;
        for (int i = random.nextInt (maxLength + 1); i > 0; --i)
            s += juce::String::charToString (alphabet[random.nextInt (alphabet.length())]);
        return s;
    };

    LibraryManager library{juce::File()};
    for (int i = 0; i < 400; ++i)
        library.entries.push_back (entry (juce::String (i), text (8), text (6), {text (5), text (5)},
                                          random.nextBool() ? "Pads" : "Pads/Sub"));

    for (int i = 0; i < 300; ++i)
    {
        const auto q = text (3);
        const auto folder = i % 3 == 0 ? juce::String ("Pads/Sub") : juce::String();
        ASSERT_EQ (idsOf (library.search (q, folder)), referenceSearch (library.entries, q, folder)) << q;
    }
}

TEST (LibrarySearch, FollowsEveryChangeOfTheLibraryAndKeepsEarlierResults)
{
    LibraryManager library{juce::File()};
    library.entries = {entry ("1", "Piano de Cauda", "cauda.sf2", {"Grand", "Bright"}, "Pianos"),
                       entry ("2", u ("Órgão"), "orgao.sfz", {u ("Órgão")}),
                       entry ("3", "Cordas", "cordas.sf2", {"Lentas", "Rapidas"}, "Cordas")};
    const auto before = library.search ("cauda", {});
    ASSERT_EQ (idsOf (before), juce::StringArray ("1"));

    using Change = std::function<void (std::vector<LibraryEntry>&)>;
    const std::pair<const char*, Change> changes[] = {
        {"a name replaced", [] (auto& e) { e[0].name = "Piano Vertical"; }},
        {"a preset renamed in place", [] (auto& e) { e[2].instruments[1].name = "Cauda Longa"; }},
        {"a preset added",
         [] (auto& e) {
             e[1].instruments.push_back ({1, 0, 1, "Cheio"});
         }},
        {"a file name edited", [] (auto& e) { e[1].ref.fileName += " (cauda).sfz"; }},
        {"a folder moved", [] (auto& e) { e[0].folder = "Cordas/Pianos"; }},
        {"an entry erased", [] (auto& e) { e.erase (e.begin()); }},
        {"an entry inserted first", [] (auto& e) { e.insert (e.begin(), entry ("4", "Cauda Nova", "nova.sf2", {})); }},
        // A string replaced twice between searches, the second time possibly
        // where the first text lay.
        {"a name replaced twice",
         [] (auto& e)
         {
             e[0].name = juce::String ("Tmp") + "orario";
             e[0].name = juce::String ("Sem") + " nome";
         }},
        {"everything replaced", [] (auto& e) { e = {entry ("9", "Cauda", "x.sf2", {})}; }},
        {"the library emptied", [] (auto& e) { e.clear(); }},
    };

    for (const auto& [label, change] : changes)
    {
        SCOPED_TRACE (label);
        change (library.entries);
        for (const auto* query : {"cauda", "orgao", "", "cordas", "nome", "cheio"})
            for (const auto* folder : {"", "Cordas"})
                EXPECT_EQ (idsOf (library.search (query, folder)), referenceSearch (library.entries, query, folder))
                    << query << " in " << folder;
    }

    // Results taken earlier still show the entries as they were.
    ASSERT_EQ (before.size(), 1u);
    EXPECT_EQ (before[0]->name, "Piano de Cauda");
    EXPECT_EQ (before[0]->instruments.size(), 2u);
}

TEST (LibrarySearch, AnUnchangedEntryIsNotFoldedAgain)
{
    LibraryManager library{juce::File()};
    for (int i = 0; i < 50; ++i)
        library.entries.push_back (entry (juce::String (i), "Timbre " + juce::String (i), "t.sf2", {"A", "B"}));

    LibrarySearchIndex index;
    index.search (library.entries, "timbre", {});
    EXPECT_EQ (index.recordsMade(), 50u);
    index.search (library.entries, "timbre 1", {});
    index.search (library.entries, "", "Pads");
    EXPECT_EQ (index.recordsMade(), 50u);

    // An equal copy of the entries is recognised by value.
    auto copy = library.entries;
    index.search (copy, "x", {});
    EXPECT_EQ (index.recordsMade(), 50u);

    copy[7].instruments[0].bank = 1;
    copy[9].missing = true;
    index.search (copy, "x", {});
    EXPECT_EQ (index.recordsMade(), 52u);
}

TEST (LibrarySearch, SameEntryComparesEveryField)
{
    const auto base = entry ("1", "Piano", "piano.sf2", {"Grand"}, "Pianos");
    using Edit = std::function<void (LibraryEntry&)>;
    const std::pair<const char*, Edit> edits[] = {
        {"id", [] (auto& e) { e.id = "2"; }},
        {"path", [] (auto& e) { e.ref.path = "/outro"; }},
        {"file name", [] (auto& e) { e.ref.fileName = "p.sf2"; }},
        {"bookmark", [] (auto& e) { e.ref.bookmark = "content://x"; }},
        {"tree bookmark", [] (auto& e) { e.ref.treeBookmark = "content://t"; }},
        {"format", [] (auto& e) { e.format = 2; }},
        {"name", [] (auto& e) { e.name = "piano"; }},
        {"size", [] (auto& e) { e.sizeBytes = 1; }},
        {"modified", [] (auto& e) { e.modifiedMs = 1; }},
        {"added", [] (auto& e) { e.addedMs = 1; }},
        {"missing", [] (auto& e) { e.missing = true; }},
        {"folder", [] (auto& e) { e.folder = "Pianos/Cauda"; }},
        {"preset count", [] (auto& e) { e.instruments.clear(); }},
        {"preset index", [] (auto& e) { e.instruments[0].index = 3; }},
        {"preset bank", [] (auto& e) { e.instruments[0].bank = 3; }},
        {"preset program", [] (auto& e) { e.instruments[0].program = 3; }},
        {"preset name", [] (auto& e) { e.instruments[0].name = "Bright"; }},
    };

    EXPECT_TRUE (LibrarySearchIndex::sameEntry (base, base));
    auto equal = base;
    equal.name = juce::String ("Pia") + "no"; // another string, the same text
    EXPECT_TRUE (LibrarySearchIndex::sameEntry (base, equal));

    for (const auto& [field, edit] : edits)
    {
        auto changed = base;
        edit (changed);
        EXPECT_FALSE (LibrarySearchIndex::sameEntry (base, changed)) << field;
    }
}
