/*
 * Runs a row of selectable tabs: it wraps items in containers, scrolls them with two optional
 * buttons, moves the selection by keyboard and passes pointer events on to the drag methods.
 * Template parts are found in OnApplyTemplate and dropped in OnTemplateChanging, so code that uses
 * them tests for null. Any change to the items cancels a running drag. Focus is kept through
 * removals in two steps: the tab about to go is noted while it still holds the focus, and
 * RestoreFocus moves the focus to the selected tab once the noted one has left.
 */
#include "tovalin/library/items/TabStrip.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/ItemsChange.h"
#include "tovalin/library/items/TabStripItem.h"
#include "tovalin/library/items/TabView.h"
#include "tovalin/library/items/TabViewItem.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/NameScope.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

namespace Tovalin {
namespace {

// Half a pixel of slack, so rounding never shows a button that scrolls nothing.
constexpr double TabStripScrollSlack = 0.5;

// Selection indexes are 32-bit while the view counts in 64 bits; a count of 3,000,000,000 becomes
// INT_MAX instead of wrapping to a negative number.
std::int32_t TabStripClampIndex(std::uint64_t count)
{
    return count > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<std::int32_t>(count);
}

} // namespace

TabStrip::TabStrip() { RegisterClassHandlers(); }

// A destroyed strip ends its drag silently: the capture dies with it.
TabStrip::~TabStrip()
{
    EndDrag(false);
    m_focusRestoreCandidate.reset();
    m_scrollViewer.reset();
    m_decreaseButton.reset();
    m_increaseButton.reset();
}

// ---- Properties, events and parts ----

const StyledProperty<bool>& TabStrip::CanReorderTabsProperty()
{
    // The tab view's owner entry goes in with the first call, before any use.
    static const auto& property = []() -> const StyledProperty<bool>& {
        const auto* registered
            = StyledProperty<bool>::Register<TabStrip>("CanReorderTabs", StyledPropertyMetadata<bool>(false));
        // One property with two defaults: reordering starts off for a plain strip and on for a
        // TabView. Both share the same property object, so the address comparison in
        // OnPropertyChanged covers both classes.
        registered->AddOwner<TabView>(StyledPropertyMetadata<bool>(true), &typeid(TabStrip));
        return *registered;
    }();
    return property;
}

const StyledProperty<bool>& TabStrip::CanTearOffTabsProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<TabStrip>("CanTearOffTabs", StyledPropertyMetadata<bool>(false));
    return property;
}

const StyledProperty<std::string>& TabStrip::ScrollDecreaseButtonAutomationNameProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<TabStrip>(
        "ScrollDecreaseButtonAutomationName", StyledPropertyMetadata<std::string>("Scroll tabs left"));
    return property;
}

const StyledProperty<std::string>& TabStrip::ScrollIncreaseButtonAutomationNameProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<TabStrip>(
        "ScrollIncreaseButtonAutomationName", StyledPropertyMetadata<std::string>("Scroll tabs right"));
    return property;
}

