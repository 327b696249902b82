#pragma once

#include <cstdint>
#include <memory>

namespace Tovalin {

class Control;

// What keyboard navigation asks a container for, with the key it comes from.
enum class NavigationDirection : std::int32_t {
    Next = 0,     // Tab
    Previous = 1, // Shift+Tab
    Left = 2,
    Right = 3,
    Up = 4,
    Down = 5,
    First = 6, // Home
    Last = 7,  // End
};

// A container that chooses the next element to focus among its children.
class INavigableContainer {
public:
    virtual ~INavigableContainer() = default;

    // The control to focus, or null when the container has no answer and
    // navigation should fall back to its own search.
    virtual std::shared_ptr<Control> GetNavigationTarget(NavigationDirection direction, Control* current, bool wrap) = 0;
};

} // namespace Tovalin
