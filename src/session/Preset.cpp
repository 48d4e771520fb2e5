/*
 * Writes presets as JSON objects tagged with a format name and version, holding a layer list and a
 * master section, reads them back and compares them. The float fields of layers and master are
 * listed once in tables of key, member pointer and range. One set of templates uses those tables
 * for equality, writing and reading, so a field added to a table is handled by all three. Reading
 * starts from default values and limits each field to its range. It replaces the caller's preset
 * only once the root has passed refusalOf. When keptTexts is set, toVar hands it to
 * jsonfile::putBack.
 */
#include "session/Preset.h"

#include "session/JsonFile.h"

namespace kzr
{
namespace
{
    const char* const formatTag = "kzr-preset";
    constexpr int formatVersion = 1;
    // Used when a file has no layerCount.
    constexpr int defaultLayerCount = 5;

    // Key, member and reading range of every float, in file order. The
    // default is what a default-constructed value holds.
    template <typename Owner>
    struct FloatField
    {
        const char* key;
        float Owner::*member;
        float minValue;
        float maxValue;
    };

    const FloatField<LayerPreset> layerFloats[] = {
        {"volumeDb", &LayerPreset::volumeDb, -60.0f, 6.0f},
        {"pan", &LayerPreset::pan, -100.0f, 100.0f},
        {"tune", &LayerPreset::tune, -24.0f, 24.0f},
        {"reverb", &LayerPreset::reverb, 0.0f, 100.0f},
        {"delay", &LayerPreset::delay, 0.0f, 100.0f},
        {"cutoffHz", &LayerPreset::cutoffHz, 20.0f, 20000.0f},
        {"releaseSec", &LayerPreset::releaseSec, 0.01f, 10.0f},
        {"chorus", &LayerPreset::chorus, 0.0f, 100.0f},
        {"autoPan", &LayerPreset::autoPan, 0.0f, 100.0f},
        {"autoPanRate", &LayerPreset::autoPanRate, 0.05f, 8.0f},
        {"tremolo", &LayerPreset::tremolo, 0.0f, 100.0f},
        {"tremoloRate", &LayerPreset::tremoloRate, 0.1f, 12.0f},
        {"vibe", &LayerPreset::vibe, 0.0f, 100.0f},
        {"vibeRate", &LayerPreset::vibeRate, 0.1f, 8.0f},
        {"comp", &LayerPreset::comp, 0.0f, 100.0f},
        {"lowDb", &LayerPreset::lowDb, -12.0f, 12.0f},
        {"midDb", &LayerPreset::midDb, -12.0f, 12.0f},
        {"highDb", &LayerPreset::highDb, -12.0f, 12.0f},
    };

    const FloatField<Preset> masterFloats[] = {
        {"volumeDb", &Preset::volumeDb, -60.0f, 6.0f},     {"lowDb", &Preset::lowDb, -12.0f, 12.0f},
        {"midDb", &Preset::midDb, -12.0f, 12.0f},          {"highDb", &Preset::highDb, -12.0f, 12.0f},
        {"reverb", &Preset::reverb, 0.0f, 100.0f},         {"delay", &Preset::delay, 0.0f, 100.0f},
        {"delayTime", &Preset::delayTime, 40.0f, 1200.0f}, {"delayTail", &Preset::delayTail, 500.0f, 8000.0f},
        {"chorus", &Preset::chorus, 0.0f, 100.0f},
    };

    // Floats are compared exactly. Writing widens to double without loss, so a preset written and
    // read back with in-range values compares equal.
    template <typename Owner, size_t n>
    bool floatsEqual (const FloatField<Owner> (&fields)[n], const Owner& a, const Owner& b)
    {
        for (const auto& field : fields)
            if (a.*field.member != b.*field.member)
                return false;
        return true;
    }

    // Floats are widened to double so that the text shows the float's exact value.
    template <typename Owner, size_t n>
    void writeFloats (const FloatField<Owner> (&fields)[n], const Owner& from, juce::DynamicObject& to)
    {
        for (const auto& field : fields)
            to.setProperty (field.key, static_cast<double> (from.*field.member));
    }

    // Limited while still a double: a huge number never reaches the float conversion.
    template <typename Owner, size_t n>
    void readFloats (const FloatField<Owner> (&fields)[n], const juce::DynamicObject& from, Owner& to)
    {
        for (const auto& field : fields)
        {
            // The member's current value, the default for a fresh object, is the fallback when the
            // key is missing or unreadable.
            const auto fallback = static_cast<double> (to.*field.member);
            to.*field.member = static_cast<float> (jsonfile::toDouble (from.getProperty (field.key), fallback,
                                                                       static_cast<double> (field.minValue),
                                                                       static_cast<double> (field.maxValue)));
        }
    }

