/*
 * Turns Tab, arrow, Home and End keys into focus changes below a root visual. HandleKeyDown maps
 * the key to a direction, passes a request to NavigateTab or NavigateDirectional, and marks the
 * key handled when the outcome reports a move. Tab steps through sorted lists of stops, read from
 * a snapshot that is rebuilt when version counters change; the other keys try explicit targets, a
 * navigable container and then tree order or layout geometry. Both paths ask navigation overrides
 * first. Overrides and focus handlers may release controls, so strong references are held around
 * those calls.
 */
#include "tovalin/controls/FocusNavigation.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/tree/InteractiveRoute.h"
#include "tovalin/tree/TreeVersion.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace Tovalin {

namespace {

using TabOrder = std::vector<TabStopEntry>;

// Numbers taken on entering and leaving a visual in a depth-first walk. A descendant's pair lies
// strictly inside its ancestor's, so comparing numbers tells whether a stop comes before, inside
// or after a subtree.
struct TreePosition {
    std::int32_t enter = 0;
    std::int32_t exit = 0;
};

bool IsTabDirection(NavigationDirection direction)
{
    return direction == NavigationDirection::Next || direction == NavigationDirection::Previous;
}

// Shift alone affects the direction, and only for Tab: Shift+Tab gives Previous, while Tab with
// other modifiers still gives Next. For the remaining keys the modifiers merely travel on in the
// request to overrides and the focus call.
std::optional<NavigationDirection> NavigationDirectionForKey(Key key, KeyModifiers modifiers)
{
    switch (key) {
    case Key::Tab:
        return (modifiers & KeyModifier::Shift) != 0 ? NavigationDirection::Previous : NavigationDirection::Next;
    case Key::Home:
        return NavigationDirection::First;
    case Key::End:
        return NavigationDirection::Last;
    case Key::Left:
        return NavigationDirection::Left;
    case Key::Right:
        return NavigationDirection::Right;
    case Key::Up:
        return NavigationDirection::Up;
    case Key::Down:
        return NavigationDirection::Down;
    default:
        return std::nullopt;
    }
}

// Whether the ancestor is the visual itself or on its visual-parent chain.
bool IsVisualSelfOrAncestor(const Visual* ancestor, const Visual* visual)
{
    for (const Visual* step = visual; step != nullptr; step = step->GetVisualParent()) {
        if (step == ancestor)
            return true;
    }
    return false;
}

// The element first, then its interactive parents; the first that passes.
template <class Predicate>
LogicalObject* FindOnInteractiveRoute(LogicalObject* element, Predicate&& accepts)
{
    if (element == nullptr)
        return nullptr;
    if (accepts(element))
        return element;
    InteractiveRouteIterator parents(element);
    for (LogicalObject* step = parents.Current(); step != nullptr; step = parents.Next()) {
        if (accepts(step))
            return step;
    }
    return nullptr;
}

// Shares ownership of the control during calls that may run handlers. Null passes through, so
// callers can hold an optional control without checking it.
std::shared_ptr<Control> StrongControl(Control* control)
{
    if (control == nullptr)
        return nullptr;
    return std::static_pointer_cast<Control>(control->GetSharedSelf());
}

struct FoundNavigationOverride {
    IKeyboardNavigationOverride* navigationOverride = nullptr;
    Control* control = nullptr;
};

// Finds the nearest element on the route that is both an override and a control. Overrides at or
// above skipChainOf are passed over, because focus moving from there does not enter them: from
// inside panel P to a candidate in P's child Q, P is skipped and Q can still be asked.
FoundNavigationOverride FindNavigationOverride(LogicalObject* start, const Visual* skipChainOf = nullptr)
{
    FoundNavigationOverride found;
    FindOnInteractiveRoute(start, [&](LogicalObject* element) {
        auto* navigationOverride = dynamic_cast<IKeyboardNavigationOverride*>(element);
        auto* control = dynamic_cast<Control*>(element);
        if (navigationOverride == nullptr || control == nullptr)
            return false;
        if (skipChainOf != nullptr && IsVisualSelfOrAncestor(control, skipChainOf))
            return false;
        found = { navigationOverride, control };
        return true;
    });
    return found;
}

NavigationOverrideResult AskNavigationOverride(const FoundNavigationOverride& found, NavigationRequest request,
    std::int32_t origin)
{
    // The override may detach or release its own control.
    const std::shared_ptr<Control> keepAlive = StrongControl(found.control);
    // The request is a copy, so the origin set here does not reach the caller's request, which is
    // used again for the entering override.
    request.origin = origin;
    return found.navigationOverride->Navigate(request);
}

// Depth first over visual children, the root first: every control that can take focus.
void CollectFocusableControls(Visual& visual, const FocusManager& focusManager, std::vector<Control*>& result)
{
    if (auto* control = dynamic_cast<Control*>(&visual); control != nullptr && focusManager.CanFocus(control))
        result.push_back(control);
    for (const std::shared_ptr<Visual>& child : visual.GetVisualChildren()) {
        if (child != nullptr)
            CollectFocusableControls(*child, focusManager, result);
    }
}

// Last takes the back of the tree walk, any other direction the front. Leaving out the excluded
// control keeps the search from returning the element that already has focus; a null exclusion
// removes nothing.
Control* FindFirstOrLastFocusable(Visual& root, NavigationDirection direction, const FocusManager& focusManager,
    const Control* excluded)
{
    std::vector<Control*> focusable;
    CollectFocusableControls(root, focusManager, focusable);
    std::erase(focusable, excluded);
    if (focusable.empty())
        return nullptr;
    return direction == NavigationDirection::Last ? focusable.back() : focusable.front();
}

// Layout bounds in the root's coordinates; empty when they cannot be transformed.
Rect LayoutBoundsInNavigationRoot(const Visual& visual, const Visual& root)
{
    // These bounds are relative to the parent, so the parent's transform, not the visual's own,
    // maps them to the root. The root itself keeps its parent-relative bounds.
    const Rect bounds = visual.ComputeLayoutBoundsInParent();
    const Visual* parent = visual.GetVisualParent();
    if (&visual == &root || parent == nullptr)
        return bounds;
    Matrix transform;
    if (!parent->TryGetTransformToVisual(root, transform))
        return Rect {};
    return transform.TransformBounds(bounds);
}

// Also filters out the empty rectangle that stands for a failed transform.
bool HasPositiveArea(const Rect& rect)
{
    return rect.width > 0.0 && rect.height > 0.0;
}

// Lower is nearer; nullopt when the candidate does not lie in the direction.
std::optional<double> DirectionalScore(const Rect& current, const Rect& candidate, NavigationDirection direction)
{
    double distance = 0.0;
    bool crossIsVertical = true;
    switch (direction) {
    case NavigationDirection::Left:
        distance = current.x - candidate.Right();
        break;
    case NavigationDirection::Right:
        distance = candidate.x - current.Right();
        break;
    case NavigationDirection::Up:
        distance = current.y - candidate.Bottom();
        crossIsVertical = false;
        break;
    case NavigationDirection::Down:
        distance = candidate.y - current.Bottom();
        crossIsVertical = false;
        break;
    default:
        return std::nullopt;
    }
    // Touching edges give distance 0 and still count. A candidate that overlaps the current bounds
    // along the direction has a negative gap and is rejected.
    if (distance < 0.0)
        return std::nullopt;
    const double currentStart = crossIsVertical ? current.y : current.x;
    const double currentSize = crossIsVertical ? current.height : current.width;
    const double candidateStart = crossIsVertical ? candidate.y : candidate.x;
    const double candidateSize = crossIsVertical ? candidate.height : candidate.width;
    const double overlap = std::min(candidateStart + candidateSize, currentStart + currentSize)
        - std::max(candidateStart, currentStart);
    const double centreOffset
        = std::abs((currentStart + currentSize * 0.5) - (candidateStart + candidateSize * 0.5));
    // The gap weighs 100 times the centre offset, and missing overlap on the cross axis adds a
    // large penalty. From a 10 by 10 box at (0, 0) going Right, an equal box at (20, 0) scores 10
    // * 100 + 0 = 1000. One at (12, 30) scores 2 * 100 + 30 + 100000 = 100230 and loses, although
    // its gap is smaller.
    double score = distance * 100.0 + centreOffset;
    if (!(overlap > 0.0))
        score += 100000.0;
    return score;
}

Control* FindNearestInDirection(Visual& root, Control& current, NavigationDirection direction,
    const FocusManager& focusManager)
{
    const Rect currentBounds = LayoutBoundsInNavigationRoot(current, root);
    if (!HasPositiveArea(currentBounds))
        return nullptr;
    std::vector<Control*> focusable;
    CollectFocusableControls(root, focusManager, focusable);
    Control* best = nullptr;
    double bestScore = 0.0;
    for (Control* candidate : focusable) {
        if (candidate == nullptr || candidate == &current)
            continue;
        const Rect bounds = LayoutBoundsInNavigationRoot(*candidate, root);
        if (!HasPositiveArea(bounds))
            continue;
        const std::optional<double> score = DirectionalScore(currentBounds, bounds, direction);
        // Strictly lower: on a tie the earlier element of the walk stays.
        if (score.has_value() && (best == nullptr || *score < bestScore)) {
            best = candidate;
            bestScore = *score;
        }
    }
    return best;
}

const KeyboardNavigation::ControlProperty* ExplicitTargetProperty(NavigationDirection direction)
{
    switch (direction) {
    case NavigationDirection::Left:
        return &KeyboardNavigation::LeftNavigationTargetProperty();
    case NavigationDirection::Right:
        return &KeyboardNavigation::RightNavigationTargetProperty();
    case NavigationDirection::Up:
        return &KeyboardNavigation::UpNavigationTargetProperty();
    case NavigationDirection::Down:
        return &KeyboardNavigation::DownNavigationTargetProperty();
    default:
        return nullptr;
    }
}

// By tab index, then tree order; equal entries keep their order.
void SortTabOrder(TabOrder& order)
{
    const auto tabIndexOf = [](const TabStopEntry& entry) {
        return entry.element != nullptr ? KeyboardNavigation::GetTabIndex(*entry.element) : 0;
    };
    // Given as (tab index, tree position), the entries (1, 2), (0, 5), (0, 3) sort to (0, 3), (0,
    // 5), (1, 2): position matters only between equal tab indexes.
    std::stable_sort(order.begin(), order.end(), [&](const TabStopEntry& left, const TabStopEntry& right) {
        const std::int32_t leftIndex = tabIndexOf(left);
        const std::int32_t rightIndex = tabIndexOf(right);
        if (leftIndex != rightIndex)
            return leftIndex < rightIndex;
        return left.order < right.order;
    });
}

// One step through a sorted order from a found index, or from nowhere.
Control* StepThroughTabOrder(const TabOrder& order, std::optional<std::size_t> index, NavigationDirection direction,
    bool wrap)
{
    if (order.empty())
        return nullptr;
    const bool forward = direction == NavigationDirection::Next;
    // No index means the starting element has no entry. Next then begins at the front and Previous
    // at the back, whether or not wrap is set.
    if (!index.has_value())
        return forward ? order.front().element : order.back().element;
    if (forward) {
        if (*index + 1 < order.size())
            return order[*index + 1].element;
        // With three entries and index 2, Next returns entry 0 when wrapping and null otherwise.
        // Null tells the caller that the sequence has ended.
        return wrap ? order.front().element : nullptr;
    }
    if (*index > 0)
        return order[*index - 1].element;
    return wrap ? order.back().element : nullptr;
}

// A sorted Tab order. An order kept for many presses also indexes the first
// entry of each element and each owner; one used once is searched instead.
struct IndexedTabOrder {
    TabOrder entries;
    bool indexed = false;
    std::unordered_map<const Visual*, std::size_t> byElement;
    std::unordered_map<const Visual*, std::size_t> byOwner;

