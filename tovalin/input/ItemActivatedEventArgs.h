#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <any>
#include <cstdint>
#include <utility>

namespace Tovalin {

enum class ItemActivationSource : std::int32_t {
    Pointer = 0,
    Keyboard = 1,
};

// The arguments of "ItemsControl.ItemActivated": the item as the items
// control stores it, its index, and what activated it.
class ItemActivatedEventArgs : public RoutedEventArgs {
public:
    ItemActivatedEventArgs(std::any item, std::int64_t index, ItemActivationSource source, KeyModifiers modifiers)
        : m_item(std::move(item)), m_index(index), m_source(source), m_modifiers(modifiers)
    {
    }

    const std::any& GetItem() const noexcept { return m_item; }
    std::int64_t GetIndex() const noexcept { return m_index; }
    ItemActivationSource GetActivationSource() const noexcept { return m_source; }
    KeyModifiers GetModifiers() const noexcept { return m_modifiers; }

private:
    std::any m_item;
    std::int64_t m_index;
    ItemActivationSource m_source;
    KeyModifiers m_modifiers;
};

} // namespace Tovalin
