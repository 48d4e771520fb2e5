#pragma once

#include <juce_core/juce_core.h>

#include <climits>
#include <cstdint>
#include <optional>

// Reading and writing the program's JSON files (settings, library, presets).
// Message thread, or any thread for files no other thread touches.
namespace kzr::jsonfile
{
// JSON text of a value: one member or element per line, nested values indented
// by two blanks, "\r\n" line ends (or everything on one line). Characters
// outside ASCII stay UTF-8; control characters become \uXXXX escapes.
// Non-finite doubles, undefined values and anything that is not plain data
// are written as null.
juce::String toText (const juce::var& value, bool allOnOneLine = false);

// Replaces `target` by the UTF-8 bytes of `text`, safely: the bytes go into a
// temporary file beside it ("<name>.tmp-<random>"), which replaces the target
// only when every byte reached the disk. On failure the old target stays as it
// was, no temporary file is left, and the result says why in words for the
// log and the screens ("disco cheio", "disco somente leitura", "já existe uma
// pasta com esse nome", ...). The parent folder must exist.
juce::Result replaceWithText (const juce::File& target, const juce::String& text);

// toText (multi-line) through replaceWithText.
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
              // limit, unreadable, not UTF-8 or not JSON
};

struct ReadResult
{
    ReadStatus status = ReadStatus::missing;
    juce::var value;
};

// Reads and parses a whole file of at most maxBytes bytes (each kind of file
// has its limit in Limits.h). Never blocks on a FIFO nor reads a device.
ReadResult read (const juce::File& file, std::int64_t maxBytes);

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
