/*
 * Runs a tab drag on the strip, from pointer capture to the request that ends it. BeginDrag
 * captures the pointer and notes the tab, DragMove keeps the reorder target and the auto-scroll
 * direction current, and DragRelease turns the outcome into a reorder or tear-off request. A set
 * m_dragPointer means a drag is under way, and moves, releases and capture losses of other
 * pointers are ignored. Pointer positions are compared with bounds in root coordinates. EndDrag
 * resets the state before Completed or Cancelled is raised, so their handlers see an idle strip.
 */
#include "tovalin/library/items/TabStrip.h"

#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/items/TabStripItem.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/IVisualRoot.h"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace Tovalin {
namespace {

// An offset this close to either end counts as being at the end, so a rounding remainder starts no
// scroll that has nowhere to go.
constexpr double TabDragScrollSlack = 0.5;

// Climbs the logical parents from the source itself, so a press on content inside a tab finds that
// tab; null when there is none.
TabStripItem* TabDragFindTab(LogicalObject* source)
{
    for (LogicalObject* element = source; element != nullptr; element = element->GetLogicalParent()) {
        if (auto* tab = dynamic_cast<TabStripItem*>(element))
            return tab;
    }
    return nullptr;
}

// A button inside a tab (its close button) never starts a drag.
bool TabDragStartsOnButton(LogicalObject* source, const TabStripItem& tab)
{
    // A source that is not a visual gives null here and counts as not on a button. The walk stops
    // at the tab, so buttons further out do not matter.
    auto* visual = dynamic_cast<Visual*>(source);
    for (; visual != nullptr && visual != &tab; visual = visual->GetVisualParent()) {
        if (dynamic_cast<ButtonBase*>(visual) != nullptr)
            return true;
    }
    return false;
}

Rect TabDragBoundsInRoot(const Visual& visual) { return visual.TransformRectToRoot(visual.GetLocalBounds()); }

} // namespace

bool TabStrip::IsAutoScrollTimerRunning() const { return m_autoScrollTimer != nullptr && m_autoScrollTimer->IsRunning(); }

void TabStrip::SetAutoScrollScheduler(DispatcherTimer::DelayedCallbackScheduler scheduler)
{
    // Read only when a timer is created: a timer that already exists keeps its old scheduler until
    // EndDrag drops it.
    m_autoScrollScheduler = std::move(scheduler);
}

void TabStrip::RaiseDragState(TabDragState state, ContentValue item, std::int64_t index, Point position)
{
    TabDragEventArgs args(std::move(item), index, position, state);
    RaiseEvent(TabDragStateChangedEvent(), args);
}

// ---- Begin, move, release ----

void TabStrip::BeginDrag(PointerEventArgs& args)
{
    if ((!GetCanReorderTabs() && !GetCanTearOffTabs()) || m_dragPointer != nullptr)
        return;
    TabStripItem* tab = TabDragFindTab(args.GetSource());
    if (tab == nullptr)
        return;
    // A negative index means that the tab found is not a container of this strip.
    const std::int64_t index = IndexFromContainer(*tab);
    if (index < 0 || TabDragStartsOnButton(args.GetSource(), *tab))
        return;
    Pointer* pointer = args.GetPointer();
    // Capture comes after the other checks and before any state is set, so a refusal leaves
    // nothing to undo.
    if (pointer == nullptr || !pointer->Capture(this))
        return;

    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    const auto shared = std::static_pointer_cast<TabStripItem>(tab->shared_from_this());
    m_dragPointer = pointer;
    m_draggedTab = shared;
    // The dragged tab is its own first target, so a release without a move finds equal indexes and
    // requests no reorder.
    m_reorderTarget = shared;
    m_reorderTargetIndex = static_cast<std::int32_t>(std::min<std::int64_t>(index, std::numeric_limits<std::int32_t>::max()));
    m_lastDragPosition = args.GetPosition();
    m_draggedItem = GetItemsView().GetAt(static_cast<std::uint64_t>(index));
    m_dragStartIndex = index;
    m_isDragging = true;
    tab->SetPseudoClass("dragging", true);

    args.SetHandled();
    try {
        RaiseDragState(TabDragState::Started, m_draggedItem, m_dragStartIndex, m_lastDragPosition);
    } catch (...) {
        // A handler that throws from Started must not leave the pointer captured or the tab marked
        // as dragged.
        EndDrag(true);
        throw;
    }
}

