#pragma once

#include "tovalin/runtime/InlineVector.h"
#include "tovalin/properties/ResourceKey.h"

#include <cstdint>

namespace Tovalin {

class StyleRule;

// What the style engine still has to do for one target.
struct PendingStyleWork {
    // The OR of the rebuild flags of the restyle requests.
    std::uint8_t rebuild = 0;
    std::uint8_t restyle = 0;
    // Kept empty while a restyle is pending: the restyle evaluates every rule.
    Internal::InlineVector<const StyleRule*, 4> dirtyRules;
    std::uint8_t allResources = 0;
    // Kept empty while every resource must be refreshed.
    Internal::InlineVector<ResourceKey<>, 2> changedKeys;
};

} // namespace Tovalin
