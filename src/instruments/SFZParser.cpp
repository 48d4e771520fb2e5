/*
 * Turns SFZ text into region sources on State.document. parseInto removes block comments, splits
 * the text into lines and cuts "//" comments. It passes #define and #include lines to their
 * handlers, and every other line, after $-substitution, to parseLine, which splits headers from
 * name=value opcodes. Headers pick the level map that storeOpcode writes to and clear the lower
 * levels; before each header or include, flushRegion completes the open region with shared copies
 * of those maps. handleInclude finds and reads another text, then parses it recursively with the
 * same State, keeping an include chain to catch cycles. Passing any bound sets State.refusal,
 * after which finished() ends every loop.
 */
#include "instruments/SFZParser.h"

#include "instruments/Limits.h"
#include "instruments/SFZFiles.h"
#include "instruments/SFZValues.h"
#include "instruments/SoundFileAccess.h"

#include <string>
#include <utility>

namespace kzr
{
namespace
{
    bool isBlank (char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }

    // Decodes bytes [start, end) of the UTF-8 text. An empty or reversed range gives an empty
    // string, so callers can pass raw positions without checking them first.
    juce::String fromBytes (const std::string& text, std::size_t start, std::size_t end)
    {
        if (end <= start)
            return {};

        return juce::String::fromUTF8 (text.data() + start, (int) (end - start));
    }

    // Block comments become one blank each; an unclosed one takes the rest.
    std::string removeBlockComments (const std::string& text)
    {
        std::string result;
        result.reserve (text.size());
        std::size_t position = 0;

        for (;;)
        {
            const auto open = text.find ("/*", position);

            if (open == std::string::npos)
            {
                result.append (text, position, std::string::npos);
                return result;
            }

            result.append (text, position, open - position);
            result += ' ';
            const auto close = text.find ("*/", open + 2);

            if (close == std::string::npos)
                return result;

            position = close + 2;
        }
    }

    // Prefix test where the directive is written in lower case: each of the line's first bytes is
    // lowered before comparing, so "#INCLUDE" and "#Define" match. Nothing is required after the
    // prefix.
    bool startsWithIgnoringCase (const std::string& line, const char* directive)
    {
        const auto length = std::char_traits<char>::length (directive);

        if (line.size() < length)
            return false;

        for (std::size_t i = 0; i < length; ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) line[i]) !=
                (juce::juce_wchar) directive[i])
                return false;

        return true;
    }

    // skip is the directive's length. The rest is trimmed and stripped of surrounding quotes, so
    // #include "a b.sfz" yields a b.sfz.
    juce::String unquotedRest (const std::string& line, std::size_t skip)
    {
        return fromBytes (line, skip, line.size()).trim().unquoted();
    }

    // Starts with the character U+0001, which normaliseTreePath returns for a path that climbs
    // above its root; isEscapeMarker tests only that first character.
    const juce::String escapeMarker = juce::String::charToString ((juce::juce_wchar) 1) + "..";

    juce::String opcodeLimitReason (const limits::SfzLoadBounds& bounds)
    {
        return SFZParser::limitReason (bounds.opcodes, "opcodes");
    }
} // namespace

juce::String SFZParser::limitReason (std::int64_t limit, const char* what)
{
    return "mais de " + juce::String ((juce::int64) limit) + " " + what;
}

juce::String SFZParser::textLimitReason (const limits::SfzLoadBounds& bounds)
{
    return SFZParser::limitReason (bounds.textBytes, "bytes de texto");
}

juce::String SFZParser::buildStepsReason()
{
    return limitReason (limits::sfzMaxBuildSteps, "passos de montagem");
}

// Made at the first call, rooted at the document's top folder when there is a document and at a
// default File otherwise. Later calls reuse it, so its step count covers the whole load.
SFZSampleLookup& SFZParser::State::files()
{
    if (fileLookup == nullptr)
        fileLookup = std::make_unique<SFZSampleLookup> (
            document != nullptr ? SFZSampleLookup::topFolderOf (*document) : juce::File(), limits::sfzMaxBuildSteps);

    return *fileLookup;
}

