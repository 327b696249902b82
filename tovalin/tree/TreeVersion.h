#pragma once

#include <cstdint>

namespace Tovalin {

// A per-thread counter that every structural change of the visual tree
// increments; caches keyed on tree structure compare it.
class TreeVersion {
public:
    static std::uint64_t Current() noexcept;
    static void Increment() noexcept;
};

} // namespace Tovalin