    void BuildIndex()
    {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            // An existing key is left alone by emplace, so the first entry wins, which is also the
            // answer of the linear search in IndexOf.
            byElement.emplace(entries[index].element, index);
            byOwner.emplace(entries[index].owner, index);
        }
        indexed = true;
    }

    // The owner is the control that put the entry in, the element is what receives focus; they
    // differ when a Once container is represented by a descendant. A null key gives nullopt, which
    // StepThroughTabOrder treats as starting from nowhere.
    std::optional<std::size_t> IndexOf(const Visual* key, bool byOwnerKey) const
    {
        if (key == nullptr)
            return std::nullopt;
        if (!indexed) {
            for (std::size_t index = 0; index < entries.size(); ++index) {
                if ((byOwnerKey ? entries[index].owner : entries[index].element) == key)
                    return index;
            }
            return std::nullopt;
        }
        const auto& lookup = byOwnerKey ? byOwner : byElement;
        const auto found = lookup.find(key);
        if (found == lookup.end())
            return std::nullopt;
        return found->second;
    }
};

// What Tab navigation reads of one root: the tree positions and the sorted
// Tab orders of the root and of its containers, each built on first use. It
// stays current while neither the tree nor anything that decides a Tab stop
// has changed (TreeVersion, FocusOrderVersion), so a window keeps one across
// key presses; any such change anywhere on the thread drops all of it.
class TabOrderSnapshot {
public:
    explicit TabOrderSnapshot(bool keptBetweenPresses)
        : m_keptBetweenPresses(keptBetweenPresses)
    {
    }

