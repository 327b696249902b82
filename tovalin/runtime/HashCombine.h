#pragma once

#include <cstddef>

namespace Tovalin::Internal {

// Folds one more hash into a running hash of a composite key.
inline std::size_t HashCombine(std::size_t seed, std::size_t value) noexcept
{
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

} // namespace Tovalin::Internal