// Only the first reason is kept; bounds passed later, while the parse unwinds, do not replace it.
void SFZParser::State::refuse (const juce::String& why)
{
    if (refusal.isEmpty())
        refusal = why;
}

// While the set holds fewer than limits::sfzSharedTexts entries, each text is inserted and the
// stored copy is returned, so equal texts share one copy. Once the set is full, only texts already
// stored are shared and new ones come back as given.
juce::String SFZParser::State::intern (const juce::String& text)
{
    if (texts.size() < limits::sfzSharedTexts)
        return *texts.insert (text).first;

    const auto found = texts.find (text);
    return found != texts.end() ? *found : text;
}

// Without a document nothing is added and the counter is left alone. With once false the counter
// is post-incremented, so the first sfzMaxWarnings repeated warnings pass and every later one is
// dropped.
void SFZParser::State::warn (const juce::String& text, bool once)
{
    if (document != nullptr && (once || repeatedWarnings++ < limits::sfzMaxWarnings))
        document->warnings.add (text);
}

void SFZParser::State::flushRegion()
{
    // Runs only while a <region> is open. It closes the region first, so a second call before the
    // next <region> does nothing.
    if (header != HeaderKind::region || !regionOpen)
        return;

    regionOpen = false;

    // The region bound is checked before any copy is made, so a refused region adds nothing to
    // opcodesKept.
    if (document != nullptr && document->regions.size() >= bounds.regions)
    {
        refuse (SFZParser::limitReason ((std::int64_t) bounds.regions, "regioes"));
        return;
    }

    // Each level is copied once after it changes and then shared by every
    // region completed under it; the region's own level is always new.
    const OpcodeMap* maps[SFZOpcodes::levelCount] = {&globalOpcodes, &controlOpcodes, &masterOpcodes, &groupOpcodes,
                                                     &regionOpcodes};
    SFZOpcodes::Levels levels;

    for (int level = 0; level < SFZOpcodes::levelCount; ++level)
    {
        const auto& map = *maps[level];
        auto& copy = shared[(size_t) level];

        // A level is copied again only when it is the region level or when levelChanged cleared
        // its slot. An empty map is stored as null and counts zero. Example: a group of 2 opcodes
        // followed by three regions of 4 opcodes each adds 2 once and 4 three times, 14 in all.
        if (level == SFZOpcodes::region || copy == nullptr)
        {
            copy = map.empty() ? nullptr : std::make_shared<const OpcodeMap> (map);
            opcodesKept += (std::int64_t) map.size();
        }

        levels[(size_t) level] = copy;
    }

    // The region's copy is not kept as shared, so the next region never reuses this region's map.
    shared[SFZOpcodes::region].reset();

    // Checked only after the copies are made and counted; on refusal the region is not added.
    if (opcodesKept > bounds.opcodes)
    {
        refuse (opcodeLimitReason (bounds));
        return;
    }

    SFZRegionSource source;
    source.opcodes = SFZOpcodes (std::move (levels));

    // These location fields were recorded when <region> was read, so the region resolves its
    // sample relative to the text that opened it.
    source.baseDirectory = baseDirectory;
    source.treeUri = treeUri;
    source.treeFolder = treeFolder;
    source.defaultPath = defaultPath;
    source.line = regionLine;

    if (document != nullptr)
        document->regions.push_back (std::move (source));

    // Only the region map is cleared; the higher levels stay as they are and keep being shared.
    regionOpcodes.clear();
    levelChanged (SFZOpcodes::region);
}

