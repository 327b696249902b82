/*
 * Copies layout records between the current lists and numbered slots, so that measure can try
 * sizes and return to earlier ones. The slots lie in snapshotStore, which must be set and large
 * enough before any of these methods runs.
 */
#include "tovalin/controls/GridLayoutScratch.h"

#include <algorithm>

namespace Tovalin {

GridAxes GridLayoutScratch::Slot(std::size_t slot) noexcept
{
    const std::size_t columnCount = columns.size();
    const std::size_t rowCount = rows.size();
    // A slot holds the columns, then the rows. With 2 columns and 3 rows, slot 1 covers records 5
    // to 9, the rows starting at 7. Changing either count would move the slots.
    const std::span<GridLayoutRecord> records = snapshotStore.subspan(slot * (columnCount + rowCount), columnCount + rowCount);
    return { records.first(columnCount), records.last(rowCount) };
}

void GridLayoutScratch::SaveSnapshot(std::size_t slot) noexcept
{
    const GridAxes target = Slot(slot);
    std::copy(columns.begin(), columns.end(), target.columns.begin());
    std::copy(rows.begin(), rows.end(), target.rows.begin());
}

void GridLayoutScratch::CopySnapshot(std::size_t from, std::size_t to) noexcept
{
    const GridAxes source = Slot(from);
    const GridAxes target = Slot(to);
    std::copy(source.columns.begin(), source.columns.end(), target.columns.begin());
    std::copy(source.rows.begin(), source.rows.end(), target.rows.begin());
}

void GridLayoutScratch::RestoreColumns(std::size_t slot) noexcept
{
    const GridAxes source = Slot(slot);
    std::copy(source.columns.begin(), source.columns.end(), columns.begin());
}

void GridLayoutScratch::RestoreRows(std::size_t slot) noexcept
{
    const GridAxes source = Slot(slot);
    std::copy(source.rows.begin(), source.rows.end(), rows.begin());
}

} // namespace Tovalin
