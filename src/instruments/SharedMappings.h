#pragma once

#include "instruments/Instrument.h"

#include <cstdint>
#include <memory>

// One mapping, and one kept descriptor, per mapped file however many of its
// presets are loaded: each preset's instrument co-owns it, and the last one
// to go unmaps it and closes the descriptor. The table holds no mapping
// alive itself.
namespace kzr::sharedmappings
{
// The mapping of the regular file `descriptor` is open on (read-only, `size`
// bytes). The one already in use for the same file (device and inode) is
// given while it still shows the file as it is now: the same size and
// modification time, and not damaged; a file rewritten in place gets a new
// one, so its presets are read from the new bytes. Takes the descriptor:
// closed at once when a mapping in use serves, kept by a new one, closed
// when mapping fails. Null on failure, with errno telling why. Loader or
// message thread; never the audio thread.
std::shared_ptr<const MappedFile> mapFile (int descriptor, std::int64_t size);
} // namespace kzr::sharedmappings
