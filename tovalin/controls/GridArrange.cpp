/*
 * Turns the sizes of the last measure and the final rectangle into one rectangle per child. The
 * prepared records first take the cached measured sizes, then star resolution sets StarSize, then
 * the offsets are summed from those sizes, so the three steps cannot change places. Children are
 * arranged last, from the finished offsets and extents.
 */
#include "tovalin/controls/Grid.h"

#include "tovalin/controls/GridLayoutScratch.h"
#include "tovalin/controls/GridPreparedPass.h"

#include <algorithm>

namespace Tovalin {

namespace {

// The caller has compared the lengths: sizes must hold an entry for every record.
void TakeMeasuredSizes(Internal::InlineVector<GridLayoutRecord, 4>& records, const Internal::InlineVector<double, 4>& sizes)
{
    for (std::size_t index = 0; index < records.size(); ++index)
        records[index].MeasuredSize = sizes[index];
}

// Needs StarSize to be resolved. With start 10, spacing 5 and sizes 100 and 50, the offsets become
// 10 and 115.
void PlaceRecords(Internal::InlineVector<GridLayoutRecord, 4>& records, double start, double spacing) noexcept
{
    double offset = start;
    for (GridLayoutRecord& record : records) {
        record.Offset = offset;
        offset += record.StarSize + spacing;
    }
}

// Counts the gaps inside the span but none at its ends: sizes 100 and 50 with spacing 5 give 155.
// The indexing relies on BuildLayoutCells having clamped the span to the records.
double SpanExtent(const Internal::InlineVector<GridLayoutRecord, 4>& records, std::int32_t start, std::int32_t count,
    double spacing) noexcept
{
    double extent = static_cast<double>(count - 1) * spacing;
    for (std::int32_t index = start; index < start + count; ++index)
        extent += records.data()[index].StarSize;
    return extent;
}

} // namespace

// Auto rows and columns take what the last measure found, pixel ones their
// value, and stars share what the final rectangle leaves.
void Grid::ArrangeOverride(const Rect& finalRect)
{
    const GridPreparedPass prepared(*this);
    const std::uint64_t version = prepared.version;
    const VisualChildrenSnapshot& children = prepared.children;
    GridLayoutScratch& scratch = prepared.pass.scratch;
    const double columnSpacing = prepared.pass.columnSpacing;
    const double rowSpacing = prepared.pass.rowSpacing;

    // A measure of other definitions, or of another number of them, tells nothing.
    if (version == m_measuredVersion && scratch.columns.size() == m_measuredColumnSizes.size()
        && scratch.rows.size() == m_measuredRowSizes.size()) {
        TakeMeasuredSizes(scratch.columns, m_measuredColumnSizes);
        TakeMeasuredSizes(scratch.rows, m_measuredRowSizes);
    }

    const GridAxes axes = scratch.Current();
    ResolveStarSizes(axes.columns, GridSizeWithoutGaps(finalRect.width, axes.columns.size(), columnSpacing));
    ResolveStarSizes(axes.rows, GridSizeWithoutGaps(finalRect.height, axes.rows.size(), rowSpacing));
    PlaceRecords(scratch.columns, finalRect.x, columnSpacing);
    PlaceRecords(scratch.rows, finalRect.y, rowSpacing);
    // Actual sizes are written by index, so they are left alone when the definitions have changed
    // since the pass was prepared.
    if (m_definitionsVersion == version)
        WriteActualSizes(scratch, true);

    for (const GridLayoutCell& cell : scratch.cells) {
        // Tested right before each use, because arranging an earlier child may have changed the
        // children.
        if (!children.IsCurrent(cell.childIndex))
            continue;
        Visual& child = *children.At(cell.childIndex).child;
        // Hidden children take no cell.
        if (!child.GetIsVisible()) {
            child.Arrange(Rect {});
            continue;
        }
        child.Arrange(Rect {
            axes.columns[static_cast<std::size_t>(cell.column)].Offset,
            axes.rows[static_cast<std::size_t>(cell.row)].Offset,
            SpanExtent(scratch.columns, cell.column, cell.columnSpan, columnSpacing),
            SpanExtent(scratch.rows, cell.row, cell.rowSpan, rowSpacing),
        });
    }
}

} // namespace Tovalin
