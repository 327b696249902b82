/*
 * Turns the pointer, key and access key events of one menu into highlight changes, submenu
 * openings and item clicks. Attach subscribes the handlers; they find the menu item concerned and
 * pass it to OpenSubMenu or ActivateItem, which check again that it belongs to the bound menu and
 * is enabled. Hovering goes through a single pending record, whose callback tests the situation
 * anew when the delay is over. Closing menus or running a click can unbind the controller or
 * release elements, so methods copy m_menu to a local and hold shared pointers to what they still
 * need.
 */
#include "tovalin/library/items/MenuInteractionController.h"

#include "tovalin/library/items/MenuBar.h"
#include "tovalin/library/items/MenuBase.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/controls/AccessKeyEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/tree/InteractiveRoute.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <utility>

namespace Tovalin {

namespace {

// The result is kept in a local for its lifetime alone: the element stays alive until that scope
// ends. A null element, or one that no shared_ptr owns, gives null and nothing is held.
std::shared_ptr<LogicalObject> HoldMenuElement(LogicalObject* element)
{
    return element != nullptr ? element->weak_from_this().lock() : nullptr;
}

// A handler that ran earlier for the same event may have destroyed the source, so its lifetime is
// tested before a walk dereferences it.
bool IsMenuEventSourceGone(const RoutedEventArgs& args)
{
    return args.GetSource() == nullptr || args.GetSourceLifetime().expired();
}

// Visits the element, then its interactive parents, until the visitor answers true.
template <class Visitor>
void VisitMenuRoute(LogicalObject* source, Visitor&& visit)
{
    // The iterator starts at the source's parent, so the source itself has to be visited
    // separately first.
    if (source == nullptr || visit(*source))
        return;
    InteractiveRouteIterator route(source);
    for (LogicalObject* current = route.Current(); current != nullptr; current = route.Next()) {
        if (visit(*current))
            return;
    }
}

void FocusMenuItemIn(MenuBase& menu, MenuItem& item)
{
    // Without an input root or a focus manager the focus stays where it is; the highlight that the
    // callers set does not depend on it.
    IInputRoot* root = VisualTree::GetHostInputRoot(menu.GetVisualRoot());
    FocusManager* focus = root != nullptr ? root->GetFocusManager() : nullptr;
    if (focus != nullptr)
        focus->Focus(&item, 1, 0);
}

} // namespace

MenuInteractionController::MenuInteractionController() = default;

// The event handlers and the delay callback capture this, so they have to end before the members
// go.
MenuInteractionController::~MenuInteractionController() { Detach(); }

MenuItem* MenuInteractionController::GetHoveredItem() const noexcept
{
    // The raw pointer is handed out only while its reference resolves, so a destroyed item reads
    // as no hovered item.
    return m_hoveredReference.ResolveIfAlive() != nullptr ? m_hovered : nullptr;
}

void MenuInteractionController::Attach(MenuBase& menu)
{
    // Attaching the same menu twice must not subscribe the handlers twice, or one key press would
    // move the highlight two steps.
    if (m_menu == &menu)
        return;
    Detach();
    m_menu = &menu;
    // A press or key on an item bubbles up to the menu, while a direct event is raised on the menu
    // itself; the mask covers both. The casts in the handlers below rely on each event being
    // raised with its own argument type.
    const RoutingStrategies phases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
    m_subscriptions.push_back(menu.SubscribeHandler(
        Visual::PointerPressedEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) { OnPointerPressed(static_cast<PointerEventArgs&>(args)); },
        nullptr, phases, false));
    m_subscriptions.push_back(menu.SubscribeHandler(
        Visual::PointerEnteredEvent(), [this](LogicalObject&, RoutedEventArgs& args) { OnPointerOver(args); }, nullptr,
        phases, false));
    m_subscriptions.push_back(menu.SubscribeHandler(
        Visual::PointerMovedEvent(), [this](LogicalObject&, RoutedEventArgs& args) { OnPointerOver(args); }, nullptr,
        phases, false));
    m_subscriptions.push_back(menu.SubscribeHandler(
        Control::KeyDownEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) { OnKeyDown(static_cast<KeyboardEventArgs&>(args)); }, nullptr,
        phases, false));
    m_subscriptions.push_back(menu.SubscribeHandler(
        Control::AccessKeyEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) { OnAccessKey(static_cast<AccessKeyEventArgs&>(args)); },
        nullptr, phases, false));
}

