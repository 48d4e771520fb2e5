/*
 * Tests Preset's JSON form. toVar writes a fixed layout of format, version, name, description,
 * layer count, ten layers and master values. fromJson refuses text that is not JSON, not an
 * object, of another format or version, or without a layers array, and a refused read leaves the
 * target unchanged. Otherwise it resets the target to defaults, reads what is present and repairs
 * values by clamping, truncating or falling back to the default. getDisplayDescription is checked
 * last.
 */
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <session/JsonFile.h>
#include <session/Preset.h>

#include <climits>
#include <functional>

namespace
{
using namespace kzr;

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A preset in which every field differs from its default, and every layer
// from every other.
Preset fullPreset()
{
    Preset p;
    p.name = utf8 ("Órgão & Cordas");
    p.description = utf8 ("Abertura — 2º bloco");
    p.layerCount = 7;
    p.volumeDb = -3.5f;
    p.lowDb = 2.25f;
    p.midDb = -1.75f;
    p.highDb = 11.0f;
    p.reverb = 12.5f;
    p.delay = 33.0f;
    p.delayTime = 455.0f;
    p.delayTail = 7000.0f;
    p.chorus = 0.1f;
    p.limiter = false;

    // Values offset by the layer index make each layer differ from every other, so a reader that
    // put a layer in the wrong slot fails the comparison.
    for (int i = 0; i < 10; ++i)
    {
        auto& l = p.layers[static_cast<size_t> (i)];
        const auto f = static_cast<float> (i);
        l.file.path = "/sons/camada " + juce::String (i) + utf8 ("/piano ç.sf2");
        l.file.fileName = utf8 ("piano ç.sf2");
        l.file.bookmark = "content://docs/" + juce::String (i);
        l.file.treeBookmark = "content://tree/" + juce::String (i);
        l.presetIndex = i + 3;
        l.bank = 128 - i;
        l.program = 100 + i;
        l.instrumentName = "Grand " + juce::String (i);
        l.volumeDb = -10.3f - f;
        l.pan = -99.9f + f;
        l.tune = 12.0f - f;
        l.reverb = 1.1f + f;
        l.delay = 2.2f + f;
        l.cutoffHz = 1234.5f + f;
        l.releaseSec = 0.37f + f;
        l.chorus = 3.3f + f;
        l.autoPan = 4.4f + f;
        l.autoPanRate = 0.06f + f * 0.5f;
        l.tremolo = 5.5f + f;
        l.tremoloRate = 0.2f + f;
        l.vibe = 6.6f + f;
        l.vibeRate = 0.3f + f * 0.5f;
        l.comp = 7.7f + f;
        l.lowDb = -11.9f + f;
        l.midDb = 0.123f * f + 0.5f;
        l.highDb = 9.87f - f;
        l.enabled = i % 2 == 1;
        l.solo = i % 3 == 0;
        l.mute = i % 2 == 0;
        l.midiChannel = i + 7;
    }

    return p;
}

// A preset text with one layer holding `layerMembers` and the root members `rootMembers`.
juce::String presetText (const juce::String& layerMembers, const juce::String& rootMembers = {})
{
    // The smallest accepted root, format kzr-preset and version 1, with one layer holding the
    // given members; root members go before layers.
    auto text = juce::String ("{\"format\": \"kzr-preset\", \"version\": 1, ");
    if (rootMembers.isNotEmpty())
        text << rootMembers << ", ";
    return text << "\"layers\": [{" << layerMembers << "}]}";
}

TEST (PresetFile, EveryFieldSurvivesFileRoundTrip)
{
    const auto original = fullPreset();
    // Guards the test itself: if layer 0 were left at defaults, the round trip would prove little
    // for the layer fields.
    ASSERT_NE (original.layers[0], LayerPreset());

    test::TempFolder folder;
    const auto file = folder.child (utf8 ("Órgão.kzrpreset"));
    ASSERT_TRUE (jsonfile::write (file, original.toVar()));

    Preset read;
    // Reads the written file's text back through fromJson; the per-layer loop after the full
    // comparison tells which layer differs.
    ASSERT_TRUE (Preset::fromJson (file.loadFileAsString(), read));
    EXPECT_EQ (read, original);

    for (size_t i = 0; i < read.layers.size(); ++i)
        EXPECT_EQ (read.layers[i], original.layers[i]) << "layer " << i + 1;
}

// Member names of a JSON object in their order, joined by commas.
juce::String keysOf (const juce::var& value)
{
    juce::StringArray keys;
    // getProperties keeps insertion order, which lets the layout test check the order of members.
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());
    return keys.joinIntoString (",");
}