void SFZParser::parseInto (const juce::String& text, const juce::File& baseDirectory, const juce::String& treeUri,
                           const juce::String& treeFolder, State& state, int depth)
{
    // The top-level text is the first link of the include chain.
    bool seeded = false;

    // Set only by the top-level call. findIncluded reads it at every depth as the fallback folder.
    if (depth == 0)
        state.topTreeFolder = treeFolder;

    if (depth == 0 && state.includeChain.empty() && state.document != nullptr)
    {
        // The file's identity is tried first and the bookmark's only when the file has none. With
        // neither, nothing is seeded, and a text that includes itself is read a second time before
        // the cycle is caught.
        auto identity = sfzfiles::identityOfFile (state.document->file);

        if (identity.isEmpty() && state.document->reference.bookmark.isNotEmpty())
            identity = sfzfiles::identityOfUri (state.document->reference.bookmark);

        if (identity.isNotEmpty())
        {
            state.includeChain.push_back (identity);
            seeded = true;
        }
    }

    // Each text's bytes are added before it is parsed. Past the bound the load is refused, and
    // because finished() then holds, the text is neither prepared nor read.
    state.textBytes += (std::int64_t) text.getNumBytesAsUTF8();

    if (state.textBytes > state.bounds.textBytes)
        state.refuse (textLimitReason (state.bounds));

    const auto prepared = state.finished() ? std::string() : removeBlockComments (text.toStdString());
    std::size_t position = 0;
    int lineNumber = 0;

    // The <= lets the piece after the last line break be read. An empty text still runs once, over
    // an empty line.
    while (position <= prepared.size() && !state.finished())
    {
        // Asked before each line, so a stop request takes effect within one line.
        if (state.shouldStop != nullptr && state.shouldStop())
        {
            state.stopped = true;
            break;
        }

        auto end = prepared.find_first_of ("\r\n", position);

        if (end == std::string::npos)
            end = prepared.size();

        ++lineNumber;
        std::string line = prepared.substr (position, end - position);

        // A "\r\n" pair counts as one line ending; a lone "\r" or "\n" also ends a line.
        if (end < prepared.size() && prepared[end] == '\r' && end + 1 < prepared.size() && prepared[end + 1] == '\n')
            position = end + 2;
        else
            position = end + 1;

        // Everything from the first "//" on is dropped.
        if (const auto comment = line.find ("//"); comment != std::string::npos)
            line.resize (comment);

        std::size_t first = 0, last = line.size();

        while (first < last && isBlank (line[first]))
            ++first;

        while (last > first && isBlank (line[last - 1]))
            --last;

        if (first == last)
            continue;

        line = line.substr (first, last - first);

        // Directives are matched only at the start of a trimmed line; 7 and 8 are the lengths of
        // "#define" and "#include".
        if (startsWithIgnoringCase (line, "#define"))
        {
            handleDefine (fromBytes (line, 7, line.size()), state);
        }
        else if (startsWithIgnoringCase (line, "#include"))
        {
            handleInclude (unquotedRest (line, 8), baseDirectory, treeUri, treeFolder, state, depth);
        }
        else
        {
            // Substitution is attempted only when a define exists and the line contains a "$". The
            // growth and work counters are checked afterwards; passing either refuses the load,
            // and the loop ends before the line is parsed.
            if (!state.defines.empty() && line.find ('$') != std::string::npos)
            {
                const auto kept = state.defines.substitute (line);

                if (state.defines.grownBytes() > state.bounds.defineGrowthBytes)
                    state.refuse (
                        SFZParser::limitReason (state.bounds.defineGrowthBytes, "bytes acrescentados por #define"));
                else if (state.defines.workBytes() > state.bounds.defineWorkBytes)
                    state.refuse (
                        SFZParser::limitReason (state.bounds.defineWorkBytes, "bytes de trabalho de #define"));

                if (state.finished())
                    break;

                // A false result from substitute skips only this line, with a warning that counts
                // toward the repeated-warning cap.
                if (!kept)
                {
                    state.warn ("Linha longa demais depois de #define, ignorada: linha " + juce::String (lineNumber));
                    continue;
                }
            }

            parseLine (line, lineNumber, baseDirectory, treeUri, treeFolder, state);
        }
    }

    // Removes the identity seeded above, so the chain is empty again after the top-level text, as
    // the seeding check requires.
    if (seeded)
        state.includeChain.pop_back();
}

