#pragma once

#include <cstdint>

namespace Tovalin {

// A per-thread counter that every change deciding which controls can take
// keyboard focus, or where they stand in the Tab order, increments besides
// the structural changes TreeVersion counts: attachment, visibility, and in
// controls their enablement, focusability and Tab settings. A cached Tab
// order is current only while both counters hold.
class FocusOrderVersion {
public:
    static std::uint64_t Current() noexcept;
    static void Increment() noexcept;
};

} // namespace Tovalin
