#include "tovalin/controls/Grid.h"

#include "tovalin/controls/GridLayoutScratch.h"

#include <algorithm>

namespace Tovalin {

namespace {

double SizeWithoutGaps(double size, std::size_t count, double spacing) noexcept
{
    return std::max(size - static_cast<double>(count - 1) * spacing, 0.0);
}

void TakeMeasuredSizes(Internal::InlineVector<GridLayoutRecord, 4>& records, const Internal::InlineVector<double, 4>& sizes)
{
    for (std::size_t index = 0; index < records.size(); ++index)
        records[index].MeasuredSize = sizes[index];
}

void PlaceRecords(Internal::InlineVector<GridLayoutRecord, 4>& records, double start, double spacing) noexcept
{
    double offset = start;
    for (GridLayoutRecord& record : records) {
        record.Offset = offset;
        offset += record.StarSize + spacing;
    }
}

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
    const std::uint64_t version = m_definitionsVersion;
    const double columnSpacing = GetValue<double>(ColumnSpacingProperty());
    const double rowSpacing = GetValue<double>(RowSpacingProperty());
    const VisualChildrenSnapshot children = SnapshotVisualChildren();

    GridLayoutScratch inCall;
    std::unique_ptr<GridLayoutScratch> forCall;
    GridLayoutScratch& scratch = ChooseLayoutScratch(children.Size(), inCall, forCall);
    BuildColumnLayout(scratch);
    BuildRowLayout(scratch);
    GridLayoutPass pass { children, scratch, columnSpacing, rowSpacing };
    BuildLayoutCells(pass);

    // A measure of other definitions, or of another number of them, tells nothing.
    if (version == m_measuredVersion && scratch.Columns.size() == m_measuredColumnSizes.size()
        && scratch.Rows.size() == m_measuredRowSizes.size()) {
        TakeMeasuredSizes(scratch.Columns, m_measuredColumnSizes);
        TakeMeasuredSizes(scratch.Rows, m_measuredRowSizes);
    }

    const GridAxes axes = scratch.Current();
    ResolveStarSizes(axes.Columns, SizeWithoutGaps(finalRect.Width, axes.Columns.size(), columnSpacing));
    ResolveStarSizes(axes.Rows, SizeWithoutGaps(finalRect.Height, axes.Rows.size(), rowSpacing));
    PlaceRecords(scratch.Columns, finalRect.X, columnSpacing);
    PlaceRecords(scratch.Rows, finalRect.Y, rowSpacing);
    if (m_definitionsVersion == version)
        WriteActualSizes(scratch, true);

    for (const GridLayoutCell& cell : scratch.Cells) {
        if (!children.IsCurrent(cell.ChildIndex))
            continue;
        Visual& child = *children.At(cell.ChildIndex).Child;
        // Hidden children take no cell.
        if (!child.GetIsVisible()) {
            child.Arrange(Rect {});
            continue;
        }
        child.Arrange(Rect {
            axes.Columns[static_cast<std::size_t>(cell.Column)].Offset,
            axes.Rows[static_cast<std::size_t>(cell.Row)].Offset,
            SpanExtent(scratch.Columns, cell.Column, cell.ColumnSpan, columnSpacing),
            SpanExtent(scratch.Rows, cell.Row, cell.RowSpan, rowSpacing),
        });
    }
}

} // namespace Tovalin
