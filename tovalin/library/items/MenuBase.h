#pragma once

#include "tovalin/library/items/MenuInteractionController.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>

namespace Tovalin {

class MenuItem;
class RoutedEventArgs;

// The selecting items control under every menu: whether it is open, which
// of its items has its submenu open, the inherited hover delay before a
// submenu opens, and the interaction controller that turns pointer and keys
// into highlight, submenu and click actions. Its selection is the
// highlighted item; only enabled menu items can be highlighted.
class MenuBase : public SelectingItemsControl {
public:
    MenuBase();
    ~MenuBase() override;

    static const StyledProperty<std::int32_t>& SubMenuOpenDelayProperty();
    static RoutedEvent<MenuBase, RoutedEventArgs>* OpenedEvent();
    static RoutedEvent<MenuBase, RoutedEventArgs>* ClosedEvent();

    std::int32_t GetSubMenuOpenDelay() const;
    void SetSubMenuOpenDelay(std::int32_t milliseconds);

    bool GetIsOpen() const noexcept { return m_isOpen; }
    // Raises "MenuBase.Opened" or "MenuBase.Closed" when the state changes.
    void SetIsOpen(bool open);

    // Virtual operations MenuBase adds, in slot order.
    virtual void Open();
    // Closes the open submenu, clears the highlight, then marks the menu closed.
    virtual void Close();
    virtual bool IsMenuBar() const;
    // The first menu among the element's interactive parents (not the element itself).
    static MenuBase* FindMenuAbove(const LogicalObject& element);

    // Closes the tracked submenu unless it is the one of the given item.
    void CloseOpenSubMenu(MenuItem* keep);
    void SetOpenSubMenuItem(Visual* item);
    void ForgetOpenSubMenuItem(MenuItem* item);
    MenuItem* GetOpenSubMenuItem() const;
    MenuItem* GetSelectedMenuItem() const;
    void FocusSelectedItem();
    bool SelectItemContainer(Control& element);
    bool MoveSelection(int delta, bool wrap);
    bool SelectFirst();
    bool SelectLast();

    MenuInteractionController& GetInteractionController() noexcept { return m_interaction; }

    // Where the hover delay is timed: the dispatcher unless a scheduler is
    // set on this menu or on a menu it opened from (tests set a manual clock).
    void SetDelayedCallbackScheduler(DispatcherTimer::DelayedCallbackScheduler scheduler);
    DispatcherTimer::DelayedCallbackScheduler FindDelayedCallbackScheduler() const;

protected:
    void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    bool IsValidIndex(int index) const override;

private:
    // Selects the index, focuses its item and closes the other submenus.
    bool SelectAndFocus(int index);

    MenuInteractionController m_interaction;
    MenuItem* m_openSubMenuItem = nullptr;
    ElementReference m_openSubMenuReference;
    DispatcherTimer::DelayedCallbackScheduler m_scheduler;
    bool m_isOpen = false;
};

} // namespace Tovalin