    juce::var fileToVar (const FileReference& file)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("path", file.path);
        object->setProperty ("fileName", file.fileName);

        // Empty bookmarks are omitted rather than written empty.
        if (file.bookmark.isNotEmpty())
            object->setProperty ("bookmark", file.bookmark);

        if (file.treeBookmark.isNotEmpty())
            object->setProperty ("treeBookmark", file.treeBookmark);

        return object;
    }

    FileReference fileFromVar (const juce::var& value)
    {
        FileReference file;

        if (auto* object = value.getDynamicObject())
        {
            file.path = jsonfile::textOf (object->getProperty ("path"));
            file.fileName = jsonfile::textOf (object->getProperty ("fileName"));
            file.bookmark = jsonfile::textOf (object->getProperty ("bookmark"));
            file.treeBookmark = jsonfile::textOf (object->getProperty ("treeBookmark"));
        }

        // When fileName is absent, the text after the last "/" of the path stands in:
        // "/a/b/piano.sf2" gives "piano.sf2". A path with no "/" is used whole.
        if (file.fileName.isEmpty() && file.path.isNotEmpty())
            file.fileName = file.path.fromLastOccurrenceOf ("/", false, false);

        return file;
    }

    juce::var layerToVar (const LayerPreset& layer)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("file", fileToVar (layer.file));
        object->setProperty ("presetIndex", layer.presetIndex);
        object->setProperty ("bank", layer.bank);
        object->setProperty ("program", layer.program);
        object->setProperty ("instrumentName", layer.instrumentName);
        writeFloats (layerFloats, layer, *object);
        object->setProperty ("enabled", layer.enabled);
        object->setProperty ("solo", layer.solo);
        object->setProperty ("mute", layer.mute);
        object->setProperty ("midiChannel", layer.midiChannel);
        return object;
    }

    LayerPreset layerFromVar (const juce::DynamicObject& object)
    {
        LayerPreset layer;
        layer.file = fileFromVar (object.getProperty ("file"));
        // presetIndex, bank and program default to 0 and get no range.
        layer.presetIndex = jsonfile::toInt (object.getProperty ("presetIndex"), 0);
        layer.bank = jsonfile::toInt (object.getProperty ("bank"), 0);
        layer.program = jsonfile::toInt (object.getProperty ("program"), 0);
        layer.instrumentName = jsonfile::textOf (object.getProperty ("instrumentName"));
        readFloats (layerFloats, object, layer);
        layer.enabled = jsonfile::toBool (object.getProperty ("enabled"), layer.enabled);
        layer.solo = jsonfile::toBool (object.getProperty ("solo"), layer.solo);
        layer.mute = jsonfile::toBool (object.getProperty ("mute"), layer.mute);
        // Limited to 0..16, where 0 listens on every channel.
        layer.midiChannel = jsonfile::toInt (object.getProperty ("midiChannel"), 0, 0, limits::maxMidiChannel);
        return layer;
    }
} // namespace

bool LayerPreset::operator== (const LayerPreset& other) const
{
    // floatsEqual walks the same table that reading and writing use, so every stored float is
    // compared.
    return file == other.file && presetIndex == other.presetIndex && bank == other.bank && program == other.program &&
           instrumentName == other.instrumentName && floatsEqual (layerFloats, *this, other) &&
           enabled == other.enabled && solo == other.solo && mute == other.mute && midiChannel == other.midiChannel;
}

bool Preset::operator== (const Preset& other) const
{
    return name == other.name && description == other.description && layers == other.layers &&
           layerCount == other.layerCount && floatsEqual (masterFloats, *this, other) && limiter == other.limiter;
}

juce::var Preset::toVar() const
{
    juce::Array<juce::var> layerList;

    for (const auto& layer : layers)
        layerList.add (layerToVar (layer));

    auto* master = new juce::DynamicObject();
    writeFloats (masterFloats, *this, *master);
    master->setProperty ("limiter", limiter);

    auto* root = new juce::DynamicObject();
    // refusalOf checks format and version first when the file is read back.
    root->setProperty ("format", formatTag);
    root->setProperty ("version", formatVersion);
    root->setProperty ("name", name);
    root->setProperty ("description", description);
    root->setProperty ("layerCount", layerCount);
    root->setProperty ("layers", layerList);
    root->setProperty ("master", master);

    juce::var value (root);

    // Applied to the finished tree, so the kept texts land at their places in the final structure.
    if (keptTexts != nullptr)
        jsonfile::putBack (value, *keptTexts);

    return value;
}