RoutedEvent<TabStrip, TabDragEventArgs>* TabStrip::TabDragStateChangedEvent()
{
    static auto* const event
        = RoutedEvent<TabStrip, TabDragEventArgs>::Register("TabStrip.TabDragStateChanged", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<TabStrip, TabReorderRequestedEventArgs>* TabStrip::TabReorderRequestedEvent()
{
    static auto* const event = RoutedEvent<TabStrip, TabReorderRequestedEventArgs>::Register(
        "TabStrip.TabReorderRequested", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<TabStrip, TabTearOffRequestedEventArgs>* TabStrip::TabTearOffRequestedEvent()
{
    static auto* const event = RoutedEvent<TabStrip, TabTearOffRequestedEventArgs>::Register(
        "TabStrip.TabTearOffRequested", RoutingStrategies::Bubble);
    return event;
}

const TemplatePartKey& TabStrip::ScrollViewerPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ScrollViewer>("PART_ScrollViewer", false);
    return key;
}

const TemplatePartKey& TabStrip::ScrollDecreaseButtonPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_ScrollDecreaseButton", false);
    return key;
}

const TemplatePartKey& TabStrip::ScrollIncreaseButtonPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_ScrollIncreaseButton", false);
    return key;
}

bool TabStrip::GetCanReorderTabs() const { return GetValue<bool>(CanReorderTabsProperty()); }
void TabStrip::SetCanReorderTabs(bool value) { SetValue(CanReorderTabsProperty(), value); }
bool TabStrip::GetCanTearOffTabs() const { return GetValue<bool>(CanTearOffTabsProperty()); }
void TabStrip::SetCanTearOffTabs(bool value) { SetValue(CanTearOffTabsProperty(), value); }

std::string TabStrip::GetScrollDecreaseButtonAutomationName() const
{
    return GetValue<std::string>(ScrollDecreaseButtonAutomationNameProperty());
}

std::string TabStrip::GetScrollIncreaseButtonAutomationName() const
{
    return GetValue<std::string>(ScrollIncreaseButtonAutomationNameProperty());
}

void TabStrip::RegisterClassHandlers()
{
    // The handlers belong to the class, not to one strip, so the static initialiser runs them in
    // once. Registering per constructor call would make every event run its handler once for each
    // strip ever created.
    static const bool registered = [] {
        Visual::DragStartingEvent()->RegisterClassHandler<TabStrip>(
            [](TabStrip& strip, PointerEventArgs& args) { strip.BeginDrag(args); }, RoutingStrategies::Bubble, true);
        Visual::PointerMovedEvent()->RegisterClassHandler<TabStrip>(
            [](TabStrip& strip, PointerEventArgs& args) { strip.DragMove(args); }, RoutingStrategies::Bubble, true);
        Visual::PointerReleasedEvent()->RegisterClassHandler<TabStrip>(
            [](TabStrip& strip, PointerEventArgs& args) { strip.DragRelease(args); }, RoutingStrategies::Bubble, true);
        // Unlike the other handlers this one uses the direct route, so it answers a loss of
        // capture raised on the strip itself and not one bubbling up from a child.
        Visual::PointerCaptureLostEvent()->RegisterClassHandler<TabStrip>(
            [](TabStrip& strip, PointerEventArgs& args) { strip.OnPointerCaptureLost(args); }, RoutingStrategies::Direct,
            true);
        Control::KeyDownEvent()->RegisterClassHandler<TabStrip>(
            [](TabStrip& strip, KeyboardEventArgs& args) { strip.OnKeyDown(args); }, RoutingStrategies::Bubble, true);
        return true;
    }();
    (void)registered;
}

Control::ControlThemeKey TabStrip::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TabStrip)); }

std::shared_ptr<AutomationPeer> TabStrip::OnCreateAutomationPeer()
{
    return CreateSelectingAutomationPeer(*this, AutomationControlType::Tab, "TabStrip");
}

// ---- Containers ----

bool TabStrip::GetContainerTypeForItem(const ContentValue& item, std::uint64_t, ContainerPolicy& policy)
{
    // Any TabStripItem, derived types included, is used as its own container. An item without an
    // element gives a null cast and gets a generated one.
    if (dynamic_cast<TabStripItem*>(item.GetElement().get()) != nullptr) {
        policy = ContainerPolicy {};
        return false;
    }
    policy = ContainerPolicy { &typeid(TabStripItem), 0 };
    return true;
}

std::shared_ptr<Control> TabStrip::CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    return std::make_shared<TabStripItem>();
}

void TabStrip::PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index)
{
    SelectingItemsControl::PrepareContainerForItem(container, item, index);
    auto* tab = dynamic_cast<TabStripItem*>(&container);
    // A tab that is its own item already carries its header; only generated tabs show the item
    // through the strip's item template.
    if (tab == nullptr || item.GetElement().get() == tab)
        return;
    IHeadered& headered = *tab;
    headered.SetHeader(ContentValue(item));
    headered.SetHeaderTemplate(GetItemTemplate());
}

void TabStrip::ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index)
{
    // Noted before the base clears the container, while the focus can still be traced to it. The
    // candidate is held weakly, so waiting for the restore does not keep a removed tab alive.
    if (auto* tab = dynamic_cast<TabStripItem*>(&container); tab != nullptr && HoldsFocusWithin(*tab)) {
        m_focusRestoreCandidate = std::static_pointer_cast<TabStripItem>(tab->shared_from_this());
        m_focusRestorePending = true;
    }
    SelectingItemsControl::ClearContainerForItem(container, item, index);
}

// ---- Template and scroll buttons ----

