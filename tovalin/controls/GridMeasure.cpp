#include "tovalin/controls/Grid.h"

#include "tovalin/controls/GridLayoutScratch.h"
#include "tovalin/controls/GridSharedSizeScope.h"
#include "tovalin/controls/PanelValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Tovalin {

namespace {

using Internal::Infinity;

constexpr std::size_t FixedSnapshotRecords = 32;
constexpr std::size_t CyclicIterationLimit = 8;

// Small grids keep every working list inside the call; very large ones get
// a scratch for the call only, so that they do not keep large storage alive.
constexpr std::size_t InCallDefinitionLimit = 4;
constexpr std::size_t InCallChildLimit = 8;
constexpr std::size_t SharedScratchDefinitionLimit = 64;
constexpr std::size_t SharedScratchChildLimit = 256;

constexpr std::uint8_t PlainGroup = 0;
constexpr std::uint8_t StarRowAutoColumnGroup = 1;
constexpr std::uint8_t StarColumnGroup = 2;
constexpr std::uint8_t StarRowGroup = 3;

void BuildAxisLayout(const std::vector<GridDefinition>& definitions, bool usesSharedSizes,
    Internal::InlineVector<GridLayoutRecord, 4>& records)
{
    ClearKeepingStorage(records);
    if (definitions.empty()) {
        records.push_back(GridLayoutRecord {});
        return;
    }
    for (const GridDefinition& definition : definitions) {
        GridLayoutRecord& record = records.emplace_back();
        record.Length = definition.Length;
        record.Minimum = definition.Minimum;
        record.Maximum = definition.GetMaximum();
        // A grouped definition sizes to its content; the scope pins it later.
        if (usesSharedSizes && definition.HasSharedSizeGroup()) {
            record.Length = GridLength::Auto();
            if (definition.Length.IsPixel())
                record.Minimum = std::max(definition.Length.GetValue(), definition.Minimum);
        }
    }
}

void InitialiseRecords(std::span<GridLayoutRecord> records) noexcept
{
    for (GridLayoutRecord& record : records) {
        const double start = record.Length.IsPixel() ? record.Clamp(record.Length.GetValue()) : record.Minimum;
        record.MeasuredSize = start;
        record.StarSize = start;
        record.Offset = 0.0;
    }
}

struct SpanKind {
    bool HasAuto = false;
    bool HasStar = false;
};

SpanKind ClassifySpan(std::span<const GridLayoutRecord> records, std::int32_t start, std::int32_t count,
    bool axisIsFinite) noexcept
{
    SpanKind kind;
    for (const GridLayoutRecord& record : records.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(count))) {
        kind.HasAuto = kind.HasAuto || record.IsAutoLike(axisIsFinite);
        kind.HasStar = kind.HasStar || record.IsWeightedStar(axisIsFinite);
    }
    return kind;
}

std::uint8_t GroupOf(const GridLayoutCell& cell) noexcept
{
    if (cell.RowSpanHasStar)
        return !cell.ColumnSpanHasAuto || cell.ColumnSpanHasStar ? StarRowGroup : StarRowAutoColumnGroup;
    return cell.ColumnSpanHasStar ? StarColumnGroup : PlainGroup;
}

double WithoutGaps(double available, std::size_t count, double spacing) noexcept
{
    return std::max(available - static_cast<double>(count > 0 ? count - 1 : 0) * spacing, 0.0);
}

double SumOfMeasuredSizes(std::span<const GridLayoutRecord> records) noexcept
{
    double sum = 0.0;
    for (const GridLayoutRecord& record : records)
        sum += record.MeasuredSize;
    return sum;
}

bool ColumnsConverged(std::span<const GridLayoutRecord> previous, std::span<const GridLayoutRecord> next) noexcept
{
    for (std::size_t index = 0; index < previous.size(); ++index) {
        const double a = previous[index].MeasuredSize;
        const double b = next[index].MeasuredSize;
        if (std::abs(a - b) > 1e-9 * std::max({ std::abs(a), std::abs(b), 1.0 }))
            return false;
    }
    return true;
}

