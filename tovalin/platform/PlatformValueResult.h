#pragma once

#include <cstdint>
#include <optional>

namespace Tovalin {

// A platform answer: the value is present only with status 0.
template <typename T>
struct PlatformValueResult {
    std::int32_t status = 0;
    std::optional<T> value;
};

} // namespace Tovalin
