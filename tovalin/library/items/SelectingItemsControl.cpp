/*
 * Turns requests to select items into a committed selection model and tells listeners and
 * containers about it. Clicks, keys and direct calls edit a copy of the model and store its
 * selection as the request property. That property change builds a plan from the model in force;
 * applying the plan swaps the model in and completing it announces the difference. Changes inside
 * the items take a second route, which either stores a new request or commits directly. A version
 * counter ties the routes together: it grows with each commit, so a plan prepared before another
 * commit gives way. Handlers run during announcements and may select again, so code after a
 * notification must reread the state.
 */
#include "tovalin/library/items/SelectingItemsControl.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ISelectable.h"
#include "tovalin/library/items/ItemsChange.h"
#include "tovalin/library/items/ItemsSourceView.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/TextSearchState.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/SelectionInput.h"
#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/SetAndRestore.h"

#include <climits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr const char* kSelectingItemsControlNoSource = "SelectingItemsControl has no committed items source.";
// Above this many changed indices every realised container is refreshed
// instead of looking each index up.
constexpr std::uint64_t kSelectingItemsControlLookupLimit = 32;

// Narrows a 64-bit item index to the int the model uses. Indices above INT_MAX have no int form
// and become -1, so 2147483648 gives -1 while 2147483647 passes unchanged.
int SelectingItemsControlIndexOf(std::uint64_t index)
{
    return index > static_cast<std::uint64_t>(INT_MAX) ? -1 : static_cast<int>(index);
}

} // namespace

SelectingItemsControl::SelectingItemsControl() { RegisterClassHandlers(); }

SelectingItemsControl::~SelectingItemsControl() { m_textSearch.reset(); }

// ---- Properties and events ----

const StyledProperty<Selection>& SelectingItemsControl::SelectionRequestProperty()
{
    static const auto& property = *StyledProperty<Selection>::Register<SelectingItemsControl>("SelectionRequest",
        StyledPropertyMetadata<Selection>(Selection {}, PropertyFlags { .DefaultBindingMode = 1 }));
    return property;
}

// The default is false for the class itself and true for ListBox and ComboBox. Both overrides are
// added inside the initializer of the static, so no caller can get the property before they are in
// place.
const StyledProperty<bool>& SelectingItemsControl::IsTextSearchEnabledProperty()
{
    static const auto& property = []() -> const StyledProperty<bool>& {
        const auto* registered = StyledProperty<bool>::Register<SelectingItemsControl>(
            "IsTextSearchEnabled", StyledPropertyMetadata<bool>(false));
        registered->AddOwner<ListBox>(StyledPropertyMetadata<bool>(true), &typeid(SelectingItemsControl));
        registered->AddOwner<ComboBox>(StyledPropertyMetadata<bool>(true), &typeid(SelectingItemsControl));
        return *registered;
    }();
    return property;
}

// Registered with a getter only: the value is read from the committed model, and a change has to
// go through the selection request.
const DirectProperty<SelectingItemsControl, int>& SelectingItemsControl::SelectedIndexProperty()
{
    static const auto& property = *DirectProperty<SelectingItemsControl, int>::Register(
        "SelectedIndex", [](const SelectingItemsControl& control) { return control.m_model.GetSelectedIndex(); });
    return property;
}

const DirectProperty<SelectingItemsControl, ContentValue>& SelectingItemsControl::SelectedItemProperty()
{
    static const auto& property = *DirectProperty<SelectingItemsControl, ContentValue>::Register(
        "SelectedItem", [](const SelectingItemsControl& control) { return control.m_model.GetSelectedItem(); });
    return property;
}

RoutedEvent<SelectingItemsControl, SelectionChangedEventArgs>* SelectingItemsControl::SelectionChangedEvent()
{
    static auto* const event = RoutedEvent<SelectingItemsControl, SelectionChangedEventArgs>::Register(
        "SelectingItemsControl.SelectionChanged", RoutingStrategies::Bubble);
    return event;
}

// Runs for each constructed control, but the static local lets the registration happen once per
// process. Without it every new instance would add another class handler and one typed character
// would be handled several times.
void SelectingItemsControl::RegisterClassHandlers()
{
    static const bool registered = [] {
        Control::TextInputEvent()->RegisterClassHandler<SelectingItemsControl>(
            [](SelectingItemsControl& control, TextInputEventArgs& args) { control.OnTextInput(args); },
            RoutingStrategies::Bubble);
        return true;
    }();
    (void)registered;
}

