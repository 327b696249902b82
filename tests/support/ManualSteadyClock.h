#pragma once

#include "tovalin/runtime/SteadyClock.h"

#include <atomic>
#include <cstdint>

namespace Tovalin::Testing {

// A clock that moves only when a test advances it.
class ManualSteadyClock final : public SteadyClock {
public:
    explicit ManualSteadyClock(std::int64_t startNanoseconds = 1'000'000'000) noexcept
        : m_now(startNanoseconds)
    {
    }

    std::int64_t NowNanoseconds() const noexcept override { return m_now.load(std::memory_order_relaxed); }
    void Advance(std::int64_t nanoseconds) noexcept { m_now.fetch_add(nanoseconds, std::memory_order_relaxed); }
    void AdvanceMicroseconds(std::int64_t microseconds) noexcept { Advance(microseconds * 1000); }
    void AdvanceMilliseconds(std::int64_t milliseconds) noexcept { Advance(milliseconds * 1'000'000); }

private:
    std::atomic<std::int64_t> m_now;
};

} // namespace Tovalin::Testing
