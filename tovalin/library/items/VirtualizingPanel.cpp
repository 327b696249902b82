/*
 * Manages the containers a virtualising panel shows for its owner's items. A derived panel
 * reserves a slot for an item, realizes a container into it and later retires it, which may put
 * the container into the recycle pool for the next realization. The owner creates, prepares and
 * clears containers, while the panel keeps the slots, the pool and the visual children in step.
 * Operations that would disturb this are checked against running inside the owner's container
 * callbacks, and failures part-way ask the owner for a presentation reset.
 */
#include "tovalin/library/items/VirtualizingPanel.h"

#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/runtime/CollectFirstException.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Infinity passes, so a viewport may be unbounded; offsets must be finite.
bool VirtualizingPanelSizeIsValid(double length) noexcept { return !std::isnan(length) && length >= 0; }

bool VirtualizingPanelOffsetIsValid(double offset) noexcept { return std::isfinite(offset) && offset >= 0; }

} // namespace

VirtualizingPanel::VirtualizingPanel() = default;

VirtualizingPanel::~VirtualizingPanel() = default;

void VirtualizingPanel::EnsureOwnerNotInCallback(const char* operation) const
{
    if (m_owner != nullptr)
        m_owner->EnsureNotInContainerCallback(operation);
}

void VirtualizingPanel::RequestOwnerReset() const
{
    if (m_owner != nullptr)
        m_owner->RequestPresentationReset();
}

void VirtualizingPanel::AttachOwner(ItemsControl* owner)
{
    if (owner != nullptr)
        owner->EnsureNotInContainerCallback("VirtualizingPanel attachment");
    // Attaching the same owner again changes nothing, even while containers are realized.
    if (owner == m_owner)
        return;
    // Children, slots and pooled containers all came from the previous owner and have to be given
    // back through it, so none may remain when the owner changes.
    if (GetChildCount() != 0 || m_slots.GetLiveCount() != 0)
        throw std::logic_error("A VirtualizingPanel must retire its old containers before changing ItemsControl owners.");
    if (!m_recyclePool.IsEmpty())
        throw std::logic_error("A VirtualizingPanel must discard its recycle pool before changing ItemsControl owners.");
    // The new owner is in place before the hook runs; the hook receives the old one as its
    // argument.
    ItemsControl* const previous = std::exchange(m_owner, owner);
    OnOwnerChanged(previous);
}

void VirtualizingPanel::DetachOwner()
{
    if (m_owner == nullptr)
        return;
    m_owner->EnsureNotInContainerCallback("VirtualizingPanel detachment");
    std::exception_ptr failure;
    // Runs while the owner is still set, because pooled containers are discarded through it. A
    // failure is held back until the panel is detached.
    Internal::CollectFirstException(failure, [this] { DiscardRecyclePool(); });
    ItemsControl* const previous = std::exchange(m_owner, nullptr);
    OnOwnerChanged(previous);
    Internal::RethrowIfFailed(failure);
}

void VirtualizingPanel::ForceReset()
{
    // With the owner dropped first, no container is cleared or discarded through it, and
    // OnOwnerChanged is not called.
    m_owner = nullptr;
    // Taken out first so the panel is consistent before any container dies;
    // the counter carries over so that no earlier handle can match again.
    RecyclePool pool = std::exchange(m_recyclePool, RecyclePool {});
    RealizedItemSlotTable slots
        = std::exchange(m_slots, RealizedItemSlotTable { m_slots.GetGenerationCounter() });
    // The old pool and slots are locals, so their records live until the children have been
    // detached.
    DetachAllItemContainers();
}

void VirtualizingPanel::NotifyItemsCleared()
{
    OnItemsCleared();
    // Checked after the hook, so an override that leaves a slot in use is caught here.
    if (m_slots.GetLiveCount() != 0)
        throw std::logic_error("A VirtualizingPanel must retire every realized item handle when items are cleared.");
}