int SelectingItemsControl::GetSelectedIndex() const
{
    return GetBoxedValue(SelectedIndexProperty()).Unbox<int>();
}

ContentValue SelectingItemsControl::GetSelectedItem() const
{
    return GetBoxedValue(SelectedItemProperty()).Unbox<ContentValue>();
}

// Stores the request with SetValue, whereas SelectIndex and its siblings use SetCurrentValue. The
// index is not checked against the items here; that is left to the model when the request is
// applied.
void SelectingItemsControl::SetSelectedIndex(int index)
{
    SetValue(SelectionRequestProperty(), index == -1 ? Selection {} : Selection::FromIndex(index));
}

// The item is turned into an index at the time of the call, using the control's own item equality.
// The request therefore remembers a position, not the item.
void SelectingItemsControl::SetSelectedItem(const ContentValue& item)
{
    if (item.IsEmpty()) {
        SetValue(SelectionRequestProperty(), Selection {});
        return;
    }
    const std::int64_t index = GetItemsView().IndexOf(
        item, [this](const ContentValue& a, const ContentValue& b) { return ItemsEqual(a, b); });
    SetValue(SelectionRequestProperty(), index < 0 ? Selection {} : Selection::FromIndex(static_cast<int>(index)));
}

Selection SelectingItemsControl::GetSelectionRequest() const { return GetValue<Selection>(SelectionRequestProperty()); }

void SelectingItemsControl::SetSelectionRequest(Selection request)
{
    SetValue(SelectionRequestProperty(), std::move(request));
}

SelectionMode SelectingItemsControl::GetSelectionMode() const
{
    return GetValue<SelectionMode>(SelectionModeProperty());
}

void SelectingItemsControl::SetSelectionMode(SelectionMode mode) { SetValue(SelectionModeProperty(), mode); }

bool SelectingItemsControl::IsMultipleSelection() const { return GetSelectionMode() == SelectionMode::Multiple; }

bool SelectingItemsControl::GetIsTextSearchEnabled() const { return GetValue<bool>(IsTextSearchEnabledProperty()); }

void SelectingItemsControl::SetIsTextSearchEnabled(bool value) { SetValue(IsTextSearchEnabledProperty(), value); }

// Reads the model directly instead of going through a property, so the owner thread is verified
// here.
int SelectingItemsControl::GetCurrentIndex() const
{
    VerifyOwnerThread(GetOwnerThreadId());
    return m_model.GetCurrentIndex();
}

IndexRangeSet SelectingItemsControl::GetSelectionRanges() const
{
    VerifyOwnerThread(GetOwnerThreadId());
    return m_model.GetRanges();
}

// ---- Requests ----

void SelectingItemsControl::RequestSelectionOf(const SelectionModel& planned)
{
    // Only the selection of the planned model is handed on; the model itself is discarded. The
    // property change then plans again from m_model through PrepareEffectiveValueChange, which
    // keeps a single path for commit and announcement.
    SetCurrentValue(SelectionRequestProperty(), ValueBox::Box(planned.ToSelection()));
}

// The gate for the index-based requests: with three items 0, 1 and 2 pass, while -1 and 3 do not.
// It is virtual, so an override also changes which requests and keyboard targets are accepted.
bool SelectingItemsControl::IsValidIndex(int index) const
{
    return index >= 0 && static_cast<std::uint64_t>(index) < GetItemsView().GetCount();
}

// A negative index is a request to clear and answers true, while an index past the end answers
// false and changes nothing. With three items, 3 is refused and -1 clears as far as the mode lets
// the model do so.
bool SelectingItemsControl::SelectIndex(int index)
{
    if (index >= 0 && !IsValidIndex(index))
        return false;
    SelectionModel planned = m_model;
    if (index < 0)
        planned.Clear(GetSelectionMode(), GetItemsView());
    else
        planned.ApplyRequest(Selection::FromIndex(index), GetSelectionMode(), GetItemsView());
    RequestSelectionOf(planned);
    return true;
}

bool SelectingItemsControl::SelectContainer(Control& container)
{
    const std::int64_t index = IndexFromContainer(container);
    // This check has to come before the call: a control that has no index here would otherwise
    // reach SelectIndex as a negative number and clear the selection.
    if (index < 0 || index > INT_MAX)
        return false;
    return SelectIndex(static_cast<int>(index));
}