void MenuInteractionController::Detach()
{
    // Detaching can happen while ActivateItem or CloseMenuChain is still running. Everything tied
    // to the old menu is dropped here, and a second call finds nothing left to do.
    m_hovered = nullptr;
    m_hoveredReference.Reset();
    CancelPendingSubMenuOpen();
    for (Subscription& subscription : m_subscriptions)
        subscription.Reset();
    m_subscriptions.clear();
    m_menu = nullptr;
}

bool MenuInteractionController::IsUsable(MenuItem& item) const
{
    // A negative index means the item is not a container of this menu, for example because it sits
    // in a submenu. Without a bound menu, being enabled is the whole test.
    if (m_menu != nullptr && m_menu->IndexFromContainer(item) < 0)
        return false;
    return item.ComputeIsEffectivelyEnabled();
}

MenuItem* MenuInteractionController::FindOwnerMenuItem(const LogicalObject& menu)
{
    // Null when no item is found above the menu, which is how HandleCloseKey tells a top menu from
    // a submenu.
    return FindInteractiveAncestor<MenuItem>(menu);
}

// The first item on the way from the source up. With stopAtBoundMenu, the
// walk gives up when it meets the bound menu before any item.
MenuItem* MenuInteractionController::FindItemFrom(LogicalObject* source, bool stopAtBoundMenu) const
{
    // Each step overwrites found, so a walk that ends without an item, or stops at the bound menu,
    // leaves the null of the last failed cast.
    MenuItem* found = nullptr;
    VisitMenuRoute(source, [&](LogicalObject& current) {
        found = dynamic_cast<MenuItem*>(&current);
        return found != nullptr || (stopAtBoundMenu && &current == m_menu);
    });
    return found;
}

// ---- Submenus and activation ----

bool MenuInteractionController::OpenSubMenu(MenuItem& item, bool selectFirst)
{
    if (m_menu != nullptr && m_menu->IndexFromContainer(item) < 0)
        return false;
    // A leaf item answers false here, which lets the key handlers leave an arrow key unhandled for
    // it.
    if (!item.ComputeIsEffectivelyEnabled() || !item.HasSubItems())
        return false;
    MenuBase* menu = m_menu;
    const std::shared_ptr<LogicalObject> holdMenu = HoldMenuElement(menu);
    const std::shared_ptr<LogicalObject> holdItem = HoldMenuElement(&item);
    if (menu != nullptr) {
        // A sibling's submenu closes before this one opens. If this item's own submenu is open
        // already, it is kept.
        menu->CloseOpenSubMenu(&item);
        menu->SelectItemContainer(item);
    }
    if (!item.OpenSubMenu(selectFirst))
        return false;
    // The menu is marked open only after the submenu has really opened. For a menu bar this is
    // what makes hovering switch between entries, since OnPointerOver does nothing more than
    // remember the item while the bar is closed.
    if (menu != nullptr)
        menu->Open();
    return true;
}

// The radio group is kept by the menu the item was clicked in: closing the
// chain takes the menu out of its window, which unbinds this controller
// before the click returns, so the menu is remembered rather than re-read.
bool MenuInteractionController::ActivateItem(MenuItem& item)
{
    if (!IsUsable(item))
        return false;
    // An item with sub items is opened rather than clicked, so its command does not run from here.
    if (item.HasSubItems())
        return OpenSubMenu(item, false);
    MenuBase* menu = m_menu;
    const std::shared_ptr<LogicalObject> holdMenu = HoldMenuElement(menu);
    const std::shared_ptr<LogicalObject> holdItem = HoldMenuElement(&item);
    bool ran = false;
    // These items are invoked without the closing callback, so the chain of menus stays as it is.
    if (item.GetStaysOpenOnClick() || menu == nullptr)
        ran = item.Invoke();
    else
        ran = item.Activate([this, menu] {
            // By the time the callback runs the controller may be bound to another menu, and
            // CloseMenuChain would start from that one.
            if (m_menu == menu)
                CloseMenuChain();
        });
    if (!ran)
        return false;
    // Click handlers may have changed the menu's items, so membership is tested again on the
    // remembered menu.
    if (menu != nullptr && menu->IndexFromContainer(item) >= 0)
        ApplyRadioGroupIn(*menu, item);
    return true;
}

