/*
 * Lays out visible children in equal cells, row by row. UpdateComputedLayout turns the requested
 * rows, columns and first column into the actual counts, deriving those left at 0 from the number
 * of visible children. Measuring and arranging both call it first, because ComputeCellSize and the
 * placement of children read the counts it stores. Measuring offers each child one cell and sizes
 * the grid by the largest child, and arranging divides the final rectangle into cells.
 */
#include "tovalin/controls/UniformGrid.h"
#include "tovalin/controls/PanelValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tovalin {

namespace {

using Internal::IsFiniteNonNegative;

constexpr std::int64_t MaxCount = std::numeric_limits<std::int32_t>::max();

bool IsNonNegativeCount(const int& value)
{
    return value >= 0;
}

// For a value of at least 0 and a positive divisor. 7 by 3 gives 9 / 3 = 3, and 0 by 3 gives 2 / 3
// = 0, which CappedCount then raises to 1.
std::int64_t DivideRoundingUp(std::int64_t value, std::int64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// Derived counts are capped so that they fit the 32-bit fields.
std::int32_t CappedCount(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 1, MaxCount));
}

// The smallest c with c * c >= value, for value >= 1; integer arithmetic
// so that perfect squares are never rounded up.
std::int64_t CeilSquareRoot(std::int64_t value)
{
    // The floating-point root is only a first guess, which the two loops correct in either
    // direction. For 10 the guess 3 is raised to 4 because 9 < 10; for 9 it stays 3.
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(value)));
    while (root * root < value)
        ++root;
    while (root > 1 && (root - 1) * (root - 1) >= value)
        --root;
    return std::max<std::int64_t>(root, 1);
}

// The gaps between cells are taken off before dividing: 320 with 3 cells and a spacing of 10 gives
// 300 / 3 = 100. Gaps wider than the extent give 0 and not a negative size, and an unbounded
// extent stays infinite.
double CellExtent(double extent, std::int32_t count, double spacing)
{
    if (!std::isfinite(extent))
        return std::numeric_limits<double>::infinity();
    const double gaps = static_cast<double>(std::max(count - 1, 0)) * spacing;
    return std::max((extent - gaps) / static_cast<double>(std::max(count, 1)), 0.0);
}

} // namespace

UniformGrid::UniformGrid() = default;
UniformGrid::~UniformGrid() = default;

// Properties

const StyledProperty<int>& UniformGrid::RowsProperty()
{
    static const auto& property = *StyledProperty<int>::Register<UniformGrid>(
        "Rows", StyledPropertyMetadata<int>(0, MeasureAndRenderFlags).SetValidator(&IsNonNegativeCount));
    return property;
}

const StyledProperty<int>& UniformGrid::ColumnsProperty()
{
    static const auto& property = *StyledProperty<int>::Register<UniformGrid>(
        "Columns", StyledPropertyMetadata<int>(0, MeasureAndRenderFlags).SetValidator(&IsNonNegativeCount));
    return property;
}

const StyledProperty<int>& UniformGrid::FirstColumnProperty()
{
    static const auto& property = *StyledProperty<int>::Register<UniformGrid>(
        "FirstColumn", StyledPropertyMetadata<int>(0, MeasureAndRenderFlags).SetValidator(&IsNonNegativeCount));
    return property;
}

const StyledProperty<double>& UniformGrid::RowSpacingProperty()
{
    static const auto& property = *StyledProperty<double>::Register<UniformGrid>(
        "RowSpacing", StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator(&IsFiniteNonNegative));
    return property;
}

const StyledProperty<double>& UniformGrid::ColumnSpacingProperty()
{
    static const auto& property = *StyledProperty<double>::Register<UniformGrid>(
        "ColumnSpacing", StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator(&IsFiniteNonNegative));
    return property;
}

void UniformGrid::SetRows(int rows)
{
    SetValue(RowsProperty(), rows);
}

void UniformGrid::SetColumns(int columns)
{
    SetValue(ColumnsProperty(), columns);
}

void UniformGrid::SetRowSpacing(double spacing)
{
    SetValue(RowSpacingProperty(), spacing);
}

void UniformGrid::SetColumnSpacing(double spacing)
{
    SetValue(ColumnSpacingProperty(), spacing);
}

// Layout