// Example: #define $VEL "100" gives the name $VEL and the value 100. Quoted tokens may hold
// blanks, tokens past the second are ignored, and a line with fewer than two tokens is dropped
// without a warning.
void SFZParser::handleDefine (const juce::String& rest, State& state)
{
    juce::StringArray tokens;
    tokens.addTokens (rest.trim(), " \t", "\"");

    if (tokens.size() < 2)
        return;

    const auto name = tokens[0].trim().toStdString();

    // Redefining a known name is always allowed; only a new name beyond bounds.defines refuses the
    // load.
    if (state.defines.size() >= state.bounds.defines && !state.defines.contains (name))
    {
        state.refuse (SFZParser::limitReason ((std::int64_t) state.bounds.defines, "#define"));
        return;
    }

    state.defines.set (name, tokens[1].trim().unquoted().toStdString());
}

SFZParser::IncludedText SFZParser::findIncluded (const juce::String& path, const juce::File& baseDirectory,
                                                 const juce::String& treeUri, const juce::String& treeFolder,
                                                 State& state)
{
    // The including text's folder first, as the format reads a path. Where
    // nothing is there, the top-level text's folder: instruments written in
    // modules name every include from it, at any depth, as other players
    // read them. What the first finds always wins.
    IncludedText found;
    auto& files = state.files();

    // For plain files only the including text's folder is searched; the top-level fallback below
    // applies to tree texts only.
    if (treeUri.isEmpty())
    {
        const auto file = files.findText (baseDirectory, path);

        // An empty full path means findText found nothing, and found then keeps its null stream.
        if (file.getFullPathName().isNotEmpty())
        {
            // Its status is read, then it is opened.
            files.spendOnPath (file.getFullPathName());
            files.spendOnPath (file.getFullPathName());
            found.identity = sfzfiles::identityOfFile (file);
            found.folder = file.getParentDirectory();
            found.stream = sfzfiles::openRegularFile (file);
        }

        return found;
    }

    // Tree texts need the resolver. Without one nothing is found, and the caller warns that the
    // include is missing.
    auto* resolver = SoundFileAccess::resolverSlot().get();

    if (resolver == nullptr)
        return found;

    auto findFrom = [&] (const juce::String& folder)
    {
        // The folder and path are joined and normalised before lookup, and a path that climbs
        // above the tree root is never looked up. Example: folder "inst" and "../common/env.sfz"
        // give "common/env.sfz", whose folder "common" becomes the included text's treeFolder.
        const auto treePath = normaliseTreePath (folder + "/" + path);

        if (isEscapeMarker (treePath))
            return false;

        const auto uri = files.findInTree (treeUri, treePath);

        if (uri.isEmpty())
            return false;

        files.spendOnPath (uri);
        files.spendOnPath (uri);
        found.identity = sfzfiles::identityOfUri (uri);
        found.treeFolder =
            treePath.containsChar ('/') ? treePath.upToLastOccurrenceOf ("/", false, false) : juce::String();
        found.stream = sfzfiles::openTreeUri (*resolver, uri);
        return true;
    };

    // The top folder is tried only when the first search failed, when it differs from the first
    // folder, and when the lookup still has steps left.
    if (!findFrom (treeFolder) && state.topTreeFolder != treeFolder && !files.pastLimit())
        findFrom (state.topTreeFolder);

    return found;
}