void MenuInteractionController::ApplyRadioGroup(MenuItem& item)
{
    if (m_menu != nullptr)
        ApplyRadioGroupIn(*m_menu, item);
}

void MenuInteractionController::ApplyRadioGroupIn(MenuBase& menu, MenuItem& item)
{
    // Only a checked radio item clears the others; unchecking one leaves its group with nothing
    // checked.
    if (item.GetToggleType() != MenuItemToggleType::Radio || !item.GetIsChecked())
        return;
    const std::string& group = item.GetGroupName();
    for (const std::shared_ptr<Visual>& container : menu.GetRealizedContainers()) {
        auto* other = dynamic_cast<MenuItem*>(container.get());
        if (other == nullptr || other == &item || other->GetToggleType() != MenuItemToggleType::Radio)
            continue;
        // Names are compared as plain strings, so radio items with an empty name form one group
        // within the menu. Checking A in group "x" unchecks B in "x" and leaves C in "y" alone.
        if (other->GetGroupName() == group)
            other->SetCurrentValue(MenuItem::IsCheckedProperty(), ValueBox::Box(false));
    }
}

// Innermost first: each menu is closed, then the item that owns it closes
// its submenu, then the walk goes on with the menu that item sits in. The
// owner and parent are found before closing, while the route still leads
// through the open popups.
void MenuInteractionController::CloseMenuChain()
{
    MenuBase* menu = m_menu;
    while (menu != nullptr) {
        const std::shared_ptr<LogicalObject> holdMenu = HoldMenuElement(menu);
        MenuItem* owner = nullptr;
        MenuBase* parent = nullptr;
        InteractiveRouteIterator route(menu);
        // Finds the nearest item and the nearest menu above. With a bar, its item File, and File's
        // item Recent open, the first round closes Recent's menu with owner Recent and parent
        // File's menu, the second closes that with owner File and parent the bar, and the third
        // closes the bar and ends the loop.
        for (LogicalObject* current = route.Current(); current != nullptr && parent == nullptr;
             current = route.Next()) {
            if (owner == nullptr)
                owner = dynamic_cast<MenuItem*>(current);
            parent = dynamic_cast<MenuBase*>(current);
        }
        const std::shared_ptr<LogicalObject> holdOwner = HoldMenuElement(owner);
        const std::shared_ptr<LogicalObject> holdParent = HoldMenuElement(parent);
        menu->Close();
        if (owner != nullptr)
            owner->CloseSubMenu();
        menu = parent;
    }
}

// ---- Hover ----

void MenuInteractionController::ScheduleSubMenuOpen(MenuItem& item)
{
    // Repeated calls for the item already waiting must not restart its delay, or a moving pointer
    // would keep putting the opening off.
    if (m_menu == nullptr || (m_pending != nullptr && m_pending->item == &item))
        return;
    CancelPendingSubMenuOpen();
    m_pending = std::make_unique<PendingSubMenuOpen>();
    m_pending->item = &item;
    m_pending->reference = ElementReference(&item);
    // A menu outside a visual tree looks up neither dispatcher nor scheduler, so it takes the
    // immediate path at the end.
    const bool rooted = m_menu->GetVisualRoot() != nullptr;
    const DispatcherHandle* dispatcher = rooted ? m_menu->GetDispatcher() : nullptr;
    const DispatcherTimer::DelayedCallbackScheduler scheduler
        = rooted ? m_menu->FindDelayedCallbackScheduler() : DispatcherTimer::DelayedCallbackScheduler {};
    const std::int32_t delay = m_menu->GetSubMenuOpenDelay();
    // Waiting needs something to run the callback and a delay other than zero; otherwise the
    // submenu opens at once. A scheduler that was found takes precedence over the dispatcher.
    if ((dispatcher != nullptr || scheduler) && delay != 0) {
        auto elapsed = [this] { OnSubMenuDelayElapsed(); };
        m_pending->token = scheduler ? scheduler(dispatcher != nullptr ? *dispatcher : DispatcherHandle {}, delay,
                                           std::move(elapsed))
                                     : dispatcher->PostDelayed(delay, std::move(elapsed));
        // An empty token means nothing was scheduled. Keeping the record would make later hovers
        // over this item believe an opening is on its way.
        if (m_pending->token.IsEmpty())
            m_pending.reset();
        return;
    }
    m_pending.reset();
    OpenSubMenu(item, false);
}