bool SelectingItemsControl::SelectRange(int anchor, int index)
{
    if (!IsValidIndex(anchor) || !IsValidIndex(index))
        return false;
    // Starts from an empty model rather than a copy of m_model, so no earlier range can survive
    // into the request.
    SelectionModel planned;
    planned.SelectRange(anchor, index, GetSelectionMode(), GetItemsView());
    RequestSelectionOf(planned);
    return true;
}

bool SelectingItemsControl::ExtendSelectionRange(int anchor, int index)
{
    if (!IsValidIndex(anchor) || !IsValidIndex(index))
        return false;
    // Outside Multiple mode there is nothing to join the range to, so the call falls back to
    // replacing the selection under the mode in force.
    if (!IsMultipleSelection())
        return SelectRange(anchor, index);
    SelectionModel planned = m_model;
    planned.SelectRange(anchor, index, SelectionMode::Multiple, GetItemsView());
    RequestSelectionOf(planned);
    return true;
}

// In Multiple mode only the given index flips and the others stay. In the other modes a selected
// item is cleared and an unselected one replaces the selection, except that AlwaysSelected
// requests the same item again instead of clearing it.
bool SelectingItemsControl::ToggleIndex(int index)
{
    if (!IsValidIndex(index))
        return false;
    const SelectionMode mode = GetSelectionMode();
    const bool selected = m_model.IsSelected(index);
    if (mode == SelectionMode::Multiple) {
        SelectionModel planned = m_model;
        if (selected)
            planned.Deselect(index, mode, GetItemsView());
        else
            planned.SelectAdditional(index, mode, GetItemsView());
        RequestSelectionOf(planned);
        return true;
    }
    const bool clears = selected && mode != SelectionMode::AlwaysSelected;
    SetCurrentValue(SelectionRequestProperty(), ValueBox::Box(clears ? Selection {} : Selection::FromIndex(index)));
    return true;
}

bool SelectingItemsControl::SelectAdditional(int index)
{
    if (!IsValidIndex(index))
        return false;
    SelectionModel planned = m_model;
    planned.SelectAdditional(index, GetSelectionMode(), GetItemsView());
    RequestSelectionOf(planned);
    return true;
}

bool SelectingItemsControl::Deselect(int index)
{
    if (!IsValidIndex(index))
        return false;
    SelectionModel planned = m_model;
    planned.Deselect(index, GetSelectionMode(), GetItemsView());
    RequestSelectionOf(planned);
    return true;
}

bool SelectingItemsControl::SelectAll()
{
    // Selection handlers may drop the last other reference to the control.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    if (IsMultipleSelection()) {
        SelectionModel planned = m_model;
        planned.SelectAll(SelectionMode::Multiple, GetItemsView());
        RequestSelectionOf(planned);
    }
    // The result describes the state after handlers have run: true when something is selected or
    // there was nothing to select. Outside Multiple mode nothing is requested, so an existing
    // selection is enough for true.
    return GetSelectedIndex() != -1 || GetItemsView().GetCount() == 0;
}

bool SelectingItemsControl::ClearSelection()
{
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    SetCurrentValue(SelectionRequestProperty(), ValueBox::Box(Selection {}));
    // AlwaysSelected may keep an item in spite of the empty request, so a remaining selection
    // counts as success in that mode.
    return GetSelectedIndex() == -1 || GetSelectionMode() == SelectionMode::AlwaysSelected;
}

// Writes to the model without a request or a plan, so no property change or selection event is
// raised. An index outside the items becomes -1, and false means that there is no source or that
// the model did not take the change.
bool SelectingItemsControl::MoveCurrent(int index)
{
    if (!GetItemsView().HasSource())
        return false;
    if (!m_model.SetCurrentIndex(IsValidIndex(index) ? index : -1, GetItemsView()))
        return false;
    // The version has to grow although the selected items stay the same. A plan copied from the
    // model before this move would otherwise overwrite the new current index when applied.
    ++m_selectionVersion;
    InvalidateItemsPanel();
    return true;
}

// Picks the fixed end of a range. A current index that was moved away from the selected one wins,
// then the model's anchor, then the current index, then the selected index. With item 2 selected
// and the current index moved to 5, the answer is 5. Each candidate is checked against the items,
// and the fallback is returned if none holds.
int SelectingItemsControl::GetRangeAnchor(int fallback) const
{
    const int current = m_model.GetCurrentIndex();
    if (current != m_model.GetSelectedIndex() && IsValidIndex(current))
        return current;
    if (IsValidIndex(m_model.GetAnchorIndex()))
        return m_model.GetAnchorIndex();
    if (IsValidIndex(current))
        return current;
    if (IsValidIndex(m_model.GetSelectedIndex()))
        return m_model.GetSelectedIndex();
    return fallback;
}

