#pragma once

#include "tovalin/runtime/InlineVector.h"

#include <cstdint>

namespace Tovalin {

enum class ItemsChangeKind : std::int32_t {
    Add = 0,
    Remove = 1,
    Replace = 2,
    Move = 3,
    Refresh = 4,
    Reset = 5,
};

// One change of an items source. Add uses only the new range, Remove only the
// old one; Replace keeps its start, Move and Refresh keep their count; Reset
// carries no numbers.
struct ItemsChange {
    ItemsChangeKind Kind = ItemsChangeKind::Reset;
    std::uint64_t OldStartingIndex = 0;
    std::uint64_t OldCount = 0;
    std::uint64_t NewStartingIndex = 0;
    std::uint64_t NewCount = 0;

    static ItemsChange Add(std::uint64_t index, std::uint64_t count) noexcept
    {
        return {ItemsChangeKind::Add, 0, 0, index, count};
    }
    static ItemsChange Remove(std::uint64_t index, std::uint64_t count) noexcept
    {
        return {ItemsChangeKind::Remove, index, count, 0, 0};
    }
    static ItemsChange Replace(std::uint64_t index, std::uint64_t oldCount, std::uint64_t newCount) noexcept
    {
        return {ItemsChangeKind::Replace, index, oldCount, index, newCount};
    }
    static ItemsChange Move(std::uint64_t oldIndex, std::uint64_t count, std::uint64_t newIndex) noexcept
    {
        return {ItemsChangeKind::Move, oldIndex, count, newIndex, count};
    }
    static ItemsChange Refresh(std::uint64_t index, std::uint64_t count) noexcept
    {
        return {ItemsChangeKind::Refresh, index, count, index, count};
    }
    static ItemsChange Reset() noexcept { return {}; }

    friend bool operator==(const ItemsChange&, const ItemsChange&) = default;
};

using ItemsChangeList = Internal::InlineVector<ItemsChange, 2>;

// The argument of every items notification: the source's version before and
// after, and the changes in the order they happened.
struct ItemsChangedEventArgs {
    std::uint64_t OldVersion = 0;
    std::uint64_t Version = 0;
    ItemsChangeList Changes;
};

// Whether the changes, applied in order to a list of oldCount items, are well
// formed and leave exactly newCount items. A Reset is consistent only alone;
// an empty list never is.
bool AreItemsChangesConsistent(std::uint64_t oldCount, std::uint64_t newCount, const ItemsChangeList& changes) noexcept;

} // namespace Tovalin
