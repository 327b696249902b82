#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/library/items/MenuBase.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/input/CommandRoute.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/tree/InteractiveRoute.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <utility>

namespace Tovalin {

namespace {

// That menu when it is a menu bar; the walk stops at the first menu.
MenuBase* FindMenuBarAroundItem(const MenuItem& item)
{
    MenuBase* menu = MenuBase::FindMenuAbove(item);
    return menu != nullptr && menu->IsMenuBar() ? menu : nullptr;
}

} // namespace

// ---- Activation ----

bool MenuItem::Activate(std::function<void()> callback)
{
    if (!ComputeIsEffectivelyEnabled())
        return false;
    // A Click handler may drop the last reference to the item.
    const std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    if (!HasSubItems()) {
        const bool checked = GetIsChecked();
        const MenuItemToggleType toggle = GetToggleType();
        if (toggle == MenuItemToggleType::Check)
            SetCurrentValue(IsCheckedProperty(), ValueBox::Box(!checked));
        else if (toggle == MenuItemToggleType::Radio && !checked)
            SetCurrentValue(IsCheckedProperty(), ValueBox::Box(true));
    }

    // With a menu's callback the tree changes (the menu chain closes) before
    // the command runs, so its invocation is captured first.
    const std::shared_ptr<ICommand> command = GetCommand();
    const CommandParameter parameter = GetCommandParameter();
    LogicalObject* target = nullptr;
    const bool targetAlive = TryGetCommandTargetOrSelf(target);
    CommandRoute captured;
    if (callback && command != nullptr && targetAlive)
        captured = CommandRoute::Capture(command, target, target);

    RoutedEventArgs args;
    RaiseEvent(ClickEvent(), args, callback);

    if (command == nullptr)
        return true;
    if (callback)
        return targetAlive && ExecuteCommand(command, parameter, captured);
    LogicalObject* now = nullptr;
    if (!TryGetCommandTargetOrSelf(now))
        return false;
    return ExecuteCommand(GetCommand(), GetCommandParameter(), now);
}

bool MenuItem::Invoke() { return Activate(); }

// ---- Submenu ----

bool MenuItem::IsSubMenuFlyoutOpen() const { return m_subMenu != nullptr && m_subMenu->GetIsOpen(); }

void MenuItem::WriteIsSubMenuOpenInSync(bool open)
{
    const Internal::SetAndRestore<bool> syncing(m_syncing, true);
    if (GetIsSubMenuOpen() != open)
        SetCurrentValue(IsSubMenuOpenProperty(), ValueBox::Box(open));
}

// A write from outside (binding, style, SetValue) opens or closes the
// submenu; a write in sync only reports what already happened.
void MenuItem::OnIsSubMenuOpenChanged(bool open)
{
    if (!m_destroying && !m_syncing && open != IsSubMenuFlyoutOpen()) {
        if (open)
            OpenSubMenu(false);
        else
            CloseSubMenu();
        if (GetIsSubMenuOpen() != open) {
            SetPseudoClass("open", IsSubMenuFlyoutOpen());
            return;
        }
    }
    const bool flyoutOpen = IsSubMenuFlyoutOpen();
    SetPseudoClass("open", flyoutOpen);
    if (!m_destroying)
        RaiseIfHeard(flyoutOpen ? static_cast<const RoutedEventBase*>(SubmenuOpenedEvent()) : SubmenuClosedEvent());
}

bool MenuItem::OpenSubMenu(bool focusFirst)
{
    if (!HasSubItems() || !ComputeIsEffectivelyEnabled()) {
        WriteIsSubMenuOpenInSync(false);
        return false;
    }
    const std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    MenuBase* menu = MenuBase::FindMenuAbove(*this);
    if (IsSubMenuFlyoutOpen()) {
        WriteIsSubMenuOpenInSync(true);
    } else {
        if (VisualTree::GetOverlayHost(this) == nullptr) {
            WriteIsSubMenuOpenInSync(false);
            return false;
        }
        if (m_subMenu == nullptr) {
            m_subMenu = std::make_shared<MenuFlyout>();
            m_subMenu->SetPlacement(PlacementMode::Right);
            m_subMenuClosed = m_subMenu->SubscribeClosed([this](FlyoutBase&) { OnSubMenuFlyoutClosed(); });
        }
        SyncSubMenuItems();
        const MenuBase* bar = menu != nullptr && menu->IsMenuBar() ? menu : nullptr;
        m_subMenu->SetIsOverlayDismissEventPassThroughEnabled(menu != nullptr);
        m_subMenu->SetLightDismissScope(
            menu != nullptr ? PopupLightDismissScope::PopupAndScopeElement : PopupLightDismissScope::PopupOnly);
        m_subMenu->SetLightDismissScopeElement(menu);
        m_subMenu->SetPlacement(bar != nullptr ? PlacementMode::Bottom : PlacementMode::Right);
        m_subMenu->SetPlacementOffset(Point {});
        if (!m_subMenu->ShowAt(*this)) {
            WriteIsSubMenuOpenInSync(false);
            return false;
        }
        WriteIsSubMenuOpenInSync(true);
        if (!IsSubMenuFlyoutOpen())
            return false;
    }
    if (menu != nullptr)
        menu->SetOpenSubMenuItem(this);
    if (focusFirst)
        m_subMenu->GetPresenter()->SelectFirst();
    return true;
}

void MenuItem::CloseSubMenu()
{
    if (IsSubMenuFlyoutOpen()) {
        const Internal::SetAndRestore<bool> closing(m_closingSubMenu, true);
        m_subMenu->Hide(false);
    }
    WriteIsSubMenuOpenInSync(false);
    // Only an item that made its submenu can be its menu's open submenu item;
    // the others skip the walk up to the menu, which every item of a closing
    // menu would make.
    if (m_subMenu == nullptr)
        return;
    if (MenuBase* menu = MenuBase::FindMenuAbove(*this))
        menu->ForgetOpenSubMenuItem(this);
}

// Without the closing flag the submenu closed by itself (light dismiss, or
// its menu closed after a click); a menu bar then leaves its open state.
void MenuItem::OnSubMenuFlyoutClosed()
{
    const bool wasClosing = m_closingSubMenu;
    WriteIsSubMenuOpenInSync(false);
    if (wasClosing)
        return;
    if (MenuBase* bar = FindMenuBarAroundItem(*this)) {
        const std::shared_ptr<LogicalObject> holdBar = bar->weak_from_this().lock();
        bar->Close();
    }
}

void MenuItem::SyncSubMenuItems()
{
    if (m_subMenu == nullptr)
        return;
    const std::uint64_t count = GetItemCount();
    std::vector<ContentValue> items;
    items.reserve(count);
    for (std::uint64_t index = 0; index < count; ++index)
        items.push_back(GetItemAt(index));
    m_subMenu->SetItems(std::move(items));
}

// ---- Outside a menu ----

bool MenuItem::IsInsideMenu() const { return MenuBase::FindMenuAbove(*this) != nullptr; }

void MenuItem::RegisterClassHandlers()
{
    static const bool registered = [] {
        const RoutingStrategies phases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
        Visual::PointerPressedEvent()->RegisterClassHandler<MenuItem>(
            [](MenuItem& item, PointerEventArgs& args) { item.OnPointerPressedOutsideMenu(args); }, phases);
        Control::KeyDownEvent()->RegisterClassHandler<MenuItem>(
            [](MenuItem& item, KeyboardEventArgs& args) { item.OnKeyDownOutsideMenu(args); }, phases);
        return true;
    }();
    (void)registered;
}

// In a menu the menu handles presses on its items.
void MenuItem::OnPointerPressedOutsideMenu(PointerEventArgs& args)
{
    if (IsInsideMenu())
        return;
    if (args.GetButton() == PointerButton::Left && ComputeIsEffectivelyEnabled())
        Invoke();
    args.SetHandled();
}

void MenuItem::OnKeyDownOutsideMenu(KeyboardEventArgs& args)
{
    if (!ComputeIsEffectivelyEnabled())
        return;
    if (args.GetKey() != Key::Enter && args.GetKey() != Key::Space)
        return;
    if (IsInsideMenu())
        return;
    if (Invoke())
        args.SetHandled();
}

} // namespace Tovalin