void TabStrip::DragMove(PointerEventArgs& args)
{
    if (m_dragPointer == nullptr || args.GetPointer() != m_dragPointer)
        return;
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    const Point position = args.GetPosition();
    // Auto-scroll ticks and the Cancelled event have no position of their own and use this one.
    m_lastDragPosition = position;
    // Outside the strip there is no target and no scrolling; coming back near it lets
    // UpdateReorderTarget pick a target afresh.
    if (GetCanTearOffTabs() && IsInTearOffZone(position)) {
        ClearReorderTarget();
        StopAutoScroll();
    } else if (GetCanReorderTabs()) {
        UpdateReorderTarget(position);
        UpdateAutoScroll(position);
    }
    args.SetHandled();
    RaiseDragState(TabDragState::Moved, m_draggedItem, m_dragStartIndex, position);
}

void TabStrip::DragRelease(PointerEventArgs& args)
{
    if (m_dragPointer == nullptr || args.GetPointer() != m_dragPointer || args.GetButton() != PointerButton::Left)
        return;
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    const std::shared_ptr<TabStripItem> tab = m_draggedTab.lock();
    // Looked up again, because the items may have changed since the drag began; -1 when the tab is
    // gone. These locals are taken before EndDrag clears the members.
    const std::int64_t draggedIndex = tab != nullptr ? IndexFromContainer(*tab) : -1;
    const std::int64_t targetIndex = m_reorderTargetIndex;
    const Point position = args.GetPosition();
    ContentValue item = m_draggedItem;
    const std::int64_t startIndex = m_dragStartIndex;
    const bool tearOff = GetCanTearOffTabs() && IsInTearOffZone(position);

    EndDrag(true);
    args.SetHandled();
    RaiseDragState(TabDragState::Completed, item, startIndex, position);

    // Counted after Completed, whose handlers may have changed the items.
    const std::uint64_t count = GetItemsView().GetCount();
    const auto isValid = [count](std::int64_t index) { return index >= 0 && static_cast<std::uint64_t>(index) < count; };
    // The index must still hold the dragged item; otherwise a request would name the wrong one, so
    // none is raised.
    const bool stillThere = isValid(draggedIndex) && ItemsEqual(GetItemsView().GetAt(static_cast<std::uint64_t>(draggedIndex)), item);
    if (tearOff) {
        if (stillThere) {
            TabTearOffRequestedEventArgs request(std::move(item), draggedIndex, position);
            RaiseEvent(TabTearOffRequestedEvent(), request);
        }
        return;
    }
    // A target of -1, left by a visit to the tear-off zone, fails isValid. Dragging tab 1 until
    // tab 3 is nearest requests a move from 1 to 3.
    if (GetCanReorderTabs() && stillThere && isValid(targetIndex) && targetIndex != draggedIndex) {
        TabReorderRequestedEventArgs request(std::move(item), draggedIndex, targetIndex);
        RaiseEvent(TabReorderRequestedEvent(), request);
    }
}

void TabStrip::OnPointerCaptureLost(PointerEventArgs& args)
{
    // The capture is already gone, so it is not released again. EndDrag clears m_dragPointer
    // before it releases, so a loss that it causes does not match here.
    if (m_dragPointer != nullptr && args.GetPointer() == m_dragPointer)
        CancelDrag(false);
}

// ---- Geometry ----