// The token goes with the record. A callback that still arrives finds no record and returns.
void MenuInteractionController::CancelPendingSubMenuOpen() { m_pending.reset(); }

void MenuInteractionController::OnSubMenuDelayElapsed()
{
    // Taking the record out first leaves m_pending empty, so whatever OpenSubMenu triggers can
    // schedule a new opening.
    std::unique_ptr<PendingSubMenuOpen> pending = std::move(m_pending);
    if (pending == nullptr)
        return;
    pending->token.Reset();
    // During the delay the menu may have been unbound or closed, or the item destroyed; the raw
    // item pointer is used only after these tests.
    if (m_menu == nullptr || !m_menu->GetIsOpen() || pending->reference.ResolveIfAlive() == nullptr)
        return;
    MenuItem& item = *pending->item;
    // The item must still be both highlighted and under the pointer, or a submenu would open for
    // an item the user has left.
    if (m_menu->GetSelectedMenuItem() != &item || !item.HasPseudoClass("pointerover"))
        return;
    OpenSubMenu(item, false);
}

void MenuInteractionController::OnPointerLeft()
{
    // Read before the hover state is cleared, because the tests below compare this item with the
    // highlight.
    MenuItem* forgotten = GetHoveredItem();
    m_hovered = nullptr;
    m_hoveredReference.Reset();
    CancelPendingSubMenuOpen();
    if (m_menu == nullptr || forgotten == nullptr)
        return;
    // The highlight stays when it has already moved to another item, or when the item's submenu is
    // open, as the pointer may be on its way into it.
    if (m_menu->GetSelectedMenuItem() != forgotten || forgotten->IsSubMenuFlyoutOpen())
        return;
    const std::shared_ptr<LogicalObject> holdMenu = HoldMenuElement(m_menu);
    m_menu->ClearSelection();
}

void MenuInteractionController::OnPointerOver(RoutedEventArgs& args)
{
    if (IsMenuEventSourceGone(args) || m_menu == nullptr)
        return;
    MenuItem* item = nullptr;
    MenuBase* menu = nullptr;
    // The walk ends at the nearest menu. An event that came up from a submenu meets that submenu's
    // menu first, differs from m_menu and is ignored, so two controllers do not act on one hover.
    VisitMenuRoute(args.GetSource(), [&](LogicalObject& current) {
        menu = dynamic_cast<MenuBase*>(&current);
        if (menu == nullptr && item == nullptr)
            item = dynamic_cast<MenuItem*>(&current);
        return menu != nullptr;
    });
    if (menu != m_menu)
        return;
    // A separator, a gap or a disabled item counts as having left the previous item.
    if (item == nullptr || !item->ComputeIsEffectivelyEnabled()) {
        OnPointerLeft();
        return;
    }
    m_hovered = item;
    m_hoveredReference = ElementReference(item);
    // A closed menu bar just remembers the hovered item: no highlight and no opening until the bar
    // is open.
    if (m_menu->IsMenuBar() && !m_menu->GetIsOpen()) {
        CancelPendingSubMenuOpen();
        return;
    }
    const bool hasSubItems = item->HasSubItems();
    // Further moves within the same item change nothing once its leaf is highlighted, its submenu
    // is open or its delay is running. A highlighted item whose submenu is closed goes on, so
    // hovering can open it again.
    if ((m_menu->GetSelectedMenuItem() == item && !hasSubItems) || item->IsSubMenuFlyoutOpen()
        || (m_pending != nullptr && m_pending->item == item))
        return;
    if (!m_menu->SelectItemContainer(*item)) {
        CancelPendingSubMenuOpen();
        return;
    }
    // An open bar switches entries at once, without the hover delay.
    if (m_menu->IsMenuBar()) {
        CancelPendingSubMenuOpen();
        if (hasSubItems)
            OpenSubMenu(*item, false);
        else
            m_menu->CloseOpenSubMenu(item);
        return;
    }
    // This branch leaves a sibling's open submenu alone; OpenSubMenu closes it when the delay is
    // over.
    if (hasSubItems) {
        ScheduleSubMenuOpen(*item);
        return;
    }
    CancelPendingSubMenuOpen();
    m_menu->CloseOpenSubMenu(item);
}