void StoreSizes(Internal::InlineVector<double, 4>& cache, std::span<const GridLayoutRecord> records)
{
    if (cache.capacity() > 64 && cache.capacity() > 2 * records.size())
        cache = {};
    else
        ClearKeepingStorage(cache);
    for (const GridLayoutRecord& record : records)
        cache.push_back(record.MeasuredSize);
}

} // namespace

Size Grid::MeasureOverride(Size available)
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

    std::array<GridLayoutRecord, FixedSnapshotRecords> fixedSnapshots;
    const std::size_t needed = scratch.SnapshotStoreNeeded();
    if (needed <= fixedSnapshots.size()) {
        scratch.SnapshotStore = fixedSnapshots;
    } else {
        scratch.GrowableSnapshots.resize(needed);
        scratch.SnapshotStore = scratch.GrowableSnapshots;
    }
    // The store may be the array above; nothing may reach it after this call.
    struct ForgetSnapshotStore {
        GridLayoutScratch& scratch;
        ~ForgetSnapshotStore() { scratch.SnapshotStore = {}; }
    } forgetSnapshotStore { scratch };

    MeasureCells(pass, available);
    if (m_sharedSizeScope != nullptr && m_definitionsVersion == version)
        ApplySharedSizes(pass, available, version);

    StoreMeasuredSizes(scratch, version);
    const std::span<const GridLayoutRecord> columns { scratch.Columns.data(), scratch.Columns.size() };
    const std::span<const GridLayoutRecord> rows { scratch.Rows.data(), scratch.Rows.size() };
    const Size desired {
        SumOfMeasuredSizes(columns) + static_cast<double>(columns.size() - 1) * columnSpacing,
        SumOfMeasuredSizes(rows) + static_cast<double>(rows.size() - 1) * rowSpacing,
    };
    if (m_definitionsVersion == version)
        WriteActualSizes(scratch, false);
    return desired;
}

GridLayoutScratch& Grid::ChooseLayoutScratch(std::size_t childCount, GridLayoutScratch& inCall,
    std::unique_ptr<GridLayoutScratch>& forCall)
{
    const std::size_t columns = std::max<std::size_t>(m_columnDefinitions.size(), 1);
    const std::size_t rows = std::max<std::size_t>(m_rowDefinitions.size(), 1);
    if (columns <= InCallDefinitionLimit && rows <= InCallDefinitionLimit && childCount <= InCallChildLimit)
        return inCall;
    if (columns > SharedScratchDefinitionLimit || rows > SharedScratchDefinitionLimit || childCount > SharedScratchChildLimit) {
        forCall = std::make_unique<GridLayoutScratch>();
        return *forCall;
    }
    if (m_layoutScratch == nullptr)
        m_layoutScratch = std::make_unique<GridLayoutScratch>();
    return *m_layoutScratch;
}

void Grid::BuildColumnLayout(GridLayoutScratch& scratch) const
{
    BuildAxisLayout(m_columnDefinitions, m_sharedSizeScope != nullptr, scratch.Columns);
}

void Grid::BuildRowLayout(GridLayoutScratch& scratch) const
{
    BuildAxisLayout(m_rowDefinitions, m_sharedSizeScope != nullptr, scratch.Rows);
}

// Positions beyond the last row or column are clamped, never refused.
void Grid::BuildLayoutCells(GridLayoutPass& pass) const
{
    GridLayoutScratch& scratch = pass.Scratch;
    ClearKeepingStorage(scratch.Cells);
    const auto columnCount = static_cast<std::int32_t>(scratch.Columns.size());
    const auto rowCount = static_cast<std::int32_t>(scratch.Rows.size());
    for (std::size_t index = 0; index < pass.Children.Size(); ++index) {
        if (!pass.Children.IsCurrent(index))
            continue;
        const Visual* child = pass.Children.At(index).Child.get();
        if (child == nullptr)
            continue;
        GridLayoutCell& cell = scratch.Cells.emplace_back();
        cell.ChildIndex = index;
        cell.Column = std::clamp(child->GetValue<int>(ColumnProperty()), 0, columnCount - 1);
        cell.Row = std::clamp(child->GetValue<int>(RowProperty()), 0, rowCount - 1);
        cell.ColumnSpan = std::clamp(child->GetValue<int>(ColumnSpanProperty()), 1, columnCount - cell.Column);
        cell.RowSpan = std::clamp(child->GetValue<int>(RowSpanProperty()), 1, rowCount - cell.Row);
    }
}

