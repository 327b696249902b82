#pragma once

#include "tovalin/text/TextCacheLimits.h"

namespace Tovalin {

// Least-recently-used cache of shaped text runs, bounded by an entry count and a byte count.
class ShapedTextCache : public TextCacheLimits {
public:
    void SetMaxEntries(std::size_t limit) { SetEntryLimit(limit); }
    void SetMaxBytes(std::size_t limit) { SetByteLimit(limit); }
    void Clear() { }
};

} // namespace Tovalin
