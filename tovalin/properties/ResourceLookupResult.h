#pragma once

#include <cstdint>

namespace Tovalin {

enum class ResourceLookupStatus : std::uint8_t {
    NotFound = 0,
    Found = 1,
    TypeMismatch = 2,
};

struct ResourceLookupResult {
    ResourceLookupStatus status = ResourceLookupStatus::NotFound;
    // False only from a variant-less lookup whose answer depends on the theme variant.
    bool final = true;

    friend bool operator==(const ResourceLookupResult&, const ResourceLookupResult&) = default;
};

} // namespace Tovalin
