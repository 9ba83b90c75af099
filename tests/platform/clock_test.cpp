/*
 * Checks that unsigned 32-bit millisecond differences stay right across 2^32, on the steady clock
 * and on the headless platform's virtual one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.hpp"
#include "platform/headless/headless_platform.hpp"

namespace {

constexpr uint32_t kNearWrap = 0xFFFFFFFFu - 49u; // 2^32 - 50

TEST(Clock, SteadyClockCrossesTheWrap) {
    plat::SteadyClock clock(kNearWrap);
    uint32_t start = clock.NowMs();
    EXPECT_GE(start - kNearWrap, 0u);
    EXPECT_LT(start - kNearWrap, 1000u);
    // 60 ms is more than the 50 left before the wrap, so the loop ends beyond it.
    while (clock.NowMs() - start < 60)
        plat::YieldThread();
    uint32_t later = clock.NowMs();
    // Past 2^32 the value is small again while the difference stays right.
    EXPECT_LT(later, start);
    EXPECT_GE(later - start, 60u);
}

TEST(Clock, VirtualClockMovesOnlyWhenTold) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>(kNearWrap));
    auto& headless = static_cast<plat::HeadlessPlatform&>(scoped.Get());
    EXPECT_EQ(plat::NowMs(), kNearWrap);
    EXPECT_EQ(plat::NowMs(), kNearWrap);
    headless.Advance(30);
    EXPECT_EQ(plat::NowMs(), kNearWrap + 30);
    plat::SleepMs(70); // sleeping is advancing
    // 30 + 70 = 100 ms from 2^32 - 50 lands on 50, and the subtraction below wraps back to 100.
    EXPECT_EQ(plat::NowMs(), 50u);
    EXPECT_EQ(plat::NowMs() - kNearWrap, 100u);
    // Widened to 64 bits before adding, so the nanosecond counter does not wrap.
    EXPECT_EQ(plat::PerfCounter(), (uint64_t{kNearWrap} + 100) * 1000000u);
    EXPECT_EQ(plat::PerfFrequency(), 1000000000u);
}

} // namespace
