#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kzr::test
{
// How a child process ended.
struct ChildOutcome
{
    bool exited = false; // returned normally; `code` is its exit code
    int code = -1;
    int signal = 0;          // the signal that ended it, when it did not exit
    double cpuSeconds = 0.0; // processor time it used, user and system
    std::string describe() const;
};

// Runs `body` in a forked child whose private data may grow by at most
// `dataBytes` beyond what the process already uses (RLIMIT_DATA, which
// counts anonymous memory and so also holds under AddressSanitizer) and which
// may use at most `cpuSeconds` of processor time (RLIMIT_CPU). A hostile case
// that regresses then ends the child (an allocation failure, or SIGXCPU)
// instead of exhausting the machine. The child leaves with `body`'s answer as
// its exit code, without running destructors. With KZR_REPORT_CHILD_CPU set
// in the environment, each child's processor time is printed.
ChildOutcome runWithLimits (std::int64_t dataBytes, int cpuSeconds, const std::function<int()>& body);
} // namespace kzr::test
