// The reference count shared by archives, data streams, sound sources and
// surfaces. A new object has count 1; the last Release destroys it.
#pragma once

#include <atomic>
#include <cstdint>

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // Returns the new count.
    int32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }

    // A count already at 0 stays 0 and returns 0. Otherwise the count falls
    // by one; reaching 0 destroys the object. Returns the new count. Streams
    // are made on the main thread and released on the sound thread, so the
    // count is atomic.
    int32_t Release() {
        int32_t current = count_.load(std::memory_order_relaxed);
        do {
            if (current <= 0)
                return 0;
        } while (!count_.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel,
                                               std::memory_order_relaxed));
        if (current == 1)
            delete this;
        return current - 1;
    }

    int32_t RefCount() const { return count_.load(std::memory_order_acquire); }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<int32_t> count_{1};
};
