/*
 * Replaces the global operator new and delete, and on glibc without a sanitizer also malloc,
 * calloc, realloc and free. This counts allocations made while armed, keeps the largest request,
 * can refuse requests above a size, and tracks large live blocks to find their peak total. A test
 * calls arm, runs the code under test, reads count, largest or peakLargeBytes, and then calls
 * disarm. All state is in atomics, so allocations on other threads can be counted while armed.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Without a sanitizer (which brings its own), the C allocator is replaced
// too: toolkit classes such as HeapBlock call malloc directly, and those
// calls must count as allocations just like operator new.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KZR_COUNT_MALLOC 1
extern "C"
{
    // The glibc entry points behind the standard allocator, called here so the replacements below
    // can reach real memory without calling themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
}
#else
#define KZR_COUNT_MALLOC 0
#endif

namespace
{
std::atomic<bool> armed{false};
std::atomic<bool> armingThreadOnly{false};
// Set only on the thread that called arm, so with armingThreadOnly, allocations on other threads
// are left out.
thread_local bool isArmingThread = false;
std::atomic<std::int64_t> counted{0};
std::atomic<std::size_t> largestRequest{0};
// Zero means no limit. Any other value makes new refuse larger requests.
std::atomic<std::size_t> failAbove{0};

bool counts() noexcept
{
    // Counting needs arm to have run, and, when restricted to one thread, the call must come from
    // the arming thread.
    return armed.load (std::memory_order_relaxed) &&
           (!armingThreadOnly.load (std::memory_order_relaxed) || isArmingThread);
}

// Large blocks allocated while armed, so that their frees can be told from
// frees of older blocks. A full table leaves later blocks untracked.
constexpr int trackedSlots = 256;
std::atomic<void*> trackedBlock[trackedSlots]{};
std::atomic<std::size_t> trackedSize[trackedSlots]{};
std::atomic<int> trackedCount{0};
std::atomic<std::int64_t> liveLarge{0};
std::atomic<std::int64_t> peakLarge{0};

void trackLarge (void* p, std::size_t size) noexcept
{
    // Blocks below largeBlockBytes, null results, and allocations made while not counting are
    // never tracked.
    if (p == nullptr || size < kzr::test::allocations::largeBlockBytes || !counts())
        return;

    for (int i = 0; i < trackedSlots; ++i)
    {
        void* expected = nullptr;
        // Claims the first empty slot atomically, so two threads never take the same slot.
        if (trackedBlock[i].compare_exchange_strong (expected, p))
        {
            trackedSize[i].store (size);
            trackedCount.fetch_add (1);
            const auto live = liveLarge.fetch_add ((std::int64_t) size) + (std::int64_t) size;
            auto seen = peakLarge.load();
            // Raises the peak only while this live total is above it; a failed exchange reloads
            // seen and tries again.
            while (live > seen && !peakLarge.compare_exchange_weak (seen, live))
            {
            }
            return;
        }
    }
}

void forgetLarge (void* p) noexcept
{
    // Skips the scan of all 256 slots whenever nothing is tracked, which is the common case when
    // not armed.
    if (p == nullptr || trackedCount.load (std::memory_order_relaxed) == 0)
        return;

    for (int i = 0; i < trackedSlots; ++i)
    {
        void* expected = p;
        // The plain load comes before the exchange so that slots holding other blocks are only
        // read, not written.
        if (trackedBlock[i].load (std::memory_order_relaxed) == p &&
            trackedBlock[i].compare_exchange_strong (expected, nullptr))
        {
            // Frees are matched even after disarm, so a tracked block freed later still lowers
            // liveLarge.
            liveLarge.fetch_sub ((std::int64_t) trackedSize[i].load());
            trackedCount.fetch_sub (1);
            return;
        }
    }
}

// Keeps the largest request; a request that is then refused counts too.
void noteSize (std::size_t size) noexcept
{
    if (!counts())
        return;

    auto seen = largestRequest.load (std::memory_order_relaxed);

    // Raises largestRequest only while size is above the stored value; a failed exchange reloads
    // seen.
    while (size > seen && !largestRequest.compare_exchange_weak (seen, size, std::memory_order_relaxed))
    {
    }
}

#if KZR_COUNT_MALLOC
void record (std::size_t size) noexcept
{
    noteSize (size);

    if (counts())
        counted.fetch_add (1, std::memory_order_relaxed);
}
#endif

void* allocate (std::size_t size)
{
    noteSize (size);

    // The size is noted before this check, so a refused request still shows in largest(). Any
    // later counting is skipped because the throw leaves early.
    if (const auto limit = failAbove.load (std::memory_order_relaxed); limit != 0 && size > limit)
        throw std::bad_alloc();

    if (counts())
        counted.fetch_add (1, std::memory_order_relaxed);

#if KZR_COUNT_MALLOC
    // A zero-byte request asks for one byte, so it still gets a unique non-null pointer.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size)) // counted above, not again in malloc
#else
    if (auto* p = std::malloc (size == 0 ? 1 : size))
#endif
    {
        trackLarge (p, size);
        return p;
    }

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteSize (size);

    if (const auto limit = failAbove.load (std::memory_order_relaxed); limit != 0 && size > limit)
        throw std::bad_alloc();

    if (counts())
        counted.fetch_add (1, std::memory_order_relaxed);

    auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment as aligned_alloc expects. For example, size 10 with
    // alignment 16 gives 16, and size 0 gives 0 and then asks for one alignment unit.
    auto rounded = (size + align - 1) / align * align;

    // Aligned blocks are never passed to trackLarge, so they never add to peakLargeBytes.
    if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

namespace kzr::test::allocations
{
void arm (bool thisThreadOnly)
{
    // Clears every counter and tracked slot, so blocks allocated before arming neither count nor
    // lower liveLarge when freed.
    counted.store (0);
    largestRequest.store (0);
    for (auto& slot : trackedBlock)
        slot.store (nullptr);
    trackedCount.store (0);
    liveLarge.store (0);
    peakLarge.store (0);
    isArmingThread = true;
    armingThreadOnly.store (thisThreadOnly);
    // armed is set last, after the other fields are reset and the thread rule is in place.
    armed.store (true);
}

void disarm()
{
    // armed is cleared first, so counting stops before the thread restriction is lifted.
    armed.store (false);
    armingThreadOnly.store (false);
    isArmingThread = false;
}

std::int64_t count()
{
    return counted.load();
}

std::size_t largest()
{
    return largestRequest.load();
}

void failAllocationsAbove (std::size_t bytes)
{
    // Stays in force until called again with 0; arm does not reset it.
    failAbove.store (bytes);
}

std::int64_t peakLargeBytes()
{
    return peakLarge.load();
}
} // namespace kzr::test::allocations

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn every bad_alloc from allocate, including a refusal by
    // failAllocationsAbove, into a null result.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}

void operator delete (void* p) noexcept
{
    forgetLarge (p);
    // When malloc is replaced, std::free reaches the replacement free below, which looks the
    // pointer up again after this call has already cleared it.
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    forgetLarge (p);
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    forgetLarge (p);
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    forgetLarge (p);
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    forgetLarge (p);
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    forgetLarge (p);
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    forgetLarge (p);
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    forgetLarge (p);
    std::free (p);
}

#if KZR_COUNT_MALLOC
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        record (size);
        auto* p = __libc_malloc (size);
        trackLarge (p, size);
        return p;
    }

    void* calloc (std::size_t elements, std::size_t size) noexcept
    {
        // The block is counted and tracked by the total byte size, elements times size.
        record (elements * size);
        auto* p = __libc_calloc (elements, size);
        trackLarge (p, elements * size);
        return p;
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        record (size);
        auto* moved = __libc_realloc (p, size);
        // The old block is forgotten only when realloc moved or freed it. On failure it stays
        // valid and stays tracked.
        if (moved != nullptr || size == 0)
            forgetLarge (p);
        trackLarge (moved, size);
        return moved;
    }

    void free (void* p) noexcept
    {
        forgetLarge (p);
        __libc_free (p);
    }
}
#endif
