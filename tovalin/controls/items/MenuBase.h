#pragma once

#include "tovalin/controls/items/ItemsControl.h"
#include "tovalin/runtime/Signal.h"

#include <functional>

namespace Tovalin {

// A menu: items that open as a whole and close as a whole, telling
// subscribers when they closed.
class MenuBase : public ItemsControl {
public:
    MenuBase();
    ~MenuBase() override;

    bool IsOpen() const noexcept { return m_isOpen; }
    // Applies the template first; nothing when already open.
    void Open();
    // Raises Closed; nothing when not open.
    void Close();
    Subscription SubscribeClosed(std::function<void()> callback);

private:
    Signal<> m_closed;
    bool m_isOpen = false;
};

} // namespace Tovalin
