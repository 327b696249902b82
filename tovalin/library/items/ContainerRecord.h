#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/properties/DataContextValue.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class Control;

// Ties one item to the container that shows it.
struct ContainerRecord {
    ContainerRecord() = default;
    ContainerRecord(ContainerRecord&&) noexcept = default;
    ContainerRecord& operator=(ContainerRecord&&) noexcept = default;
    ContainerRecord(const ContainerRecord&) = delete;
    ContainerRecord& operator=(const ContainerRecord&) = delete;
    ~ContainerRecord() = default;

    // Empty when the item has none.
    std::shared_ptr<Control> container;
    ContentValue item;
    // The DataContext the default preparation put on the container; empty when none.
    DataContextValue dataContext;
    ContainerPolicy policy;
    // The item's index in the items view.
    std::uint64_t index = 0;
    // True when the container was made for the item rather than being the item.
    bool generated = false;

    // Holds a generated container with its policy, as a reuse needs.
    bool IsRecyclable() const noexcept { return container != nullptr && generated && policy.type != nullptr; }
};

} // namespace Tovalin
