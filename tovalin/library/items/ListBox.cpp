/*
 * Extends the selecting items control with paging, select-all and item activation. Key and pointer
 * events arrive through class handlers that forward to the list concerned, and both activation
 * paths map the event's source to an item index and end in ActivateItemAt. Paging derives a target
 * index from the visible height, scrolls to it, then selects and focuses it. The overrides that
 * react to item changes share m_changeDepth with OnPropertyChanged, which scrolls to a new
 * selection only while that depth is zero.
 */
#include "tovalin/library/items/ListBox.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/items/DirectItemsPanel.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/items/VirtualizingStackPanel.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tovalin {

namespace {

// Bubbling lets an element inside an item see the event before the list does, so it can mark the
// event handled first.
constexpr RoutingStrategies ListBoxHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
// The item extent a page is counted in when the panel has no estimate.
constexpr double ListBoxDefaultItemExtent = 40.0;
constexpr std::int32_t ListBoxKeyboardNavigation = 1;
constexpr std::uint32_t ListBoxPointerActivation = 0;
constexpr std::uint32_t ListBoxKeyboardActivation = 1;

// The primary command modifier held with nothing but perhaps Shift.
bool ListBoxIsCommandOnly(KeyModifiers modifiers, const KeyModifierRoleMap& roles)
{
    // The map is indexed from zero by the role's value less one.
    const KeyModifiers command = roles[static_cast<std::size_t>(KeyModifierRole::PrimaryCommand) - 1];
    // Without the test against 0, a map that names no command modifier would accept a key pressed
    // with no modifier at all. If the command modifier is Control, Control+Shift passes and
    // Control+Alt does not.
    return command != 0 && static_cast<KeyModifiers>(modifiers & ~KeyModifier::Shift) == command;
}

// Scrolling a selection the items moved would yank the view away from
// where the user is looking.
class ListBoxChangeDepthScope {
public:
    // A counter rather than a flag lets item changes nest: with two scopes open the depth is 2,
    // and the inner one ending leaves 1, so scrolling stays off until the outer one ends too.
    explicit ListBoxChangeDepthScope(std::uint32_t& depth) : m_depth(depth) { ++m_depth; }
    ~ListBoxChangeDepthScope() { --m_depth; }
    // A copy would decrement the depth a second time and wrap the unsigned counter.
    ListBoxChangeDepthScope(const ListBoxChangeDepthScope&) = delete;
    ListBoxChangeDepthScope& operator=(const ListBoxChangeDepthScope&) = delete;

private:
    std::uint32_t& m_depth;
};

} // namespace

ListBox::ListBox()
{
    RegisterClassHandlers();
    SetIsFocusable(true);
}

ListBox::~ListBox() = default;

void ListBox::RegisterClassHandlers()
{
    // The static's initialiser runs once, at the first list's construction. Registering for each
    // instance would run every handler several times per event.
    static const bool registered = [] {
        Control::KeyDownEvent()->RegisterClassHandler<ListBox>(
            [](ListBox& list, KeyboardEventArgs& args) { list.OnKeyDown(args); }, ListBoxHandlerPhases);
        Control::KeyDownEvent()->RegisterClassHandler<ListBox>(
            [](ListBox& list, KeyboardEventArgs& args) { list.OnActivationKeyDown(args); }, ListBoxHandlerPhases,
            true);
        Visual::PointerPressedEvent()->RegisterClassHandler<ListBox>(
            [](ListBox& list, PointerEventArgs& args) { list.OnPointerPressed(args); }, ListBoxHandlerPhases, true);
        return true;
    }();
    (void)registered;
}

NavigationOverrideResult ListBox::Navigate(const NavigationRequest& request) { return NavigateFromKeyboard(request); }

void ListBox::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    SelectingItemsControl::OnPropertyChanged(args);
    if (args.property == &SelectedItemProperty() && m_changeDepth == 0)
        ScrollSelectionIntoView();
}

Control::ControlThemeKey ListBox::GetStyleKey() const { return ControlThemeKey::ForType(typeid(ListBox)); }

std::shared_ptr<AutomationPeer> ListBox::OnCreateAutomationPeer()
{
    return CreateSelectingAutomationPeer(*this, AutomationControlType::List, "ListBox");
}

// Containers

std::shared_ptr<Panel> ListBox::CreateItemsPanel()
{
    auto panel = std::make_shared<VirtualizingStackPanel>();
    // GetPageSize reads this estimate back from the panel to count a page.
    panel->SetEstimatedItemExtent(ListBoxDefaultItemExtent);
    return panel;
}

bool ListBox::GetContainerTypeForItem(const ContentValue& item, std::uint64_t, ContainerPolicy& policy)
{
    // An item that already is a ListBoxItem serves as its own container, so no container type is
    // named for it.
    if (dynamic_cast<ListBoxItem*>(item.GetElement().get()) != nullptr) {
        policy = ContainerPolicy {};
        return false;
    }
    policy = ContainerPolicy { &typeid(ListBoxItem), 0 };
    return true;
}

std::shared_ptr<Control> ListBox::CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    return std::make_shared<ListBoxItem>();
}

