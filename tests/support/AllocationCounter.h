#pragma once

#include <cstdint>

namespace kzr::test
{
// Counts heap allocations made on any thread while armed. The global
// operator new of the test and benchmark programs reports here.
namespace allocations
{
    void arm();
    void disarm();
    std::int64_t count();
} // namespace allocations

// Arms the counter for its lifetime and tells how many allocations happened.
class AllocationScope
{
public:
    AllocationScope() { allocations::arm(); }
    ~AllocationScope() { allocations::disarm(); }
    std::int64_t count() const { return allocations::count(); }

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;
};
} // namespace kzr::test