TEST (PresetFile, LayoutOfDefaultPreset)
{
    const auto root = Preset().toVar();
    // The order of the written members is fixed, and the test expects it exactly.
    EXPECT_EQ (keysOf (root), "format,version,name,description,layerCount,layers,master");

    EXPECT_TRUE (root["format"].isString());
    EXPECT_EQ (root["format"].toString(), "kzr-preset");
    EXPECT_TRUE (root["version"].isInt());
    EXPECT_EQ (static_cast<int> (root["version"]), 1);

    const auto* layers = root["layers"].getArray();
    ASSERT_NE (layers, nullptr);
    ASSERT_EQ (layers->size(), 10);

    for (const auto& layer : *layers)
    {
        EXPECT_EQ (keysOf (layer),
                   "file,presetIndex,bank,program,instrumentName,volumeDb,pan,tune,reverb,delay,cutoffHz,releaseSec,"
                   "chorus,autoPan,autoPanRate,tremolo,tremoloRate,vibe,vibeRate,comp,lowDb,midDb,highDb,enabled,solo,"
                   "mute,midiChannel");

        // Empty bookmarks are left out.
        EXPECT_EQ (keysOf (layer["file"]), "path,fileName");

        // Floats are stored as the double of the float.
        EXPECT_TRUE (layer["releaseSec"].isDouble());
        // 0.01f widened to double is not 0.01, so the stored number must be exactly the widened
        // float.
        EXPECT_EQ (static_cast<double> (layer["releaseSec"]), static_cast<double> (0.01f));
        EXPECT_TRUE (layer["enabled"].isBool());
        EXPECT_TRUE (layer["midiChannel"].isInt());
    }

    EXPECT_EQ (keysOf (root["master"]), "volumeDb,lowDb,midDb,highDb,reverb,delay,delayTime,delayTail,chorus,limiter");

    // Bookmarks are written when set.
    EXPECT_EQ (keysOf (fullPreset().toVar()["layers"][0]["file"]), "path,fileName,bookmark,treeBookmark");
}

TEST (PresetFile, MissingKeysReadAsDefaults)
{
    // Each text lacks the optional members, or holds layers that are not objects (5, null, a
    // string), or a master that is empty or an array. Reading into the full preset still gives the
    // default Preset, so fromJson resets whatever it does not read.
    for (const auto* text : {"{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": []}",
                             "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": [{}, 5, null, \"x\"]}",
                             "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": [], \"master\": {}}",
                             "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": [], \"master\": [1, 2]}"})
    {
        auto read = fullPreset();
        ASSERT_TRUE (Preset::fromJson (text, read)) << text;
        EXPECT_EQ (read, Preset()) << text;
    }

    const auto defaults = Preset();
    EXPECT_EQ (defaults.reverb, 50.0f);
    EXPECT_EQ (defaults.delay, 50.0f);
    EXPECT_EQ (defaults.delayTime, 380.0f);
    EXPECT_EQ (defaults.delayTail, 2500.0f);
    EXPECT_EQ (defaults.chorus, 100.0f);
    EXPECT_TRUE (defaults.limiter);
    EXPECT_EQ (defaults.layerCount, 5);
}