// ---- Presses ----

void MenuInteractionController::OnPointerPressed(PointerEventArgs& args)
{
    // Other buttons are left unhandled and do not disturb a running delay.
    if (args.GetButton() != PointerButton::Left)
        return;
    CancelPendingSubMenuOpen();
    if (IsMenuEventSourceGone(args) || m_menu == nullptr)
        return;
    MenuItem* item = FindItemFrom(args.GetSource(), true);
    // A press on the menu's own surface, outside its items, stays unhandled.
    if (item == nullptr)
        return;
    const std::shared_ptr<LogicalObject> holdItem = HoldMenuElement(item);
    // A press on a disabled item does nothing but is still marked handled below, so elements
    // further up do not react to it.
    if (item->ComputeIsEffectivelyEnabled()) {
        if (m_menu->IsMenuBar() && item->HasSubItems()) {
            MenuBase* bar = m_menu;
            const std::shared_ptr<LogicalObject> holdBar = HoldMenuElement(bar);
            // Pressing the entry whose submenu is showing closes the bar, so repeated presses on
            // it toggle.
            if (item->IsSubMenuFlyoutOpen() && bar->GetIsOpen())
                bar->Close();
            else if (OpenSubMenu(*item, false))
                bar->Open();
        } else {
            const bool done = item->HasSubItems() ? OpenSubMenu(*item, false) : ActivateItem(*item);
            if (!done)
                return;
        }
    }
    args.SetHandled();
}

// ---- Keys ----

bool MenuInteractionController::OpenOrActivateSelected(bool selectFirst)
{
    MenuItem* item = m_menu != nullptr ? m_menu->GetSelectedMenuItem() : nullptr;
    if (item == nullptr)
        return false;
    const std::shared_ptr<LogicalObject> holdItem = HoldMenuElement(item);
    return item->HasSubItems() ? OpenSubMenu(*item, selectFirst) : ActivateItem(*item);
}

bool MenuInteractionController::HandleCloseKey()
{
    MenuBase* menu = m_menu;
    // OnKeyDown has checked that m_menu is set. The owner and its menu are looked up before
    // closing takes this menu out of the route.
    MenuItem* owner = FindOwnerMenuItem(*menu);
    if (owner == nullptr)
        return false;
    const std::shared_ptr<LogicalObject> holdMenu = HoldMenuElement(menu);
    const std::shared_ptr<LogicalObject> holdOwner = HoldMenuElement(owner);
    MenuBase* parent = MenuBase::FindMenuAbove(*owner);
    const std::shared_ptr<LogicalObject> holdParent = HoldMenuElement(parent);
    menu->Close();
    owner->CloseSubMenu();
    // One level closes, and highlight and focus return to the owner, so the next arrow key acts in
    // the parent menu.
    if (parent != nullptr) {
        parent->SelectItemContainer(*owner);
        FocusMenuItemIn(*parent, *owner);
    }
    return true;
}

