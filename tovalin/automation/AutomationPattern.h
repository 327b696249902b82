#pragma once

#include <cstdint>

namespace Tovalin {

// The patterns a client asks a peer for (AutomationPeer::GetPattern).
enum class AutomationPattern : std::int32_t {
    Invoke = 0,
    Toggle = 1,
    Value = 2,
    RangeValue = 3,
    ExpandCollapse = 4,
    Selection = 5,
    SelectionItem = 6,
    Scroll = 7,
    Text = 8,
    Grid = 9,
    GridItem = 10,
    Table = 11,
    TableItem = 12,
    VirtualizedItem = 13,
};

} // namespace Tovalin
