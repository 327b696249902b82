/*
 * Holds the panel that shows an owner's items and drives the containers in it. A VirtualizingPanel
 * looks after its own containers, while for other panels a RealizedItemCollection in m_realized
 * does so, and the container methods branch on that. Such work runs in a transaction of the owner,
 * whose kind says whether presentation passes may follow. Owner and panel changes exclude each
 * other through m_inTransition, and m_generation moves on whenever containers change. A scroll
 * request is remembered and tried again after layout until its item is visible, it is dropped, or
 * its attempts run out.
 */
#include "tovalin/library/items/ItemsPresenter.h"

#include "tovalin/controls/IScrollHost.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsChange.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/RealizedItemCollection.h"
#include "tovalin/library/items/VirtualizingPanel.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/SetAndRestore.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

using ItemsPresenterTransactionKind = PresentationTransactionKind;

// Runs work inside a presentation transaction of the owner, or plainly
// without one. A transaction left by an exception ends itself.
template <class Work>
void ItemsPresenterInOwnerTransaction(ItemsControl* owner, ItemsPresenterTransactionKind kind, Work&& work)
{
    if (owner == nullptr) {
        work();
        return;
    }
    // The transaction keeps hold of the control it began on, so work that clears or changes
    // m_owner still has it ended on the right one.
    ItemsControl::PresentationTransaction transaction = owner->BeginPresentationTransaction(kind);
    work();
    transaction.Commit();
}

bool ItemsPresenterAddOverflows(std::uint64_t a, std::uint64_t b) noexcept
{
    // Compares by subtraction, because a + b itself would wrap around. With a two below the
    // maximum, b = 2 still fits and b = 3 is reported as overflow.
    return b > std::numeric_limits<std::uint64_t>::max() - a;
}

// One change's effect on a scroll target; nothing when it loses the target.
std::optional<std::uint64_t> ItemsPresenterMoveTarget(std::uint64_t t, const ItemsChange& change)
{
    const std::uint64_t s = change.OldStartingIndex;
    const std::uint64_t n = change.OldCount;
    switch (change.Kind) {
    case ItemsChangeKind::Add: {
        const std::uint64_t start = change.NewStartingIndex;
        const std::uint64_t count = change.NewCount;
        // A range that would pass the largest index makes no sense for a list, so here and in the
        // cases below the target is given up rather than wrapped to a small index.
        if (ItemsPresenterAddOverflows(start, count))
            return std::nullopt;
        // An insertion at the target itself pushes it along: with start 2 and count 3, t = 1 stays
        // 1 and t = 2 becomes 5.
        if (t < start)
            return t;
        if (ItemsPresenterAddOverflows(t, count))
            return std::nullopt;
        return t + count;
    }
    case ItemsChangeKind::Remove:
        // With s = 2 and n = 3 the items 2, 3 and 4 go: t = 4 is lost, t = 7 becomes 4 and t = 1
        // stays. The overflow test comes first so that s + n is valid in the comparisons.
        if (ItemsPresenterAddOverflows(s, n) || (t >= s && t < s + n))
            return std::nullopt;
        return t >= s + n ? t - n : t;
    case ItemsChangeKind::Replace: {
        const std::uint64_t m = change.NewCount;
        if (ItemsPresenterAddOverflows(s, n) || ItemsPresenterAddOverflows(s, m))
            return std::nullopt;
        // Inside the replaced range a target survives only if the new range is long enough to have
        // an item at its offset. With s = 2, n = 3 and m = 1, t = 2 stays and t = 4 is lost.
        if (t >= s && t < s + n) {
            if (t - s < m)
                return t;
            return std::nullopt;
        }
        if (t < s + n)
            return t;
        // Past the range the target shifts by the difference in length: s = 2, n = 3, m = 1 turns
        // t = 7 into 5. Here t is at least s + n, so t - n cannot go below zero, and m is added
        // only after this check.
        if (ItemsPresenterAddOverflows(t - n, m))
            return std::nullopt;
        return t - n + m;
    }
    case ItemsChangeKind::Move: {
        const std::uint64_t d = change.NewStartingIndex;
        if (n == 0 || s == d)
            return t;
        if (ItemsPresenterAddOverflows(s, n) || ItemsPresenterAddOverflows(d, n))
            return std::nullopt;
        // A target inside the moved block keeps its offset in it: with s = 1, n = 2 and d = 4, t =
        // 2 becomes 5.
        if (t >= s && t < s + n)
            return d + (t - s);
        // For other items the move is a removal followed by an insertion, so d counts positions
        // after the removal. With s = 1, n = 2 and d = 4, t = 5 drops to 3 and stays there, while
        // t = 6 drops to 4 and is pushed back to 6. Swapping the two steps would give wrong
        // indices.
        if (t >= s + n)
            t -= n;
        if (t >= d)
            t += n;
        return t;
    }
    case ItemsChangeKind::Reset:
        // A reset does not say where any item went, so the target cannot be followed.
        return std::nullopt;
    default:
        return t;
    }
}

