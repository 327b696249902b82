#pragma once

#include <cstdint>

namespace Tovalin {

class SteadyClock;

// Makes input timestamps usable: they never go backwards, and input that
// came without one gets the last one plus the time elapsed since.
class InputTimestampClock {
public:
    explicit InputTimestampClock(const SteadyClock& clock) noexcept : m_clock(&clock) {}

    // The timestamp (microseconds) to dispatch for a record that carried
    // `timestamp`; 0 or negative means the record carried none.
    std::int64_t Normalize(std::int64_t timestamp) noexcept;

private:
    const SteadyClock* m_clock;
    bool m_started = false;
    std::int64_t m_lastMicroseconds = 0;
    std::int64_t m_referenceNanoseconds = 0;
};

} // namespace Tovalin