bool SelectingItemsControl::ScrollSelectionIntoView()
{
    const int selected = GetSelectedIndex();
    if (selected == -1)
        return false;
    const std::uint64_t count = GetItemsView().GetCount();
    // When all of several items are selected, the view stays where it is instead of jumping to the
    // one selected index, and the call still counts as a success.
    if (IsMultipleSelection() && count > 1 && m_model.GetRanges().GetSelectedCount() == count)
        return true;
    return ScrollIntoView(static_cast<std::uint64_t>(selected));
}

// ---- Input ----

bool SelectingItemsControl::OnContainerSelectionRequest(Control& container, RoutedEventArgs& args)
{
    // Returning false leaves the event unhandled, so it can go on to others. An event that was
    // already handled is not selected on a second time.
    if (args.IsHandled() || !IsSelectionTrigger(args))
        return false;
    const std::int64_t index = IndexFromContainer(container);
    if (index < 0 || index > INT_MAX)
        return false;
    return HandleSelectionRequest(static_cast<int>(index), args);
}

// Chooses one operation from the modifiers, which count only in Multiple mode. A valid index marks
// the event as handled whatever the chosen operation returns; an invalid one leaves it untouched.
bool SelectingItemsControl::HandleSelectionRequest(int index, RoutedEventArgs& args)
{
    if (!IsValidIndex(index))
        return false;
    const bool multiple = IsMultipleSelection();
    const bool range = multiple && IsRangeSelectionModifier(args);
    const bool toggle = multiple && IsToggleSelectionModifier(args);
    const auto* pointer = dynamic_cast<const PointerEventArgs*>(&args);
    // A right press on an item that is already selected only moves the current index. With items 1
    // to 3 selected, a right press on 2 keeps all three; on an unselected item it goes on to the
    // branches below like other input.
    if (pointer != nullptr && pointer->GetButton() == PointerButton::Right && m_model.IsSelected(index))
        MoveCurrent(index);
    else if (range && toggle)
        ExtendSelectionRange(GetRangeAnchor(index), index);
    else if (range)
        SelectRange(GetRangeAnchor(index), index);
    else if (toggle)
        ToggleIndex(index);
    else
        SelectIndex(index);
    args.SetHandled();
    return true;
}

