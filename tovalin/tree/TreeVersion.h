#pragma once

#include <cstdint>

namespace Tovalin {

// A per-thread change counter; caches keyed on what it counts compare it.
template <typename Tag>
class PerThreadVersion {
public:
    static std::uint64_t Current() noexcept { return s_version; }
    static void Increment() noexcept { ++s_version; }

private:
    static inline thread_local std::uint64_t s_version = 0;
};

// Every structural change of the visual tree increments it.
using TreeVersion = PerThreadVersion<struct TreeVersionTag>;

// Every change deciding which controls can take keyboard focus, or where
// they stand in the Tab order, besides the structural changes TreeVersion
// counts: attachment, visibility, and in controls their enablement,
// focusability and Tab settings. A kept Tab order is current only while
// both counters hold.
using FocusOrderVersion = PerThreadVersion<struct FocusOrderVersionTag>;

} // namespace Tovalin
