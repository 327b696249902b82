#pragma once

#include "tovalin/properties/ResourceKey.h"
#include "tovalin/runtime/ThemeVariant.h"

#include <cstdint>

namespace Tovalin {

enum class ResourceChangeKind : std::uint8_t {
    Added = 0,
    Replaced = 1,
    Reset = 4, // a batch ended, or everything may have changed
    ThemeVariantChanged = 5,
};

struct ResourceChangedEventArgs {
    ResourceChangeKind kind = ResourceChangeKind::Reset;
    ResourceKey<> key;
    ThemeVariant variant = ThemeVariant::Default();
    bool hasVariant = false; // the change concerns only `variant`
    std::uint64_t version = 0; // the dictionary's change count; 0 when the framework makes the change

    // Kinds 3 to 5 carry no key: they concern every key.
    bool ConcernsEveryKey() const noexcept
    {
        const auto value = static_cast<std::uint8_t>(kind);
        return value >= 3 && value <= 5;
    }
    bool Concerns(const ResourceKey<>& other) const noexcept { return ConcernsEveryKey() || key == other; }
};

} // namespace Tovalin
