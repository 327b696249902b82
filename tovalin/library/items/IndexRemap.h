#pragma once

#include "tovalin/library/items/IndexRangeSet.h"

#include <cstdint>

namespace Tovalin {

struct ItemsChange;

// Where selected indices go when the items change: indices of removed items
// drop out, the others follow their items. A Reset (or an unknown kind)
// forgets everything.
IndexRangeSet RemapRanges(const IndexRangeSet& ranges, const ItemsChange& change);
// -1 for an index whose item is gone, a negative index, or a result past INT32_MAX.
std::int32_t RemapIndex(std::int32_t index, const ItemsChange& change);

} // namespace Tovalin
