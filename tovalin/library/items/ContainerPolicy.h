#pragma once

#include <cstdint>
#include <typeinfo>

namespace Tovalin {

// The kind of generated container an item needs. Containers are reused only
// for items of an equal policy.
struct ContainerPolicy {
    // The container class; null when the item is its own container.
    const std::type_info* type = nullptr;
    // Tells containers of one class apart; 0 throughout the library.
    std::uint64_t qualifier = 0;

    // Without a type on both sides the qualifier plays no part.
    friend bool operator==(const ContainerPolicy& a, const ContainerPolicy& b) noexcept
    {
        if (a.type == nullptr || b.type == nullptr)
            return a.type == b.type;
        return *a.type == *b.type && a.qualifier == b.qualifier;
    }
};

} // namespace Tovalin