std::optional<Rect> ItemsPresenterMapRect(const Visual& from, const Rect& rect, const Visual& to)
{
    Matrix transform;
    // Without a transform between the two visuals there is no usable rectangle, and the caller
    // treats the target as not placed yet.
    if (!from.TryGetTransformToVisual(to, transform))
        return std::nullopt;
    return transform.TransformBounds(rect);
}

} // namespace

ItemsPresenter::ItemsPresenter()
{
    SetTemplatedParentDetachedHook(&ItemsPresenter::RunTemplatedParentDetachedHook);
    // A panel exists from the start, because the methods below use m_panel without checking it for
    // null.
    auto panel = std::make_shared<StackPanel>();
    AddChild(panel);
    m_panel = std::move(panel);
}

ItemsPresenter::~ItemsPresenter()
{
    // The owner is told first, so that it does not keep a pointer to a presenter that is going
    // away.
    if (ItemsControl* owner = std::exchange(m_owner, nullptr))
        owner->ForgetItemsPresenter(*this);
    ReleaseContainers();
}

void ItemsPresenter::RunTemplatedParentDetachedHook(LogicalObject& element, LogicalObject&, TemplatedParentBinding&)
{
    // The cast holds because the constructor registers this hook on the presenter itself. The
    // owner is told while m_owner still names it; after that the containers go without any hook,
    // unlike in SetOwner(nullptr).
    auto& presenter = static_cast<ItemsPresenter&>(element);
    if (ItemsControl* owner = presenter.m_owner)
        owner->ForgetItemsPresenter(presenter);
    presenter.ForgetOwner();
}

void ItemsPresenter::ForgetOwner() noexcept
{
    m_owner = nullptr;
    ReleaseContainers();
}

// Drops every container without running a container hook: nothing may call
// back into an owner that is going or gone.
void ItemsPresenter::ReleaseContainers() noexcept
{
    // Moved on here too, so that a caller comparing generations, such as
    // ItemsControl::ScrollIntoView, notices that the containers are gone.
    ++m_generation;
    DropPendingScroll();
    m_scrollHost = nullptr;
    m_scrollHostLifetime.reset();
    m_scrollHostHasLifetime = false;
    try {
        if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(m_panel.get()))
            virtualizing->ForceReset();
        else if (m_realized != nullptr)
            m_realized->Clear();
        else
            m_panel->DetachAllItemContainers();
    } catch (...) {
        // A hook-free release has nobody to report to.
    }
    m_realized.reset();
    m_panel->ForgetItemsPresenter(*this);
}

void ItemsPresenter::DropPendingScroll() noexcept
{
    m_scrollPending = false;
    m_scrollAttempts = 0;
}

bool ItemsPresenter::IsCurrentPanelState(const Panel* panel, const RealizedItemCollection* realized) const noexcept
{
    // Compares the panel and collection noted before a call with those in place after it. Callers
    // hold the panel by shared pointer meanwhile, so its address cannot be reused by another one.
    return m_panel.get() == panel && m_realized.get() == realized;
}

// Panel

void ItemsPresenter::SetItemsPanel(std::shared_ptr<Panel> panel) { ReplaceItemsPanel(std::move(panel), true); }

