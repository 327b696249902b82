#pragma once

#include "tovalin/controls/GridLayoutRecord.h"
#include "tovalin/controls/GridSharedSizeEntry.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tovalin {

// One child taking part in a grid's layout, with the cells it covers.
struct GridLayoutCell {
    std::uint64_t childIndex = 0;
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t columnSpan = 1;
    std::int32_t rowSpan = 1;
    // Which measure group the cell belongs to, 0 to 3.
    std::uint8_t group = 0;
    std::uint8_t columnSpanHasAuto = 0;
    std::uint8_t columnSpanHasStar = 0;
    std::uint8_t rowSpanHasAuto = 0;
    std::uint8_t rowSpanHasStar = 0;
};

// The column and row records of one copy of the layout state.
struct GridAxes {
    std::span<GridLayoutRecord> columns;
    std::span<GridLayoutRecord> rows;
};

// The working lists of one measure or arrange. A grid keeps one between
// passes so that the lists keep their capacity.
struct GridLayoutScratch {
    static constexpr std::size_t SnapshotSlotCount = 4;

    Internal::InlineVector<GridLayoutRecord, 4> columns;
    Internal::InlineVector<GridLayoutRecord, 4> rows;
    Internal::InlineVector<GridLayoutCell, 8> cells;
    GridSpanRequestList columnRequests;
    GridSpanRequestList rowRequests;
    Internal::InlineVector<GridSharedSizeEntry, 4> columnEntries;
    Internal::InlineVector<GridSharedSizeEntry, 4> rowEntries;
    std::vector<GridLayoutRecord> growableSnapshots;
    // Where this pass keeps its four snapshot slots: a fixed array in the
    // measure call for small grids, else growableSnapshots.
    std::span<GridLayoutRecord> snapshotStore;

    GridAxes Current() noexcept { return { { columns.data(), columns.size() }, { rows.data(), rows.size() } }; }
    std::size_t SnapshotStoreNeeded() const noexcept { return SnapshotSlotCount * (columns.size() + rows.size()); }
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
    const Visual::VisualChildrenSnapshot& children;
    GridLayoutScratch& scratch;
    double columnSpacing = 0.0;
    double rowSpacing = 0.0;
    bool widthIsFinite = true;
    bool heightIsFinite = true;
};

// The part of a size that count rows or columns share once the gaps between
// them are taken off; an infinite size stays infinite.
inline double GridSizeWithoutGaps(double size, std::size_t count, double spacing) noexcept
{
    return std::max(size - static_cast<double>(count > 0 ? count - 1 : 0) * spacing, 0.0);
}

// Empties a list but keeps its storage for the next pass.
template <class T, std::size_t N>
void ClearKeepingStorage(Internal::InlineVector<T, N>& list)
{
    list.erase(list.begin(), list.end());
}

} // namespace Tovalin