// Children are measured in four groups so that a cell that depends on star
// sizes in one direction is measured after the auto sizes those stars share
// the space with; the one cyclic case is settled by a bounded loop.
void Grid::MeasureCells(GridLayoutPass& pass, Size available) const
{
    GridLayoutScratch& scratch = pass.Scratch;
    pass.WidthIsFinite = std::abs(available.Width) < Infinity;
    pass.HeightIsFinite = std::abs(available.Height) < Infinity;
    const GridAxes current = scratch.Current();
    InitialiseRecords(current.Columns);
    InitialiseRecords(current.Rows);
    if (scratch.SnapshotStore.size() < scratch.SnapshotStoreNeeded())
        throw std::logic_error("Grid measure scratch storage is too small.");

    std::array<bool, 4> groupHasCells {};
    bool cyclic = false;
    for (GridLayoutCell& cell : scratch.Cells) {
        const SpanKind columns = ClassifySpan(current.Columns, cell.Column, cell.ColumnSpan, pass.WidthIsFinite);
        const SpanKind rows = ClassifySpan(current.Rows, cell.Row, cell.RowSpan, pass.HeightIsFinite);
        cell.ColumnSpanHasAuto = columns.HasAuto;
        cell.ColumnSpanHasStar = columns.HasStar;
        cell.RowSpanHasAuto = rows.HasAuto;
        cell.RowSpanHasStar = rows.HasStar;
        cell.Group = GroupOf(cell);
        groupHasCells[cell.Group] = true;
        cyclic = cyclic || (cell.Group == StarColumnGroup && rows.HasAuto);
    }

    const double width = WithoutGaps(available.Width, current.Columns.size(), pass.ColumnSpacing);
    const double height = WithoutGaps(available.Height, current.Rows.size(), pass.RowSpacing);
    const auto resolveColumns = [&](const GridAxes& axes) {
        if (pass.WidthIsFinite)
            ResolveStarSizes(axes.Columns, width);
    };
    const auto resolveRows = [&](const GridAxes& axes) {
        if (pass.HeightIsFinite)
            ResolveStarSizes(axes.Rows, height);
    };

    if (groupHasCells[PlainGroup]) {
        scratch.SaveSnapshot(0);
        MeasureCellGroup(pass, PlainGroup, scratch.Slot(0), current, true, true, false);
    }

    if (cyclic && groupHasCells[StarRowAutoColumnGroup]) {
        MeasureCyclicGroups(pass, width, height);
    } else {
        if (groupHasCells[StarRowAutoColumnGroup]) {
            scratch.SaveSnapshot(0);
            resolveRows(scratch.Slot(0));
            MeasureCellGroup(pass, StarRowAutoColumnGroup, scratch.Slot(0), current, true, true, false);
        }
        if (groupHasCells[StarColumnGroup]) {
            scratch.SaveSnapshot(0);
            resolveColumns(scratch.Slot(0));
            MeasureCellGroup(pass, StarColumnGroup, scratch.Slot(0), current, true, true, false);
        }
    }

    if (groupHasCells[StarRowGroup]) {
        scratch.SaveSnapshot(0);
        resolveColumns(scratch.Slot(0));
        resolveRows(scratch.Slot(0));
        MeasureCellGroup(pass, StarRowGroup, scratch.Slot(0), current, true, true, false);
    }
}