void VirtualizingPanel::SetViewport(Point offset, Size size)
{
    if (!VirtualizingPanelOffsetIsValid(offset.x) || !VirtualizingPanelOffsetIsValid(offset.y))
        throw std::invalid_argument("VirtualizingPanel viewport offset must be finite and non-negative.");
    if (!VirtualizingPanelSizeIsValid(size.width) || !VirtualizingPanelSizeIsValid(size.height))
        throw std::invalid_argument("VirtualizingPanel viewport size must be non-negative and cannot contain NaN.");
    // An unchanged viewport returns early, so setting it repeatedly does not trigger new layout.
    if (offset.x == m_viewportOffset.x && offset.y == m_viewportOffset.y && size.width == m_viewportSize.width
        && size.height == m_viewportSize.height)
        return;
    const Point previousOffset = std::exchange(m_viewportOffset, offset);
    const Size previousSize = std::exchange(m_viewportSize, size);
    OnViewportChanged(previousOffset, previousSize);
}

void VirtualizingPanel::RefreshAll() { RefreshRealizedItems(); }

// The spacing is ignored here; nothing is stored.
void VirtualizingPanel::SetItemSpacing(double) { }

bool VirtualizingPanel::TryGetItemBounds(std::uint64_t index, RealizedItemBounds& bounds)
{
    bounds = RealizedItemBounds {};
    std::shared_ptr<Control> container = ContainerFromIndex(index);
    if (container == nullptr)
        return false;
    Matrix transform;
    const Rect local = container->GetLocalBounds();
    // When no transform to the panel can be found, the bounds stay in the container's own
    // coordinates.
    bounds.Bounds = container->TryGetTransformToVisual(*this, transform) ? transform.TransformBounds(local) : local;
    bounds.Container = std::move(container);
    return true;
}

std::shared_ptr<Control> VirtualizingPanel::ContainerFromIndex(std::uint64_t) { return nullptr; }

std::shared_ptr<Control> VirtualizingPanel::ContainerFromItem(const ContentValue&) { return nullptr; }

std::int32_t VirtualizingPanel::IndexFromContainer(const Visual&) { return -1; }

ContentValue VirtualizingPanel::ItemFromContainer(const Visual&) { return ContentValue {}; }

std::vector<std::shared_ptr<Visual>> VirtualizingPanel::GetRealizedContainers() { return GetChildren(); }

RealizedItemRange VirtualizingPanel::GetRealizedRange()
{
    // Treats the children as the items from 0 on: three children give first 0, last 2 and count 3.
    // Without children the last index is 0 and the final flag is false.
    const std::uint64_t count = GetChildCount();
    return RealizedItemRange { 0, count == 0 ? 0 : count - 1, count, count > 0 };
}

void VirtualizingPanel::OnOwnerChanged(ItemsControl*) { }

void VirtualizingPanel::OnViewportChanged(Point, Size) { InvalidateMeasure(); }

void VirtualizingPanel::RefreshRealizedItems() { InvalidateMeasure(); }

// The individual changes are not examined; any batch refreshes everything.
void VirtualizingPanel::ApplyItemsChanges(std::span<const ItemsChange>) { RefreshAll(); }

void VirtualizingPanel::OnItemsCleared()
{
    // This implementation retires nothing itself, so a panel with realized children has to do that
    // before calling it.
    if (GetChildCount() != 0)
        throw std::logic_error(
            "A custom VirtualizingPanel must retire every realized item handle when items are cleared.");
    DiscardRecyclePool();
    InvalidateMeasure();
}

std::uint64_t VirtualizingPanel::GetItemCount() const { return m_owner == nullptr ? 0 : m_owner->GetItemCount(); }

bool VirtualizingPanel::HasItems() const { return GetItemCount() != 0; }

RealizedItemHandle VirtualizingPanel::ReserveItem(std::uint64_t itemIndex) { return m_slots.Reserve(itemIndex); }

RealizedItemSlot* VirtualizingPanel::TryGetSlot(const RealizedItemHandle& handle) noexcept
{
    return m_slots.TryGet(handle);
}

void VirtualizingPanel::ReleaseSlot(RealizedItemHandle& handle) noexcept { m_slots.Release(handle); }

// Releases a slot only while it is still empty. One that holds a container is left alone, since it
// has to go through RetireItem to be detached and cleared.
void VirtualizingPanel::DiscardReservation(RealizedItemHandle& handle)
{
    const RealizedItemSlot* slot = m_slots.TryGet(handle);
    if (slot != nullptr && slot->Record.container == nullptr)
        m_slots.Release(handle);
}