    // Drops what was built when the root or a version differs.
    void Prepare(Visual& root, const FocusManager& focusManager)
    {
        // Set even when everything else is current, because orders not built yet will be collected
        // through this manager.
        m_focus = &focusManager;
        // Both versions are read before the walk, so a change made during building leaves an older
        // number stored and the next Prepare rebuilds.
        const std::uint64_t treeVersion = TreeVersion::Current();
        const std::uint64_t focusVersion = FocusOrderVersion::Current();
        // The address alone is not enough: a new root may be allocated where a destroyed one
        // stood, so the weak reference must still be alive. A root without a live weak reference
        // is therefore rebuilt on every call.
        if (m_root == &root && !m_rootLifetime.expired() && m_treeVersion == treeVersion
            && m_focusVersion == focusVersion && m_hasPositions)
            return;
        Clear();
        m_root = &root;
        m_rootLifetime = root.WeakSelf();
        m_treeVersion = treeVersion;
        m_focusVersion = focusVersion;
        ComputeTreePositions(root);
    }

    void Clear()
    {
        m_root = nullptr;
        m_rootLifetime.reset();
        m_hasPositions = false;
        m_positions.clear();
        m_rootOrders.clear();
        m_scopedOrders.clear();
    }

    TreePosition PositionOf(const Visual* visual) const
    {
        const auto found = m_positions.find(visual);
        return found == m_positions.end() ? TreePosition {} : found->second;
    }