bool MenuInteractionController::HandleMenuBarKey(KeyboardEventArgs& args)
{
    MenuBase& bar = *m_menu;
    const std::shared_ptr<LogicalObject> holdBar = HoldMenuElement(&bar);
    const bool rightToLeft = bar.GetFlowDirection() == FlowDirection::RightToLeft;
    int step = 0;
    switch (args.GetKey()) {
    case Key::Enter:
    case Key::Space:
    case Key::Down:
    case Key::NumpadEnter:
        // With nothing highlighted these keys start at the first entry, then open its submenu or
        // click it.
        if (bar.GetSelectedIndex() < 0)
            bar.SelectFirst();
        return OpenOrActivateSelected(true);
    case Key::Escape:
        if (!bar.GetIsOpen())
            return false;
        // A menu bar also leaves the menu mode it holds.
        if (auto* menuBar = dynamic_cast<MenuBar*>(&bar))
            menuBar->Deactivate();
        else
            bar.Close();
        return true;
    case Key::Left:
        // The arrows follow the screen: in a right-to-left bar Left moves one entry forward, from
        // index 1 to 2.
        step = rightToLeft ? 1 : -1;
        break;
    case Key::Right:
        step = rightToLeft ? -1 : 1;
        break;
    default:
        return false;
    }
    bool moved = false;
    if (bar.GetSelectedIndex() < 0)
        moved = args.GetKey() == Key::Left ? bar.SelectLast() : bar.SelectFirst();
    else
        moved = bar.MoveSelection(step, true);
    if (!moved)
        return false;
    MenuItem* selected = bar.GetSelectedMenuItem();
    // While the bar is open, the submenu follows the highlight; in a closed bar just the highlight
    // moves.
    if (bar.GetIsOpen() && selected != nullptr && selected->HasSubItems())
        OpenSubMenu(*selected, false);
    return true;
}

void MenuInteractionController::OnKeyDown(KeyboardEventArgs& args)
{
    CancelPendingSubMenuOpen();
    if (m_menu == nullptr)
        return;
    MenuBase* menu = m_menu;
    const std::shared_ptr<LogicalObject> holdMenu = HoldMenuElement(menu);
    if (menu->IsMenuBar()) {
        // Keys the bar does not take, such as Home and End, go on to the common handling below.
        if (HandleMenuBarKey(args)) {
            args.SetHandled();
            return;
        }
        // A closed bar has nothing to close: its Escape goes on to others.
        if (args.GetKey() == Key::Escape)
            return;
    }
    const bool rightToLeft = menu->GetFlowDirection() == FlowDirection::RightToLeft;
    const Key openKey = rightToLeft ? Key::Left : Key::Right;
    const Key closeKey = rightToLeft ? Key::Right : Key::Left;
    const Key key = args.GetKey();
    bool handled = false;
    if (key == Key::Enter || key == Key::Space || key == Key::NumpadEnter) {
        handled = OpenOrActivateSelected(true);
    } else if (key == Key::Escape) {
        // Escape closes this menu without walking up the chain as a click does.
        menu->Close();
        handled = true;
    } else if (key == Key::Home) {
        handled = menu->SelectFirst();
    } else if (key == Key::End) {
        handled = menu->SelectLast();
    } else if (key == openKey) {
        MenuItem* item = menu->GetSelectedMenuItem();
        // On a leaf item the key stays unhandled, so a menu further up the route may still use it.
        handled = item != nullptr && OpenSubMenu(*item, true);
    } else if (key == closeKey) {
        handled = HandleCloseKey();
    } else if (key == Key::Up) {
        handled = menu->MoveSelection(-1, true);
    } else if (key == Key::Down) {
        handled = menu->MoveSelection(1, true);
    }
    if (handled)
        args.SetHandled();
}

void MenuInteractionController::OnAccessKey(AccessKeyEventArgs& args)
{
    CancelPendingSubMenuOpen();
    if (IsMenuEventSourceGone(args) || m_menu == nullptr)
        return;
    MenuItem* item = FindItemFrom(args.GetSource(), true);
    if (item == nullptr || !item->ComputeIsEffectivelyEnabled())
        return;
    const std::shared_ptr<LogicalObject> holdItem = HoldMenuElement(item);
    // When several items share the key, this one is highlighted and focused but not run, leaving
    // the choice to the user.
    if (args.IsMultiple()) {
        m_menu->SelectItemContainer(*item);
        FocusMenuItemIn(*m_menu, *item);
        args.SetHandled();
        return;
    }
    const bool done = item->HasSubItems() ? OpenSubMenu(*item, true) : ActivateItem(*item);
    if (done)
        args.SetHandled();
}

} // namespace Tovalin
