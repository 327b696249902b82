#pragma once

#include "tovalin/controls/Orientation.h"
#include "tovalin/library/items/RealizedItemHandle.h"
#include "tovalin/library/items/UniformItemLayout.h"
#include "tovalin/library/items/VirtualizingPanel.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Tovalin {

// Stacks item containers along one axis, a fixed gap apart, and realises
// only the items that cover the viewport plus a cache margin on each side.
// Items without a container are estimated at the average extent of those
// measured, so the desired size spans every item and a scroll viewer can
// reach items that have none. Containers leaving the window go to the
// recycle pool and serve items entering it in the same measure pass.
class VirtualizingStackPanel : public VirtualizingPanel {
public:
    VirtualizingStackPanel();
    ~VirtualizingStackPanel() override;

    // Cache margin on each side, in viewport lengths.
    static const StyledProperty<double>& CacheLengthProperty();
    // The average extent assumed before any item is measured.
    static const StyledProperty<double>& EstimatedItemExtentProperty();
    static const StyledProperty<double>& SpacingProperty();
    static const StyledProperty<Orientation>& OrientationProperty();

    void SetCacheLength(double length);
    void SetEstimatedItemExtent(double extent);
    double GetEstimatedItemExtent() const;
    void SetOrientation(Orientation orientation);

    // The average extent of the items measured so far; what unrealised items
    // are estimated at.
    double GetAverageItemExtent() const noexcept { return m_averageItemExtent; }
    // The main-axis start of an item, measured or estimated.
    double GetItemOffset(std::uint64_t index) const;

    void SetItemSpacing(double spacing) override;
    bool TryGetItemBounds(std::uint64_t index, RealizedItemBounds& bounds) override;
    std::shared_ptr<Control> ContainerFromIndex(std::uint64_t index) override;
    std::shared_ptr<Control> ContainerFromItem(const ContentValue& item) override;
    std::int32_t IndexFromContainer(const Visual& container) override;
    ContentValue ItemFromContainer(const Visual& container) override;
    std::vector<std::shared_ptr<Visual>> GetRealizedContainers() override;
    RealizedItemRange GetRealizedRange() override;
    void ApplyItemsChanges(std::span<const ItemsChange> changes) override;

protected:
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

    void OnOwnerChanged(ItemsControl* previousOwner) override;
    void OnViewportChanged(Point previousOffset, Size previousSize) override;
    void RefreshRealizedItems() override;
    void OnItemsCleared() override;

private:
    struct RealizedItemEntry {
        RealizedItemHandle handle;
        double extent = 0.0;
        double offset = 0.0;
        bool used = false;
    };
    class PassScope;

    bool IsVertical() const;
    double GetSpacingValue() const;
    UniformItemLayout EstimateLayout() const;
    std::uint64_t EntryIndex(const RealizedItemEntry& entry) const;
    std::shared_ptr<Control> EntryContainer(const RealizedItemEntry& entry) const;
    // Position of the first entry whose item index is not below index.
    std::size_t LowerBound(std::uint64_t index) const;
    const RealizedItemEntry* FindEntry(std::uint64_t index) const;
    const RealizedItemEntry* FindEntry(const Visual& container) const;
    void SortEntries();

    void MeasureRange(double start, double end, Size available, std::uint64_t count);
    RealizedItemEntry* EnsureRealized(std::uint64_t index, Size constraint);
    double MeasureEntry(RealizedItemEntry& entry, Size constraint);
    double OffsetOfIndex(std::uint64_t index) const;
    double TotalExtent(std::uint64_t count) const;
    Rect BoundsForIndex(std::uint64_t index, Size size) const;
    void ReleaseAll();
    void RetireAll();
    void RetireEntries(std::vector<RealizedItemEntry>& retired, bool recycle);
    template <class Predicate>
    void RetireWhere(Predicate&& retire);
    void RetireOutsideWindow(double start, double end);
    // Moved items have no place until measured again; their containers go to
    // the pool before the window is filled, so they can serve it.
    void RetireUnplaced();
    void RetireUnused();
    bool HasLiveRealizations() const;
    void RequireNoLiveRealizations() const;
    void ApplyItemsChange(const ItemsChange& change, std::vector<RealizedItemEntry>& retired,
        std::vector<std::pair<RealizedItemHandle, std::uint64_t>>& moved);
    void PutContainersInEntryOrder();

    std::vector<RealizedItemEntry> m_entries;
    double m_averageItemExtent = 24.0;
    bool m_inPass = false;
    bool m_deferredRefresh = false;
    bool m_positionsValid = false;
    bool m_resetAnchor = false;
};

} // namespace Tovalin