bool Preset::fromJson (const juce::String& text, Preset& preset)
{
    juce::var root;
    return jsonfile::parse (text, root) && fromVar (root, preset);
}

juce::String Preset::refusalOf (const juce::var& rootValue)
{
    const auto* root = rootValue.getDynamicObject();

    // The result is a short readable reason, or empty when the root is accepted. The checks run in
    // order: an object root, the format tag, the version, then a "layers" array.
    if (root == nullptr)
        return juce::String::fromUTF8 ("a raiz n\xc3\xa3o \xc3\xa9 um objeto");

    if (const auto format = jsonfile::textOf (root->getProperty ("format")); format != formatTag)
        return "formato \"" + format + juce::String::fromUTF8 ("\", n\xc3\xa3o \"") + formatTag + "\"";

    if (const auto version = jsonfile::toInt (root->getProperty ("version"), 0); version != formatVersion)
        return juce::String::fromUTF8 ("vers\xc3\xa3o ") + juce::String (version) +
               juce::String::fromUTF8 (", n\xc3\xa3o ") + juce::String (formatVersion);

    if (!root->getProperty ("layers").isArray())
        return "sem a lista \"layers\"";

    return {};
}

bool Preset::fromVar (const juce::var& rootValue, Preset& preset)
{
    // refusalOf has confirmed an object root and an array under "layers", so neither pointer below
    // is null.
    if (refusalOf (rootValue).isNotEmpty())
        return false;

    const auto* root = rootValue.getDynamicObject();
    const auto* layerList = root->getProperty ("layers").getArray();

    // Building into a fresh Preset leaves the caller's preset untouched until the end. Layers
    // missing from the list keep their defaults.
    Preset working;
    working.name = jsonfile::textOf (root->getProperty ("name"));
    working.description = jsonfile::textOf (root->getProperty ("description"));
    // Limited to 1..10, and 5 when missing.
    working.layerCount = jsonfile::toInt (root->getProperty ("layerCount"), defaultLayerCount, limits::minLayerCount,
                                          limits::presetLayers);

    // At most ten layers are read: a list of 12 reads its first 10. A list element that is not an
    // object leaves that layer at its default.
    const auto count = juce::jmin (layerList->size(), limits::presetLayers);

    for (int i = 0; i < count; ++i)
        if (const auto* layer = layerList->getReference (i).getDynamicObject())
            working.layers[static_cast<size_t> (i)] = layerFromVar (*layer);

    if (const auto* master = root->getProperty ("master").getDynamicObject())
    {
        readFloats (masterFloats, *master, working);
        working.limiter = jsonfile::toBool (master->getProperty ("limiter"), working.limiter);
    }

    preset = std::move (working);
    return true;
}

bool Preset::layerFileNotUtf8 (int layer) const
{
    // No kept texts, or an index outside 0..9, gives false.
    if (keptTexts == nullptr || !juce::isPositiveAndBelow (layer, limits::presetLayers))
        return false;

    const auto& file = layers[static_cast<size_t> (layer)].file;
    // The layer's index as text is its key in the path, so layer 3 is looked up under "layers",
    // "3", "file", "path" and then under the bookmark.
    const auto index = juce::String (layer);

    return (file.path.isNotEmpty() && jsonfile::keptAt (*keptTexts, {"layers", index, "file", "path"}, file.path)) ||
           (file.bookmark.isNotEmpty() &&
            jsonfile::keptAt (*keptTexts, {"layers", index, "file", "bookmark"}, file.bookmark));
}

juce::String Preset::getDisplayDescription() const
{
    if (description.isNotEmpty())
        return description;

    juce::StringArray names;
    // Clamped to 0..presetLayers so the index below stays inside layers.
    const auto shown = juce::jlimit (0, limits::presetLayers, layerCount);

    for (int i = 0; i < shown; ++i)
    {
        const auto& layer = layers[static_cast<size_t> (i)];

        // Only enabled layers with a file and an instrument name are listed. Two such layers,
        // "Piano" and "Strings", give "Piano + Strings"; none gives an empty string.
        if (layer.enabled && layer.file.namesAFile() && layer.instrumentName.isNotEmpty())
            names.add (layer.instrumentName);
    }

    return names.joinIntoString (" + ");
}
} // namespace kzr