// Finds the target index from the direction, scrolls to it, changes the selection or the current
// index and returns the target's container. An empty list, or a direction with no case below,
// returns a default result and changes nothing.
NavigationOverrideResult SelectingItemsControl::NavigateFromKeyboard(const NavigationRequest& request)
{
    const std::uint64_t count = GetItemsView().GetCount();
    if (count == 0)
        return {};
    // The last index is capped at INT_MAX because the model counts in int. Ten items give 9; a
    // count of 3000000000 gives INT_MAX, which is still a valid index.
    const int last = count > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(count - 1);
    const NavigationDirection direction = request.direction;
    int start = -1;
    // The starting point is the container given in the request, then the model's current index,
    // then its selected index. Each later source is used only if the one before gave a negative
    // index.
    if (request.current != nullptr) {
        const std::int64_t containerIndex = IndexFromContainer(*request.current);
        start = containerIndex > INT_MAX ? -1 : static_cast<int>(containerIndex);
    }
    if (start < 0)
        start = m_model.GetCurrentIndex();
    if (start < 0)
        start = m_model.GetSelectedIndex();

    int target = 0;
    // With no starting point, directions that lead backwards enter at the last item and the rest
    // at the first. Of ten items, Up lands on 9 and Down on 0.
    if (start < 0) {
        const bool towardsEnd = direction == NavigationDirection::Previous || direction == NavigationDirection::Up
            || direction == NavigationDirection::Last;
        target = towardsEnd ? last : 0;
    } else {
        switch (direction) {
        case NavigationDirection::Next:
        case NavigationDirection::Previous:
            // From a known item these two directions pick no target here, so the selection stays
            // as it is.
            return { true, nullptr };
        case NavigationDirection::Up:
            target = start > 0 ? start - 1 : 0;
            break;
        case NavigationDirection::Down:
            // The ends clamp instead of wrapping: with ten items, Down from 9 stays at 9, and Up
            // from 0 stays at 0.
            target = start < last ? start + 1 : last;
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
    }
    if (!IsValidIndex(target))
        return { true, nullptr };

    // Selection handlers may drop the last other reference to the control.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // Scrolling comes before the container lookup at the end, since a target outside the realised
    // items may have no container until it is brought into view.
    ScrollIntoView(static_cast<std::uint64_t>(target));
    const bool multiple = IsMultipleSelection();
    const bool toggle = IsToggleSelectionModifier(static_cast<KeyModifiers>(request.modifiers), request.roles);
    if (multiple && IsRangeSelectionModifier(static_cast<KeyModifiers>(request.modifiers))) {
        if (toggle)
            ExtendSelectionRange(GetRangeAnchor(target), target);
        else
            SelectRange(GetRangeAnchor(target), target);
    } else if (multiple && toggle) {
        // The toggle modifier lets the keyboard travel without selecting, unlike
        // HandleSelectionRequest, where it flips the item. The moved index later serves
        // GetRangeAnchor as the start of a range.
        MoveCurrent(target);
    } else {
        SelectIndex(target);
    }
    const std::shared_ptr<Control> container = ContainerFromIndex(static_cast<std::uint64_t>(target));
    return { true, container.get() };
}

// ---- Preparing and committing ----

bool SelectingItemsControl::RequiresPreparedChange(const PropertyBase& property) const
{
    // Properties are compared by address. This pair must match the one handled in
    // PrepareEffectiveValueChange, because a property missing here would not ask for a selection
    // plan.
    if (&property == &SelectionRequestProperty() || &property == &SelectionModeProperty())
        return true;
    return ItemsControl::RequiresPreparedChange(property);
}

// Guards the paths that resolve a selection against the items. It throws before the model or the
// version is touched, so a failure leaves the committed selection as it was.
const IItemsSource& SelectingItemsControl::RequireCommittedSource() const
{
    if (!GetItemsView().HasSource())
        throw std::logic_error(kSelectingItemsControlNoSource);
    return GetItemsView();
}

std::unique_ptr<PropertyObject::PreparedEffectiveValueChange> SelectingItemsControl::PrepareEffectiveValueChange(
    const PropertyChangedEventArgs& args)
{
    const bool requestChanges = args.property == &SelectionRequestProperty();
    if (!requestChanges && args.property != &SelectionModeProperty())
        return ItemsControl::PrepareEffectiveValueChange(args);
    // The items-source plan carries the selection of the new source.
    if (IsItemsSourceChangePending())
        return nullptr;
    // The property that is changing takes its new value from the arguments, and the other one is
    // read from the control. A change of mode thus applies the existing request again under the
    // new mode.
    const Selection request = requestChanges ? args.newValue.Unbox<Selection>() : GetSelectionRequest();
    const SelectionMode mode = requestChanges ? GetSelectionMode() : args.newValue.Unbox<SelectionMode>();
    const IItemsSource& source = RequireCommittedSource();
    // Work is done on a copy, so an exception from ApplyRequest or a cancelled change leaves
    // m_model unchanged. The delta is kept with the plan for the later announcement.
    SelectionModel planned = m_model;
    SelectionDelta delta = planned.ApplyRequest(request, mode, source);
    return std::make_unique<SelectionChangePlan>(*this, std::move(planned), std::move(delta), nullptr);
}

std::unique_ptr<PropertyObject::PreparedEffectiveValueChange> SelectingItemsControl::PrepareItemsSourceReplacement(
    const IItemsSource& snapshot, std::unique_ptr<ItemsSourceChangePlan> plan)
{
    // A new source clears the selection unless the request changes with it.
    const Selection request
        = IsPropertyChangePending(SelectionRequestProperty()) ? GetSelectionRequest() : Selection {};
    SelectionModel planned = m_model;
    // The request is resolved against the incoming snapshot rather than GetItemsView, because its
    // indices must fit the new items.
    SelectionDelta delta = planned.ApplyRequest(request, GetSelectionMode(), snapshot);
    return std::make_unique<SelectionChangePlan>(*this, std::move(planned), std::move(delta), std::move(plan));
}

// Commits when the request property does not change and so no plan is made. The model and the
// version are set before the announcement, so handlers already read the new selection.
void SelectingItemsControl::CommitDirectly(SelectionModel&& planned, const SelectionDelta& delta)
{
    m_model = std::move(planned);
    ++m_selectionVersion;
    AnnounceSelectionChange(delta);
}

// ---- Announcing ----

void SelectingItemsControl::AnnounceSelectionChange(const SelectionDelta& delta)
{
    // Handlers may drop the last other reference to the control.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // The new index is read from the model, while the old one comes from the delta, which alone
    // still knows the state before the commit.
    const int newIndex = m_model.GetSelectedIndex();
    const bool indexChanged = newIndex != delta.OldSelectedIndex;
    const bool itemChanged = !(delta.OldSelectedItem == delta.NewSelectedItem);
    // A failing listener must not leave the containers or the other listeners
    // behind the committed model: every step runs, the first failure is rethrown.
    std::exception_ptr held;
    if (indexChanged) {
        Internal::CollectFirstException(held, [&] {
            ValidateDirectPropertyChange(SelectedIndexProperty(), typeid(int));
            RaiseDirectPropertyChanged(
                SelectedIndexProperty(), ValueBox::Box(int(delta.OldSelectedIndex)), ValueBox::Box(int(newIndex)));
        });
    }
    if (itemChanged) {
        Internal::CollectFirstException(held, [&] {
            ValidateDirectPropertyChange(SelectedItemProperty(), typeid(ContentValue));
            RaiseDirectPropertyChanged(SelectedItemProperty(), ValueBox::Box(ContentValue(delta.OldSelectedItem)),
                ValueBox::Box(ContentValue(delta.NewSelectedItem)));
        });
    }
    if (indexChanged || itemChanged)
        InvalidateVisual();
    // Runs even if the selected index and item are unchanged. In Multiple mode, adding item 7
    // while 2 remains the selected index still has to mark the container of 7.
    Internal::CollectFirstException(held, [&] { UpdateContainerStates(delta); });
    if (delta.FocusChanged)
        InvalidateItemsPanel();
    if (delta.Changed)
        Internal::CollectFirstException(held, [&] { RaiseSelectionChanged(delta); });
    Internal::RethrowIfFailed(held);
}

// Each container takes its state from the model rather than from the delta: a
// handler of "SelectedIndex" may already have committed a newer selection.
void SelectingItemsControl::UpdateContainerStates(const SelectionDelta& delta)
{
    std::exception_ptr failure;
    // Twenty removed and thirteen added indices make 33 and refresh all realised containers;
    // exactly 32 are still looked up one by one.
    if (delta.Added.GetSelectedCount() + delta.Removed.GetSelectedCount() > kSelectingItemsControlLookupLimit) {
        for (const std::shared_ptr<Visual>& realized : GetRealizedContainers()) {
            if (auto* container = dynamic_cast<Control*>(realized.get())) {
                Internal::CollectFirstException(
                    failure, [&] { SetContainerSelected(*container, IsContainerSelected(*container)); });
            }
        }
        Internal::RethrowIfFailed(failure);
        return;
    }
    for (const IndexRangeSet* set : { &delta.Removed, &delta.Added }) {
        for (const IndexRange& range : set->GetRanges()) {
            // The end test sits inside the loop because the range includes its end. A condition of
            // index <= range.End would overflow the int when the range ends at INT_MAX.
            for (int index = range.Start;; ++index) {
                // Indices without a realised container are skipped. They get their state from
                // OnContainerPrepared once a container is made for them.
                if (const std::shared_ptr<Control> container = ContainerFromIndex(static_cast<std::uint64_t>(index))) {
                    Internal::CollectFirstException(
                        failure, [&] { SetContainerSelected(*container, m_model.IsSelected(index)); });
                }
                if (index == range.End)
                    break;
            }
        }
    }
    Internal::RethrowIfFailed(failure);
}

// A delta with no added or removed indices, the same index and an equal item raises nothing. The
// event carries the delta's values, so it describes this one change even if a handler has since
// committed another.
void SelectingItemsControl::RaiseSelectionChanged(const SelectionDelta& delta)
{
    const bool itemsEqual = delta.OldSelectedItem == delta.NewSelectedItem;
    if (delta.Removed.GetRanges().empty() && delta.Added.GetRanges().empty() && delta.NewSelectedIndex == delta.OldSelectedIndex
        && itemsEqual)
        return;
    SelectionChangedEventArgs args(delta.OldSelectedIndex, delta.NewSelectedIndex, ContentValue(delta.OldSelectedItem),
        ContentValue(delta.NewSelectedItem), IndexRangeSet(delta.Removed), IndexRangeSet(delta.Added));
    RaiseEvent(SelectionChangedEvent(), args);
}

void SelectingItemsControl::InvalidateItemsPanel()
{
    if (const std::shared_ptr<Panel> panel = GetItemsPanel())
        panel->InvalidateVisual();
}

// ---- Items ----

void SelectingItemsControl::OnItemsChanged(std::span<const ItemsChange> changes)
{
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    ResetTextSearch();
    const ItemsSourceView& view = GetItemsView();
    const std::uint64_t version = view.GetVersion();
    bool skipped = false;
    if (changes.size() == 1 && changes[0].Kind == ItemsChangeKind::Reset) {
        // Complete passes the address of this stamp to the source plan. A lone Reset whose view
        // version equals a nonzero stamp is skipped, as the plan has already settled the
        // selection: stamp 7 at version 7 skips, at version 8 it does not. Zero means that no
        // stamp is set, and a lone Reset uses the stamp up either way.
        skipped = m_resetSkipStamp != 0 && m_resetSkipStamp == version;
        m_resetSkipStamp = 0;
    } else if (m_resetSkipStamp != version) {
        m_resetSkipStamp = 0;
    }
    SelectionDelta delta;
    if (view.HasSource() && !skipped) {
        SelectionModel planned = m_model;
        // The changes are applied to the selection in force, not to the old request, whose indices
        // may no longer point to the same items. If the settled selection differs from the
        // request, the request is updated and commits through a plan; otherwise the model is
        // committed directly.
        delta = planned.ApplyItemsChanges(changes, GetSelectionMode(), view);
        Selection settled = planned.ToSelection();
        // The selection is settled before the base class updates its containers.
        if (!(settled == GetSelectionRequest()))
            SetCurrentValue(SelectionRequestProperty(), ValueBox::Box(std::move(settled)));
        else
            CommitDirectly(std::move(planned), delta);
    }
    {
        // The counter tells OnItemsViewChanged that a call arriving from within the base class
        // belongs to this change. SetAndRestore puts the old value back even when the base class
        // throws.
        const Internal::SetAndRestore nesting(m_itemsChangeNesting, m_itemsChangeNesting + 1);
        ItemsControl::OnItemsChanged(changes);
    }
    // Handlers have run by now, so the hook is called only if the same index is still selected and
    // the view has not changed again since this method began.
    if (delta.SelectedItemRefreshed && GetSelectedIndex() == delta.NewSelectedIndex
        && GetItemsView().GetVersion() == version)
        OnSelectedItemRefreshed();
}

void SelectingItemsControl::OnItemsViewChanged()
{
    ResetTextSearch();
    ItemsControl::OnItemsViewChanged();
    // During OnItemsChanged the selection is already settled, and during a source replacement the
    // plan brings it along. Applying the stored request in either case would do the work twice.
    if (m_itemsChangeNesting != 0 || IsItemsSourceChangePending())
        return;
    const IItemsSource& source = RequireCommittedSource();
    SelectionModel planned = m_model;
    const SelectionDelta delta = planned.ApplyRequest(GetSelectionRequest(), GetSelectionMode(), source);
    CommitDirectly(std::move(planned), delta);
}

void SelectingItemsControl::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ItemsControl::OnPropertyChanged(args);
    if (args.property == &IsTextSearchEnabledProperty())
        ResetTextSearch();
}