// Widths of the star-row, auto-column cells feed the star columns, whose
// cells feed the auto rows, which feed the star rows again. Slot 0 keeps the
// state before the loop, slot 1 the current column estimate, slots 2 and 3
// are work copies.
void Grid::MeasureCyclicGroups(GridLayoutPass& pass, double availableWidth, double availableHeight) const
{
    GridLayoutScratch& scratch = pass.Scratch;
    const GridAxes before = scratch.Slot(0);
    const GridAxes estimate = scratch.Slot(1);
    const GridAxes rowsWork = scratch.Slot(2);
    const GridAxes columnsWork = scratch.Slot(3);

    scratch.SaveSnapshot(0);
    scratch.CopySnapshot(0, 1);
    MeasureCellGroup(pass, StarRowAutoColumnGroup, before, estimate, true, false, true);

    for (std::size_t iteration = 0;; ++iteration) {
        if (pass.WidthIsFinite)
            ResolveStarSizes(estimate.Columns, availableWidth);
        scratch.CopySnapshot(0, 2);
        MeasureCellGroup(pass, StarColumnGroup, { estimate.Columns, before.Rows }, rowsWork, true, true, false);
        if (pass.HeightIsFinite)
            ResolveStarSizes(rowsWork.Rows, availableHeight);
        scratch.CopySnapshot(0, 3);
        MeasureCellGroup(pass, StarRowAutoColumnGroup, { estimate.Columns, rowsWork.Rows }, columnsWork, true, false, false);
        if (ColumnsConverged(estimate.Columns, columnsWork.Columns))
            break;
        // Sizes that keep moving stop here; the estimate of the round before stands.
        if (iteration + 1 == CyclicIterationLimit)
            break;
        scratch.CopySnapshot(3, 1);
    }

    scratch.RestoreColumns(1);
    scratch.RestoreRows(2);
    scratch.SaveSnapshot(3);
    if (pass.WidthIsFinite)
        ResolveStarSizes(columnsWork.Columns, availableWidth);
    if (pass.HeightIsFinite)
        ResolveStarSizes(columnsWork.Rows, availableHeight);
    const GridAxes current = scratch.Current();
    MeasureCellGroup(pass, StarRowAutoColumnGroup, columnsWork, current, false, true, false);
    MeasureCellGroup(pass, StarColumnGroup, columnsWork, current, true, false, false);
}

void Grid::MeasureCellGroup(GridLayoutPass& pass, std::uint8_t group, GridAxes reference, GridAxes target,
    bool updateColumns, bool updateRows, bool forceInfiniteHeight)
{
    GridLayoutScratch& scratch = pass.Scratch;
    scratch.ColumnRequests.Clear();
    scratch.RowRequests.Clear();

    for (const GridLayoutCell& cell : scratch.Cells) {
        if (cell.Group != group || !pass.Children.IsCurrent(cell.ChildIndex))
            continue;
        const double width = cell.ColumnSpanHasAuto && !cell.ColumnSpanHasStar
            ? Infinity
            : SpanAvailableSize(reference.Columns, cell.Column, cell.ColumnSpan, pass.WidthIsFinite)
                + static_cast<double>(cell.ColumnSpan - 1) * pass.ColumnSpacing;
        const double height = forceInfiniteHeight || (cell.RowSpanHasAuto && !cell.RowSpanHasStar)
            ? Infinity
            : SpanAvailableSize(reference.Rows, cell.Row, cell.RowSpan, pass.HeightIsFinite)
                + static_cast<double>(cell.RowSpan - 1) * pass.RowSpacing;

        Visual& child = *pass.Children.At(cell.ChildIndex).Child;
        child.Measure(Size { width, height });
        // The child may have left the grid while it was measured.
        if (!pass.Children.IsCurrent(cell.ChildIndex))
            continue;
        const Size desired = child.GetDesiredSize();
        if (updateColumns) {
            if (cell.ColumnSpan == 1)
                target.Columns[static_cast<std::size_t>(cell.Column)].RaiseTo(desired.Width);
            else
                scratch.ColumnRequests.Add(cell.Column, cell.ColumnSpan, desired.Width);
        }
        if (updateRows) {
            if (cell.RowSpan == 1)
                target.Rows[static_cast<std::size_t>(cell.Row)].RaiseTo(desired.Height);
            else
                scratch.RowRequests.Add(cell.Row, cell.RowSpan, desired.Height);
        }
    }

    if (updateColumns)
        DistributeSpanRequests(target.Columns, reference.Columns, scratch.ColumnRequests, pass.ColumnSpacing, pass.WidthIsFinite);
    if (updateRows)
        DistributeSpanRequests(target.Rows, reference.Rows, scratch.RowRequests, pass.RowSpacing, pass.HeightIsFinite);
}