    // The stops under the start, sorted; scoped collects a container's own
    // sequence (nested Local containers included).
    const IndexedTabOrder& Sorted(Visual& start, bool scoped)
    {
        // One start can have a root order and a scoped order with different stops, so they are
        // cached apart. References into an unordered_map survive later insertions, so a returned
        // order stays valid until Clear runs.
        auto& orders = scoped ? m_scopedOrders : m_rootOrders;
        if (const auto found = orders.find(&start); found != orders.end())
            return found->second;
        IndexedTabOrder order;
        CollectTabStops(start, scoped, order.entries);
        SortTabOrder(order.entries);
        if (m_keptBetweenPresses)
            order.BuildIndex();
        return orders.emplace(&start, std::move(order)).first->second;
    }

private:
    void ComputeTreePositions(Visual& root)
    {
        // The root takes 0, so its children start at 1. For a root with child A, which has child
        // B: A enters at 1, B enters at 2 and leaves at 3, A leaves at 4, and the root's exit is
        // 5.
        std::int32_t counter = 1;
        for (const std::shared_ptr<Visual>& child : root.GetVisualChildren()) {
            if (child != nullptr)
                NumberSubtree(*child, counter);
        }
        m_positions[&root] = TreePosition { 0, counter };
        m_hasPositions = true;
    }

    void NumberSubtree(const Visual& visual, std::int32_t& counter)
    {
        m_positions[&visual].enter = counter++;
        for (const std::shared_ptr<Visual>& child : visual.GetVisualChildren()) {
            if (child != nullptr)
                NumberSubtree(*child, counter);
        }
        m_positions[&visual].exit = counter++;
    }

    void CollectTabStops(Visual& visual, bool scoped, TabOrder& order) const
    {
        auto* control = dynamic_cast<Control*>(&visual);
        if (control != nullptr && !CollectFromControl(*control, scoped, order))
            return;
        for (const std::shared_ptr<Visual>& child : visual.GetVisualChildren()) {
            if (child != nullptr)
                CollectTabStops(*child, scoped, order);
        }
    }

    // Adds the control's own entries; returns whether its children are visited.
    bool CollectFromControl(Control& control, bool scoped, TabOrder& order) const
    {
        // The control's own entry is added before its mode is examined, so a control with mode
        // None can still be a stop itself. The mode decides what happens to its children.
        const bool isTabStop = m_focus->IsTabFocusable(control);
        const std::int32_t position = PositionOf(&control).enter;
        if (isTabStop)
            order.push_back(TabStopEntry { &control, &control, position });
        switch (KeyboardNavigation::GetTabNavigation(control)) {
        case KeyboardNavigationMode::None:
            return false;
        case KeyboardNavigationMode::Once:
            // A Once container takes at most one place. If it is a tab stop itself, the entry
            // above is that place; otherwise a descendant stands in, with the container as owner
            // so that lookups by owner still find it.
            if (!isTabStop) {
                if (Control* stop = FindOnceContainerStop(control); stop != nullptr)
                    order.push_back(TabStopEntry { stop, &control, position });
            }
            return false;
        case KeyboardNavigationMode::Local:
            // The root order leaves out a Local container's children. A scoped collection includes
            // them, which also lets the container's own order, started at the container itself,
            // reach its contents.
            return scoped;
        default:
            return true;
        }
    }

    // The element last focused inside the container while it can still take
    // focus, else the container's first tab stop.
    Control* FindOnceContainerStop(Control& container) const
    {
        // The remembered element may since have been disabled, hidden or moved elsewhere, so it is
        // checked again. The container itself is refused, because RememberInOnceContainers also
        // records a focused Once control in itself.
        const std::shared_ptr<Control> remembered = KeyboardNavigation::GetTabOnceActiveElement(container);
        if (remembered != nullptr && m_focus->CanFocus(remembered.get())
            && remembered.get() != &container && IsVisualSelfOrAncestor(&container, remembered.get()))
            return remembered.get();
        // Collection starts at the children: starting at the container would meet its Once mode
        // again and recurse without end.
        TabOrder inside;
        for (const std::shared_ptr<Visual>& child : container.GetVisualChildren()) {
            if (child != nullptr)
                CollectTabStops(*child, true, inside);
        }
        SortTabOrder(inside);
        return inside.empty() ? nullptr : inside.front().element;
    }

