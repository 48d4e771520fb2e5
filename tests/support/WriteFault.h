#pragma once

#include "session/JsonFile.h"

namespace kzr::test
{
// While it lives, every write of the program's JSON files fails with `error`:
// when the temporary file is created (a read-only disk, EROFS) or after half
// of its bytes (a full disk, ENOSPC). Stands in for conditions that root,
// which runs the tests in CI, does not meet through permission bits.
class WriteFault
{
public:
    WriteFault (int error, bool whenCreating) { jsonfile::setWriteFault ({error, whenCreating}); }
    ~WriteFault() { jsonfile::setWriteFault ({}); }

    WriteFault (const WriteFault&) = delete;
    WriteFault& operator= (const WriteFault&) = delete;
};

// While it lives, every deletion of a file through the program's JSON file
// helpers fails with `error` (EPERM: a file the disk will not let go);
// writes work.
class DeleteFault
{
public:
    explicit DeleteFault (int error) { jsonfile::setWriteFault ({error, false, true}); }
    ~DeleteFault() { jsonfile::setWriteFault ({}); }

    DeleteFault (const DeleteFault&) = delete;
    DeleteFault& operator= (const DeleteFault&) = delete;
};
} // namespace kzr::test
