#pragma once

#include "tovalin/properties/PropertyBase.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Tovalin {

// Owns every property descriptor of the process, numbers them in registration
// order and refuses a second property of one simple name for one owner class.
class PropertyRegistry {
public:
    static PropertyRegistry& Instance();

    // From any thread. On failure the descriptor is destroyed and no id is used up.
    PropertyBase* Register(std::unique_ptr<PropertyBase> descriptor);

private:
    PropertyRegistry() = default;

    const PropertyBase* FindSameOwnerAndName(const PropertyBase& descriptor) const;

    std::mutex m_mutex;
    std::vector<std::unique_ptr<PropertyBase>> m_descriptors;
};

} // namespace Tovalin
