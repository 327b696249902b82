#pragma once

#include <cstddef>

namespace Tovalin {

// The entry and byte bounds shared by the text caches (shaped runs, whole
// layouts); each cache is a least-recently-used store kept within both.
class TextCacheLimits {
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
