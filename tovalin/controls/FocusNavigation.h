#pragma once

#include "tovalin/input/IKeyboardNavigationOverride.h"

#include <cstdint>
#include <vector>

namespace Tovalin {

class Control;
class FocusManager;
class KeyboardEventArgs;
class LogicalObject;
class Visual;

// One stop of a Tab order.
struct TabStopEntry {
    // The control that receives focus.
    Control* element = nullptr;
    // What the entry stands for: the element itself, or the Once container it represents.
    Visual* owner = nullptr;
    // The owner's position in the depth-first walk of the root.
    std::int32_t order = 0;
};

struct NavigationOutcome {
    bool moved = false;
    // The element that has focus afterwards.
    Control* focused = nullptr;
};

// Tab, Shift+Tab, arrow keys, Home and End move keyboard focus. Between key
// presses a thread keeps the tree positions and Tab orders of the last root
// it navigated, until the tree or anything deciding a Tab stop changes.
class FocusNavigation {
public:
    FocusNavigation() = delete;

    // Returns true, and marks the event handled, when focus moved (or an
    // override consumed the key).
    static bool HandleKeyDown(KeyboardEventArgs& args, LogicalObject* root, FocusManager& focusManager);

    static NavigationOutcome NavigateTab(const NavigationRequest& request, FocusManager& focusManager);
    static NavigationOutcome NavigateDirectional(const NavigationRequest& request, FocusManager& focusManager);

    // The Tab order of the root, sorted by tab index and then tree order,
    // collected afresh.
    static std::vector<TabStopEntry> CollectSortedTabOrder(Visual& root, FocusManager& focusManager);
};

} // namespace Tovalin