    const bool m_keptBetweenPresses;
    const FocusManager* m_focus = nullptr;
    const Visual* m_root = nullptr;
    std::weak_ptr<PropertyObject> m_rootLifetime;
    std::uint64_t m_treeVersion = 0;
    std::uint64_t m_focusVersion = 0;
    bool m_hasPositions = false;
    std::unordered_map<const Visual*, TreePosition> m_positions;
    std::unordered_map<const Visual*, IndexedTabOrder> m_rootOrders;
    std::unordered_map<const Visual*, IndexedTabOrder> m_scopedOrders;
};

// The snapshot kept between key presses on this thread. Only the focus
// manager's own eligibility rules are kept: a derived manager may decide
// focus on state no version counts, so its presses rebuild every time.
TabOrderSnapshot* KeptTabOrderSnapshot(Visual& root, const FocusManager& focusManager)
{
    // One slot serves the whole thread, so alternating between two roots rebuilds it each time. A
    // root without a live weak reference could never be recognised again by Prepare, so it is not
    // kept here.
    thread_local TabOrderSnapshot kept(true);
    if (typeid(focusManager) != typeid(FocusManager) || root.WeakSelf().expired())
        return nullptr;
    return &kept;
}

// One Tab key press: the request that every step hands on and the snapshot
// of the root it reads, current at every read.
class TabNavigationPass {
public:
    TabNavigationPass(Visual& root, FocusManager& focusManager, const NavigationRequest& request)
        : m_root(root)
        , m_focus(focusManager)
        , m_request(request)
        , m_snapshot(KeptTabOrderSnapshot(root, focusManager))
    {
        if (m_snapshot == nullptr)
            m_snapshot = &m_ownSnapshot;
    }

    // Prepares on every read, because overrides and focus handlers that ran in between may have
    // changed the tree or started another navigation that refilled the shared snapshot. Orders
    // obtained earlier may be gone after this call.
    TabOrderSnapshot& Snapshot()
    {
        m_snapshot->Prepare(m_root, m_focus);
        return *m_snapshot;
    }

    const IndexedTabOrder& Sorted(Visual& start, bool scoped) { return Snapshot().Sorted(start, scoped); }

    // The nearest control from the element upward, itself first, whose mode is not Continue.
    static Control* FindNavigationContainer(Control* element)
    {
        return static_cast<Control*>(FindOnInteractiveRoute(element, [](LogicalObject* step) {
            auto* control = dynamic_cast<Control*>(step);
            return control != nullptr && KeyboardNavigation::GetTabNavigation(*control) != KeyboardNavigationMode::Continue;
        }));
    }

    // Chooses a target without focusing it, so that NavigateTab can first ask an override that the
    // move would enter.
    Control* FindNextTabStop(Control* current)
    {
        const NavigationDirection direction = m_request.direction;
        Control* container = FindNavigationContainer(current);
        if (container != nullptr && IsContainerMode(KeyboardNavigation::GetTabNavigation(*container))) {
            const KeyboardNavigationMode mode = KeyboardNavigation::GetTabNavigation(*container);
            if (IsScopedMode(mode)) {
                const IndexedTabOrder& order = Sorted(*container, true);
                // Wraps for Cycle alone. In a Contained or Local container, null at either end is
                // what sends NavigateTab on to NavigateWithinContainer.
                return StepThroughTabOrder(order.entries, order.IndexOf(current, false), direction,
                    mode == KeyboardNavigationMode::Cycle);
            }
            // The remaining container modes count as one place in the root order. The step starts
            // from the container's entry, not from the current element inside it.
            const IndexedTabOrder& order = Sorted(m_root, false);
            const std::optional<std::size_t> index = order.IndexOf(container, true);
            // A container that added no entry, such as a Local one that is not a tab stop, has no
            // index to step from, so its tree position decides.
            if (!index.has_value())
                return SelectOutsideContainer(order.entries, *container);
            return StepThroughTabOrder(order.entries, index, direction, true);
        }
        const IndexedTabOrder& order = Sorted(m_root, false);
        return StepThroughTabOrder(order.entries, order.IndexOf(current, false), direction, true);
    }