void TabStrip::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    SelectingItemsControl::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    if (scope == nullptr)
        return;
    // Each part may be missing from a template; the scroll and naming methods then skip it.
    m_scrollViewer = TemplatePartKey::Find<ScrollViewer>(ScrollViewerPartKey(), *scope);
    m_decreaseButton = TemplatePartKey::Find<ButtonBase>(ScrollDecreaseButtonPartKey(), *scope);
    m_increaseButton = TemplatePartKey::Find<ButtonBase>(ScrollIncreaseButtonPartKey(), *scope);

    if (m_scrollViewer != nullptr) {
        OwnTemplateSubscription(m_scrollViewer->SubscribeHandler(
            ScrollViewer::ScrollChangedEvent(), [this](LogicalObject&, RoutedEventArgs&) { UpdateScrollButtons(); },
            nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, true));
    }
    // The naming decision is stored in a flag because it can be made only once: after
    // ApplyAutomationNames has set a name, the value kind is no longer Default and would look like
    // a name from the template. The flag lets later changes of the strip's name properties still
    // reach the button.
    const auto prepareButton = [this](const std::shared_ptr<ButtonBase>& button, bool& namesButton, std::int32_t direction) {
        if (button == nullptr)
            return;
        // A name of the template's own, or the application's, wins.
        namesButton = button->GetValueKind(AutomationProperties::NameProperty()) == ValueKind::Default;
        if (button->GetValueKind(AutomationProperties::AccessibilityViewProperty()) == ValueKind::Default)
            AutomationProperties::SetAccessibilityView(*button, AccessibilityView::Control);
        OwnTemplateSubscription(button->SubscribeHandler(
            ButtonBase::ClickEvent(),
            [this, direction](LogicalObject&, RoutedEventArgs& click) {
                // Marked as handled so that a click which only scrolls is not taken for a command
                // by ordinary click handlers further up.
                click.SetHandled();
                ScrollLine(direction);
            },
            nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, false));
    };
    prepareButton(m_decreaseButton, m_namesDecreaseButton, -1);
    prepareButton(m_increaseButton, m_namesIncreaseButton, 1);
    // Needs the flags set by prepareButton just before.
    ApplyAutomationNames();
    // Sets the first state of the buttons without waiting for a scroll change.
    UpdateScrollButtons();
}

void TabStrip::OnTemplateChanging()
{
    std::exception_ptr failure;
    // The drag is cancelled while the old parts are still in place. Both guarded steps run even if
    // the other throws, so the parts are released and the base is told in every case; the first
    // exception follows at the end.
    Internal::CollectFirstException(failure, [&] { CancelDrag(true); });
    m_namesDecreaseButton = false;
    m_namesIncreaseButton = false;
    m_scrollViewer.reset();
    m_decreaseButton.reset();
    m_increaseButton.reset();
    Internal::CollectFirstException(failure, [&] { SelectingItemsControl::OnTemplateChanging(); });
    if (failure)
        std::rethrow_exception(failure);
}

void TabStrip::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    SelectingItemsControl::VisitTemplatePartNames(visitor);
    visitor(ScrollViewerPartKey());
    visitor(ScrollDecreaseButtonPartKey());
    visitor(ScrollIncreaseButtonPartKey());
}

void TabStrip::ApplyAutomationNames()
{
    // A cleared flag means the button has a name from elsewhere, which must not be overwritten.
    if (m_namesDecreaseButton && m_decreaseButton != nullptr)
        AutomationProperties::SetName(*m_decreaseButton, GetScrollDecreaseButtonAutomationName());
    if (m_namesIncreaseButton && m_increaseButton != nullptr)
        AutomationProperties::SetName(*m_increaseButton, GetScrollIncreaseButtonAutomationName());
}

double TabStrip::GetScrollOverflow() const
{
    if (m_scrollViewer == nullptr)
        return 0.0;
    // The hidden width: an extent of 500 in a viewport of 300 gives 200, and tabs narrower than
    // the viewport give 0 rather than a negative number.
    return std::max(0.0, m_scrollViewer->GetExtent().width - m_scrollViewer->GetViewport().width);
}