void ListBox::PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t)
{
    auto* listItem = dynamic_cast<ListBoxItem*>(&container);
    // An item that is its own container must not be made its own content.
    if (listItem == nullptr || item.GetElement().get() == listItem)
        return;
    ContentValue content = item;
    static_cast<IContentControl&>(*listItem).SetContent(std::move(content));
}

void ListBox::OnItemsChanged(std::span<const ItemsChange> changes)
{
    // The scope must open before the base call, because the selection can move inside that call
    // and OnPropertyChanged has to find the depth raised by then.
    ListBoxChangeDepthScope depth(m_changeDepth);
    SelectingItemsControl::OnItemsChanged(changes);
}

void ListBox::OnItemsViewChanged()
{
    ListBoxChangeDepthScope depth(m_changeDepth);
    SelectingItemsControl::OnItemsViewChanged();
}

// Keys

void ListBox::OnKeyDown(KeyboardEventArgs& args)
{
    // Paging goes first and may mark the event handled. The same test also drops an event that was
    // handled before it got here.
    HandlePageKey(args);
    if (args.IsHandled())
        return;
    if (args.GetKey() != Key::A || !ListBoxIsCommandOnly(args.GetModifiers(), args.GetModifierRoles()))
        return;
    // In single selection the key stays unhandled, so that something further up may use it.
    if (!IsMultipleSelection())
        return;
    SelectAll();
    args.SetHandled();
}

std::int32_t ListBox::GetPageSize() const
{
    double height = GetLocalBounds().height;
    const std::shared_ptr<Panel> panel = GetItemsPanel();
    if (ItemsPresenter* presenter = panel != nullptr ? panel->GetItemsPresenter() : nullptr) {
        // The nearest viewer above the presenter sets the visible height. If there is none, the
        // list's own height stands.
        for (Visual* visual = presenter; visual != nullptr; visual = visual->GetVisualParent()) {
            if (const auto* viewer = dynamic_cast<const ScrollViewer*>(visual)) {
                height = viewer->GetViewport().height;
                break;
            }
        }
    }
    double extent = ListBoxDefaultItemExtent;
    if (const auto* stack = dynamic_cast<const VirtualizingStackPanel*>(panel.get()))
        extent = stack->GetEstimatedItemExtent() + GetSpacing();
    // The divisor is held at 1 or more, so a zero extent cannot divide by zero. A height of 300
    // with an extent of 40 gives 7.5, a page of 7 items; spacing of 10 makes it 6.
    const double page = std::floor(height / std::max(extent, 1.0));
    // Also false for NaN, which a list that was never laid out may give.
    if (!(page >= 1.0))
        return 1;
    // Converting a double beyond the integer's range is undefined, so a huge page is capped before
    // the cast.
    return page >= static_cast<double>(std::numeric_limits<std::int32_t>::max())
        ? std::numeric_limits<std::int32_t>::max()
        : static_cast<std::int32_t>(page);
}

