/*
 * Reads std::chrono::steady_clock as a count of nanoseconds and provides one shared clock, created
 * on first use.
 */
#include "tovalin/runtime/SteadyClock.h"

#include <chrono>

namespace Tovalin {

std::int64_t SteadyClock::NowNanoseconds() const noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SteadyClock& SteadyClock::System() noexcept
{
    static SteadyClock clock;
    return clock;
}

} // namespace Tovalin
