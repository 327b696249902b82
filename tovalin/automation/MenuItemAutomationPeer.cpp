/*
 * Exposes a MenuItem to automation clients through patterns that depend on whether it has
 * sub-items and on its toggle type. The OffersInvoke and OffersToggle predicates are shared by
 * pattern lookup, by the actions and by the availability events, so the three agree. Actions check
 * that the item is enabled and offers the pattern, then call the item or its selection container.
 * Property changes of the item return through OnOwnerPropertyChanged, which turns them into state
 * and pattern availability events. The peer keeps no copy of the item's state.
 */
#include "tovalin/automation/MenuItemAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/SelectionItemAutomationPeer.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <climits>
#include <stdexcept>

namespace Tovalin {
namespace {

// Invoke and Toggle exclude each other: a leaf offers exactly one of them, and an item with
// sub-items offers neither. Keep this pair in step, since a change to one alone could offer both
// patterns or none for a leaf.
bool OffersInvoke(bool hasItems, MenuItemToggleType toggleType) { return !hasItems && toggleType == MenuItemToggleType::None; }
bool OffersToggle(bool hasItems, MenuItemToggleType toggleType) { return !hasItems && toggleType != MenuItemToggleType::None; }

// Having no items outranks the open flag, so a leaf reports LeafNode even when open is true.
ExpandCollapseState MenuItemStateOf(bool hasItems, bool open)
{
    if (!hasItems)
        return ExpandCollapseState::LeafNode;
    return open ? ExpandCollapseState::Expanded : ExpandCollapseState::Collapsed;
}

// The fallback covers a box that does not hold a T, so event code never dereferences a null
// pointer.
template <class T>
T UnboxedOr(const ValueBox& box, T fallback)
{
    const T* value = box.TryUnbox<T>();
    return value != nullptr ? *value : fallback;
}

// Converts a boxed bool to the ToggleState that clients expect for this property; a box without a
// bool counts as Off.
ValueBox ToggleStateIn(const ValueBox& box)
{
    return ValueBox::Box(UnboxedOr(box, false) ? ToggleState::On : ToggleState::Off);
}

} // namespace

MenuItemAutomationPeer::MenuItemAutomationPeer(MenuItem& owner)
    : RoleAutomationPeer(owner, AutomationControlType::MenuItem, "MenuItem")
{
}

MenuItem& MenuItemAutomationPeer::RequireMenuItem() const { return static_cast<MenuItem&>(RequireOwner()); }

IAutomationProvider* MenuItemAutomationPeer::GetPattern(AutomationPattern pattern)
{
    const MenuItem& item = RequireMenuItem();
    const bool hasItems = item.HasSubItems();
    const MenuItemToggleType toggleType = item.GetToggleType();
    switch (pattern) {
    case AutomationPattern::Invoke:
        // The cast picks which of the peer's several provider bases the returned pointer goes
        // through.
        return OffersInvoke(hasItems, toggleType) ? static_cast<IInvokeProvider*>(this) : nullptr;
    case AutomationPattern::Toggle:
        return OffersToggle(hasItems, toggleType) ? static_cast<IToggleProvider*>(this) : nullptr;
    case AutomationPattern::ExpandCollapse:
        return hasItems ? static_cast<IExpandCollapseProvider*>(this) : nullptr;
    case AutomationPattern::SelectionItem:
        return static_cast<ISelectionItemProvider*>(this);
    default:
        return RoleAutomationPeer::GetPattern(pattern);
    }
}

IAutomationProvider* MenuItemAutomationPeer::GetPattern(std::int32_t patternId)
{
    // The bounds are checked before the cast, so an id outside Invoke to VirtualizedItem gives
    // null instead of an enum value that the switch was not written for.
    if (patternId < static_cast<std::int32_t>(AutomationPattern::Invoke)
        || patternId > static_cast<std::int32_t>(AutomationPattern::VirtualizedItem))
        return nullptr;
    return GetPattern(static_cast<AutomationPattern>(patternId));
}

void MenuItemAutomationPeer::Invoke()
{
    MenuItem& item = RequireMenuItem();
    ThrowIfNotEnabled();
    // The item may have gained items or changed kind since the client fetched the pattern, so
    // availability is tested again here.
    if (!OffersInvoke(item.HasSubItems(), item.GetToggleType()))
        throw std::logic_error("Invoke is not available for this menu item.");
    if (!item.Invoke())
        throw std::logic_error("The menu item could not be invoked.");
}

ToggleState MenuItemAutomationPeer::GetToggleState() const
{
    return RequireMenuItem().GetIsChecked() ? ToggleState::On : ToggleState::Off;
}

void MenuItemAutomationPeer::Toggle()
{
    MenuItem& item = RequireMenuItem();
    ThrowIfNotEnabled();
    // Toggling runs the item's own Invoke rather than writing the check, so the item decides the
    // resulting state. The test keeps a plain leaf from being invoked through the wrong pattern.
    if (!OffersToggle(item.HasSubItems(), item.GetToggleType()))
        throw std::logic_error("Toggle is not available for this menu item.");
    if (!item.Invoke())
        throw std::logic_error("The menu item could not be toggled.");
}

ExpandCollapseState MenuItemAutomationPeer::GetExpandCollapseState() const
{
    const MenuItem& item = RequireMenuItem();
    return MenuItemStateOf(item.HasSubItems(), item.IsSubMenuFlyoutOpen());
}

void MenuItemAutomationPeer::Expand()
{
    MenuItem& item = RequireMenuItem();
    ThrowIfNotEnabled();
    // The short circuit means OpenSubMenu runs only for an item with sub-items; its false result
    // is reported with the same exception.
    if (!item.HasSubItems() || !item.OpenSubMenu(false))
        throw std::logic_error("Expand is not available for this menu item.");
}

void MenuItemAutomationPeer::Collapse()
{
    MenuItem& item = RequireMenuItem();
    ThrowIfNotEnabled();
    if (!item.HasSubItems())
        throw std::logic_error("Collapse is not available for this menu item.");
    // No open check precedes this, so a collapse request for a closed submenu is also passed to
    // the item.
    item.CloseSubMenu();
}

bool MenuItemAutomationPeer::IsSelected() const { return RequireMenuItem().GetIsSelected(); }

std::shared_ptr<AutomationPeer> MenuItemAutomationPeer::GetSelectionContainer() const
{
    SelectingItemsControl* container = SelectionItemAutomationPeer::FindSelectionContainer(RequireMenuItem());
    return container != nullptr ? container->GetAutomationPeer() : nullptr;
}

// Shared path of the three selection edits: it checks the item, finds its container and turns the
// item into an index, then hands both to the callback. A failure on the way throws before the
// callback runs, so the selection is not touched.
template <class Edit>
void MenuItemAutomationPeer::EditSelection(Edit&& edit)
{
    MenuItem& item = RequireMenuItem();
    ThrowIfNotEnabled();
    SelectingItemsControl* container = SelectionItemAutomationPeer::FindSelectionContainer(item);
    if (container == nullptr)
        throw std::logic_error("Menu item has no selection container.");
    const std::int64_t index = container->IndexFromContainer(item);
    // The 64-bit index must fit the int that the container's methods take. An index of -1 is
    // refused as not found, and 2147483648 is refused because the cast below could not hold it.
    if (index < 0 || index > INT_MAX)
        throw std::logic_error("The menu item is not in its selection container.");
    edit(*container, static_cast<int>(index));
}

void MenuItemAutomationPeer::Select()
{
    EditSelection([](SelectingItemsControl& container, int index) { container.SelectIndex(index); });
}

void MenuItemAutomationPeer::AddToSelection()
{
    EditSelection([](SelectingItemsControl& container, int index) { container.SelectAdditional(index); });
}

void MenuItemAutomationPeer::RemoveFromSelection()
{
    EditSelection([](SelectingItemsControl& container, int index) { container.Deselect(index); });
}

void MenuItemAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    RoleAutomationPeer::OnOwnerPropertyChanged(args);
    const PropertyBase* property = args.property;
    MenuItem& item = RequireMenuItem();
    if (property == &MenuItem::IsSubMenuOpenProperty()) {
        // The current item count serves both sides of the event, as only the open flag changed.
        // With sub-items, false to true reads Collapsed to Expanded; without them both sides are
        // LeafNode.
        const bool hasItems = item.HasSubItems();
        RaisePropertyChangedEvent(AutomationPropertyId::ExpandCollapseState,
            ValueBox::Box(MenuItemStateOf(hasItems, UnboxedOr(args.oldValue, false))),
            ValueBox::Box(MenuItemStateOf(hasItems, UnboxedOr(args.newValue, false))));
    } else if (property == &MenuItem::IsCheckedProperty()) {
        RaisePropertyChangedEvent(AutomationPropertyId::ToggleState, ToggleStateIn(args.oldValue), ToggleStateIn(args.newValue));
    } else if (property == &MenuItem::IsSelectedProperty()) {
        RaisePropertyChangedEvent(AutomationPropertyId::SelectionItemIsSelected, args.oldValue, args.newValue);
    } else if (property == &MenuItem::ToggleTypeProperty()) {
        // For a leaf going from None to a checkable type, Invoke goes from available to
        // unavailable and Toggle the other way. With sub-items, both stay unavailable on both
        // sides.
        const bool hasItems = item.HasSubItems();
        const auto oldType = UnboxedOr(args.oldValue, MenuItemToggleType::None);
        const auto newType = UnboxedOr(args.newValue, MenuItemToggleType::None);
        RaisePatternAvailabilityChanged(AutomationPattern::Invoke, OffersInvoke(hasItems, oldType), OffersInvoke(hasItems, newType));
        RaisePatternAvailabilityChanged(AutomationPattern::Toggle, OffersToggle(hasItems, oldType), OffersToggle(hasItems, newType));
    } else if (property == &ItemsControl::HasItemsProperty()) {
        // Here the toggle type is the fixed part and the item flag varies. When a plain leaf gains
        // its first item, Invoke goes true to false, Toggle stays false and ExpandCollapse goes
        // false to true.
        const MenuItemToggleType toggleType = item.GetToggleType();
        const bool hadItems = UnboxedOr(args.oldValue, false);
        const bool hasItems = UnboxedOr(args.newValue, false);
        RaisePatternAvailabilityChanged(AutomationPattern::Invoke, OffersInvoke(hadItems, toggleType), OffersInvoke(hasItems, toggleType));
        RaisePatternAvailabilityChanged(AutomationPattern::Toggle, OffersToggle(hadItems, toggleType), OffersToggle(hasItems, toggleType));
        RaisePatternAvailabilityChanged(AutomationPattern::ExpandCollapse, hadItems, hasItems);
        // The expand state changes along with the pattern: with the flyout closed, gaining items
        // moves it from LeafNode to Collapsed.
        const bool open = item.IsSubMenuFlyoutOpen();
        RaisePropertyChangedEvent(AutomationPropertyId::ExpandCollapseState, ValueBox::Box(MenuItemStateOf(hadItems, open)),
            ValueBox::Box(MenuItemStateOf(hasItems, open)));
    }
}

std::shared_ptr<AutomationPeer> CreateMenuItemAutomationPeer(MenuItem& owner)
{
    return std::make_shared<MenuItemAutomationPeer>(owner);
}

} // namespace Tovalin
