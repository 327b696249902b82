#pragma once

#include <atomic>
#include <cstdint>

namespace Tovalin {

// Names one rule of one style sheet, unique in the process: 1 to 2^64 - 2.
using StyleRuleId = std::uint64_t;

namespace Internal {

// Hands out the counter's value and advances it; throws when the counter
// stands at 0 or 2^64 - 1. Any thread may call it.
StyleRuleId TakeStyleRuleId(std::atomic<std::uint64_t>& counter);

// The process-wide counter every style sheet takes its ids from.
StyleRuleId TakeProcessStyleRuleId();

} // namespace Internal

} // namespace Tovalin