void UniformGrid::UpdateComputedLayout()
{
    std::int64_t visible = 0;
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    for (std::size_t index = 0; index < children.Size(); ++index) {
        // Hidden children take no cell, so they must not influence the derived counts. IsCurrent
        // is tested before the child is used.
        if (children.IsCurrent(index) && children.At(index).child->GetIsVisible())
            ++visible;
    }
    const std::int64_t rows = GetValue<int>(RowsProperty());
    const std::int64_t columns = GetValue<int>(ColumnsProperty());
    const std::int64_t firstColumn = GetValue<int>(FirstColumnProperty());

    // The offset applies only when the column count is given and larger than it; otherwise the
    // first child starts in column 0.
    m_firstColumn = columns > 0 && firstColumn < columns ? static_cast<std::int32_t>(firstColumn) : 0;
    // With both counts given, the number of children is not considered. Children that do not fit
    // are placed in rows below the last one.
    if (rows > 0 && columns > 0) {
        m_rows = static_cast<std::int32_t>(rows);
        m_columns = static_cast<std::int32_t>(columns);
    } else if (rows > 0) {
        m_rows = static_cast<std::int32_t>(rows);
        // 7 visible children in 3 rows give 3 columns.
        m_columns = CappedCount(DivideRoundingUp(visible, rows));
    } else if (columns > 0) {
        m_columns = static_cast<std::int32_t>(columns);
        // Skipped cells in the first row count as used: 7 children with a first column of 2 in 3
        // columns need 9 cells, so 3 rows.
        m_rows = CappedCount(DivideRoundingUp(visible + m_firstColumn, columns));
    } else {
        // With neither count given, the grid is as near to square as it can be: 5 children give 3
        // columns and 2 rows, and no children give one cell.
        const std::int64_t derivedColumns = CeilSquareRoot(std::max<std::int64_t>(visible, 1));
        m_columns = CappedCount(derivedColumns);
        m_rows = CappedCount(DivideRoundingUp(visible, m_columns));
    }
}

Size UniformGrid::ComputeCellSize(Size extent, double rowSpacing, double columnSpacing) const
{
    return Size { CellExtent(extent.width, m_columns, columnSpacing), CellExtent(extent.height, m_rows, rowSpacing) };
}

Size UniformGrid::MeasureOverride(Size available)
{
    UpdateComputedLayout();
    const double rowSpacing = GetValue<double>(RowSpacingProperty());
    const double columnSpacing = GetValue<double>(ColumnSpacingProperty());
    const Size constraint = ComputeCellSize(available, rowSpacing, columnSpacing);

    Size largest;
    // An unbounded width or height reaches the children as infinity, so they report their natural
    // size in that direction.
    MeasureVisibleChildren(SnapshotVisualChildren(), constraint, [&](Visual&, Size childSize) {
        largest.width = std::max(largest.width, childSize.width);
        largest.height = std::max(largest.height, childSize.height);
    });
    const auto columns = static_cast<double>(m_columns);
    const auto rows = static_cast<double>(m_rows);
    // 3 columns with a widest child of 50 and a spacing of 10 ask for 2 * 10 + 3 * 50 = 170.
    return Size { std::max(columns - 1.0, 0.0) * columnSpacing + columns * largest.width,
        std::max(rows - 1.0, 0.0) * rowSpacing + rows * largest.height };
}

void UniformGrid::ArrangeOverride(const Rect& finalRect)
{
    // Computed again, since the visible children may differ from those at the last measure.
    UpdateComputedLayout();
    const double rowSpacing = GetValue<double>(RowSpacingProperty());
    const double columnSpacing = GetValue<double>(ColumnSpacingProperty());
    const Size cell = ComputeCellSize(Size { finalRect.width, finalRect.height }, rowSpacing, columnSpacing);

    // 64 bits: children beyond the given cells continue into further rows.
    std::int64_t cellIndex = m_firstColumn;
    ArrangeVisibleChildren(SnapshotVisualChildren(), [&](Visual& child, std::size_t) {
        // Index 7 in 3 columns falls in column 1 of row 2. The column count is at least 1 after
        // UpdateComputedLayout, so the division is defined.
        const auto column = static_cast<double>(cellIndex % m_columns);
        const auto row = static_cast<double>(cellIndex / m_columns);
        // The step from cell to cell includes the spacing, but the child's own rectangle does not.
        child.Arrange(Rect { finalRect.x + column * (cell.width + columnSpacing), finalRect.y + row * (cell.height + rowSpacing),
            cell.width, cell.height });
        ++cellIndex;
    });
}

} // namespace Tovalin
