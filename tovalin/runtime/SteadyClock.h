#pragma once

#include <cstdint>

namespace Tovalin {

// The monotonic time source of input, animation and frame pacing. Code that
// measures time takes one by reference so that tests can drive time by hand.
class SteadyClock {
public:
    virtual ~SteadyClock() = default;

    // Nanoseconds since an arbitrary fixed origin; never decreases.
    virtual std::int64_t NowNanoseconds() const noexcept;

    // The process-wide clock backed by std::chrono::steady_clock.
    static SteadyClock& System() noexcept;
};

} // namespace Tovalin