void TabStrip::UpdateScrollButtons()
{
    const double overflow = GetScrollOverflow();
    // With an overflow of 200 both buttons show; decrease is enabled above an offset of 0.5 and
    // increase below 199.5, so at either end one of them is off. An overflow of 0.4 hides both.
    const bool visible = m_scrollViewer != nullptr && overflow > TabStripScrollSlack;
    const double offset = m_scrollViewer != nullptr ? m_scrollViewer->GetOffset().x : 0.0;
    if (m_decreaseButton != nullptr) {
        m_decreaseButton->SetIsVisible(visible);
        m_decreaseButton->SetIsEnabled(visible && offset > TabStripScrollSlack);
    }
    if (m_increaseButton != nullptr) {
        m_increaseButton->SetIsVisible(visible);
        m_increaseButton->SetIsEnabled(visible && offset < overflow - TabStripScrollSlack);
    }
}

void TabStrip::ScrollLine(std::int32_t direction)
{
    if (m_scrollViewer == nullptr)
        return;
    if (direction < 0)
        m_scrollViewer->LineLeft();
    else
        m_scrollViewer->LineRight();
}

// ---- Property and items changes ----

void TabStrip::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    SelectingItemsControl::OnPropertyChanged(args);
    if (args.property == &CanReorderTabsProperty() || args.property == &CanTearOffTabsProperty()) {
        // Turning off one of the two leaves the drag running, as it can still end in the other
        // action; it is cancelled when neither is allowed.
        if (!GetCanReorderTabs() && !GetCanTearOffTabs())
            CancelDrag(true);
    } else if (args.property == &ScrollDecreaseButtonAutomationNameProperty()
        || args.property == &ScrollIncreaseButtonAutomationNameProperty()) {
        ApplyAutomationNames();
    }
}

void TabStrip::OnItemsChanged(std::span<const ItemsChange> changes)
{
    // Taken and cleared up front, so the mark from OnItemsChanging applies to this change alone
    // even if a step below throws.
    const bool noted = std::exchange(m_focusNotedBeforeRemoval, false);
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { SelectingItemsControl::OnItemsChanged(changes); });
    // Runs even if the base failed, because the drag refers to an item and an index that the
    // change may have made stale.
    Internal::CollectFirstException(failure, [&] { CancelDrag(true); });
    if (failure)
        std::rethrow_exception(failure);
    // Comes last, once the base has settled the selection, since the focus goes to whichever tab
    // is selected by then.
    RestoreFocus();
    // A focused tab noted here that the change kept waits for nothing.
    if (noted && m_focusRestorePending) {
        m_focusRestorePending = false;
        m_focusRestoreCandidate.reset();
    }
}

void TabStrip::OnItemsViewChanged()
{
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { SelectingItemsControl::OnItemsViewChanged(); });
    // A new view can replace the dragged item, so the drag is cancelled here too, whether or not
    // the base threw.
    Internal::CollectFirstException(failure, [&] { CancelDrag(true); });
    if (failure)
        std::rethrow_exception(failure);
    RestoreFocus();
}

// ---- Keyboard ----

void TabStrip::OnKeyDown(KeyboardEventArgs& args)
{
    if (args.IsHandled() || !ComputeIsEffectivelyEnabled())
        return;
    const Key key = args.GetKey();
    const KeyModifiers modifiers = args.GetModifiers();
    // Escape is taken only during a drag; otherwise it stays unhandled for others to use.
    if (key == Key::Escape && m_isDragging) {
        CancelDrag(true);
        args.SetHandled();
        return;
    }
    // The modifiers must match exactly, so Control+Alt+Tab is not taken. Control alone moves
    // forward and adding Shift moves back. If no other tab can be selected, the key stays
    // unhandled.
    if (key == Key::Tab && (modifiers == KeyModifier::Control || modifiers == (KeyModifier::Control | KeyModifier::Shift))) {
        if (MoveSelection(modifiers == KeyModifier::Control))
            args.SetHandled();
        return;
    }
    // Handled only if there was a closable tab to ask, so the key otherwise passes on.
    if (key == Key::F4 && modifiers == KeyModifier::Control && CloseSelectedTab())
        args.SetHandled();
}