    bool FocusTabStop(Control* element)
    {
        if (element == nullptr)
            return false;
        // Focus can run handlers that drop the element, which is still needed afterwards to update
        // the Once containers.
        const std::shared_ptr<Control> keepAlive = StrongControl(element);
        if (!m_focus.Focus(element, NavigationMethod::Tab, static_cast<KeyModifiers>(m_request.modifiers)))
            return false;
        RememberInOnceContainers(element);
        return true;
    }

    // Steps past the whole container in the root order and wraps at the ends. With root stops A,
    // K, B, where the container owns K, Next gives B and Previous gives A.
    bool MoveOutOfContainer(Control& container)
    {
        const IndexedTabOrder& order = Sorted(m_root, false);
        const std::optional<std::size_t> index = order.IndexOf(&container, true);
        Control* target = index.has_value() ? StepThroughTabOrder(order.entries, index, m_request.direction, true)
                                            : SelectOutsideContainer(order.entries, container);
        return FocusTabStop(target);
    }

    bool NavigateWithinContainer(Control& container)
    {
        const KeyboardNavigationMode mode = KeyboardNavigation::GetTabNavigation(container);
        const IndexedTabOrder& order = Sorted(container, true);
        // Starts from the live focus, not from the request's current element, since earlier
        // attempts in the same key press may have run handlers that moved it.
        Control* target = StepThroughTabOrder(order.entries, order.IndexOf(m_focus.GetFocusedElement(), false),
            m_request.direction, mode == KeyboardNavigationMode::Cycle);
        if (target != nullptr)
            return FocusTabStop(target);
        // Only a Local container is left at its ends; Contained keeps focus.
        if (mode == KeyboardNavigationMode::Local)
            return MoveOutOfContainer(container);
        return false;
    }

    // Last attempt when no container governs the current element. Since the order wraps, this
    // fails only when the order is empty or the focus manager refuses the target.
    bool NavigateInRoot(Control* current)
    {
        const IndexedTabOrder& order = Sorted(m_root, false);
        Control* target = StepThroughTabOrder(order.entries, order.IndexOf(current, false), m_request.direction, true);
        return FocusTabStop(target);
    }

    // A handled answer: focus its target, or leave the override's control.
    bool ApplyOverrideAnswer(const FoundNavigationOverride& found, const NavigationOverrideResult& answer)
    {
        if (!answer.handled)
            return false;
        // Gives false when the target does not take focus, even though the override handled the
        // request; NavigateTab then goes on to its own choice.
        if (answer.target != nullptr)
            return FocusTabStop(answer.target);
        const std::shared_ptr<Control> keepAlive = StrongControl(found.control);
        return MoveOutOfContainer(*found.control);
    }

    // A mode outside the known ones still ends the search for a container,
    // but the control then scopes nothing: the top-level order applies.
    static bool IsContainerMode(KeyboardNavigationMode mode)
    {
        // The comparison relies on the numeric order of the enumerators: a new mode placed between
        // Cycle and Local becomes a container mode here.
        const auto value = static_cast<std::int32_t>(mode);
        return value >= static_cast<std::int32_t>(KeyboardNavigationMode::Cycle)
            && value <= static_cast<std::int32_t>(KeyboardNavigationMode::Local);
    }

    static bool IsScopedMode(KeyboardNavigationMode mode)
    {
        return mode == KeyboardNavigationMode::Cycle || mode == KeyboardNavigationMode::Contained
            || mode == KeyboardNavigationMode::Local;
    }

private:
    // The first stop after the container's subtree (Next) or the last before it (Previous).
    Control* SelectOutsideContainer(const TabOrder& order, const Visual& container)
    {
        if (order.empty())
            return nullptr;
        // Reads the snapshot directly, because Snapshot() may clear the maps that hold the order
        // being searched. For a root without a live weak reference it would do so on every call.
        const TreePosition position = m_snapshot->PositionOf(&container);
        if (m_request.direction == NavigationDirection::Next) {
            // The search follows tab order but compares tree positions. For a container with enter
            // 4 and exit 9 and sorted stops at 12, 10, 2, Next picks 12 and Previous, searching
            // from the back, picks 2. If nothing lies on the wanted side, the choice wraps to the
            // front or back.
            for (const TabStopEntry& entry : order) {
                if (entry.order > position.exit)
                    return entry.element;
            }
            return order.front().element;
        }
        for (auto entry = order.rbegin(); entry != order.rend(); ++entry) {
            if (entry->order < position.enter)
                return entry->element;
        }
        return order.back().element;
    }

    // The predicate never accepts, so the walk covers the whole route and nested Once containers
    // all remember the same element.
    void RememberInOnceContainers(Control* element)
    {
        const std::shared_ptr<Control> focused = StrongControl(element);
        FindOnInteractiveRoute(element, [&](LogicalObject* step) {
            auto* control = dynamic_cast<Control*>(step);
            if (control != nullptr && KeyboardNavigation::GetTabNavigation(*control) == KeyboardNavigationMode::Once)
                KeyboardNavigation::SetTabOnceActiveElement(*control, focused);
            return false;
        });
    }

