/*
 * Checks when the release pool lets go of the shared objects it keeps: releaseExpired drops an
 * entry only once the given clock is well past the time it was retained, the pool is the object's
 * sole owner and every guard given for it returns false. Tracked counts its own destruction in the
 * caller's int, so each test reads how many objects died. Retaining one object again keeps a
 * single entry, and all its guards must agree. releaseAll drops every entry regardless of owners
 * or guards.
 */
#include "engine/ReleasePool.h"

#include <gtest/gtest.h>

using namespace kzr;

namespace
{
// Several Tracked objects may share one counter.
struct Tracked
{
    explicit Tracked (int* d)
        : destroyed (d)
    {
    }
    ~Tracked() { ++*destroyed; }
    int* destroyed;
};
} // namespace

TEST (ReleasePool, DropsOnlySoleOwnedObjectsAfterTwoSeconds)
{
    ReleasePool pool;
    int destroyed = 0;
    // Clocks passed to releaseExpired are offsets from this reading, taken just before the
    // retains: +1000 ms keeps every entry, and +2500 ms is old enough to drop one.
    const auto now = juce::Time::getMillisecondCounter();

    pool.retain (std::shared_ptr<const Tracked> (std::make_shared<Tracked> (&destroyed)));
    auto stillHeld = std::make_shared<const Tracked> (&destroyed);
    pool.retain (stillHeld);
    // An empty pointer still makes an entry. By +2500 it has gone with the sole-owned object,
    // leaving only stillHeld.
    pool.retain (std::shared_ptr<const Tracked>());
    EXPECT_EQ (pool.size(), 3);

    pool.releaseExpired (now + 1000);
    EXPECT_EQ (destroyed, 0);
    EXPECT_EQ (pool.size(), 3);

    pool.releaseExpired (now + 2500);
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (pool.size(), 1); // the one somebody else holds stays, however old

    stillHeld.reset();
    EXPECT_EQ (destroyed, 1);
    pool.releaseExpired (now + 100000);
    EXPECT_EQ (destroyed, 2);
    EXPECT_EQ (pool.size(), 0);
}

TEST (ReleasePool, KeepsWhileTheGuardSaysSo)
{
    ReleasePool pool;
    int destroyed = 0;
    bool inUse = true;
    const auto now = juce::Time::getMillisecondCounter();

    pool.retain (std::shared_ptr<const Tracked> (std::make_shared<Tracked> (&destroyed)), [&] { return inUse; });
    pool.releaseExpired (now + 5000);
    EXPECT_EQ (destroyed, 0);

    inUse = false;
    pool.releaseExpired (now + 5000);
    EXPECT_EQ (destroyed, 1);
}

TEST (ReleasePool, AnObjectRetainedAgainKeepsOneEntryAndGoesOnceNobodyElseHoldsIt)
{
    ReleasePool pool;
    int destroyed = 0;
    auto held = std::make_shared<const Tracked> (&destroyed);

    for (int i = 0; i < 3; ++i)
        pool.retain (held);
    EXPECT_EQ (pool.size(), 1);

    held.reset();
    pool.releaseExpired (juce::Time::getMillisecondCounter() + 2500);
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (pool.size(), 0);
}

TEST (ReleasePool, EveryGuardOfAnObjectRetainedAgainMustLetItGo)
{
    ReleasePool pool;
    int destroyed = 0;
    bool firstPlays = true;
    bool secondPlays = false;
    auto held = std::make_shared<const Tracked> (&destroyed);

    pool.retain (held, [&] { return firstPlays; });
    pool.retain (held, [&] { return secondPlays; });
    // The first guard still says true, so the object stays even with the pool as its only owner.
    held.reset();
    const auto later = juce::Time::getMillisecondCounter() + 5000;

    pool.releaseExpired (later);
    EXPECT_EQ (destroyed, 0);

    firstPlays = false;
    pool.releaseExpired (later);
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (pool.size(), 0);
}

TEST (ReleasePool, ReleaseAllDropsEverything)
{
    ReleasePool pool;
    int destroyed = 0;
    auto held = std::make_shared<const Tracked> (&destroyed);
    pool.retain (std::shared_ptr<const Tracked> (std::make_shared<Tracked> (&destroyed)));
    pool.retain (held, [] { return true; });
    pool.releaseAll();
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (pool.size(), 0);
    EXPECT_EQ (held.use_count(), 1);
}