// Fills a reserved slot with a container for its item. It can return normally with the slot still
// empty, so callers have to look at the slot to learn whether a container was made.
void VirtualizingPanel::RealizeItem(const RealizedItemHandle& handle, std::uint64_t childIndex)
{
    RealizedItemSlot* reserved = m_slots.TryGet(handle);
    if (reserved == nullptr || reserved->Record.container != nullptr)
        throw std::logic_error("A realized item handle must name an empty reserved slot.");
    const std::uint64_t index = reserved->Record.index;
    // The items may have shrunk since the reservation; an index past the end leaves the slot
    // reserved and is no error.
    if (m_owner == nullptr || index >= m_owner->GetItemCount())
        return;
    ItemsControl& owner = *m_owner;
    owner.EnsureNotInContainerCallback("VirtualizingPanel item realization");

    const ContentValue item = owner.GetItemAt(index);
    ContainerPolicy policy;
    const bool generated = owner.GetContainerPolicy(item, index, policy);
    // Only generated containers come from the pool; otherwise an empty record is passed on.
    ContainerRecord recycled = generated ? m_recyclePool.Take(policy) : ContainerRecord {};
    ContainerRecord record = owner.CreateOrReuseContainer(item, index, generated, policy, std::move(recycled));
    // Without a container the slot stays a reservation of its item; the
    // empty record would have reset its index.
    if (record.container == nullptr)
        return;

    // Slots never move, so the reference outlives the callbacks.
    RealizedItemSlot& slot = m_slots.GetSlots()[handle.SlotIndex];
    slot.Record = std::move(record);
    // This extra reference keeps the container alive through the rollback below, after its record
    // has left the slot.
    const std::shared_ptr<Control> container = slot.Record.container;
    bool inserted = false;
    try {
        // A container that is already a child is not inserted again, and the rollback then does
        // not remove it either.
        if (container->GetVisualParent() != this) {
            InsertItemContainer(childIndex, container);
            inserted = true;
        }
        owner.NotifyContainerPrepared(slot.Record);
    } catch (...) {
        // The original exception is the one rethrown; later failures during the rollback do not
        // replace it.
        std::exception_ptr failure = std::current_exception();
        if (inserted && container->GetVisualParent() == this)
            Internal::CollectFirstException(failure, [&] { RemoveItemContainer(*container); });
        // The container is given up, not pooled; the reservation stays.
        ContainerRecord discarded = std::exchange(slot.Record, ContainerRecord {});
        slot.Record.index = index;
        Internal::CollectFirstException(failure, [&] { owner.ClearContainer(discarded, false); });
        owner.RequestPresentationReset();
        std::rethrow_exception(failure);
    }
}

void VirtualizingPanel::RetireItem(RealizedItemHandle& handle, bool recycle)
{
    RealizedItemSlot* realized = m_slots.TryGet(handle);
    // A stale handle or a slot that was never filled has nothing to detach or clear.
    if (realized == nullptr || realized->Record.container == nullptr) {
        ReleaseSlot(handle);
        return;
    }
    EnsureOwnerNotInCallback("VirtualizingPanel item retirement");
    const std::shared_ptr<Control> container = realized->Record.container;
    std::exception_ptr failure;

    const Visual* parent = container->GetVisualParent();
    if (parent == this) {
        try {
            RemoveItemContainer(*container);
        } catch (...) {
            // Still a child: the slot keeps its record and nothing else runs.
            if (container->GetVisualParent() == this) {
                RequestOwnerReset();
                throw;
            }
            // The removal threw but the container did leave the panel, so retirement goes on and
            // the failure is rethrown at the end.
            Internal::KeepFirstException(failure);
        }
    } else if (parent != nullptr) {
        // Nothing has been changed yet, so the slot keeps its record when this throws.
        RequestOwnerReset();
        throw std::logic_error("A realized item container is attached to a different visual parent.");
    }

    // Emptied before the owner is called, so code that looks up the handle during those callbacks
    // finds no container.
    ContainerRecord record = std::exchange(m_slots.GetSlots()[handle.SlotIndex].Record, ContainerRecord {});
    bool cleared = false;
    if (m_owner != nullptr) {
        try {
            // After a failed removal the owner is told not to prepare the container for reuse.
            m_owner->ClearContainer(record, recycle && !failure);
            cleared = true;
        } catch (...) {
            Internal::KeepFirstException(failure);
            // A container that could not be cleared is discarded instead, and the first exception
            // is still the one reported.
            Internal::CollectFirstException(failure, [&] { m_owner->DiscardContainer(record); });
        }
    }
    // Only a container that its owner cleared may wait in the pool.
    if (cleared && !failure && recycle && record.generated && record.policy.type != nullptr)
        m_recyclePool.Put(std::move(record));
    // Released after the owner's callbacks, on the failure path as well, so the slot does not
    // leak.
    ReleaseSlot(handle);
    if (failure) {
        RequestOwnerReset();
        std::rethrow_exception(failure);
    }
}