void ItemsPresenter::ReplaceItemsPanel(std::shared_ptr<Panel> panel, bool isExplicit)
{
    VerifyOwnerThread(*this);
    if (panel == nullptr)
        throw std::invalid_argument("ItemsPresenter items panel cannot be null.");
    // Replacing the panel from inside a container callback would pull the panel away from the very
    // work that made the call.
    if (m_owner != nullptr)
        m_owner->EnsureNotInContainerCallback("ItemsPresenter panel replacement");
    // An explicit replacement would cut into running passes. The owner's own replacements come
    // with isExplicit false, as RunPanelPass makes them inside a transaction.
    if (isExplicit && m_owner != nullptr && m_owner->IsInPresentationTransaction())
        throw std::logic_error("An ItemsPresenter panel cannot be explicitly replaced during an ItemsControl presentation transaction.");
    if (m_inTransition)
        throw std::logic_error("ItemsPresenter owner and panel transitions cannot recursively run.");
    const Internal::SetAndRestore<bool> transition(m_inTransition, true);
    // Setting the same panel again only changes whether it counts as explicit; its containers stay
    // untouched.
    if (panel == m_panel) {
        m_explicitPanel = isExplicit;
        return;
    }
    // No pass may rebuild containers while the panels change hands.
    ItemsPresenterInOwnerTransaction(
        m_owner, ItemsPresenterTransactionKind::NoPasses, [&] { ReplacePanel(std::move(panel), isExplicit); });
}

void ItemsPresenter::ReplacePanel(std::shared_ptr<Panel> panel, bool isExplicit)
{
    // The swap goes in stages: prepare the new panel, clear and detach the old one, add the new
    // one, then realise. A failure before the old panel is detached leaves it in place, and a
    // later one ends with the old panel, a fallback or the new panel, depending on how far the
    // swap got.
    ItemsControl* const owner = m_owner;
    auto* const newVirtualizing = dynamic_cast<VirtualizingPanel*>(panel.get());
    std::unique_ptr<RealizedItemCollection> prepared;
    if (owner != nullptr) {
        // Marked first: a collection must never stand for a panel that is not ours.
        panel->AttachItemsPresenter(*this);
        if (newVirtualizing == nullptr) {
            try {
                // Built before the old panel is touched, so a failure here only has to take the
                // mark off the new panel.
                prepared = std::make_unique<RealizedItemCollection>(*owner, *panel);
            } catch (...) {
                panel->ForgetItemsPresenter(*this);
                throw;
            }
        }
    }

    const std::shared_ptr<Panel> old = m_panel;
    const bool oldExplicit = m_explicitPanel;
    try {
        ClearRealizedContainers();
    } catch (...) {
        // Nothing was detached yet: the old panel stays as it is.
        if (owner != nullptr)
            panel->ForgetItemsPresenter(*this);
        throw;
    }

    // Each detaching step is tried even when an earlier one threw, and where the old panel ended
    // up is judged by IsOwnChild rather than by which step failed.
    std::exception_ptr failure;
    if (auto* oldVirtualizing = dynamic_cast<VirtualizingPanel*>(old.get()))
        Internal::CollectFirstException(failure, [&] { oldVirtualizing->DetachOwner(); });
    if (IsOwnChild(*old))
        Internal::CollectFirstException(failure, [&] { RemoveChild(old); });
    // The old panel is released only once it has really left this presenter, since it may
    // otherwise have to stay in use.
    if (!IsOwnChild(*old) && owner != nullptr)
        Internal::CollectFirstException(failure, [&] { old->ReleaseItemsPresenter(*this); });
    if (failure) {
        panel->ForgetItemsPresenter(*this);
        // The old panel could not be removed, so it remains the current one. A virtualizing panel
        // that has already lost its owner gets it back, and further errors do not replace the
        // first.
        if (IsOwnChild(*old)) {
            m_explicitPanel = oldExplicit;
            auto* oldVirtualizing = dynamic_cast<VirtualizingPanel*>(old.get());
            if (oldVirtualizing != nullptr && owner != nullptr && !oldVirtualizing->HasOwner())
                Internal::CollectFirstException(failure, [&] { oldVirtualizing->AttachOwner(owner); });
            // Its containers were cleared; the owner's next pass shows the items again.
            if (owner != nullptr)
                Internal::CollectFirstException(failure, [&] { owner->RequestPresentationReset(); });
        } else {
            InstallFallbackPanel();
        }
        std::rethrow_exception(failure);
    }

    // This collection stands for the old panel and must not outlive its removal.
    m_realized.reset();
    m_explicitPanel = isExplicit;
    try {
        AddChild(panel);
    } catch (...) {
        // AddChild may have linked the panel before it threw, so a link that exists is undone
        // before the fallback goes in.
        if (IsOwnChild(*panel))
            Internal::CollectFirstException(failure, [&] { RemoveChild(panel); });
        panel->ForgetItemsPresenter(*this);
        InstallFallbackPanel();
        throw;
    }
    // Changed only after the panel was added, so m_panel does not name one whose adding failed.
    m_panel = panel;

    try {
        if (newVirtualizing != nullptr) {
            if (owner != nullptr)
                newVirtualizing->AttachOwner(owner);
        } else {
            // Without an owner nothing was prepared, and m_realized stays null until SetOwner
            // builds a collection.
            m_realized = std::move(prepared);
        }
        RealizeContainers();
    } catch (...) {
        // The new panel is in place and stays there; only its containers failed, so the owner is
        // asked to build them again. m_owner is read afresh because the calls above may have
        // changed it.
        if (m_owner != nullptr)
            m_owner->RequestPresentationReset();
        InvalidateMeasure();
        throw;
    }
    InvalidateMeasure();
}