void SFZParser::handleInclude (const juce::String& rest, const juce::File& baseDirectory, const juce::String& treeUri,
                               const juce::String& treeFolder, State& state, int depth)
{
    // Backslashes become slashes before any use of the path, the warnings included.
    const auto path = rest.replaceCharacter ('\\', '/');
    auto warn = [&state] (const juce::String& text) { state.warn (text); };

    if (depth >= limits::sfzMaxIncludeDepth)
    {
        warn ("#include ignorado (profundidade maxima): " + path);
        return;
    }

    // The open region is completed before the included text is read, so that text's opcodes cannot
    // land in it. Headers and level maps are not saved, so the included text continues under the
    // current header and its changes remain after it ends.
    state.flushRegion();

    // The include count is tested before the lookup spends any steps. Only the first refusal
    // warns, and it passes once so the cap on repeated warnings cannot hide it.
    if (state.includedTexts >= limits::sfzMaxIncludedTexts)
    {
        if (!std::exchange (state.includeLimitReported, true))
            state.warn ("#include ignorado (arquivos demais): " + path, true);

        return;
    }

    auto found = findIncluded (path, baseDirectory, treeUri, treeFolder, state);

    // Tested after the lookup because the lookup itself spends steps; passing the bound refuses
    // the whole load even when a stream was found.
    if (state.files().pastLimit())
    {
        state.refuse (buildStepsReason());
        return;
    }

    if (found.stream == nullptr)
    {
        warn ("#include nao encontrado: " + path);
        return;
    }

    const auto& identity = found.identity;

    // A text that is already being read would only repeat itself down to the
    // depth limit: skip it, saying so once per file.
    if (std::find (state.includeChain.begin(), state.includeChain.end(), identity) != state.includeChain.end())
    {
        if (state.reportedCycles.insert (identity).second)
            state.warn ("#include circular ignorado: " + path, true);

        return;
    }

    // Counted only once the text is known to be new, so missing and circular includes do not use
    // up the limit.
    ++state.includedTexts;
    juce::String includedText;

    // At most the bytes still left under bounds.textBytes are read, and a text that does not fit
    // refuses the load. parseInto then adds the text's size to textBytes.
    if (!sfzfiles::readText (*found.stream, state.bounds.textBytes - state.textBytes, includedText))
    {
        state.refuse (textLimitReason (state.bounds));
        return;
    }

    // The stream is released before recursing, so nested includes do not each hold an open stream.
    found.stream.reset();

    // baseDirectory and treeFolder are switched to the included text's values and restored
    // afterwards. flushRegion runs before the restore, so a region left open at the end of the
    // included text is completed while the nested settings still apply.
    const auto savedBase = state.baseDirectory;
    const auto savedFolder = state.treeFolder;
    state.baseDirectory = found.folder.getFullPathName();
    state.treeFolder = found.treeFolder;
    state.includeChain.push_back (identity);

    parseInto (includedText, found.folder, treeUri, found.treeFolder, state, depth + 1);

    state.includeChain.pop_back();
    state.flushRegion();
    state.baseDirectory = savedBase;
    state.treeFolder = savedFolder;
}

