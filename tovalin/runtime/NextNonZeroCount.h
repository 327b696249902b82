#pragma once

#include <cstdint>
#include <limits>

namespace Tovalin::Internal {

// Tokens and generations wrap and skip 0, which means "none".
constexpr std::uint64_t NextNonZeroCount(std::uint64_t value) noexcept
{
    return value == std::numeric_limits<std::uint64_t>::max() ? 1 : value + 1;
}

} // namespace Tovalin::Internal
