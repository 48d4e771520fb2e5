/*
 * Keeps the user's settings in a JSON file, using jsonfile for reading, atomic writing and strings
 * that are not UTF-8. load reads the file, checks the member types, and moves an unusable file
 * aside instead of letting a later save overwrite it. Strings that are not UTF-8 are split off as
 * raw byte blocks. save rebuilds the document from the two lists and the values, and puts each
 * kept byte block back where the text at its place is still the one decoded on load. getValue and
 * setValue clone what they hand out or take in, so callers never share arrays or objects with the
 * stored map.
 */
#include "session/AppSettings.h"

#include "session/JsonFile.h"
#include "session/Limits.h"

namespace kzr
{
namespace
{
    // The strings of the list at `key`; those that were not UTF-8 go to
    // `kept` instead.
    void appendStrings (const juce::var& root, const jsonfile::KeptTexts& keptInFile, const char* key,
                        juce::StringArray& into, std::vector<juce::MemoryBlock>& kept)
    {
        // A missing key, or a member that is not an array, adds nothing. Elements that are not
        // strings are dropped.
        if (auto* array = root[key].getArray())
        {
            // Each element's own, grouped in one pass.
            const auto keptPerElement = jsonfile::keptPerElement (keptInFile, {key}, array->size());

            for (int i = 0; i < array->size(); ++i)
                if (const auto& element = array->getReference (i); element.isString())
                {
                    // An element equal to the text kept at its own position (empty path) is stored
                    // as its raw bytes in `kept`, not in the list, so the decoded text never names
                    // a file.
                    if (const auto* text =
                            jsonfile::keptAt (keptPerElement[static_cast<size_t> (i)], {}, element.toString()))
                        kept.push_back (text->bytes);
                    else
                        into.add (element.toString());
                }
        }
    }

    // The list, then the kept elements as far as the list's limit allows.
    juce::var toArray (const juce::StringArray& strings, const std::vector<juce::MemoryBlock>& kept, int limit)
    {
        juce::Array<juce::var> array;
        for (const auto& s : strings)
            array.add (s);
        // Kept elements come after the list's own strings and only while there is room: if the
        // strings already reach `limit`, no kept element is written.
        for (size_t i = 0; i < kept.size() && array.size() < limit; ++i)
            array.add (kept[i]);
        return array;
    }
} // namespace

AppSettings::AppSettings (const juce::File& settingsFile)
    : file (settingsFile)
{
}

// Nothing is cleared first, so calling this twice appends the lists twice.
void AppSettings::load()
{
    const auto read = jsonfile::read (file, limits::maxSettingsFileBytes);

    if (read.status == jsonfile::ReadStatus::missing)
        return;

    // Null when the root is not an object, e.g. a top-level array. The check below tests for null
    // before any `holds` call, which dereferences root.
    auto* root = read.value.getDynamicObject();

    // A member of another type than its own cannot be written back as it was:
    // the whole file is kept aside rather than replaced by empty lists.
    const auto isList = [] (const juce::var& v) { return v.isArray(); };
    const auto isObject = [] (const juce::var& v) { return v.getDynamicObject() != nullptr; };
    const auto holds = [root] (const char* key, bool (*isRightType) (const juce::var&))
    { return !root->hasProperty (key) || isRightType (root->getProperty (key)); };

    // A status other than ok covers a non-regular file, a file too large, or text that is not
    // valid JSON.
    if (read.status != jsonfile::ReadStatus::ok || root == nullptr || !holds ("recentFiles", isList) ||
        !holds ("searchDirectories", isList) || !holds ("values", isObject))
    {
        jsonfile::logMovedAside ("KZR ajustes: ", file, jsonfile::moveAside (file));
        return;
    }

    if (read.textsNotUtf8 > 0)
        jsonfile::logTextsNotUtf8 ("KZR ajustes: ", file, read.textsNotUtf8);

    appendStrings (read.value, read.kept, "recentFiles", recentFiles, keptRecentFiles);
    appendStrings (read.value, read.kept, "searchDirectories", searchDirectories, keptSearchDirectories);
    // The paths are made relative to "values", so they match the keys of `values` directly, both
    // in holdsTextNotUtf8 and in save.
    keptValues = jsonfile::keptBelow (read.kept, {"values"});

    if (auto* stored = root->getProperty ("values").getDynamicObject())
        for (const auto& entry : stored->getProperties())
            values.set (entry.name, entry.value);
}

bool AppSettings::holdsTextNotUtf8 (const juce::String& key) const
{
    // Without kept texts, nothing can still hold a decoded replacement.
    if (keptValues.empty() || key.isEmpty())
        return false;

    const auto* value = values.getVarPointer (juce::Identifier (key));
    // True only while the value is still the exact text decoded at its key. After setValue with
    // any other string this returns false.
    return value != nullptr && value->isString() && jsonfile::keptAt (keptValues, {key}, value->toString()) != nullptr;
}

juce::var AppSettings::getValue (const juce::String& key, const juce::var& defaultValue) const
{
    if (key.isEmpty())
        return defaultValue;

    // Arrays and objects are shared by reference: hand out a copy.
    if (const auto* value = values.getVarPointer (juce::Identifier (key)))
        return value->clone();

    return defaultValue;
}

void AppSettings::setValue (const juce::String& key, const juce::var& value)
{
    // An empty key is silently ignored.
    if (key.isNotEmpty()) // an identifier cannot be empty
        values.set (juce::Identifier (key), value.clone());
}

bool AppSettings::save() const
{
    // The values are cloned because putBack edits the tree it walks; without the copy, the raw
    // bytes would replace strings in the in-memory values.
    auto* stored = new juce::DynamicObject();
    // Copies: the kept texts go into them, not into the values.
    for (const auto& entry : values)
        stored->setProperty (entry.name, entry.value.clone());

    juce::var storedValues (stored);
    // Only strings still equal to their decoded text get their original bytes back; changed values
    // are written as they are now.
    jsonfile::putBack (storedValues, keptValues);

    auto* root = new juce::DynamicObject();
    root->setProperty ("recentFiles", toArray (recentFiles, keptRecentFiles, limits::maxRecentFiles));
    root->setProperty ("searchDirectories",
                       toArray (searchDirectories, keptSearchDirectories, limits::maxSearchDirectories));
    root->setProperty ("values", storedValues);
    const juce::var document (root);

    // The result of createDirectory is not checked; if the folder is missing, the write fails and
    // reports it.
    file.getParentDirectory().createDirectory();
    // saveFailures turns the write's result into the returned flag and handles its logging.
    return saveFailures.note (file, jsonfile::write (file, document));
}

void AppSettings::addSearchDirectory (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (path.isEmpty() || !folder.isDirectory())
        return;

    // The loop counts down so that removing an entry does not skip the next one. Every copy of the
    // path goes, so an existing folder moves to the front rather than appearing twice.
    for (int i = searchDirectories.size(); --i >= 0;)
        if (searchDirectories[i] == path)
            searchDirectories.remove (i);

    searchDirectories.insert (0, path);

    // When over the limit, the oldest entries are dropped from the end.
    while (searchDirectories.size() > limits::maxSearchDirectories)
        searchDirectories.remove (searchDirectories.size() - 1);
}
} // namespace kzr