void SFZParser::parseLine (const std::string& line, int lineNumber, const juce::File& baseDirectory,
                           const juce::String& treeUri, const juce::String& treeFolder, State& state)
{
    const auto size = line.size();
    std::size_t position = 0;

    for (;;)
    {
        while (position < size && isBlank (line[position]))
            ++position;

        if (position >= size || state.finished())
            return;

        // A header runs to the next ">" on the same line; without one the rest of the line is
        // dropped. Several headers and opcodes may share a line, so the scan continues after each.
        if (line[position] == '<')
        {
            const auto close = line.find ('>', position + 1);

            if (close == std::string::npos)
                return;

            handleHeader (fromBytes (line, position + 1, close).trim().toLowerCase(), lineNumber, baseDirectory,
                          treeUri, treeFolder, state);
            position = close + 1;
            continue;
        }

        const auto equals = line.find ('=', position);

        // Text with no "=" after it, such as a stray word at the end of the line, ends the line's
        // parse.
        if (equals == std::string::npos)
            return;

        const auto name = fromBytes (line, position, equals).trim().toLowerCase();

        // The value runs to a "<", to the end of the line, or to the last blank
        // before an "=" that has a blank between itself and the value's start
        // (that "=" belongs to the next opcode).
        const auto valueStart = equals + 1;
        auto valueEnd = size;
        auto next = size;
        auto lastBlank = std::string::npos;

        for (auto i = valueStart; i < size; ++i)
        {
            const auto c = line[i];

            // A "<" ends the value at once, so "sample=x.wav<region>" stores x.wav and then reads
            // the header.
            if (c == '<')
            {
                valueEnd = next = i;
                break;
            }

            // Example: in "lokey=60 hikey=62" the blank after 60 is remembered, then the "=" of
            // hikey ends the value at "60" and the next opcode starts at "hikey". In "a=1=2" no
            // blank comes before the second "=", so the value is "1=2".
            if (c == '=' && lastBlank != std::string::npos)
            {
                valueEnd = lastBlank;
                next = lastBlank + 1;
                break;
            }

            if (isBlank (c))
                lastBlank = i;
        }

        // An empty name, as in "=5", stores nothing, but the scan still moves past its value.
        if (name.isNotEmpty())
        {
            // Names are recorded until bounds.opcodeNames distinct ones exist. After that, a name
            // already seen is still stored and a new name refuses the load.
            if (state.names.size() < state.bounds.opcodeNames)
                state.names.insert (name);
            else if (state.names.count (name) == 0)
            {
                state.refuse (SFZParser::limitReason ((std::int64_t) state.bounds.opcodeNames, "nomes de opcode"));
                return;
            }

            // Names are lower-cased; values keep their case and are trimmed. Both are interned.
            storeOpcode (state.intern (name), state.intern (fromBytes (line, valueStart, valueEnd).trim()), state);
        }

        position = next;
    }
}

void SFZParser::handleHeader (const juce::String& name, int lineNumber, const juce::File& baseDirectory,
                              const juce::String& treeUri, const juce::String& treeFolder, State& state)
{
    // The open region is completed before any level is cleared, so it keeps the levels it was read
    // under.
    state.flushRegion();

    // <control> clears nothing. Its offsets live in the control level, which only <global> clears.
    if (name == "control")
    {
        state.header = HeaderKind::control;
    }
    else if (name == "global")
    {
        state.header = HeaderKind::global;
        state.globalOpcodes.clear();
        state.controlOpcodes.clear();
        state.masterOpcodes.clear();
        state.groupOpcodes.clear();

        // Each cleared level is marked changed, so the next region takes a fresh copy rather than
        // a stale shared one.
        for (const auto level : {SFZOpcodes::global, SFZOpcodes::control, SFZOpcodes::master, SFZOpcodes::group})
            state.levelChanged (level);
    }
    else if (name == "master")
    {
        state.header = HeaderKind::master;
        state.masterOpcodes.clear();
        state.groupOpcodes.clear();
        state.levelChanged (SFZOpcodes::master);
        state.levelChanged (SFZOpcodes::group);
    }
    else if (name == "group")
    {
        state.header = HeaderKind::group;
        state.groupOpcodes.clear();
        state.levelChanged (SFZOpcodes::group);
    }
    else if (name == "region")
    {
        state.header = HeaderKind::region;
        state.regionOpcodes.clear();
        state.levelChanged (SFZOpcodes::region);
        // The region's line and the location of its text are recorded now and copied into the
        // region source when the region is completed.
        state.regionOpen = true;
        state.regionLine = lineNumber;
        state.baseDirectory = baseDirectory.getFullPathName();
        state.treeUri = treeUri;
        state.treeFolder = treeFolder;
    }
    else
    {
        // storeOpcode drops the opcodes that follow any other header; the four names listed are
        // dropped without a warning.
        state.header = HeaderKind::none;

        if (name != "curve" && name != "effect" && name != "midi" && name != "sample")
            state.warn ("Header desconhecido: <" + name + ">");
    }
}

