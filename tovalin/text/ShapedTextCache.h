#pragma once

#include <cstddef>

namespace Tovalin {

// Least-recently-used cache of shaped text runs, bounded by an entry count and a byte count.
class ShapedTextCache {
public:
    void SetEntryLimit(std::size_t limit) { entryLimit = limit; }
    void SetByteLimit(std::size_t limit) { byteLimit = limit; }
    std::size_t GetEntryLimit() const { return entryLimit; }
    std::size_t GetByteLimit() const { return byteLimit; }

private:
    std::size_t entryLimit = 0;
    std::size_t byteLimit = 0;
};

} // namespace Tovalin
