// Time: a wrapping millisecond clock and a nanosecond counter. All calls go
// to the current back end, so the headless one can run a virtual clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace plat {

// Milliseconds, wrapping modulo 2^32. Compare with (now - start) only.
uint32_t NowMs();
// Nanoseconds of a monotonic counter.
uint64_t PerfCounter();
// Always 10^9.
constexpr uint64_t PerfFrequency() { return 1000000000ull; }
void SleepMs(uint32_t ms);
void YieldThread();

// The real back end's clock: the steady clock in milliseconds from its
// creation, plus a start offset (a test starts it at 2^32 - 50 to cross the
// wrap).
class SteadyClock {
public:
    explicit SteadyClock(uint32_t startOffsetMs = 0);
    uint32_t NowMs() const;
    uint64_t PerfCounter() const;

private:
    std::chrono::steady_clock::time_point start_;
    uint32_t offset_;
};

} // namespace plat