// Reports what the grouped definitions need, then pins them to the sizes the
// whole scope needs, measuring again when that makes any of them larger.
void Grid::ApplySharedSizes(GridLayoutPass& pass, Size available, std::uint64_t version)
{
    GridLayoutScratch& scratch = pass.Scratch;
    ClearKeepingStorage(scratch.ColumnEntries);
    ClearKeepingStorage(scratch.RowEntries);
    for (std::size_t index = 0; index < m_columnDefinitions.size(); ++index) {
        if (m_columnDefinitions[index].HasSharedSizeGroup())
            scratch.ColumnEntries.push_back({ m_columnDefinitions[index].GetSharedSizeGroup(), scratch.Columns[index].MeasuredSize });
    }
    for (std::size_t index = 0; index < m_rowDefinitions.size(); ++index) {
        if (m_rowDefinitions[index].HasSharedSizeGroup())
            scratch.RowEntries.push_back({ m_rowDefinitions[index].GetSharedSizeGroup(), scratch.Rows[index].MeasuredSize });
    }

    // The scope may be let go of while it invalidates the other members.
    const std::shared_ptr<GridSharedSizeScope> scope = m_sharedSizeScope;
    scope->Update(*this, { scratch.ColumnEntries.data(), scratch.ColumnEntries.size() },
        { scratch.RowEntries.data(), scratch.RowEntries.size() });
    if (m_sharedSizeScope != scope || m_definitionsVersion != version)
        return;

    bool grew = false;
    const auto pinMinimums = [&](const std::vector<GridDefinition>& definitions,
                                 Internal::InlineVector<GridLayoutRecord, 4>& records,
                                 const GridSharedSizeEntryList& merged) {
        for (std::size_t index = 0; index < definitions.size(); ++index) {
            if (!definitions[index].HasSharedSizeGroup())
                continue;
            const GridSharedSizeEntry* entry = merged.Find(definitions[index].GetSharedSizeGroup());
            GridLayoutRecord& record = records[index];
            record.Minimum = record.Clamp(entry != nullptr ? entry->Size : 0.0);
            grew = grew || record.MeasuredSize < record.Minimum;
        }
    };
    pinMinimums(m_columnDefinitions, scratch.Columns, scope->GetMergedColumnSizes());
    pinMinimums(m_rowDefinitions, scratch.Rows, scope->GetMergedRowSizes());
    if (!grew)
        return;

    const auto pinMaximums = [](const std::vector<GridDefinition>& definitions,
                                 Internal::InlineVector<GridLayoutRecord, 4>& records) {
        for (std::size_t index = 0; index < definitions.size(); ++index) {
            if (definitions[index].HasSharedSizeGroup())
                records[index].Maximum = records[index].Minimum;
        }
    };
    pinMaximums(m_columnDefinitions, scratch.Columns);
    pinMaximums(m_rowDefinitions, scratch.Rows);
    MeasureCells(pass, available);
}

void Grid::StoreMeasuredSizes(const GridLayoutScratch& scratch, std::uint64_t version)
{
    StoreSizes(m_measuredColumnSizes, { scratch.Columns.data(), scratch.Columns.size() });
    StoreSizes(m_measuredRowSizes, { scratch.Rows.data(), scratch.Rows.size() });
    m_measuredVersion = version;
}

// Measure writes what the content asked for, arrange the final sizes.
void Grid::WriteActualSizes(const GridLayoutScratch& scratch, bool fromStarSizes)
{
    const auto write = [fromStarSizes](std::vector<GridDefinition>& definitions,
                           const Internal::InlineVector<GridLayoutRecord, 4>& records) {
        const std::size_t count = std::min(definitions.size(), records.size());
        for (std::size_t index = 0; index < count; ++index)
            definitions[index].m_actualSize = fromStarSizes ? records[index].StarSize : records[index].MeasuredSize;
    };
    write(m_columnDefinitions, scratch.Columns);
    write(m_rowDefinitions, scratch.Rows);
}

} // namespace Tovalin