// The search state may not exist yet, in which case there is nothing to reset.
void SelectingItemsControl::ResetTextSearch()
{
    if (m_textSearch != nullptr)
        m_textSearch->Reset();
}

// ---- Containers ----

void SelectingItemsControl::OnContainerPrepared(Control& container, const ContentValue& item, std::uint64_t index)
{
    ItemsControl::OnContainerPrepared(container, item, index);
    SetContainerSelected(container, m_model.IsSelected(SelectingItemsControlIndexOf(index)));
}

void SelectingItemsControl::OnContainerIndexChanged(Control& container, std::uint64_t oldIndex, std::uint64_t newIndex)
{
    ItemsControl::OnContainerIndexChanged(container, oldIndex, newIndex);
    // Selection is kept by index, so a container that moves must take the state of its new place.
    // OnItemsChanged settles the model before the base class runs, so the lookup already matches
    // the new items.
    SetContainerSelected(container, m_model.IsSelected(SelectingItemsControlIndexOf(newIndex)));
}

void SelectingItemsControl::ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index)
{
    ItemsControl::ClearContainerForItem(container, item, index);
    // The mark is removed so that a container used again for another item does not start out
    // looking selected.
    SetContainerSelected(container, false);
}

bool SelectingItemsControl::IsContainerSelected(Control& container)
{
    const std::int64_t index = IndexFromContainer(container);
    return index >= 0 && index <= INT_MAX && m_model.IsSelected(static_cast<int>(index));
}