bool TabStrip::MoveSelection(bool forward)
{
    const std::int32_t count = TabStripClampIndex(GetItemsView().GetCount());
    const std::int32_t last = count - 1;
    // Fewer than two tabs leave nowhere to move.
    if (last < 1)
        return false;
    // Selection handlers may drop the last other reference to the strip.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    const std::int32_t selected = GetSelectedIndex();
    std::int32_t candidate = selected;
    // Without a valid selection the start lies just outside the range: forward steps from -1 to 0,
    // backward wraps from 0 to the last tab.
    if (selected < 0 || selected > last)
        candidate = forward ? -1 : 0;
    // Steps with wrap-around past disabled or hidden tabs. With four tabs, 2 selected and 3
    // disabled, forward tries 3, then 0 and selects 0. Coming back to the selected tab means there
    // is no other candidate, and the count bounds the loop when nothing was selected.
    for (std::int32_t tried = 0; tried < count; ++tried) {
        candidate = forward ? (candidate >= last ? 0 : candidate + 1) : (candidate <= 0 ? last : candidate - 1);
        if (candidate == selected)
            return false;
        const std::shared_ptr<Control> container = ContainerFromIndex(static_cast<std::uint64_t>(candidate));
        // A tab without a container cannot be checked and counts as selectable; it is skipped only
        // when a container shows it to be disabled or hidden.
        if (container != nullptr && !(container->ComputeIsEffectivelyEnabled() && container->GetIsVisible()))
            continue;
        ScrollIntoView(static_cast<std::uint64_t>(candidate));
        return SelectIndex(candidate);
    }
    return false;
}

bool TabStrip::CloseSelectedTab()
{
    const std::int32_t selected = GetSelectedIndex();
    if (selected < 0)
        return false;
    const auto tab = std::dynamic_pointer_cast<TabViewItem>(ContainerFromIndex(static_cast<std::uint64_t>(selected)));
    // The cast is null for a plain strip item or an unrealised tab, so only a realised TabViewItem
    // that is closable and enabled is asked to close.
    if (tab == nullptr || !tab->GetIsClosable() || !tab->ComputeIsEffectivelyEnabled())
        return false;
    tab->RequestClose();
    return true;
}

// Finds where navigation starts: the focused container itself, then the nearest tab around the
// focused element, such as a button inside a header, then the strip's current index and finally
// the selected one. The result can be negative.
std::int64_t TabStrip::CurrentNavigationIndex(Control* focused) const
{
    if (focused != nullptr) {
        const std::int64_t index = IndexFromContainer(*focused);
        if (index >= 0)
            return index;
        for (Visual* visual = focused; visual != nullptr; visual = visual->GetVisualParent()) {
            if (auto* tab = dynamic_cast<TabStripItem*>(visual))
                return IndexFromContainer(*tab);
        }
    }
    const std::int32_t current = GetCurrentIndex();
    return current >= 0 ? current : GetSelectedIndex();
}

NavigationOverrideResult TabStrip::Navigate(const NavigationRequest& request)
{
    const std::int32_t count = TabStripClampIndex(GetItemsView().GetCount());
    const std::int64_t current = CurrentNavigationIndex(request.current);
    // With no usable start there is no target; the first field still tells an empty strip from one
    // that has tabs.
    if (current < 0 || current >= count)
        return { count > 0, nullptr };
    const std::int32_t last = count - 1;
    const auto index = static_cast<std::int32_t>(current);
    // Arrow navigation stops at the ends, unlike MoveSelection, which wraps: with four tabs, index
    // 3 has 3 as its next and 0 has 0 as its previous.
    const std::int32_t previous = std::max(index - 1, 0);
    const std::int32_t next = std::min(index + 1, last);
    const bool rightToLeft = GetFlowDirection() == FlowDirection::RightToLeft;
    std::int32_t target = 0;
    // Left and Right follow the screen, so they swap in right-to-left layouts: from index 1, Left
    // gives 2 there and 0 otherwise. Up, Down, First and Last follow item order and do not swap.
    switch (request.direction) {
    case NavigationDirection::Left:
        target = rightToLeft ? next : previous;
        break;
    case NavigationDirection::Right:
        target = rightToLeft ? previous : next;
        break;
    case NavigationDirection::Up:
        target = previous;
        break;
    case NavigationDirection::Down:
        target = next;
        break;
    case NavigationDirection::First:
        target = 0;
        break;
    case NavigationDirection::Last:
        target = last;
        break;
    default:
        return {};
    }
    // Held because selecting can run handlers that release the strip while this method is still
    // using it.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // Scrolling comes first, as the target may have no container until it is brought into view. If
    // it still has none, the selection is left alone.
    ScrollIntoView(static_cast<std::uint64_t>(target));
    const std::shared_ptr<Control> container = ContainerFromIndex(static_cast<std::uint64_t>(target));
    if (container == nullptr)
        return { true, nullptr };
    SelectIndex(target);
    return { true, container.get() };
}

