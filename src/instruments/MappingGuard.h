#pragma once

#include <cstddef>

// Keeps a replaced sound file from ending the program. A file that is
// overwritten in place ("cp new.sf2 loaded.sf2" truncates the same inode)
// takes the pages of a mapping of it away, and the next read of one (a voice
// on the audio thread) raises SIGBUS. For a fault inside a watched mapping the
// handler maps zero pages over the lost range, from the faulting page to the
// mapping's end, and marks the mapping damaged: the read goes on and plays
// silence, and the message thread can see the damage and reload. A fault
// anywhere else keeps the action that was there before.
//
// The handler reads a fixed table of atomics only: no lock, no allocation.
namespace kzr::mappingguard
{
// Watches a mapping from now on; the handler is installed on first use.
// Loader thread. False when the table is full (the mapping then goes
// unwatched).
bool watch (const void* base, std::size_t length);

// Stops watching, before the mapping is unmapped. Any thread.
void forget (const void* base);

// Replaces the whole mapping by zero pages and marks it damaged, as a fault
// would: for a file rewritten in place without losing a page, whose new
// bytes the mapping would otherwise read as samples. Readers on other
// threads go on and read zeros. Message thread. False when the pages could
// not be replaced.
bool silence (const void* base, std::size_t length);

// True once a fault inside the mapping was answered with zero pages, or the
// mapping was silenced.
bool isDamaged (const void* base);
} // namespace kzr::mappingguard