bool ItemsPresenter::IsOwnChild(const Panel& panel) const
{
    // Either link is enough, so a panel left half attached by an add or remove that threw still
    // counts as a child.
    return panel.GetVisualParent() == this || panel.GetLogicalParent() == this;
}

// The presenter is never without a panel: when a failed replacement has
// already let go of the old one, an empty stack panel takes its place, and
// the owner rebuilds its containers there on its next pass.
void ItemsPresenter::InstallFallbackPanel() noexcept
{
    m_realized.reset();
    m_explicitPanel = false;
    auto fallback = std::make_shared<StackPanel>();
    try {
        if (m_owner != nullptr) {
            fallback->AttachItemsPresenter(*this);
            m_realized = std::make_unique<RealizedItemCollection>(*m_owner, *fallback);
        }
        AddChild(fallback);
    } catch (...) {
        // Adding an empty, parentless panel does not fail; should it ever, the
        // panel is still held so that later calls find one.
    }
    m_panel = std::move(fallback);
    if (m_owner != nullptr) {
        // Both callers go on to rethrow the failure that brought them here, so an error from this
        // request is dropped in its favour.
        try {
            m_owner->RequestPresentationReset();
        } catch (...) {
        }
    }
    InvalidateMeasure();
}

void ItemsPresenter::SetOwner(ItemsControl* owner)
{
    VerifyOwnerThread(*this);
    // An unchanged owner is no transition, so this is tested before the recursion check and also
    // passes while one is running.
    if (owner == m_owner)
        return;
    if (m_inTransition)
        throw std::logic_error("ItemsPresenter owner and panel transitions cannot recursively run.");
    const Internal::SetAndRestore<bool> transition(m_inTransition, true);
    const std::shared_ptr<Panel> panel = m_panel;
    auto* const virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get());

    if (owner != nullptr) {
        const bool firstOwner = m_owner == nullptr;
        // Only the first owner needs this: when the panel moves from one owner to another, it is
        // already marked as belonging to this presenter.
        if (firstOwner)
            panel->AttachItemsPresenter(*this);
        std::unique_ptr<RealizedItemCollection> prepared;
        try {
            // Prepared before the former owner's containers are cleared, so a failure to build it
            // leaves the former ownership as it was.
            if (virtualizing == nullptr)
                prepared = std::make_unique<RealizedItemCollection>(*owner, *panel);
            // Cleared while m_owner still names the former owner, so its containers are retired
            // inside its own transaction.
            if (!firstOwner)
                ItemsPresenterInOwnerTransaction(
                    m_owner, ItemsPresenterTransactionKind::NoPasses, [&] { ClearRealizedContainers(); });
        } catch (...) {
            if (firstOwner)
                panel->ForgetItemsPresenter(*this);
            throw;
        }
        ItemsControl* const previous = std::exchange(m_owner, owner);
        if (virtualizing != nullptr) {
            // A panel moves between owners only with its pool discarded.
            if (previous != nullptr && virtualizing->HasOwner())
                virtualizing->DetachOwner();
            virtualizing->AttachOwner(owner);
            m_realized.reset();
        } else {
            m_realized = std::move(prepared);
        }
        // Realising is left to the caller: AttachItemsPresenter does it directly, requests a reset
        // for it, or lets the item changes follow.
        return;
    }

    // Letting go has to finish even when a step fails: each one is tried, the owner and collection
    // are cleared regardless, and the first failure is reported at the end.
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] {
        // The old owner's passes must not realise anew into a panel being let go.
        ItemsPresenterInOwnerTransaction(
            m_owner, ItemsPresenterTransactionKind::NoPasses, [&] { ClearRealizedContainers(); });
    });
    if (virtualizing != nullptr)
        Internal::CollectFirstException(failure, [&] { virtualizing->DetachOwner(); });
    m_owner = nullptr;
    m_realized.reset();
    Internal::CollectFirstException(failure, [&] { panel->ReleaseItemsPresenter(*this); });
    Internal::RethrowIfFailed(failure);
}