void SelectingItemsControl::SetContainerSelected(Control& container, bool selected)
{
    // Containers that do not implement ISelectable are left alone without an error.
    if (auto* selectable = dynamic_cast<ISelectable*>(&container))
        selectable->SetIsSelected(selected);
}

void SelectingItemsControl::OnSelectedItemRefreshed() { }

void SelectingItemsControl::OnSelectionStateChanged() { }

ItemSelectionState SelectingItemsControl::GetItemSelectionState(std::uint64_t index) const
{
    const int at = SelectingItemsControlIndexOf(index);
    // The early return also keeps -1 out of the comparisons below: a model without a current or
    // anchor index may report -1, and an oversized index would then appear to match it.
    if (at < 0)
        return {};
    return { m_model.IsSelected(at), at == m_model.GetCurrentIndex(), at == m_model.GetAnchorIndex() };
}

// Despite the name, this returns the version counter, which grows with commits and moves of the
// current index. It is not the number of selected items; GetSelectionRanges leads to that.
std::uint64_t SelectingItemsControl::GetSelectionCount() const { return m_selectionVersion; }

void SelectingItemsControl::SetItemEqualityComparer(ItemEqualityComparer comparer)
{
    ItemsControl::SetItemEqualityComparer(std::move(comparer));
}

std::shared_ptr<AutomationPeer> SelectingItemsControl::OnCreateAutomationPeer()
{
    return CreateSelectingAutomationPeer(*this, AutomationControlType::List, "SelectingItemsControl");
}

