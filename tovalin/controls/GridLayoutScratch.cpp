#include "tovalin/controls/GridLayoutScratch.h"

#include <algorithm>

namespace Tovalin {

GridAxes GridLayoutScratch::Slot(std::size_t slot) noexcept
{
    const std::size_t columns = Columns.size();
    const std::size_t rows = Rows.size();
    const std::span<GridLayoutRecord> records = SnapshotStore.subspan(slot * (columns + rows), columns + rows);
    return { records.first(columns), records.last(rows) };
}

void GridLayoutScratch::SaveSnapshot(std::size_t slot) noexcept
{
    const GridAxes target = Slot(slot);
    std::copy(Columns.begin(), Columns.end(), target.Columns.begin());
    std::copy(Rows.begin(), Rows.end(), target.Rows.begin());
}

void GridLayoutScratch::CopySnapshot(std::size_t from, std::size_t to) noexcept
{
    const GridAxes source = Slot(from);
    const GridAxes target = Slot(to);
    std::copy(source.Columns.begin(), source.Columns.end(), target.Columns.begin());
    std::copy(source.Rows.begin(), source.Rows.end(), target.Rows.begin());
}

void GridLayoutScratch::RestoreColumns(std::size_t slot) noexcept
{
    const GridAxes source = Slot(slot);
    std::copy(source.Columns.begin(), source.Columns.end(), Columns.begin());
}

void GridLayoutScratch::RestoreRows(std::size_t slot) noexcept
{
    const GridAxes source = Slot(slot);
    std::copy(source.Rows.begin(), source.Rows.end(), Rows.begin());
}

} // namespace Tovalin