void ItemsPresenter::ClearRealizedContainers()
{
    // Held for the whole call, so a panel replaced from a callback is not destroyed while it is
    // still at work.
    const std::shared_ptr<Panel> panel = m_panel;
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::Passes, [&] {
        ++m_generation;
        // The containers a pending scroll would look for are about to go, so the request is given
        // up with them.
        DropPendingScroll();
        if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get()))
            virtualizing->NotifyItemsCleared();
        else if (m_realized != nullptr)
            m_realized->RetireAllInBatch();
        else
            panel->ClearChildren();
    });
}

void ItemsPresenter::RealizeContainers()
{
    const std::shared_ptr<Panel> panel = m_panel;
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::Passes, [&] {
        // Unlike clearing, this leaves a pending scroll request alone. A plain panel without a
        // collection, as before an owner is set, has nothing to realise.
        ++m_generation;
        if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get()))
            virtualizing->RefreshAll();
        else if (m_realized != nullptr)
            m_realized->ResetInBatch();
    });
}

void ItemsPresenter::ApplyItemsChanges(std::span<const ItemsChange> changes)
{
    const std::shared_ptr<Panel> panel = m_panel;
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::Passes, [&] {
        ++m_generation;
        // The pending target follows its item: a request for item 5 becomes one for item 7 when
        // two items are inserted at 0. If the item itself is removed, the request is dropped.
        if (m_scrollPending) {
            const std::optional<std::uint64_t> target = MoveScrollTarget(m_scrollTarget, changes);
            if (target.has_value())
                m_scrollTarget = *target;
            else
                DropPendingScroll();
        }
        if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get()))
            virtualizing->ApplyItemsChanges(changes);
        else if (m_realized != nullptr)
            m_realized->ApplyChanges(changes);
    });
}

std::optional<std::uint64_t> ItemsPresenter::MoveScrollTarget(std::uint64_t target, std::span<const ItemsChange> changes)
{
    // The changes are taken in order, each working on the index the one before it left. Target 5
    // becomes 3 when items 0 and 1 are removed, then 4 when one item is inserted at 3. An empty
    // list returns the target unchanged.
    std::optional<std::uint64_t> moved = target;
    for (const ItemsChange& change : changes) {
        moved = ItemsPresenterMoveTarget(*moved, change);
        if (!moved.has_value())
            break;
    }
    return moved;
}

// Lookups

std::shared_ptr<Control> ItemsPresenter::ContainerFromIndex(std::uint64_t index)
{
    const std::shared_ptr<Panel> panel = m_panel;
    RealizedItemCollection* const realized = m_realized.get();
    std::shared_ptr<Control> container;
    // A lookup must not set off a rebuild, hence no passes. Requests raised meanwhile stay
    // pending.
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::NoPasses, [&] {
        if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get()))
            container = virtualizing->ContainerFromIndex(index);
        else if (realized != nullptr)
            container = realized->ContainerFromIndex(index);
    });
    // If the panel or collection was swapped during the lookup, the container found belongs to the
    // former one and null is returned instead.
    return IsCurrentPanelState(panel.get(), realized) ? container : nullptr;
}

std::int32_t ItemsPresenter::IndexFromContainer(const Visual& container)
{
    const std::shared_ptr<Panel> panel = m_panel;
    RealizedItemCollection* const realized = m_realized.get();
    std::int32_t index = -1;
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::NoPasses, [&] {
        if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get()))
            index = virtualizing->IndexFromContainer(container);
        else if (realized != nullptr)
            index = realized->IndexFromContainer(container);
    });
    // An index taken from a panel or collection that has since been replaced says nothing about
    // the current items, so it is turned into -1.
    return IsCurrentPanelState(panel.get(), realized) ? index : -1;
}

