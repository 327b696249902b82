/*
 * Keeps a menu's open state, tracks the one submenu open beneath it and moves the selection among
 * its entries. The open submenu is held as a pointer paired with an element reference: the two are
 * set and cleared together, and the pointer counts only while the reference resolves.
 * MoveSelection, SelectFirst and SelectLast look for a usable entry and hand it to SelectAndFocus.
 * The interaction is attached only while the menu is in the visual tree.
 */
#include "tovalin/library/items/MenuBase.h"

#include "tovalin/library/items/MenuItem.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/tree/InteractiveRoute.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <utility>

namespace Tovalin {

namespace {

bool IsValidSubMenuOpenDelay(const std::int32_t& value) { return value >= 0; }

} // namespace

MenuBase::MenuBase() { SetIsFocusable(true); }

MenuBase::~MenuBase()
{
    // The submenu is merely forgotten here, not closed.
    m_openSubMenuReference.Reset();
    m_openSubMenuItem = nullptr;
    m_interaction.Detach();
}

const StyledProperty<std::int32_t>& MenuBase::SubMenuOpenDelayProperty()
{
    // The delay is inherited, so a value set on an outer menu reaches the menus beneath it that
    // set none. Zero is valid, negative values are not.
    static const auto& property = *StyledProperty<std::int32_t>::Register<MenuBase>("SubMenuOpenDelay",
        StyledPropertyMetadata<std::int32_t>(400, PropertyFlags { .Inherits = true }).SetValidator(&IsValidSubMenuOpenDelay));
    return property;
}

RoutedEvent<MenuBase, RoutedEventArgs>* MenuBase::OpenedEvent()
{
    static auto* const event = RoutedEvent<MenuBase, RoutedEventArgs>::Register("MenuBase.Opened", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<MenuBase, RoutedEventArgs>* MenuBase::ClosedEvent()
{
    static auto* const event = RoutedEvent<MenuBase, RoutedEventArgs>::Register("MenuBase.Closed", RoutingStrategies::Bubble);
    return event;
}

std::int32_t MenuBase::GetSubMenuOpenDelay() const { return GetValue<std::int32_t>(SubMenuOpenDelayProperty()); }

void MenuBase::SetSubMenuOpenDelay(std::int32_t milliseconds) { SetValue(SubMenuOpenDelayProperty(), milliseconds); }

void MenuBase::SetIsOpen(bool open)
{
    if (open == m_isOpen)
        return;
    // The state changes before the event is raised, so a handler sees the new value, and one that
    // asks for the same state again returns at once.
    m_isOpen = open;
    const RoutedEventBase* event = open ? static_cast<const RoutedEventBase*>(OpenedEvent()) : ClosedEvent();
    if (!HasEventHandlers(event))
        return;
    RoutedEventArgs args;
    RaiseEvent(event, args);
}

void MenuBase::Open() { SetIsOpen(true); }

void MenuBase::Close()
{
    // The submenu and the selection go first, so Closed handlers find the menu already settled.
    // Both steps run even if the menu was not marked open.
    CloseOpenSubMenu(nullptr);
    ClearSelection();
    SetIsOpen(false);
}

MenuBase* MenuBase::FindMenuAbove(const LogicalObject& element)
{
    return FindInteractiveAncestor<MenuBase>(element);
}

bool MenuBase::IsMenuBar() const { return false; }

// ---- The open submenu ----

MenuItem* MenuBase::GetOpenSubMenuItem() const
{
    // The pointer alone may outlive its entry, so it is given out only while the reference
    // resolves.
    return m_openSubMenuReference.ResolveIfAlive() != nullptr ? m_openSubMenuItem : nullptr;
}

void MenuBase::CloseOpenSubMenu(MenuItem* keep)
{
    MenuItem* tracked = GetOpenSubMenuItem();
    if (tracked == nullptr || tracked == keep)
        return;
    // Closing may drop the last other owner of the entry, so it is held until the call returns.
    const std::shared_ptr<LogicalObject> alive = m_openSubMenuReference.LockOwner();
    // Tracking is cleared before the call, so a call back into this menu while the submenu closes
    // finds nothing left to close.
    m_openSubMenuReference.Reset();
    m_openSubMenuItem = nullptr;
    tracked->CloseSubMenu();
}

void MenuBase::SetOpenSubMenuItem(Visual* item)
{
    auto* menuItem = dynamic_cast<MenuItem*>(item);
    MenuItem* tracked = GetOpenSubMenuItem();
    // Naming the entry already tracked leaves its submenu open.
    if (tracked != nullptr && tracked != menuItem) {
        const std::shared_ptr<LogicalObject> alive = m_openSubMenuReference.LockOwner();
        m_openSubMenuReference.Reset();
        m_openSubMenuItem = nullptr;
        tracked->CloseSubMenu();
    }
    m_openSubMenuReference = ElementReference(menuItem);
    // Null, or an element that is not a MenuItem, leaves nothing tracked.
    m_openSubMenuItem = m_openSubMenuReference.ResolveIfAlive() != nullptr ? menuItem : nullptr;
}

void MenuBase::ForgetOpenSubMenuItem(MenuItem* item)
{
    // A late call for an earlier entry must not wipe out the one tracked since.
    if (item == nullptr || GetOpenSubMenuItem() != item)
        return;
    m_openSubMenuReference.Reset();
    m_openSubMenuItem = nullptr;
}

// ---- Selection ----

MenuItem* MenuBase::GetSelectedMenuItem() const
{
    const int index = GetSelectedIndex();
    if (index < 0)
        return nullptr;
    // Null also when the selected item has no container, or one that is not a MenuItem.
    return dynamic_cast<MenuItem*>(ContainerFromIndex(static_cast<std::uint64_t>(index)).get());
}

void MenuBase::FocusSelectedItem()
{
    MenuItem* item = GetSelectedMenuItem();
    if (item == nullptr)
        return;
    IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot());
    FocusManager* focus = root != nullptr ? root->GetFocusManager() : nullptr;
    if (focus != nullptr)
        focus->Focus(item, 1, 0);
}

bool MenuBase::SelectItemContainer(Control& element) { return SelectContainer(element); }

bool MenuBase::IsValidIndex(int index) const
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= GetItemCount())
        return false;
    // Selection moves therefore step over disabled entries and containers of other kinds.
    const auto* item = dynamic_cast<MenuItem*>(ContainerFromIndex(static_cast<std::uint64_t>(index)).get());
    return item != nullptr && item->ComputeIsEffectivelyEnabled();
}