// ---- Focus restoration ----

bool TabStrip::HoldsFocusWithin(const Visual& element) const
{
    IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot());
    FocusManager* focus = root != nullptr ? root->GetFocusManager() : nullptr;
    if (focus == nullptr)
        return false;
    for (Visual* visual = focus->GetFocusedElement(); visual != nullptr; visual = visual->GetVisualParent()) {
        if (visual == &element)
            return true;
    }
    return false;
}

// A removed tab leaves the panel before it is cleared, and the focus with
// it: the tab holding the focus is noted while it still does.
void TabStrip::OnItemsChanging(std::span<const ItemsChange> changes)
{
    SelectingItemsControl::OnItemsChanging(changes);
    // An earlier note, such as one from OnTabClosing, is kept: it names the tab the restore is
    // already waiting for.
    if (m_focusRestorePending)
        return;
    const bool removes = std::any_of(changes.begin(), changes.end(), [](const ItemsChange& change) {
        return change.Kind == ItemsChangeKind::Remove || change.Kind == ItemsChangeKind::Replace;
    });
    // When nothing is removed or replaced the root stays null, which leads to the early return
    // below and saves the walk.
    IInputRoot* root = removes ? VisualTree::GetHostInputRoot(GetVisualRoot()) : nullptr;
    FocusManager* focus = root != nullptr ? root->GetFocusManager() : nullptr;
    if (focus == nullptr)
        return;
    for (Visual* visual = focus->GetFocusedElement(); visual != nullptr; visual = visual->GetVisualParent()) {
        auto* tab = dynamic_cast<TabStripItem*>(visual);
        // A tab that is not one of this strip's containers, for instance one in a nested strip, is
        // passed over and the walk goes on outwards.
        if (tab == nullptr || IndexFromContainer(*tab) < 0)
            continue;
        m_focusRestoreCandidate = std::static_pointer_cast<TabStripItem>(tab->shared_from_this());
        m_focusRestorePending = true;
        // Tells OnItemsChanged that the note was made for this change, so it can be dropped if the
        // tab turns out to stay.
        m_focusNotedBeforeRemoval = true;
        return;
    }
}

void TabStrip::OnTabClosing(TabStripItem& tab)
{
    // Covers focus anywhere in the strip, not just in the closing tab, but only when the selected
    // tab closes. This note is not tied to one change of items: it stays pending until the tab has
    // left.
    if (IndexFromContainer(tab) != GetSelectedIndex() || !HoldsFocusWithin(*this))
        return;
    m_focusRestoreCandidate = std::static_pointer_cast<TabStripItem>(tab.shared_from_this());
    m_focusRestorePending = true;
}

void TabStrip::RestoreFocus()
{
    if (!m_focusRestorePending)
        return;
    // While the noted tab is still a container the removal has not happened, so the note is left
    // for a later call. A candidate that has been destroyed counts as gone.
    if (const std::shared_ptr<TabStripItem> candidate = m_focusRestoreCandidate.lock();
        candidate != nullptr && IndexFromContainer(*candidate) >= 0)
        return;
    // Cleared before any focus is moved, so handlers that lead back here find nothing pending.
    m_focusRestorePending = false;
    m_focusRestoreCandidate.reset();
    IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot());
    FocusManager* focus = root != nullptr ? root->GetFocusManager() : nullptr;
    const std::int32_t selected = GetSelectedIndex();
    // Focus that has already landed elsewhere is respected; the strip takes it only when no
    // element has it and a valid tab is selected.
    if (focus == nullptr || focus->GetFocusedElement() != nullptr || !IsValidIndex(selected))
        return;
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // Brings the selected tab into view so that it can have a container to receive the focus; if
    // it has none, the focus stays empty.
    ScrollIntoView(static_cast<std::uint64_t>(selected));
    if (const std::shared_ptr<Control> container = ContainerFromIndex(static_cast<std::uint64_t>(selected)))
        focus->Focus(container.get(), 1, KeyModifier::None);
}

} // namespace Tovalin
