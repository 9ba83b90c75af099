/*
 * Passes the free time functions on to the current back end, except YieldThread, which goes
 * straight to the scheduler, and implements the steady clock.
 */
#include "platform/clock.hpp"

#include <sched.h>

#include "platform/platform.hpp"

namespace plat {

uint32_t NowMs() { return Current().NowMs(); }
uint64_t PerfCounter() { return Current().PerfCounter(); }
void SleepMs(uint32_t ms) { Current().SleepMs(ms); }
void YieldThread() { sched_yield(); }

SteadyClock::SteadyClock(uint32_t startOffsetMs)
    : start_(std::chrono::steady_clock::now()), offset_(startOffsetMs) {}

uint32_t SteadyClock::NowMs() const {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_).count();
    // Both the cut to 32 bits and the sum wrap: an offset of 2^32 - 50 reads 10 after 60 ms.
    return offset_ + static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

uint64_t SteadyClock::PerfCounter() const {
    // Counted from the steady clock's own epoch, so neither start_ nor offset_ plays a part.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
}

} // namespace plat
