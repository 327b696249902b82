#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/items/ItemsChange.h"
#include "tovalin/library/items/RealizedItemHandle.h"
#include "tovalin/library/items/RecyclePool.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Tovalin {

class Control;
class ItemsControl;

// Where a realised item sits in the panel, and its container.
struct RealizedItemBounds {
    Rect Bounds;
    std::shared_ptr<Control> Container;
};

// The realised indices: first and last, how many, and whether there are any.
struct RealizedItemRange {
    std::uint64_t First = 0;
    std::uint64_t Last = 0;
    std::uint64_t Count = 0;
    bool Any = false;

    friend bool operator==(const RealizedItemRange&, const RealizedItemRange&) = default;
};

// The base of items panels that make containers only for the items they
// show. It places nothing itself: it keeps the owner and viewport, a slot
// table naming the realised items and a pool of cleared containers, and gives
// subclasses the operations to reserve, realise, update, move and retire
// items through the owner's container operations.
class VirtualizingPanel : public Panel {
public:
    VirtualizingPanel();
    // Drops slots and pool without any container hook.
    ~VirtualizingPanel() override;

    // What the items presenter and the owner call.
    void AttachOwner(ItemsControl* owner);
    void DetachOwner();
    // Forgets owner, slots, pool and children without any container hook.
    void ForceReset();
    void NotifyItemsCleared();
    void SetViewport(Point offset, Size size);
    void RefreshAll();
    bool HasOwner() const noexcept { return m_owner != nullptr; }

    virtual void SetItemSpacing(double spacing);
    virtual bool TryGetItemBounds(std::uint64_t index, RealizedItemBounds& bounds);
    virtual std::shared_ptr<Control> ContainerFromIndex(std::uint64_t index);
    virtual std::shared_ptr<Control> ContainerFromItem(const ContentValue& item);
    virtual std::int32_t IndexFromContainer(const Visual& container);
    virtual ContentValue ItemFromContainer(const Visual& container);
    virtual std::vector<std::shared_ptr<Visual>> GetRealizedContainers();
    virtual RealizedItemRange GetRealizedRange();

protected:
    virtual void OnOwnerChanged(ItemsControl* previousOwner);
    virtual void OnViewportChanged(Point previousOffset, Size previousSize);
    virtual void RefreshRealizedItems();

public:
    // A contiguous list of changes; by default everything is realised anew.
    virtual void ApplyItemsChanges(std::span<const ItemsChange> changes);

protected:
    virtual void OnItemsCleared();

    // For subclasses.
    ItemsControl* GetOwner() const noexcept { return m_owner; }
    std::uint64_t GetItemCount() const;
    bool HasItems() const;
    Point GetViewportOffset() const noexcept { return m_viewportOffset; }
    Size GetViewportSize() const noexcept { return m_viewportSize; }

    RealizedItemHandle ReserveItem(std::uint64_t itemIndex);
    RealizedItemSlot* TryGetSlot(const RealizedItemHandle& handle) noexcept;
    void RealizeItem(const RealizedItemHandle& handle, std::uint64_t childIndex);
    void RetireItem(RealizedItemHandle& handle, bool recycle);
    void DiscardReservation(RealizedItemHandle& handle);
    void ReleaseSlot(RealizedItemHandle& handle) noexcept;
    void UpdateRealizedIndex(const RealizedItemHandle& handle, std::uint64_t newIndex);
    void NotifyRealizedIndexChanged(const RealizedItemHandle& handle, std::uint64_t oldIndex);
    bool UpdateItem(const RealizedItemHandle& handle);
    bool MoveRealizedChild(const RealizedItemHandle& handle, std::uint64_t childIndex);
    ContainerRecord TakeRecycledContainer(const ContainerPolicy& policy);
    void DiscardRecyclePool();

    const RecyclePool& GetRecyclePool() const noexcept { return m_recyclePool; }
    const RealizedItemSlotTable& GetSlotTable() const noexcept { return m_slots; }

private:
    void EnsureOwnerNotInCallback(const char* operation) const;
    void RequestOwnerReset() const;

    ItemsControl* m_owner = nullptr;
    Point m_viewportOffset;
    Size m_viewportSize;
    RecyclePool m_recyclePool;
    RealizedItemSlotTable m_slots;
};

} // namespace Tovalin
