#include "session/AppSettings.h"

#include "session/JsonFile.h"
#include "session/Limits.h"

namespace kzr
{
namespace
{
    void appendStrings (const juce::var& list, juce::StringArray& into)
    {
        if (auto* array = list.getArray())
            for (const auto& element : *array)
                if (element.isString())
                    into.add (element.toString());
    }

    juce::var toArray (const juce::StringArray& strings)
    {
        juce::Array<juce::var> array;
        for (const auto& s : strings)
            array.add (s);
        return array;
    }
} // namespace

AppSettings::AppSettings (const juce::File& settingsFile)
    : file (settingsFile)
{
}

void AppSettings::load()
{
    const auto read = jsonfile::read (file, limits::maxSettingsFileBytes);

    if (read.status == jsonfile::ReadStatus::missing)
        return;

    auto* root = read.value.getDynamicObject();

    // A member of another type than its own cannot be written back as it was:
    // the whole file is kept aside rather than replaced by empty lists.
    const auto isList = [] (const juce::var& v) { return v.isArray(); };
    const auto isObject = [] (const juce::var& v) { return v.getDynamicObject() != nullptr; };
    const auto holds = [root] (const char* key, bool (*isRightType) (const juce::var&))
    { return !root->hasProperty (key) || isRightType (root->getProperty (key)); };

    if (read.status != jsonfile::ReadStatus::ok || root == nullptr || !holds ("recentFiles", isList) ||
        !holds ("searchDirectories", isList) || !holds ("values", isObject))
    {
        jsonfile::logMovedAside ("KZR ajustes: ", file, jsonfile::moveAside (file));
        return;
    }

    appendStrings (root->getProperty ("recentFiles"), recentFiles);
    appendStrings (root->getProperty ("searchDirectories"), searchDirectories);

    if (auto* stored = root->getProperty ("values").getDynamicObject())
        for (const auto& entry : stored->getProperties())
            values.set (entry.name, entry.value);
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
    if (key.isNotEmpty()) // an identifier cannot be empty
        values.set (juce::Identifier (key), value.clone());
}

bool AppSettings::save() const
{
    auto* stored = new juce::DynamicObject();
    for (const auto& entry : values)
        stored->setProperty (entry.name, entry.value);

    auto* root = new juce::DynamicObject();
    root->setProperty ("recentFiles", toArray (recentFiles));
    root->setProperty ("searchDirectories", toArray (searchDirectories));
    root->setProperty ("values", juce::var (stored));
    const juce::var document (root);

    file.getParentDirectory().createDirectory();
    return saveFailures.note (file, jsonfile::write (file, document));
}

void AppSettings::addSearchDirectory (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (path.isEmpty() || !folder.isDirectory())
        return;

    for (int i = searchDirectories.size(); --i >= 0;)
        if (searchDirectories[i] == path)
            searchDirectories.remove (i);

    searchDirectories.insert (0, path);

    while (searchDirectories.size() > limits::maxSearchDirectories)
        searchDirectories.remove (searchDirectories.size() - 1);
}
} // namespace kzr
