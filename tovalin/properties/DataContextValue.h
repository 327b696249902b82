#pragma once

#include "tovalin/properties/ValueBox.h"

#include <memory>
#include <typeinfo>

namespace Tovalin {

// The data object that bindings on an element resolve their paths against.
// Two values naming the same object through different holders compare equal,
// so re-setting such a value raises no change.
struct DataContextValue {
    std::shared_ptr<ValueBox> value;
    std::shared_ptr<void> owner;
    const std::type_info* type = nullptr;
    const void* identity = nullptr;

    // A context holding a copy of the content: its observable object when it
    // holds one (type and identity are then the object's), else the copy.
    // Empty content gives an empty context.
    static DataContextValue FromContent(const ValueBox& content);

    bool IsEmpty() const noexcept { return !value && !owner && type == nullptr && identity == nullptr; }

    friend bool operator==(const DataContextValue& a, const DataContextValue& b) noexcept
    {
        if (a.value == b.value)
            return true;
        if (a.identity == nullptr || b.identity == nullptr)
            return false;
        if (a.type == nullptr || b.type == nullptr || *a.type != *b.type)
            return false;
        return a.identity == b.identity;
    }
};

} // namespace Tovalin