std::vector<std::shared_ptr<Visual>> ItemsPresenter::GetRealizedContainers()
{
    const std::shared_ptr<Panel> panel = m_panel;
    RealizedItemCollection* const realized = m_realized.get();
    std::vector<std::shared_ptr<Visual>> containers;
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::NoPasses, [&] {
        if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get())) {
            containers = virtualizing->GetRealizedContainers();
        } else if (realized != nullptr) {
            for (std::shared_ptr<Control>& container : realized->GetContainers())
                containers.push_back(std::move(container));
        }
    });
    // After a swap the list would name containers that are no longer shown, so an empty one is
    // returned.
    if (!IsCurrentPanelState(panel.get(), realized))
        containers.clear();
    return containers;
}

// Scrolling into view

std::optional<Rect> ItemsPresenter::FindTargetBounds(std::shared_ptr<Control>& container)
{
    const std::shared_ptr<Panel> panel = m_panel;
    if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get())) {
        RealizedItemBounds bounds;
        // The query may replace the panel; bounds from the former one would then be mapped through
        // the wrong visual.
        if (!virtualizing->TryGetItemBounds(m_scrollTarget, bounds) || m_panel != panel)
            return std::nullopt;
        // A virtualizing panel may give bounds for an item without a container. The container is
        // then null although bounds are returned, and ProcessPendingScroll counts it as not
        // arranged.
        container = virtualizing->ContainerFromIndex(m_scrollTarget);
        return ItemsPresenterMapRect(*panel, bounds.Bounds, *this);
    }
    if (m_realized == nullptr)
        return std::nullopt;
    container = m_realized->ContainerFromIndex(m_scrollTarget);
    // A plain panel has bounds only through the container, so without one the request waits for a
    // later attempt.
    if (container == nullptr)
        return std::nullopt;
    return ItemsPresenterMapRect(*container, container->GetLocalBounds(), *this);
}

bool ItemsPresenter::IsFullyVisible(const Rect& bounds) const noexcept
{
    // An empty viewport shows nothing. Touching edges count as visible: with an origin of 0 and a
    // height of 100, an item from 80 to 100 fits and one from 80 to 101 does not. An item larger
    // than the viewport never passes, which is one reason attempts are limited.
    return m_viewportSize.width > 0.0 && m_viewportSize.height > 0.0 && bounds.x >= m_viewportOrigin.x
        && bounds.y >= m_viewportOrigin.y && bounds.Right() <= m_viewportOrigin.x + m_viewportSize.width
        && bounds.Bottom() <= m_viewportOrigin.y + m_viewportSize.height;
}

bool ItemsPresenter::RequestScrollIntoView(std::uint64_t index)
{
    VerifyOwnerThread(*this);
    const std::shared_ptr<Panel> panel = m_panel;
    RealizedItemCollection* const realized = m_realized.get();
    bool found = false;
    // Only asks whether the index can be found, without passes that could change the answer.
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::NoPasses, [&] {
        if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get())) {
            RealizedItemBounds bounds;
            found = virtualizing->TryGetItemBounds(index, bounds) && m_panel == panel;
        } else {
            found = realized != nullptr && realized->ContainerFromIndex(index) != nullptr;
        }
    });
    // An unknown index is refused before the fields are touched, so an earlier request that is
    // still pending goes on.
    if (!found)
        return false;
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::Passes, [&] {
        m_scrollTarget = index;
        m_scrollPending = true;
        m_scrollAttempts = 0;
        ProcessPendingScroll();
    });
    // True means that the request was accepted by the panel still in use, not that the item is
    // already visible.
    return IsCurrentPanelState(panel.get(), realized);
}

void ItemsPresenter::ProcessPendingScroll()
{
    if (!m_scrollPending)
        return;
    // The target may have fallen off the end since the request was made; an index equal to the
    // item count is already out of range.
    if (m_owner == nullptr || m_scrollTarget >= m_owner->GetItemCount()) {
        DropPendingScroll();
        return;
    }
    std::shared_ptr<Control> container;
    const std::optional<Rect> bounds = FindTargetBounds(container);
    if (bounds.has_value()) {
        if (IsFullyVisible(*bounds)) {
            DropPendingScroll();
            return;
        }
        // A container that is not arranged yet may still move at the next layout, so in that case
        // a host that could not scroll does not end the request.
        const bool arranged = container != nullptr && container->IsArrangeValid();
        IScrollHost* const host = GetScrollHost();
        // After a successful scroll the request stays pending, and the next arrange or viewport
        // change checks whether the item really came into view.
        const bool scrolled = host != nullptr && host->BringIntoView(*bounds);
        // Neither the host nor a later layout pass would move the item.
        if (!scrolled && arranged) {
            DropPendingScroll();
            return;
        }
    }
    // A request keeps trying after each layout pass until it runs out of attempts.
    if (++m_scrollAttempts >= MaxScrollAttempts)
        DropPendingScroll();
}

