/*
 * Turns input timestamps into microseconds that do not go back: an older one yields the last
 * result, and a missing one (zero or less) is estimated from the steady clock.
 */
#include "tovalin/input/InputTimestampClock.h"

#include "tovalin/runtime/SteadyClock.h"

namespace Tovalin {

std::int64_t InputTimestampClock::Normalize(std::int64_t timestamp) noexcept
{
    const std::int64_t now = m_clock->NowNanoseconds();
    if (timestamp > 0) {
        if (!m_started || timestamp > m_lastMicroseconds) {
            m_lastMicroseconds = timestamp;
            m_referenceNanoseconds = now;
        }
        m_started = true;
        return m_lastMicroseconds;
    }
    if (!m_started) {
        m_started = true;
        m_lastMicroseconds = 1;
        m_referenceNanoseconds = now;
        return 1;
    }
    // With 5000 as the last result and 2500000 ns passed, this gives 5000 + 2500 = 7500.
    const std::int64_t candidate = m_lastMicroseconds + (now - m_referenceNanoseconds) / 1000;
    if (candidate <= m_lastMicroseconds) {
        m_referenceNanoseconds = now;
        return m_lastMicroseconds;
    }
    m_lastMicroseconds = candidate;
    m_referenceNanoseconds = now;
    return candidate;
}

} // namespace Tovalin
