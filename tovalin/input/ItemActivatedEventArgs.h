#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>
#include <utility>

namespace Tovalin {

// The arguments of "ItemsControl.ItemActivated": the item as the items view
// holds it, its index there, how it was activated (0 pointer, a double
// click; 1 keyboard, Enter) and the key modifiers at that moment.
class ItemActivatedEventArgs : public RoutedEventArgs {
public:
    static constexpr std::uint32_t PointerActivation = 0;
    static constexpr std::uint32_t KeyboardActivation = 1;

    ItemActivatedEventArgs(ContentValue item, std::uint64_t index, std::uint32_t activationKind, std::int32_t modifiers)
        : m_item(std::move(item)), m_index(index), m_activationKind(activationKind), m_modifiers(modifiers)
    {
    }

    const ContentValue& GetItem() const noexcept { return m_item; }
    std::uint64_t GetIndex() const noexcept { return m_index; }
    std::uint32_t GetActivationKind() const noexcept { return m_activationKind; }
    std::int32_t GetModifiers() const noexcept { return m_modifiers; }

private:
    ContentValue m_item;
    std::uint64_t m_index;
    std::uint32_t m_activationKind;
    std::int32_t m_modifiers;
};

} // namespace Tovalin
