/*
 * Draws rule ids from an atomic counter that starts at 1, so no two callers in the process get the
 * same id.
 */
#include "tovalin/styling/StyleRuleId.h"

#include <limits>
#include <stdexcept>

namespace Tovalin::Internal {

StyleRuleId TakeStyleRuleId(std::atomic<std::uint64_t>& counter)
{
    std::uint64_t current = counter.load(std::memory_order_relaxed);
    do {
        // A failed exchange reloads current, so both limits are tested again on each retry.
        if (current == 0 || current == std::numeric_limits<std::uint64_t>::max())
            throw std::overflow_error("The process StyleRuleId space is exhausted.");
    } while (!counter.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return current;
}

StyleRuleId TakeProcessStyleRuleId()
{
    static std::atomic<std::uint64_t> counter { 1 };
    return TakeStyleRuleId(counter);
}

} // namespace Tovalin::Internal
