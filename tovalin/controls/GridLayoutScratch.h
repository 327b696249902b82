#pragma once

#include "tovalin/controls/GridLayoutRecord.h"
#include "tovalin/controls/GridSharedSizeEntry.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/tree/Visual.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tovalin {

// One child taking part in a grid's layout, with the cells it covers.
struct GridLayoutCell {
    std::uint64_t ChildIndex = 0;
    std::int32_t Column = 0;
    std::int32_t Row = 0;
    std::int32_t ColumnSpan = 1;
    std::int32_t RowSpan = 1;
    // Which measure group the cell belongs to, 0 to 3.
    std::uint8_t Group = 0;
    std::uint8_t ColumnSpanHasAuto = 0;
    std::uint8_t ColumnSpanHasStar = 0;
    std::uint8_t RowSpanHasAuto = 0;
    std::uint8_t RowSpanHasStar = 0;
};

// The column and row records of one copy of the layout state.
struct GridAxes {
    std::span<GridLayoutRecord> Columns;
    std::span<GridLayoutRecord> Rows;
};

// The working lists of one measure or arrange. A grid keeps one between
// passes so that the lists keep their capacity.
struct GridLayoutScratch {
    static constexpr std::size_t SnapshotSlotCount = 4;

    Internal::InlineVector<GridLayoutRecord, 4> Columns;
    Internal::InlineVector<GridLayoutRecord, 4> Rows;
    Internal::InlineVector<GridLayoutCell, 8> Cells;
    GridSpanRequestList ColumnRequests;
    GridSpanRequestList RowRequests;
    Internal::InlineVector<GridSharedSizeEntry, 4> ColumnEntries;
    Internal::InlineVector<GridSharedSizeEntry, 4> RowEntries;
    std::vector<GridLayoutRecord> GrowableSnapshots;
    // Where this pass keeps its four snapshot slots: a fixed array in the
    // measure call for small grids, else GrowableSnapshots.
    std::span<GridLayoutRecord> SnapshotStore;

    GridAxes Current() noexcept { return { { Columns.data(), Columns.size() }, { Rows.data(), Rows.size() } }; }
    std::size_t SnapshotStoreNeeded() const noexcept { return SnapshotSlotCount * (Columns.size() + Rows.size()); }
    GridAxes Slot(std::size_t slot) noexcept;
    // Copies the current column and row records into a slot.
    void SaveSnapshot(std::size_t slot) noexcept;
    void CopySnapshot(std::size_t from, std::size_t to) noexcept;
    // Takes the records of a slot back as the current ones.
    void RestoreColumns(std::size_t slot) noexcept;
    void RestoreRows(std::size_t slot) noexcept;
};

// What one measure or arrange of a grid works with.
struct GridLayoutPass {
    const Visual::VisualChildrenSnapshot& Children;
    GridLayoutScratch& Scratch;
    double ColumnSpacing = 0.0;
    double RowSpacing = 0.0;
    bool WidthIsFinite = true;
    bool HeightIsFinite = true;
};

// Empties a list but keeps its storage for the next pass.
template <class T, std::size_t N>
void ClearKeepingStorage(Internal::InlineVector<T, N>& list)
{
    list.erase(list.begin(), list.end());
}

} // namespace Tovalin