// Scroll host and viewport

void ItemsPresenter::SetScrollHost(IScrollHost* host)
{
    m_scrollHost = host;
    // A host that is a shared LogicalObject is watched through a weak pointer. For any other host
    // there is no lifetime to watch, and whoever set it must replace it here before it goes away.
    const auto* element = dynamic_cast<const LogicalObject*>(host);
    m_scrollHostLifetime = element != nullptr ? std::weak_ptr<const void>(element->weak_from_this()) : std::weak_ptr<const void> {};
    // An empty weak pointer also reports itself as expired, so this flag tells a host that has
    // died from one that could not be watched from the start.
    m_scrollHostHasLifetime = !m_scrollHostLifetime.expired();
    // A request that was waiting for a host can be served at once.
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::Passes, [&] { ProcessPendingScroll(); });
}

IScrollHost* ItemsPresenter::GetScrollHost() const noexcept
{
    if (m_scrollHostHasLifetime && m_scrollHostLifetime.expired())
        return nullptr;
    return m_scrollHost;
}

void ItemsPresenter::SetViewport(Point origin, Size size)
{
    const std::shared_ptr<Panel> panel = m_panel;
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::Passes, [&] {
        // Both fields are set before anything is called, so the panel, the owner's hook and the
        // scroll check see the new viewport.
        const Point oldOrigin = std::exchange(m_viewportOrigin, origin);
        const Size oldSize = std::exchange(m_viewportSize, size);
        if (auto* virtualizing = dynamic_cast<VirtualizingPanel*>(panel.get()))
            virtualizing->SetViewport(origin, size);
        // The owner hears only of real changes, while a virtualizing panel is passed each call,
        // repeated values included.
        if ((oldOrigin != origin || oldSize != size) && m_owner != nullptr)
            m_owner->OnViewportChanged(oldOrigin, oldSize, origin, size);
        ProcessPendingScroll();
    });
}

// Layout and rendering

void ItemsPresenter::OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent)
{
    Control::OnTemplatedParentChanged(oldParent, newParent);
    auto* oldOwner = dynamic_cast<ItemsControl*>(oldParent);
    // Only a presenter that the old parent still uses has something to undo; a replaced one must
    // not disturb its successor.
    if (oldOwner == nullptr || oldOwner->GetItemsPresenter() != this)
        return;
    // Comes before SetOwner, so code run while the containers are cleared cannot reach this
    // presenter through the old owner.
    oldOwner->ForgetItemsPresenter(*this);
    SetOwner(nullptr);
}

Size ItemsPresenter::MeasureOverride(Size available)
{
    const std::shared_ptr<Panel> panel = m_panel;
    // Containers must not be rebuilt while the panel measures them. Requests raised meanwhile stay
    // pending, and ItemsControl::MeasureOverride works them off once its own measure returns.
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::NoPasses, [&] { panel->Measure(available); });
    return panel->GetDesiredSize();
}

void ItemsPresenter::ArrangeOverride(const Rect& finalRect)
{
    const std::shared_ptr<Panel> panel = m_panel;
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::NoPasses, [&] {
        panel->Arrange(finalRect);
        // Follows the arrange because the bounds of the target are up to date only then. This is
        // also where a request gets its further attempts after layout.
        ProcessPendingScroll();
    });
}

void ItemsPresenter::Render(DrawingContext& context)
{
    const std::shared_ptr<Panel> panel = m_panel;
    // The open transaction makes item changes raised during drawing defer themselves, so the panel
    // keeps its containers until it is drawn.
    ItemsPresenterInOwnerTransaction(m_owner, ItemsPresenterTransactionKind::NoPasses, [&] { RenderChild(*panel, context); });
}

} // namespace Tovalin
