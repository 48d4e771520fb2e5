#pragma once

#include <sys/resource.h>

namespace kzr::test
{
// While it lives, writes that would make a file larger than the limit fail
// (EFBIG) as they would on a full disk. Portable to any POSIX system and
// effective for root too, unlike a read-only folder. The test main ignores
// SIGXFSZ with the program's own start-up step (filesizesignal::ignore);
// without it the first such write would end the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit() { setrlimit (RLIMIT_FSIZE, &previous); }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit previous{};
};
} // namespace kzr::test
