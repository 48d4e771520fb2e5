#pragma once

#include "instruments/Limits.h"
#include "instruments/SFZDefines.h"
#include "instruments/SFZDocument.h"
#include "instruments/SFZSampleLookup.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

namespace kzr
{
// Reads SFZ texts ("#define", "#include", headers, opcodes) into an
// SFZDocument. Nothing fails here: problems become warnings. Loader thread.
class SFZParser
{
public:
    enum class HeaderKind : std::int32_t
    {
        none = 0,
        control = 1,
        global = 2,
        master = 3,
        group = 4,
        region = 5
    };

    using OpcodeMap = SFZOpcodes::Map;

    // One per load, created by the loader and passed through every nested call.
    struct State
    {
        SFZDocument* document = nullptr;
        HeaderKind header = HeaderKind::none;
        OpcodeMap globalOpcodes;
        // "note_offset" and "octave_offset" given under <control>: a level of
        // their own just above the global one (cleared with it), so that
        // changing them does not copy the global level again.
        OpcodeMap controlOpcodes;
        OpcodeMap masterOpcodes;
        OpcodeMap groupOpcodes;
        OpcodeMap regionOpcodes;
        juce::String defaultPath;
        juce::String baseDirectory;
        juce::String treeUri;
        juce::String treeFolder;
        // The top-level text's folder inside its tree (set by its parse).
        juce::String topTreeFolder;
        SFZDefines defines;
        // Asked before every line; a yes stops the parse at once (a newer
        // request for the layer, or shut-down).
        std::function<bool()> shouldStop;
        bool stopped = false;
        std::int32_t regionLine = 0;
        bool regionOpen = false;

        // Texts being read, outermost first, so that an include cycle is
        // noticed instead of being read again down to the depth limit.
        std::vector<juce::String> includeChain;
        std::set<juce::String> reportedCycles;
        // The load's file lookup: included texts are found through it, and
        // the build after the parse finds the samples through it too, so
        // that each folder is listed once per load. Made at its first use.
        SFZSampleLookup& files();
        std::unique_ptr<SFZSampleLookup> fileLookup;

        // Texts read through "#include", bounded per load; the refusal is reported once.
        int includedTexts = 0;
        bool includeLimitReported = false;

        // Bytes of text parsed so far, the top-level text and every included
        // one counted.
        std::int64_t textBytes = 0;
        // Opcode values in the level copies that completed regions keep.
        std::int64_t opcodesKept = 0;
        // What the load may read and keep.
        limits::SfzLoadBounds bounds;
        // Set when the load passes one of its bounds: the
        // parse stops at once and the file is refused as damaged. Says which
        // limit, for the log.
        juce::String refusal;

        // Stops the parse: the file is damaged.
        void refuse (const juce::String& why);
        bool finished() const { return stopped || refusal.isNotEmpty(); }

        // Adds a warning to the document. Those that may come once per line
        // read stop after limits::sfzMaxWarnings (an include line met
        // thousands of times); those given once per file or load (`once`)
        // always come.
        void warn (const juce::String& text, bool once = false);
        int repeatedWarnings = 0;

        // One shared copy of each opcode name and value: tens of thousands
        // of regions repeat the same few. The first limits::sfzSharedTexts
        // distinct ones are shared, later ones kept apart.
        juce::String intern (const juce::String& text);
        std::unordered_set<juce::String> texts;
        // Distinct opcode names so far, bounded by `bounds.opcodeNames`.
        std::unordered_set<juce::String> names;

        // Completes the open region, if any, with the levels as they stand now.
        void flushRegion();

        // Marks a level as changed: its next region takes a new shared copy.
        void levelChanged (SFZOpcodes::Level level) { shared[(size_t) level].reset(); }

        // The copies of the levels that completed regions share; empty when
        // the level changed since.
        SFZOpcodes::Levels shared;
    };

    // The reason a text past `bounds.textBytes` is refused, for the log.
    static juce::String textLimitReason (const limits::SfzLoadBounds& bounds);

    // A refusal's reason as the log states it, for every limit of an SFZ
    // load: "mais de 131072 regioes".
    static juce::String limitReason (std::int64_t limit, const char* what);
    // The reason a load whose file lookup and build passed
    // limits::sfzMaxBuildSteps is refused.
    static juce::String buildStepsReason();

    // Parses one text. `baseDirectory` resolves its plain "#include" paths;
    // `treeUri` and `treeFolder` place it inside an imported tree; `depth` is
    // 0 for the top-level text.
    static void parseInto (const juce::String& text, const juce::File& baseDirectory, const juce::String& treeUri,
                           const juce::String& treeFolder, State& state, int depth);

    // "a\\b/./c/../d" -> "a/b/d"; a ".." above the root gives a text starting
    // with U+0001 (see isEscapeMarker).
    static juce::String normaliseTreePath (const juce::String& path);
    static bool isEscapeMarker (const juce::String& normalisedPath);

    // "c4" = 60, "C#4" = 61, "60" = 60; -1 when the text is not a note 0..127.
    static int parseNoteName (const juce::String& text);

private:
    static void parseLine (const std::string& line, int lineNumber, const juce::File& baseDirectory,
                           const juce::String& treeUri, const juce::String& treeFolder, State& state);
    static void handleHeader (const juce::String& name, int lineNumber, const juce::File& baseDirectory,
                              const juce::String& treeUri, const juce::String& treeFolder, State& state);
    static void storeOpcode (const juce::String& name, const juce::String& value, State& state);
    static void handleDefine (const juce::String& rest, State& state);
    // The text an "#include" names, and where it stands; no stream when
    // none is found.
    struct IncludedText
    {
        std::unique_ptr<juce::InputStream> stream;
        juce::String identity; // equal for two spellings of one file
        juce::File folder;     // plain files
        juce::String treeFolder;
    };
    static IncludedText findIncluded (const juce::String& path, const juce::File& baseDirectory,
                                      const juce::String& treeUri, const juce::String& treeFolder, State& state);
    static void handleInclude (const juce::String& rest, const juce::File& baseDirectory, const juce::String& treeUri,
                               const juce::String& treeFolder, State& state, int depth);
};
} // namespace kzr