// ---- SelectionChangePlan ----

SelectingItemsControl::SelectionChangePlan::SelectionChangePlan(SelectingItemsControl& control,
    SelectionModel planned, SelectionDelta delta, std::unique_ptr<ItemsControl::PreparedItemsSourceChange> inner)
    : m_control(control)
    , m_planned(std::move(planned))
    , m_delta(std::move(delta))
    , m_version(control.m_selectionVersion)
    , m_inner(std::move(inner))
{
}

SelectingItemsControl::SelectionChangePlan::~SelectionChangePlan() = default;

// A source replacement is applied first, so the model never holds indices for items that are not
// yet in place. The model is then swapped in silently; notifications wait for Complete.
void SelectingItemsControl::SelectionChangePlan::Apply()
{
    if (m_inner != nullptr)
        m_inner->Apply();
    // Another change committed since this plan was made: it stands.
    if (m_version != m_control.m_selectionVersion)
        return;
    m_control.m_model = std::move(m_planned);
    // The number taken here lets Complete see whether the commit is still the latest. A plan made
    // at version 4 commits as 5; if another commit reached 5 first, the plan leaves the model
    // alone and this field stays 0.
    m_committedVersion = ++m_control.m_selectionVersion;
}

// The plan's own part needs no undoing because it only changed copies; only the source plan has to
// be told.
void SelectingItemsControl::SelectionChangePlan::Cancel()
{
    if (m_inner != nullptr)
        m_inner->Cancel();
}

void SelectingItemsControl::SelectionChangePlan::Complete()
{
    SelectingItemsControl& control = m_control;
    // Zero means that Apply gave way to another commit, and a different number means that a newer
    // commit followed. In both cases the plan no longer speaks for the selection.
    const bool current = m_committedVersion != 0 && m_committedVersion == control.m_selectionVersion;
    const bool reconcile = m_inner != nullptr && current;
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] {
        // Only a source replacement can leave the request out of step with the model, and if yet
        // another replacement is pending, its plan will bring its own selection.
        if (!reconcile || control.IsItemsSourceChangePending())
            return;
        // The request shows the selection that the new items allowed.
        Selection committed = control.m_model.ToSelection();
        if (!(committed == control.GetSelectionRequest()))
            control.SetCurrentValue(SelectionRequestProperty(), ValueBox::Box(std::move(committed)));
    });
    Internal::CollectFirstException(failure, [&] {
        if (m_committedVersion != 0 && m_committedVersion == control.m_selectionVersion)
            control.AnnounceSelectionChange(m_delta);
    });
    Internal::CollectFirstException(failure, [&] {
        // The source plan publishes even if an earlier step failed or this selection plan is out
        // of date, because the items were replaced all the same. The skip stamp is passed only if
        // the plan's own selection took effect; otherwise a Reset is worked through in
        // OnItemsChanged.
        if (m_inner != nullptr)
            m_inner->Publish(reconcile ? &control.m_resetSkipStamp : nullptr);
    });
    Internal::RethrowIfFailed(failure);
}

} // namespace Tovalin