bool TabStrip::IsInTearOffZone(Point position) const
{
    if (GetVisualRoot() == nullptr)
        return false;
    const Rect bounds = TabDragBoundsInRoot(*this);
    // With TearOffDistance 10 and a strip from y 0 to 32, a pointer at y 42 is still inside and
    // one at 43 is in the zone.
    return position.x < bounds.Left() - TearOffDistance || position.x > bounds.Right() + TearOffDistance
        || position.y < bounds.Top() - TearOffDistance || position.y > bounds.Bottom() + TearOffDistance;
}

// Only the horizontal distance to each tab's centre counts; the first wins a tie.
std::int32_t TabStrip::FindNearestTab(Point position) const
{
    const std::uint64_t count = GetItemsView().GetCount();
    std::int32_t nearest = -1;
    double best = std::numeric_limits<double>::infinity();
    for (std::uint64_t index = 0; index < count && index <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
         ++index) {
        const auto tab = std::dynamic_pointer_cast<TabStripItem>(ContainerFromIndex(index));
        // Items without a tab container in the visual tree have no bounds to measure. When no tab
        // qualifies, the result stays -1.
        if (tab == nullptr || tab->GetVisualRoot() == nullptr)
            continue;
        const Rect bounds = TabDragBoundsInRoot(*tab);
        // For tabs 100 wide starting at 0, 100 and 200, x 160 gives distances 110, 10 and 90, so
        // index 1; x 100 ties the first two and gives 0.
        const double distance = std::abs(position.x - (bounds.x + bounds.width / 2.0));
        if (distance < best) {
            best = distance;
            nearest = static_cast<std::int32_t>(index);
        }
    }
    return nearest;
}

void TabStrip::ClearReorderTarget()
{
    if (const std::shared_ptr<TabStripItem> target = m_reorderTarget.lock())
        target->SetPseudoClass("reordertarget", false);
    m_reorderTarget.reset();
    m_reorderTargetIndex = -1;
}

void TabStrip::UpdateReorderTarget(Point position)
{
    const std::int32_t nearest = FindNearestTab(position);
    // When no tab can be measured, the previous target stays.
    if (nearest < 0 || nearest == m_reorderTargetIndex)
        return;
    // Must come before the new target is stored, since it sets the index back to -1.
    ClearReorderTarget();
    const auto tab = std::dynamic_pointer_cast<TabStripItem>(ContainerFromIndex(static_cast<std::uint64_t>(nearest)));
    m_reorderTargetIndex = nearest;
    m_reorderTarget = tab;
    if (tab != nullptr && tab != m_draggedTab.lock())
        tab->SetPseudoClass("reordertarget", true);
}

// ---- Auto-scroll ----

void TabStrip::StopAutoScroll()
{
    // The timer object is kept, so that entering an edge zone again in the same drag only restarts
    // it.
    m_autoScrollDirection = 0;
    if (m_autoScrollTimer != nullptr)
        m_autoScrollTimer->Stop();
}

void TabStrip::UpdateAutoScroll(Point position)
{
    if (m_scrollViewer == nullptr || m_scrollViewer->GetVisualRoot() == nullptr)
        return;
    const Rect viewport = TabDragBoundsInRoot(*m_scrollViewer);
    const double overflow = GetScrollOverflow();
    const double offset = m_scrollViewer->GetOffset().x;
    std::int32_t direction = 0;
    // In a viewport from 0 to 300, x up to 28 scrolls left and x from 272 scrolls right. With an
    // overflow of 200, the right zone acts only while the offset is below 199.5.
    if (position.x <= viewport.Left() + AutoScrollEdge && offset > TabDragScrollSlack)
        direction = -1;
    else if (position.x >= viewport.Right() - AutoScrollEdge && offset < overflow - TabDragScrollSlack)
        direction = 1;
    if (direction == 0) {
        StopAutoScroll();
        return;
    }
    // Moves within one zone add no steps of their own.
    if (direction == m_autoScrollDirection && IsAutoScrollTimerRunning())
        return;
    m_autoScrollDirection = direction;
    // The first step is taken at once, without waiting for a tick.
    ScrollLine(direction);
    if (m_scrollViewer->GetOffset().x == offset) {
        StopAutoScroll();
        return;
    }
    // The row has moved under the pointer, so another tab may now be nearest.
    UpdateReorderTarget(m_lastDragPosition);
    StartAutoScrollTimer();
}

