#pragma once

#include "tovalin/library/items/ContainerRecord.h"
#include "tovalin/library/items/ItemsChange.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Tovalin {

class Control;
class ItemsControl;
class Panel;
class Visual;

// One container per item, in item order, for an items panel that does not
// virtualise. Item changes are applied to the panel's children incrementally;
// a failure that leaves the children uncertain asks the owner to rebuild.
class RealizedItemCollection {
public:
    RealizedItemCollection(ItemsControl& owner, Panel& panel);
    // Drops the records without any container hook.
    ~RealizedItemCollection();
    RealizedItemCollection(const RealizedItemCollection&) = delete;
    RealizedItemCollection& operator=(const RealizedItemCollection&) = delete;

    // Empties the panel and drops every record without any container hook.
    void Clear();
    void ApplyChanges(std::span<const ItemsChange> changes);
    void RetireAllInBatch();
    // Retires everything, then realises every item.
    void Reset();
    void ResetInBatch();

    std::shared_ptr<Control> ContainerFromIndex(std::uint64_t index) const;
    // -1 for a container that is not realised, or whose index does not fit.
    std::int32_t IndexFromContainer(const Visual& container) const;
    std::vector<std::shared_ptr<Control>> GetContainers() const;
    std::size_t GetCount() const noexcept { return m_records.size(); }
    const std::vector<ContainerRecord>& GetRecords() const noexcept { return m_records; }

private:
    void ApplyChange(const ItemsChange& change);
    void ApplyMove(std::uint64_t from, std::uint64_t count, std::uint64_t to);
    void ApplyRefresh(std::uint64_t start, std::uint64_t count);
    void RealizeAt(std::uint64_t index, bool shift);
    void RetireAt(std::uint64_t index, bool shift);
    void ShiftIndices(std::uint64_t start, std::uint64_t count, bool up);
    void RetireAll();
    void GrowForOneMore();
    std::size_t LowerBound(std::uint64_t index) const noexcept;
    bool IsPanelChild(const ContainerRecord& record) const noexcept;

    ItemsControl* m_owner;
    Panel* m_panel;
    std::vector<ContainerRecord> m_records;
};

} // namespace Tovalin
