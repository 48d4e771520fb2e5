#include "instruments/MappingGuard.h"

#include "instruments/Limits.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace kzr::mappingguard
{
namespace
{
    // A slot's base while its other fields are being written.
    constexpr std::uintptr_t claimed = 1;

    struct Slot
    {
        std::atomic<std::uintptr_t> base{0}; // 0: free; `claimed`: being filled
        std::atomic<std::size_t> length{0};
        std::atomic<bool> damaged{false};
    };

    static_assert (std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free &&
                       std::atomic<bool>::is_always_lock_free,
                   "the signal handler may only read lock-free atomics");

    Slot slots[limits::guardedMappingSlots];
    struct sigaction previousAction
    {
    };

    // Replaces [from, from + size) by zero pages in one step: a read on
    // another thread sees either the old page or a zero one, never a hole.
    bool mapZeros (std::uintptr_t from, std::size_t size)
    {
        void* replaced =
            ::mmap (reinterpret_cast<void*> (from), size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        return replaced != MAP_FAILED;
    }

    // Zero pages over [fault page, end of mapping); false when the address
    // lies in no watched mapping or the pages cannot be replaced.
    bool answerFault (std::uintptr_t address)
    {
        for (auto& slot : slots)
        {
            const auto base = slot.base.load (std::memory_order_acquire);
            const auto length = slot.length.load (std::memory_order_acquire);

            if (base <= claimed || address < base || address - base >= length)
                continue;

            const auto page = (std::uintptr_t)::sysconf (_SC_PAGESIZE);
            const auto from = address & ~(page - 1);

            if (!mapZeros (from, base + length - from))
                return false;

            slot.damaged.store (true, std::memory_order_release);
            return true;
        }

        return false;
    }

    void onBusError (int signal, siginfo_t* info, void* context)
    {
        if (info != nullptr && answerFault (reinterpret_cast<std::uintptr_t> (info->si_addr)))
            return; // the read is retried and finds zeros

        // Not ours: what was there before (a sanitizer's report, or the
        // default action once the faulting read is retried).
        if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr)
        {
            previousAction.sa_sigaction (signal, info, context);
            return;
        }

        if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN &&
            previousAction.sa_handler != nullptr)
        {
            previousAction.sa_handler (signal);
            return;
        }

        struct sigaction fallback
        {
        };
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        ::sigaction (SIGBUS, &fallback, nullptr);
    }

    void install()
    {
        static std::once_flag once;
        std::call_once (once,
                        []
                        {
                            struct sigaction action
                            {
                            };
                            action.sa_sigaction = onBusError;
                            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
                            sigemptyset (&action.sa_mask);
                            ::sigaction (SIGBUS, &action, &previousAction);
                        });
    }
} // namespace

bool watch (const void* base, std::size_t length)
{
    if (base == nullptr || length == 0)
        return false;

    install();

    for (auto& slot : slots)
    {
        // Claimed first, filled, then given its base: the handler reads a
        // slot only once the base is set, so it never sees half a slot.
        std::uintptr_t expected = 0;

        if (!slot.base.compare_exchange_strong (expected, claimed, std::memory_order_acq_rel))
            continue;

        slot.length.store (length, std::memory_order_release);
        slot.damaged.store (false, std::memory_order_release);
        slot.base.store (reinterpret_cast<std::uintptr_t> (base), std::memory_order_release);
        return true;
    }

    return false;
}

void forget (const void* base)
{
    const auto address = reinterpret_cast<std::uintptr_t> (base);

    for (auto& slot : slots)
        if (address != 0 && slot.base.load (std::memory_order_acquire) == address)
            slot.base.store (0, std::memory_order_release);
}

bool silence (const void* base, std::size_t length)
{
    const auto address = reinterpret_cast<std::uintptr_t> (base);

    if (address == 0 || length == 0 || !mapZeros (address, length))
        return false;

    for (auto& slot : slots)
        if (slot.base.load (std::memory_order_acquire) == address)
            slot.damaged.store (true, std::memory_order_release);

    return true;
}

bool isDamaged (const void* base)
{
    const auto address = reinterpret_cast<std::uintptr_t> (base);

    for (auto& slot : slots)
        if (address != 0 && slot.base.load (std::memory_order_acquire) == address)
            return slot.damaged.load (std::memory_order_acquire);

    return false;
}
} // namespace kzr::mappingguard
