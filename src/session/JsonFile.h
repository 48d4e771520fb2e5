#pragma once

#include <juce_core/juce_core.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

// Reading and writing the program's JSON files (settings, library, presets).
// Message thread, or any thread for files no other thread touches.
namespace kzr::jsonfile
{
// JSON text of a value: one member or element per line, nested values indented
// by two blanks, "\r\n" line ends (or everything on one line). Characters
// outside ASCII stay UTF-8; control characters become \uXXXX escapes.
// Non-finite doubles, undefined values and anything that is not plain data
// are written as null; a block of bytes (putBack) as a string, with U+FFFD
// for what is not UTF-8 in it, since a text holds nothing else.
juce::String toText (const juce::var& value, bool allOnOneLine = false);

// Replaces `target` by the UTF-8 bytes of `text`, safely: the bytes go into a
// temporary file beside it ("<name>.tmp-<random>"), which replaces the target
// only when every byte reached the disk. On failure the old target stays as it
// was, no temporary file is left, and the result says why in words for the
// log and the screens ("disco cheio", "disco somente leitura", "já existe uma
// pasta com esse nome", ...). The parent folder must exist.
juce::Result replaceWithText (const juce::File& target, const juce::String& text);

// The multi-line text of `value` through replaceWithText. A block of bytes in
// it (putBack) is written as a string of exactly those bytes.
juce::Result write (const juce::File& target, const juce::var& value);

// Deletes a file for good (not to the trash); a file already gone counts as
// deleted. On failure the result says why, in the words replaceWithText uses.
juce::Result deleteFile (const juce::File& file);

// A disk that refuses writes, for tests where permission bits do not (root):
// while `error` is not 0, every write fails with that errno, either when its
// temporary file is created (as on a read-only disk) or after half of its
// bytes reached the temporary file (as on a full disk). A fault of the first
// kind refuses deletions too; a full disk still lets files go. With
// `deletionsOnly`, writes work and only deletions fail (a file the disk will
// not let go). Any thread.
struct WriteFault
{
    int error = 0;
    bool whenCreating = true;
    bool deletionsOnly = false;
};
void setWriteFault (WriteFault fault);

// Parses JSON text whose root is an object or an array. Refuses text nested
// deeper than limits::jsonMaxDepth before the parser sees it; integers too long
// for 64 bits and overlong exponents are read as (clamped) doubles. A "\uXXXX"
// surrogate pair gives the one character it encodes, a lone half U+FFFD.
bool parse (const juce::String& text, juce::var& result);

enum class ReadStatus
{
    ok,
    missing,  // nothing at that path (or a dangling link), or a folder
    unusable, // something else is there: not a regular file, larger than the
              // limit, unreadable or not JSON
};

// A string of a file that was not UTF-8 there (an older program's file, or
// another tool's): read with U+FFFD in place of each part that was not, and
// kept as the bytes that stood between its quotes, so that what is written
// back where nothing changed it is what the file held.
struct KeptText
{
    juce::StringArray where; // the keys and array positions leading to it
    juce::String text;       // as it was read
    juce::MemoryBlock bytes; // as it stood between its quotes
};

using KeptTexts = std::vector<KeptText>;

struct ReadResult
{
    ReadStatus status = ReadStatus::missing;
    juce::var value;
    // Why an unusable file could not be used, in words for the log.
    juce::String problem;
    // Strings of the file that were not UTF-8 (keys too), read with U+FFFD,
    // and those of them that are values, kept.
    int textsNotUtf8 = 0;
    KeptTexts kept;
};

// Reads and parses a whole file of at most maxBytes bytes (each kind of file
// has its limit in Limits.h). Never blocks on a FIFO nor reads a device. A
// string that is not UTF-8 costs only itself (KeptText); a byte that is not
// UTF-8 outside the strings is JSON that is broken.
ReadResult read (const juce::File& file, std::int64_t maxBytes);

// The kept texts at or below `where`, their places then taken from there.
KeptTexts keptBelow (const KeptTexts& kept, const juce::StringArray& where);

// The kept texts below each of the `size` elements of the array at `where`,
// their places then taken from the element: one pass over `kept`, so that a
// file of many elements and many kept texts is placed in time linear in both.
std::vector<KeptTexts> keptPerElement (KeptTexts kept, const juce::StringArray& where, int size);

// The kept text at exactly `where`, when the value there is still `text`.
const KeptText* keptAt (const KeptTexts& kept, const juce::StringArray& where, const juce::String& text);

// Kept texts looked at so far by keptBelow, keptPerElement and keptAt, all
// threads together: the work their callers do, for tests.
std::int64_t keptPlacesVisited();

// Puts kept texts back into a value made for writing: each place that still
// holds the text as it was read gets the bytes that stood there (a block of
// bytes, which write() writes as they are).
void putBack (juce::var& value, const KeptTexts& kept);

// The one log line of a file read with U+FFFD: prefix, its name and how many
// of its strings were not UTF-8.
void logTextsNotUtf8 (const juce::String& prefix, const juce::File& file, int count);

// Renames a file that could not be used to "<name>.bad" (or "<name> (2).bad"
// and so on when that is taken), so that the next write does not destroy what
// the user had. Returns the new file, or a default File when it failed.
juce::File moveAside (const juce::File& file);

// The log line for a file that could not be used: prefix, its name,
// " ilegivel" and where it was kept, or that it could not be kept aside.
void logMovedAside (const juce::String& prefix, const juce::File& file, const juce::File& kept);

// Lenient value readers: a value of the wrong type gives the fallback;
// numbers are limited to the range while still 64-bit integers or doubles,
// then truncated toward zero; NaN gives the fallback.
std::optional<double> toNumber (const juce::var& value); // int, int64 or double only
int toInt (const juce::var& value, int fallback, int minValue = INT_MIN, int maxValue = INT_MAX);
double toDouble (const juce::var& value, double fallback, double minValue, double maxValue);
// The text of a scalar as the toolkit converts it; an array or object gives
// an empty text, never its printed form ("[Array]").
juce::String textOf (const juce::var& value);
// A boolean, or a 32-bit integer (non-zero is true); anything else gives fallback.
bool toBool (const juce::var& value, bool fallback);
} // namespace kzr::jsonfile