void ListBox::HandlePageKey(KeyboardEventArgs& args)
{
    // The test for items also keeps count - 1 below from wrapping around.
    if (args.IsHandled() || (args.GetKey() != Key::PageUp && args.GetKey() != Key::PageDown) || !GetHasItems())
        return;
    LogicalObject* source = args.GetSource();
    // Only the list itself or one of its containers may page. A text box inside an item keeps its
    // own page keys, because its container is not the source.
    if (source != this && FindOwnItemContainer(source) != source)
        return;
    const std::uint64_t count = GetItemCount();
    const std::int64_t last = static_cast<std::int64_t>(
        std::min<std::uint64_t>(count - 1, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
    const bool up = args.GetKey() == Key::PageUp;
    std::int64_t current = GetCurrentIndex();
    // The start is the current item, else the selected one, else the end the key moves away from.
    // With 100 items, a page of 7 and neither set, PageUp starts at 99 and goes to 92, while
    // PageDown starts at 0 and goes to 7.
    if (current < 0)
        current = GetSelectedIndex();
    if (current < 0)
        current = up ? last : 0;
    const std::int64_t page = GetPageSize();
    // The sum is made in 64 bits, so it cannot overflow before it is clamped. With 100 items and a
    // page of 7, PageDown from 95 stops at 99 and PageUp from 3 stops at 0.
    const auto target = static_cast<std::int32_t>(up ? std::max<std::int64_t>(current - page, 0)
                                                     : std::min<std::int64_t>(current + page, last));

    // Scrolling and selecting may run handlers that end this list's life.
    const std::shared_ptr<Visual> hold = GetSharedSelf();
    // Scrolling comes before the lookup, since a virtualising panel may hold no container for an
    // item out of view.
    ScrollIntoView(static_cast<std::uint64_t>(target));
    const std::shared_ptr<Control> container = ContainerFromIndex(static_cast<std::uint64_t>(target));

    const bool multiple = IsMultipleSelection();
    const bool shift = (args.GetModifiers() & KeyModifier::Shift) != 0;
    const bool command = multiple && ListBoxIsCommandOnly(args.GetModifiers(), args.GetModifierRoles());
    // The combined case must be tested before Shift alone, which would otherwise catch it too. In
    // single selection the modifiers are ignored and the target is simply selected.
    if (multiple && shift && command)
        ExtendSelectionRange(GetRangeAnchor(target), target);
    else if (multiple && shift)
        SelectRange(GetRangeAnchor(target), target);
    else if (multiple && command)
        MoveCurrent(target);
    else
        SelectIndex(target);

    // With no container the selection still stands, but the focus stays where it was.
    if (container != nullptr) {
        if (IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot())) {
            if (FocusManager* focus = root->GetFocusManager())
                focus->Focus(container.get(), ListBoxKeyboardNavigation, KeyModifier::None);
        }
    }
    // Handled even when the target equals the current item, so a page key at the end of the list
    // does not go on to scroll something outside it.
    args.SetHandled();
}

// Activation

ListBoxItem* ListBox::FindOwnItemContainer(LogicalObject* element) const
{
    // The nearest item is found first, then the nearest list above that item. For an element in a
    // list nested inside this list's item, the nearest item belongs to the inner list, so the
    // outer one gets null.
    ListBoxItem* item = nullptr;
    for (LogicalObject* node = element; node != nullptr; node = node->GetLogicalParent()) {
        if (auto* found = dynamic_cast<ListBoxItem*>(node)) {
            item = found;
            break;
        }
    }
    if (item == nullptr)
        return nullptr;
    for (LogicalObject* node = item; node != nullptr; node = node->GetLogicalParent()) {
        if (auto* list = dynamic_cast<ListBox*>(node))
            return list == this ? item : nullptr;
    }
    return nullptr;
}

bool ListBox::HasInteractiveElementBetween(const ListBoxItem& item, Visual* source)
{
    // The walk starts at the source and stops short of the item, so the item's own focusability
    // does not count.
    for (Visual* visual = source; visual != nullptr && visual != &item; visual = visual->GetVisualParent()) {
        // A button counts even when disabled or not focusable; other controls must be both
        // focusable and enabled.
        if (dynamic_cast<ButtonBase*>(visual) != nullptr)
            return true;
        if (auto* control = dynamic_cast<Control*>(visual);
            control != nullptr && control->GetIsFocusable() && control->ComputeIsEffectivelyEnabled())
            return true;
    }
    return false;
}

void ListBox::OnActivationKeyDown(KeyboardEventArgs& args)
{
    if (args.GetKey() != Key::Enter && args.GetKey() != Key::NumpadEnter)
        return;
    LogicalObject* source = args.GetSource();
    std::int64_t index = -1;
    if (!TryGetSourceItemIndex(source, index)) {
        // Outside the containers, Enter counts only when the list itself is the source. It then
        // acts on the current item, else on the selected one.
        if (source != this)
            return;
        index = GetCurrentIndex();
        if (index < 0)
            index = GetSelectedIndex();
    }
    ActivateItemAt(index, ListBoxKeyboardActivation, args.GetModifiers(), args);
}

void ListBox::OnPointerPressed(PointerEventArgs& args)
{
    // Click counts above 2 pass as well.
    if (args.GetButton() != PointerButton::Left || args.GetClickCount() < 2)
        return;
    LogicalObject* source = args.GetSource();
    std::int64_t index = -1;
    if (!TryGetSourceItemIndex(source, index)) {
        // A direct items panel can itself be the source of the press, so the item is found from
        // the pointer's position. The panel must be this list's own, not that of a list nested in
        // it.
        auto* panel = dynamic_cast<DirectItemsPanel*>(source);
        if (panel == nullptr || GetItemsPanel().get() != panel)
            return;
        std::uint64_t hit = 0;
        if (!DirectItemsPanel::TryGetIndexAt(*panel, args.GetPosition(*panel), hit)
            || hit > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return;
        index = static_cast<std::int64_t>(hit);
    }
    ActivateItemAt(index, ListBoxPointerActivation, args.GetModifiers(), args);
}

// False when the source is not inside one of this list's containers; else the
// container's index, or -1 when an interactive element inside the item takes
// the input itself.
bool ListBox::TryGetSourceItemIndex(LogicalObject* source, std::int64_t& index) const
{
    ListBoxItem* item = FindOwnItemContainer(source);
    if (item == nullptr)
        return false;
    index = HasInteractiveElementBetween(*item, dynamic_cast<Visual*>(source)) ? -1 : IndexFromContainer(*item);
    return true;
}

void ListBox::ActivateItemAt(std::int64_t index, std::uint32_t kind, KeyModifiers modifiers, RoutedEventArgs& args)
{
    // This also absorbs the -1 that callers pass for no current item or for input an inner element
    // takes itself.
    if (index < 0 || static_cast<std::uint64_t>(index) >= GetItemCount())
        return;
    const auto at = static_cast<std::uint64_t>(index);
    // The event stays unhandled when raising the activation returns false, so it can serve others.
    if (RaiseItemActivated(GetItemAt(at), at, kind, modifiers))
        args.SetHandled();
}

} // namespace Tovalin