void TabStrip::StartAutoScrollTimer()
{
    if (m_autoScrollTimer == nullptr) {
        const IVisualRoot* root = GetVisualRoot();
        const DispatcherHandle* dispatcher = root != nullptr ? root->GetDispatcher() : nullptr;
        // Without a dispatcher no timer runs, and each further move in the zone scrolls one line
        // instead.
        if (dispatcher == nullptr)
            return;
        m_autoScrollTimer = std::make_unique<DispatcherTimer>(*dispatcher, m_autoScrollScheduler);
        m_autoScrollTimer->SetInterval(AutoScrollIntervalMs);
        // A drag-state handler may drop the last other reference to the strip.
        m_autoScrollTimer->SetCallback([weak = weak_from_this()] {
            if (const std::shared_ptr<LogicalObject> self = weak.lock())
                static_cast<TabStrip&>(*self).OnAutoScrollTick();
        });
    }
    m_autoScrollTimer->Start();
}

void TabStrip::OnAutoScrollTick()
{
    if (m_isDragging && m_scrollViewer != nullptr && m_autoScrollDirection != 0) {
        const double offset = m_scrollViewer->GetOffset().x;
        ScrollLine(m_autoScrollDirection);
        // The timer goes on only while steps still move the row; at the end of the row, or with no
        // drag, it stops.
        if (m_scrollViewer->GetOffset().x != offset) {
            UpdateReorderTarget(m_lastDragPosition);
            return;
        }
    }
    StopAutoScroll();
}

// ---- Ending ----

void TabStrip::CancelDrag(bool releaseCapture)
{
    // No drag ran, so the state is reset without a Cancelled event.
    if (!m_isDragging) {
        EndDrag(releaseCapture);
        return;
    }
    ContentValue item = m_draggedItem;
    const std::int64_t startIndex = m_dragStartIndex;
    const Point position = m_lastDragPosition;
    EndDrag(releaseCapture);
    RaiseDragState(TabDragState::Cancelled, std::move(item), startIndex, position);
}

void TabStrip::EndDrag(bool releaseCapture) noexcept
{
    m_autoScrollDirection = 0;
    // The timer and the pointer are taken out of the members first, so code reached from the calls
    // below finds no drag to act on.
    std::unique_ptr<DispatcherTimer> timer = std::move(m_autoScrollTimer);
    Pointer* pointer = std::exchange(m_dragPointer, nullptr);
    m_reorderTargetIndex = -1;
    // The method is noexcept, so an exception that escaped would end the program.
    try {
        if (timer != nullptr)
            timer->Stop();
        timer.reset();
        if (const std::shared_ptr<TabStripItem> dragged = m_draggedTab.lock())
            dragged->SetPseudoClass("dragging", false);
        if (const std::shared_ptr<TabStripItem> target = m_reorderTarget.lock())
            target->SetPseudoClass("reordertarget", false);
    } catch (...) {
        // The state is reset whatever a pseudo-class handler does.
    }
    m_draggedTab.reset();
    m_reorderTarget.reset();
    m_draggedItem = ContentValue {};
    m_dragStartIndex = 0;
    m_isDragging = false;
    if (releaseCapture && pointer != nullptr) {
        try {
            // Capture that has since passed to another element is left alone.
            if (pointer->GetCaptured() == this)
                pointer->ReleaseCapture();
        } catch (...) {
        }
    }
}

} // namespace Tovalin