TEST (PresetFile, LayerListLongerOrShorterThanTen)
{
    auto list = juce::StringArray();
    // Twelve layers tagged with presetIndex 1 to 12; only the first ten are read.
    for (int i = 0; i < 12; ++i)
        list.add ("{\"presetIndex\": " + juce::String (i + 1) + "}");

    Preset read;
    ASSERT_TRUE (Preset::fromJson (
        "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": [" + list.joinIntoString (",") + "]}", read));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (read.layers[static_cast<size_t> (i)].presetIndex, i + 1);

    // removeRange (3, 9) leaves three entries, and reading into the same preset again turns layers
    // 4 to 10 back to defaults.
    list.removeRange (3, 9);
    ASSERT_TRUE (Preset::fromJson (
        "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": [" + list.joinIntoString (",") + "]}", read));
    EXPECT_EQ (read.layers[2].presetIndex, 3);
    for (size_t i = 3; i < 10; ++i)
        EXPECT_EQ (read.layers[i], LayerPreset()) << "layer " << i + 1;
}

TEST (PresetFile, RefusalsLeavePresetUntouched)
{
    // 100000 nested arrays, deeper than the reader accepts.
    const juce::String deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);

    // A version must be a number equal to 1 once truncated: the string "1", true and 4294967297,
    // whose low 32 bits are 1, are all refused.
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        {"not JSON", "format: kzr-preset"},
        {"empty text", ""},
        {"truncated", "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": ["},
        {"root is an array", "[{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": []}]"},
        {"root is a string", "\"kzr-preset\""},
        {"format missing", "{\"version\": 1, \"layers\": []}"},
        {"format in other case", "{\"format\": \"KZR-preset\", \"version\": 1, \"layers\": []}"},
        {"format with a blank", "{\"format\": \"kzr-preset \", \"version\": 1, \"layers\": []}"},
        {"format of the library", "{\"format\": \"kzr-library\", \"version\": 1, \"layers\": []}"},
        {"version 2", "{\"format\": \"kzr-preset\", \"version\": 2, \"layers\": []}"},
        {"version as text", "{\"format\": \"kzr-preset\", \"version\": \"1\", \"layers\": []}"},
        {"version missing", "{\"format\": \"kzr-preset\", \"layers\": []}"},
        {"version true", "{\"format\": \"kzr-preset\", \"version\": true, \"layers\": []}"},
        {"version 2^32 + 1 (low bits 1)", "{\"format\": \"kzr-preset\", \"version\": 4294967297, \"layers\": []}"},
        {"layers missing", "{\"format\": \"kzr-preset\", \"version\": 1, \"name\": \"x\"}"},
        {"layers an object", "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": {\"0\": {}}}"},
        {"layers a text", "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": \"[]\"}"},
        {"nested too deep", "{\"format\": \"kzr-preset\", \"version\": 1, \"layers\": [" + deep + "]}"},
    };

    // Each refused text is read into a copy of the full preset, which must come out equal to it.
    for (const auto& c : cases)
    {
        const auto before = fullPreset();
        auto preset = before;
        EXPECT_FALSE (Preset::fromJson (c.text, preset)) << c.what;
        EXPECT_EQ (preset, before) << c.what;
    }

    // Accepted: a double version is truncated toward zero.
    for (const auto* version : {"1.9", "1.0", "1"})
    {
        Preset preset;
        const auto text = "{\"format\": \"kzr-preset\", \"version\": " + juce::String (version) + ", \"layers\": []}";
        EXPECT_TRUE (Preset::fromJson (text, preset)) << version;
    }
}

TEST (PresetFile, ValuesAreRepairedOnReading)
{
    using Getter = std::function<double (const Preset&)>;
    // A getter reading one member of layer 0 through a pointer to member, widened to double, so
    // int, float and bool members share one table.
    const auto layer1 = [] (auto member)
    { return [member] (const Preset& p) { return double (p.layers[0].*member); }; };

    // Numbers are clamped to each range (volume 20 gives 6, -1e308 gives -60, overflowing 1e99999
    // gives 6). A value of the wrong type gives the default (volume "3" gives 0, cutoff null gives
    // 20000). Integers truncate toward zero and saturate at INT_MAX, with presetIndex -5 kept.
    // Booleans take JSON booleans and integers, so 0 is false while "false" and 0.0 give the
    // default true.
    const struct
    {
        const char* layerMember;
        const char* rootMember;
        Getter get;
        double expected;
    } cases[] = {
        {"\"volumeDb\": 20", "", layer1 (&LayerPreset::volumeDb), 6.0},
        {"\"volumeDb\": -1e308", "", layer1 (&LayerPreset::volumeDb), -60.0},
        {"\"volumeDb\": 1e99999", "", layer1 (&LayerPreset::volumeDb), 6.0},
        {"\"volumeDb\": \"3\"", "", layer1 (&LayerPreset::volumeDb), 0.0},
        {"\"pan\": -3", "", layer1 (&LayerPreset::pan), -3.0},
        {"\"tune\": 99999999999999999999999", "", layer1 (&LayerPreset::tune), 24.0},
        {"\"cutoffHz\": 5", "", layer1 (&LayerPreset::cutoffHz), 20.0},
        {"\"cutoffHz\": null", "", layer1 (&LayerPreset::cutoffHz), 20000.0},
        {"\"releaseSec\": 0", "", layer1 (&LayerPreset::releaseSec), double (0.01f)},
        {"\"autoPanRate\": 0", "", layer1 (&LayerPreset::autoPanRate), double (0.05f)},
        {"\"tremoloRate\": 50", "", layer1 (&LayerPreset::tremoloRate), 12.0},
        {"\"vibeRate\": true", "", layer1 (&LayerPreset::vibeRate), 3.0},
        {"\"highDb\": -13", "", layer1 (&LayerPreset::highDb), -12.0},
        {"\"midiChannel\": 17", "", layer1 (&LayerPreset::midiChannel), 16.0},
        {"\"midiChannel\": -3", "", layer1 (&LayerPreset::midiChannel), 0.0},
        {"\"midiChannel\": 2.7", "", layer1 (&LayerPreset::midiChannel), 2.0},
        {"\"midiChannel\": 4294967297", "", layer1 (&LayerPreset::midiChannel), 16.0},
        {"\"presetIndex\": -5", "", layer1 (&LayerPreset::presetIndex), -5.0},
        {"\"presetIndex\": 1e300", "", layer1 (&LayerPreset::presetIndex), double (INT_MAX)},
        {"\"bank\": 4294967297", "", layer1 (&LayerPreset::bank), double (INT_MAX)},
        {"\"program\": -2.9", "", layer1 (&LayerPreset::program), -2.0},
        {"\"enabled\": 0", "", layer1 (&LayerPreset::enabled), 0.0},
        {"\"enabled\": \"false\"", "", layer1 (&LayerPreset::enabled), 1.0},
        {"\"enabled\": 0.0", "", layer1 (&LayerPreset::enabled), 1.0},
        {"\"solo\": 1", "", layer1 (&LayerPreset::solo), 1.0},
        {"\"mute\": 4294967296", "", layer1 (&LayerPreset::mute), 0.0},
        {"", "\"layerCount\": 0", [] (const Preset& p) { return double (p.layerCount); }, 1.0},
        {"", "\"layerCount\": 12", [] (const Preset& p) { return double (p.layerCount); }, 10.0},
        {"", "\"layerCount\": \"7\"", [] (const Preset& p) { return double (p.layerCount); }, 5.0},
        {"", "\"layerCount\": -1e400", [] (const Preset& p) { return double (p.layerCount); }, 1.0},
        {"", "\"master\": {\"delayTime\": 5}", [] (const Preset& p) { return double (p.delayTime); }, 40.0},
        {"", "\"master\": {\"delayTail\": 1e9}", [] (const Preset& p) { return double (p.delayTail); }, 8000.0},
        {"", "\"master\": {\"limiter\": 0}", [] (const Preset& p) { return double (p.limiter); }, 0.0},
        {"", "\"master\": {\"limiter\": \"off\"}", [] (const Preset& p) { return double (p.limiter); }, 1.0},
    };

    for (const auto& c : cases)
    {
        Preset preset;
        ASSERT_TRUE (Preset::fromJson (presetText (c.layerMember, c.rootMember), preset))
            << c.layerMember << c.rootMember;
        // Compared exactly as doubles; float results are expected as the widened float, as with
        // double (0.01f).
        EXPECT_EQ (c.get (preset), c.expected) << c.layerMember << c.rootMember;
    }
}

TEST (PresetFile, TextsAndFileReferenceOnReading)
{
    // fileName is taken from the path when absent, and is empty for a path ending in a slash. A
    // file that is not an object, or a path and fileName that are not strings, give an empty
    // reference. A number as the instrument name reads as its text, and an object or array reads
    // as empty.
    const struct
    {
        const char* members;
        FileReference expected;
        const char* instrumentName;
    } cases[] = {
        {"\"file\": {\"path\": \"/a/b/Piano.sf2\"}", {"/a/b/Piano.sf2", "Piano.sf2", {}, {}}, ""},
        {"\"file\": {\"path\": \"/a/b/\"}", {"/a/b/", "", {}, {}}, ""},
        {"\"file\": {\"path\": \"/a/x.sf2\", \"fileName\": \"y.sf2\", \"bookmark\": \"content://b\"}",
         {"/a/x.sf2", "y.sf2", "content://b", {}},
         ""},
        {"\"file\": \"/a/b/Piano.sf2\"", {}, ""},
        {"\"file\": {\"path\": [\"/a\"], \"fileName\": {\"x\": 1}}", {}, ""},
        {"\"instrumentName\": 42", {}, "42"},
        {"\"instrumentName\": {\"name\": \"x\"}", {}, ""},
        {"\"instrumentName\": [\"x\"]", {}, ""},
    };

    for (const auto& c : cases)
    {
        Preset preset;
        ASSERT_TRUE (Preset::fromJson (presetText (c.members), preset)) << c.members;
        EXPECT_EQ (preset.layers[0].file, c.expected) << c.members;
        EXPECT_EQ (preset.layers[0].instrumentName, juce::String (c.instrumentName)) << c.members;
    }

    Preset preset;
    // The same rule at the root: an object as name reads as empty, and a number as description
    // reads as its text.
    ASSERT_TRUE (Preset::fromJson (presetText ({}, "\"name\": {\"a\": 1}, \"description\": 7"), preset));
    EXPECT_EQ (preset.name, juce::String());
    EXPECT_EQ (preset.description, "7");
}

TEST (PresetFile, DisplayDescription)
{
    Preset p;
    EXPECT_EQ (p.getDisplayDescription(), juce::String());

    const auto setLayer = [&p] (size_t index, const char* path, const char* bookmark, const char* name, bool enabled)
    {
        auto& l = p.layers[index];
        l.file.path = path;
        l.file.bookmark = bookmark;
        l.instrumentName = utf8 (name);
        l.enabled = enabled;
    };

    // Only layers that are enabled, within layerCount, known by a path or a bookmark and given a
    // name are joined with +.
    setLayer (0, "/s/piano.sf2", "", "Piano", true);
    setLayer (1, "/s/off.sf2", "", "Desligado", false);  // disabled
    setLayer (2, "", "content://doc/1", "Cordas", true); // known by its bookmark
    setLayer (3, "/s/noname.sf2", "", "", true);         // no name
    setLayer (4, "", "", "Sem arquivo", true);           // no file
    setLayer (5, "/s/hidden.sf2", "", "Oculto", true);   // beyond layerCount

    EXPECT_EQ (p.getDisplayDescription(), "Piano + Cordas");

    // Raising layerCount from 5 to 6 brings layer 5 in.
    p.layerCount = 6;
    EXPECT_EQ (p.getDisplayDescription(), "Piano + Cordas + Oculto");

    // A set description is shown instead of the layer names.
    p.description = utf8 ("Balada lenta");
    EXPECT_EQ (p.getDisplayDescription(), utf8 ("Balada lenta"));
}
} // namespace
