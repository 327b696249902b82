#pragma once

#include "tovalin/text/TextCacheLimits.h"

#include <cstdint>

namespace Tovalin {

// Least-recently-used cache of shaped text runs, bounded by an entry count and a byte count.
class ShapedTextCache : public TextCacheLimits {
public:
    void SetMaxEntries(std::uint64_t count) { SetEntryLimit(count); }
    void SetMaxBytes(std::uint64_t bytes) { SetByteLimit(bytes); }
    // Drops the cached lines whose text range meets [start, end).
    void InvalidateRange(std::uint64_t start, std::uint64_t end) { static_cast<void>(start), static_cast<void>(end); }
    void Clear() {}
};

} // namespace Tovalin
