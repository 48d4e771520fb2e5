#pragma once

// A file-size limit (the shell's "ulimit -f") ends a process with SIGXFSZ at
// its first write past the limit, before the write can fail. Ignored, that
// write fails with EFBIG instead, and every writer of the program meets it on
// its usual failure path, as on a full disk: the old file stays, the
// temporary file goes and the failure is logged.
namespace kzr::filesizesignal
{
// Process-wide; called first at start, before anything writes.
void ignore();
} // namespace kzr::filesizesignal
