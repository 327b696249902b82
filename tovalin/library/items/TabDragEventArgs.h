#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>
#include <utility>

namespace Tovalin {

enum class TabDragState : std::int32_t {
    Started = 0,
    Moved = 1,
    Completed = 2,
    Cancelled = 3,
};

// "TabStrip.TabDragStateChanged": a step of a tab drag. The position is in
// the coordinates of the strip's visual root.
class TabDragEventArgs : public RoutedEventArgs {
public:
    TabDragEventArgs(ContentValue&& item, std::int64_t index, Point position, TabDragState state)
        : m_item(std::move(item)), m_index(index), m_position(position), m_state(state)
    {
    }

    const ContentValue& GetItem() const noexcept { return m_item; }
    // The dragged item's index when the drag started.
    std::int64_t GetIndex() const noexcept { return m_index; }
    Point GetPosition() const noexcept { return m_position; }
    TabDragState GetState() const noexcept { return m_state; }

private:
    ContentValue m_item;
    std::int64_t m_index;
    Point m_position;
    TabDragState m_state;
};

// "TabStrip.TabReorderRequested": the owner of the items moves the item.
class TabReorderRequestedEventArgs : public RoutedEventArgs {
public:
    TabReorderRequestedEventArgs(ContentValue&& item, std::int64_t oldIndex, std::int64_t newIndex)
        : m_item(std::move(item)), m_oldIndex(oldIndex), m_newIndex(newIndex)
    {
    }

    const ContentValue& GetItem() const noexcept { return m_item; }
    std::int64_t GetOldIndex() const noexcept { return m_oldIndex; }
    std::int64_t GetNewIndex() const noexcept { return m_newIndex; }

private:
    ContentValue m_item;
    std::int64_t m_oldIndex;
    std::int64_t m_newIndex;
};

// "TabStrip.TabTearOffRequested": the owner of the items detaches the item.
class TabTearOffRequestedEventArgs : public RoutedEventArgs {
public:
    TabTearOffRequestedEventArgs(ContentValue&& item, std::int64_t index, Point position)
        : m_item(std::move(item)), m_index(index), m_position(position)
    {
    }

    const ContentValue& GetItem() const noexcept { return m_item; }
    std::int64_t GetIndex() const noexcept { return m_index; }
    // The release position, in the coordinates of the strip's visual root.
    Point GetPosition() const noexcept { return m_position; }

private:
    ContentValue m_item;
    std::int64_t m_index;
    Point m_position;
};

} // namespace Tovalin