    Visual& m_root;
    FocusManager& m_focus;
    NavigationRequest m_request;
    TabOrderSnapshot m_ownSnapshot { false };
    // May point at m_ownSnapshot in this same object, so a copied pass would keep pointing into
    // the one it was copied from.
    TabOrderSnapshot* m_snapshot;
};

// Focus is read after the change, because handlers can redirect it; the reported element may
// differ from the chosen target.
NavigationOutcome NavigationMoved(const FocusManager& focusManager)
{
    return NavigationOutcome { true, focusManager.GetFocusedElement() };
}

// Asks a directional override; a handled answer consumes the key, and its
// target is focused only when it lies inside the root.
bool NavigateThroughOverride(const FoundNavigationOverride& found, const NavigationRequest& request,
    const Visual& root, FocusManager& focusManager)
{
    const std::shared_ptr<Control> keepAlive = StrongControl(found.control);
    const NavigationOverrideResult answer
        = AskNavigationOverride(found, request, NavigationOrigin::ContainingOverride);
    if (!answer.handled)
        return false;
    if (answer.target != nullptr && IsVisualSelfOrAncestor(&root, answer.target)) {
        const std::shared_ptr<Control> target = StrongControl(answer.target);
        // The result is not used: the key counts as consumed even when the target refuses focus.
        focusManager.Focus(answer.target, NavigationMethod::Directional, static_cast<KeyModifiers>(request.modifiers));
    }
    return true;
}

bool FocusDirectionally(Control* element, const NavigationRequest& request, FocusManager& focusManager)
{
    if (element == nullptr)
        return false;
    const std::shared_ptr<Control> keepAlive = StrongControl(element);
    return focusManager.Focus(element, NavigationMethod::Directional, static_cast<KeyModifiers>(request.modifiers));
}

} // namespace

bool FocusNavigation::HandleKeyDown(KeyboardEventArgs& args, LogicalObject* root, FocusManager& focusManager)
{
    if (args.IsHandled())
        return false;
    const std::optional<NavigationDirection> direction = NavigationDirectionForKey(args.GetKey(), args.GetModifiers());
    if (!direction.has_value() || root == nullptr)
        return false;
    NavigationRequest request;
    request.root = root;
    request.current = focusManager.GetFocusedElement();
    request.direction = *direction;
    request.modifiers = args.GetModifiers();
    request.origin = NavigationOrigin::KeyPress;
    request.roles = args.GetModifierRoles();
    const NavigationOutcome outcome = IsTabDirection(*direction) ? NavigateTab(request, focusManager)
                                                                 : NavigateDirectional(request, focusManager);
    // Without a move the event stays unhandled and the key remains available to other handlers,
    // for example at the end of a Contained container.
    if (!outcome.moved)
        return false;
    args.SetHandled(true);
    return true;
}

NavigationOutcome FocusNavigation::NavigateTab(const NavigationRequest& original, FocusManager& focusManager)
{
    auto* root = dynamic_cast<Visual*>(original.root);
    if (!IsTabDirection(original.direction) || root == nullptr)
        return {};
    NavigationRequest request = original;
    // Overrides and focus handlers called below may release the current control while plain
    // pointers to it are still in use.
    const std::shared_ptr<Control> currentHold = StrongControl(request.current);
    const bool currentInside = request.current != nullptr && IsVisualSelfOrAncestor(root, request.current);
    // A focused element outside the root counts as none. The search then begins with an override
    // on the root's route and at the front or back of the root order. This must be settled before
    // the pass copies the request.
    if (!currentInside)
        request.current = nullptr;
    Control* current = request.current;

    TabNavigationPass pass(*root, focusManager, request);

    const FoundNavigationOverride containing
        = FindNavigationOverride(currentInside ? static_cast<LogicalObject*>(current) : root);
    if (containing.navigationOverride != nullptr
        && pass.ApplyOverrideAnswer(containing,
            AskNavigationOverride(containing, request, NavigationOrigin::ContainingOverride)))
        return NavigationMoved(focusManager);

    Control* candidate = pass.FindNextTabStop(current);
    if (candidate != nullptr) {
        const std::shared_ptr<Control> candidateHold = StrongControl(candidate);
        const FoundNavigationOverride entering = FindNavigationOverride(candidate, current);
        if (entering.navigationOverride != nullptr
            && pass.ApplyOverrideAnswer(entering,
                AskNavigationOverride(entering, request, NavigationOrigin::EnteringOverride)))
            return NavigationMoved(focusManager);
        if (pass.FocusTabStop(candidate))
            return NavigationMoved(focusManager);
    }

    // Reached without a candidate or after a refused one. At the last stop of a Local container,
    // Next finds no candidate, NavigateWithinContainer steps again, gets null and moves out; in a
    // Contained container the outcome stays empty.
    if (Control* container = TabNavigationPass::FindNavigationContainer(current);
        container != nullptr && TabNavigationPass::IsContainerMode(KeyboardNavigation::GetTabNavigation(*container))) {
        const std::shared_ptr<Control> containerHold = StrongControl(container);
        const KeyboardNavigationMode mode = KeyboardNavigation::GetTabNavigation(*container);
        const bool moved = TabNavigationPass::IsScopedMode(mode) ? pass.NavigateWithinContainer(*container)
                                                                 : pass.MoveOutOfContainer(*container);
        return moved ? NavigationMoved(focusManager) : NavigationOutcome {};
    }
    return pass.NavigateInRoot(current) ? NavigationMoved(focusManager) : NavigationOutcome {};
}

