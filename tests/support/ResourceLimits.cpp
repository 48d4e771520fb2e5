/*
 * Forks a child process, caps its data segment and processor time, runs a callable there and
 * reports how the child ended. The child reads its own VmData before calling setrlimit, so the
 * data cap is its inherited use plus the allowance the caller asks for. The parent waits with
 * wait4, which returns the child's status and its resource usage in one call, and
 * ChildOutcome::describe turns the result into text for test messages.
 */
#include "ResourceLimits.h"

#include "ProcessStatus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kzr::test
{
namespace
{
    // The process's private data ("VmData"), in bytes; -1 when it cannot be read.
    std::int64_t dataInUse()
    {
        // A negative result stays -1 rather than being scaled, so the caller can refuse to set a
        // limit; 2048 KiB gives 2097152 bytes.
        const auto kib = statusKiB ("VmData");
        return kib < 0 ? -1 : kib * 1024;
    }

    // Soft and hard limits are set equal, so the child cannot raise its soft limit later.
    bool limit (int resource, rlim_t value)
    {
        rlimit limits{};
        limits.rlim_cur = value;
        limits.rlim_max = value;
        return setrlimit (resource, &limits) == 0;
    }
} // namespace

// Gives, for example, "exited with code 0 after 1.2 s of processor time".
std::string ChildOutcome::describe() const
{
    char cpu[48];
    std::snprintf (cpu, sizeof (cpu), " after %.1f s of processor time", cpuSeconds);

    if (exited)
        return "exited with code " + std::to_string (code) + cpu;

    return "ended by signal " + std::to_string (signal) + " (" + strsignal (signal) + ")" + cpu;
}

ChildOutcome runWithLimits (std::int64_t dataBytes, int cpuSeconds, const std::function<int()>& body)
{
    // Flushes every stdio buffer before forking, so text buffered in the parent is not written
    // twice, once by each process.
    std::fflush (nullptr);
    const auto child = fork();
    ChildOutcome outcome;

    // When fork fails, the outcome keeps its defaults: not exited, and signal 0.
    if (child < 0)
        return outcome;

    if (child == 0)
    {
        // Measured after the fork, so the allowance is added to what this copy has inherited.
        const auto inUse = dataInUse();

        if (inUse < 0 || !limit (RLIMIT_DATA, (rlim_t) (inUse + dataBytes)) || !limit (RLIMIT_CPU, (rlim_t) cpuSeconds))
        {
            std::fprintf (stderr, "runWithLimits: the limits could not be set\n");
            // Exit code 125 marks that the limits could not be set; the body never runs.
            _exit (125);
        }

        const auto code = body();
        // _exit does not flush stdio, so the body's buffered output is flushed here or it would be
        // lost.
        std::fflush (nullptr);
        _exit (code);
    }

    int status = 0;
    rusage usage{};

    // Waits again when a signal interrupts the wait; any other error returns the outcome unfilled.
    while (wait4 (child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return outcome;

    // User plus system time; for example 1 s 600000 µs and 0 s 500000 µs give 2.1 s.
    outcome.cpuSeconds = (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;

    // To re-measure the margins of the limits callers choose.
    if (std::getenv ("KZR_REPORT_CHILD_CPU") != nullptr)
        std::fprintf (stderr, "runWithLimits: child used %.2f s of processor time\n", outcome.cpuSeconds);

    // A status that is neither an exit nor a signal leaves both fields at their defaults.
    if (WIFEXITED (status))
    {
        outcome.exited = true;
        outcome.code = WEXITSTATUS (status);
    }
    else if (WIFSIGNALED (status))
    {
        outcome.signal = WTERMSIG (status);
    }

    return outcome;
}
} // namespace kzr::test