bool MenuBase::SelectAndFocus(int index)
{
    const bool selected = SelectIndex(index);
    FocusSelectedItem();
    // Passing the selected entry as the one to keep leaves its own submenu open while another
    // entry's is closed.
    CloseOpenSubMenu(GetSelectedMenuItem());
    return selected;
}

bool MenuBase::MoveSelection(int delta, bool wrap)
{
    const auto count = static_cast<int>(GetItemCount());
    if (count == 0 || delta == 0)
        return false;
    int candidate = GetSelectedIndex();
    // With 4 entries, none selected and a delta of -1, the search starts at 4 and first tries 3,
    // the last entry.
    if (candidate < 0 && delta < 0 && wrap)
        candidate = count;
    // At most one try per entry, so a menu with no usable entry ends the search instead of
    // circling. With 3 entries and the middle one disabled, a delta of 1 goes from 0 past 1 to 2,
    // and then wraps from 2 to 0.
    for (int step = 0; step < count; ++step) {
        candidate += delta;
        if (wrap) {
            if (candidate < 0)
                candidate = count - 1;
            else if (candidate >= count)
                candidate = 0;
        } else if (candidate < 0 || candidate >= count) {
            // Without wrapping, running off either end leaves the selection and the focus as they
            // were.
            return false;
        }
        if (IsValidIndex(candidate))
            return SelectAndFocus(candidate);
    }
    return false;
}

bool MenuBase::SelectFirst()
{
    const auto count = static_cast<int>(GetItemCount());
    for (int index = 0; index < count; ++index) {
        if (IsValidIndex(index))
            return SelectAndFocus(index);
    }
    return false;
}

bool MenuBase::SelectLast()
{
    for (int index = static_cast<int>(GetItemCount()) - 1; index >= 0; --index) {
        if (IsValidIndex(index))
            return SelectAndFocus(index);
    }
    return false;
}

// ---- Tree and hover ----

void MenuBase::OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args)
{
    SelectingItemsControl::OnAttachedToVisualTree(args);
    m_interaction.Attach(*this);
}

void MenuBase::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    // The reverse of attaching: the interaction lets go before the base handles the detachment.
    m_interaction.Detach();
    SelectingItemsControl::OnDetachedFromVisualTree(args);
}

void MenuBase::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    SelectingItemsControl::OnPseudoClassChanged(name, isSet);
    if (name == "pointerover" && !isSet)
        m_interaction.OnPointerLeft();
}

void MenuBase::SetDelayedCallbackScheduler(DispatcherTimer::DelayedCallbackScheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

DispatcherTimer::DelayedCallbackScheduler MenuBase::FindDelayedCallbackScheduler() const
{
    // This menu's own scheduler wins, then that of the nearest menu up the route that has one. The
    // result is empty when none does, so callers must test it before use.
    if (m_scheduler)
        return m_scheduler;
    InteractiveRouteIterator route(this);
    for (LogicalObject* element = route.Current(); element != nullptr; element = route.Next()) {
        if (const auto* menu = dynamic_cast<const MenuBase*>(element); menu != nullptr && menu->m_scheduler)
            return menu->m_scheduler;
    }
    return {};
}

} // namespace Tovalin
