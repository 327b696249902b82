#pragma once

#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/ElementReference.h"

#include <memory>
#include <vector>

namespace Tovalin {

class AccessKeyEventArgs;
class KeyboardEventArgs;
class LogicalObject;
class MenuBase;
class MenuItem;
class PointerEventArgs;
class RoutedEventArgs;

// The behaviour of one menu while it sits in a visual tree: the item under
// the pointer becomes the highlight and, after the menu's hover delay, opens
// its submenu; a press or Enter opens a submenu or clicks a leaf item, which
// closes the whole chain of menus; arrows move the highlight and open and
// close submenus (and switch between menu-bar entries); Escape closes; access
// keys choose items. Owner thread only.
class MenuInteractionController {
public:
    MenuInteractionController();
    ~MenuInteractionController();
    MenuInteractionController(const MenuInteractionController&) = delete;
    MenuInteractionController& operator=(const MenuInteractionController&) = delete;

    void Attach(MenuBase& menu);
    void Detach();
    MenuBase* GetMenu() const noexcept { return m_menu; }

    void OnPointerLeft();
    void OnPointerOver(RoutedEventArgs& args);
    void OnPointerPressed(PointerEventArgs& args);
    void OnKeyDown(KeyboardEventArgs& args);
    void OnAccessKey(AccessKeyEventArgs& args);

    bool OpenSubMenu(MenuItem& item, bool selectFirst);
    bool ActivateItem(MenuItem& item);
    void CloseMenuChain();
    void ApplyRadioGroup(MenuItem& item);
    void ScheduleSubMenuOpen(MenuItem& item);
    void CancelPendingSubMenuOpen();
    bool HasPendingSubMenuOpen() const noexcept { return m_pending != nullptr; }
    MenuItem* GetHoveredItem() const noexcept;

    // The item whose submenu this menu is: the first item among the menu's
    // interactive ancestors.
    static MenuItem* FindOwnerMenuItem(const LogicalObject& menu);

private:
    struct PendingSubMenuOpen {
        MenuItem* item = nullptr;
        ElementReference reference;
        Subscription token;
    };

    void OnSubMenuDelayElapsed();
    void ApplyRadioGroupIn(MenuBase& menu, MenuItem& item);
    bool HandleMenuBarKey(KeyboardEventArgs& args);
    bool HandleCloseKey();
    bool OpenOrActivateSelected(bool selectFirst);
    bool IsUsable(MenuItem& item) const;
    MenuItem* FindItemFrom(LogicalObject* source, bool stopAtBoundMenu) const;

    MenuBase* m_menu = nullptr;
    MenuItem* m_hovered = nullptr;
    ElementReference m_hoveredReference;
    std::unique_ptr<PendingSubMenuOpen> m_pending;
    std::vector<Subscription> m_subscriptions;
};

} // namespace Tovalin