// Changes only the stored index and tells nobody. After an insertion at 2, a panel can move item 5
// to 6 here along with the others, then call NotifyRealizedIndexChanged with 5, so that callbacks
// see settled indexes.
void VirtualizingPanel::UpdateRealizedIndex(const RealizedItemHandle& handle, std::uint64_t newIndex)
{
    EnsureOwnerNotInCallback("VirtualizingPanel realized-index update");
    RealizedItemSlot* slot = m_slots.TryGet(handle);
    if (slot != nullptr && slot->IsRealized())
        slot->Record.index = newIndex;
}

void VirtualizingPanel::NotifyRealizedIndexChanged(const RealizedItemHandle& handle, std::uint64_t oldIndex)
{
    RealizedItemSlot* slot = m_slots.TryGet(handle);
    // An index that ended up where it began causes no notification.
    if (slot == nullptr || !slot->IsRealized() || slot->Record.index == oldIndex || m_owner == nullptr)
        return;
    m_owner->NotifyContainerIndexChanged(slot->Record, oldIndex, slot->Record.index);
}

bool VirtualizingPanel::UpdateItem(const RealizedItemHandle& handle)
{
    if (m_owner == nullptr)
        return false;
    ItemsControl& owner = *m_owner;
    owner.EnsureNotInContainerCallback("VirtualizingPanel item update");
    RealizedItemSlot* slot = m_slots.TryGet(handle);
    // The stored index is checked against the current count, because the items may have shrunk
    // since it was set.
    if (slot == nullptr || !slot->IsRealized() || slot->Record.index >= owner.GetItemCount())
        return false;
    try {
        return owner.UpdateContainerForItem(slot->Record, owner.GetItemAt(slot->Record.index));
    } catch (...) {
        // The container may be half updated, so a reset is requested before the exception goes on
        // to the caller.
        owner.RequestPresentationReset();
        throw;
    }
}

bool VirtualizingPanel::MoveRealizedChild(const RealizedItemHandle& handle, std::uint64_t childIndex)
{
    EnsureOwnerNotInCallback("VirtualizingPanel realized-child move");
    const RealizedItemSlot* slot = m_slots.TryGet(handle);
    // Only a direct child of this panel can be reordered; otherwise false is returned and nothing
    // moves.
    if (slot == nullptr || !slot->IsRealized() || slot->Record.container->GetVisualParent() != this)
        return false;
    return MoveItemContainer(*slot->Record.container, childIndex);
}

ContainerRecord VirtualizingPanel::TakeRecycledContainer(const ContainerPolicy& policy)
{
    return m_recyclePool.Take(policy);
}

void VirtualizingPanel::DiscardRecyclePool()
{
    EnsureOwnerNotInCallback("VirtualizingPanel recycle-pool cleanup");
    if (m_recyclePool.IsEmpty())
        return;
    // Emptied first: whatever a discard does, the panel's pool is already empty.
    std::vector<ContainerRecord> pooled = std::exchange(m_recyclePool, RecyclePool {}).TakeAll();
    std::exception_ptr failure;
    // Without an owner the records are simply destroyed. With one, every record is tried even
    // after a failure, and the first exception is rethrown once the rest are done.
    if (m_owner != nullptr) {
        for (ContainerRecord& record : pooled)
            Internal::CollectFirstException(failure, [&] { m_owner->DiscardContainer(record); });
    }
    pooled.clear();
    Internal::RethrowIfFailed(failure);
}

} // namespace Tovalin