NavigationOutcome FocusNavigation::NavigateDirectional(const NavigationRequest& original, FocusManager& focusManager)
{
    auto* root = dynamic_cast<Visual*>(original.root);
    const auto value = static_cast<std::int32_t>(original.direction);
    if (value < static_cast<std::int32_t>(NavigationDirection::Left)
        || value > static_cast<std::int32_t>(NavigationDirection::Last) || root == nullptr)
        return {};
    NavigationRequest request = original;
    const NavigationDirection direction = request.direction;
    const std::shared_ptr<Control> currentHold = StrongControl(request.current);
    const bool currentInside = request.current != nullptr && IsVisualSelfOrAncestor(root, request.current);

    std::shared_ptr<Control> candidate;
    if (currentInside) {
        Control* current = request.current;
        const FoundNavigationOverride found = FindNavigationOverride(current);
        if (found.navigationOverride != nullptr && NavigateThroughOverride(found, request, *root, focusManager))
            return NavigationMoved(focusManager);
        if (const KeyboardNavigation::ControlProperty* property = ExplicitTargetProperty(direction);
            property != nullptr) {
            const std::shared_ptr<Control> target = KeyboardNavigation::GetControl(*current, *property);
            if (FocusDirectionally(target.get(), request, focusManager))
                return NavigationMoved(focusManager);
        }
        // Only the nearest navigable container above the current element is asked. If it returns
        // null, outer ones are not tried and the search goes on to the fallback.
        InteractiveRouteIterator parents(current);
        for (LogicalObject* step = parents.Current(); step != nullptr; step = parents.Next()) {
            if (auto* container = dynamic_cast<INavigableContainer*>(step); container != nullptr) {
                candidate = container->GetNavigationTarget(direction, current, false);
                break;
            }
        }
    } else {
        request.current = nullptr;
        const FoundNavigationOverride found = FindNavigationOverride(root);
        if (found.navigationOverride != nullptr && NavigateThroughOverride(found, request, *root, focusManager))
            return NavigationMoved(focusManager);
        // With no current element inside the root, focus enters from the end the movement comes
        // from: Left, Up and Last start at the last focusable control, Right, Down and First at
        // the first.
        const bool towardsEnd = direction == NavigationDirection::Left || direction == NavigationDirection::Up
            || direction == NavigationDirection::Last;
        candidate = StrongControl(FindFirstOrLastFocusable(*root,
            towardsEnd ? NavigationDirection::Last : NavigationDirection::First, focusManager, nullptr));
    }

    if (FocusDirectionally(candidate.get(), request, focusManager))
        return NavigationMoved(focusManager);

    Control* current = request.current;
    // First and Last use tree order and work without a current control. Arrow directions need one
    // to measure from; without it the fallback stays null and nothing moves.
    Control* fallback = nullptr;
    if (direction == NavigationDirection::First || direction == NavigationDirection::Last)
        fallback = FindFirstOrLastFocusable(*root, direction, focusManager, current);
    else if (current != nullptr)
        fallback = FindNearestInDirection(*root, *current, direction, focusManager);
    if (FocusDirectionally(fallback, request, focusManager))
        return NavigationMoved(focusManager);
    return {};
}

std::vector<TabStopEntry> FocusNavigation::CollectSortedTabOrder(Visual& root, FocusManager& focusManager)
{
    // A temporary snapshot serves this single read and leaves the thread's kept one untouched. The
    // entries are copied out before it is destroyed, and their pointers do not keep the elements
    // alive.
    TabOrderSnapshot snapshot(false);
    snapshot.Prepare(root, focusManager);
    return snapshot.Sorted(root, false).entries;
}

} // namespace Tovalin