void SFZParser::storeOpcode (const juce::String& name, const juce::String& value, State& state)
{
    // The levels being read count with what completed regions keep.
    const auto live = state.globalOpcodes.size() + state.controlOpcodes.size() + state.masterOpcodes.size() +
                      state.groupOpcodes.size() + state.regionOpcodes.size();

    // The test is >=, so the store that would bring the total to bounds.opcodes is refused.
    // Replacing an existing name is tested the same way as adding one.
    if (state.opcodesKept + (std::int64_t) live >= state.bounds.opcodes)
    {
        state.refuse (opcodeLimitReason (state.bounds));
        return;
    }

    // Writing to a level above the region marks that level changed, so the next completed region
    // copies it again. The region level needs no mark because flushRegion always copies it.
    switch (state.header)
    {
        case HeaderKind::global:
            state.globalOpcodes[name] = value;
            state.levelChanged (SFZOpcodes::global);
            break;
        case HeaderKind::master:
            state.masterOpcodes[name] = value;
            state.levelChanged (SFZOpcodes::master);
            break;
        case HeaderKind::group:
            state.groupOpcodes[name] = value;
            state.levelChanged (SFZOpcodes::group);
            break;
        case HeaderKind::region:
            state.regionOpcodes[name] = value;
            break;
        case HeaderKind::control:
            // Under <control> only default_path and the two offsets are kept; any other opcode
            // there is ignored.
            if (name == "default_path")
            {
                state.defaultPath = value.replaceCharacter ('\\', '/');
            }
            else if (name == "note_offset" || name == "octave_offset")
            {
                state.controlOpcodes[name] = value;
                state.levelChanged (SFZOpcodes::control);
            }
            break;
        case HeaderKind::none:
            break;
    }
}

// Example: "/a/./b/../c" keeps a, drops ".", removes b for "..", and gives "a/c"; the leading
// slash vanishes because empty parts are skipped. "a/../../b" returns the marker at the second
// "..".
juce::String SFZParser::normaliseTreePath (const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens (path.replaceCharacter ('\\', '/'), "/", "");
    juce::StringArray kept;

    for (const auto& part : parts)
    {
        if (part.isEmpty() || part == ".")
            continue;

        if (part == "..")
        {
            if (kept.isEmpty())
                return escapeMarker;

            kept.remove (kept.size() - 1);
            continue;
        }

        kept.add (part);
    }

    return kept.joinIntoString ("/");
}

bool SFZParser::isEscapeMarker (const juce::String& normalisedPath)
{
    return normalisedPath[0] == 1;
}

int SFZParser::parseNoteName (const juce::String& text)
{
    const auto note = text.trim().toLowerCase();

    if (note.isEmpty())
        return -1;

    auto inRange = [] (std::int64_t value) { return value >= 0 && value <= 127 ? (int) value : -1; };

    // Text made only of digits and minus signs is read as a MIDI number and kept only inside
    // 0..127.
    if (note.containsOnly ("-0123456789"))
        return inRange (sfzvalues::readInteger (note));

    static constexpr int bases[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    const auto letter = note[0];

    if (letter < 'a' || letter > 'g')
        return -1;

    // A "#" after the letter raises the base by one and a "b" lowers it, and the octave then
    // starts one character later. Example: "bb4" is 11 - 1 + 48 + 12 = 70, while "cb-1" gives -1
    // and is rejected.
    std::int64_t base = bases[letter - 'a'];
    int rest = 1;

    if (note[1] == '#')
    {
        ++base;
        ++rest;
    }
    else if (note[1] == 'b')
    {
        --base;
        ++rest;
    }

    const auto octave = note.substring (rest);

    if (octave.isEmpty() || !octave.containsOnly ("-0123456789"))
        return -1;

    // The octave is clamped so 12 times it cannot overflow. Octave -1 maps c to 0: "c-1" = 0 - 12
    // + 12 = 0.
    const auto octaveNumber = juce::jlimit ((std::int64_t) -1000, (std::int64_t) 1000, sfzvalues::readInteger (octave));
    return inRange (base + 12 * octaveNumber + 12);
}
} // namespace kzr
