/*
 * Measures a grid's children and derives the size the grid asks for. Records built from the
 * definitions start at their minimum or pixel size, and the desired sizes of the children raise
 * them, group by group. Snapshots keep the sizes a group is measured against apart from the sizes
 * it is raising. A shared size scope may then force larger sizes and a second run over the cells.
 * The measured sizes are kept together with the definitions version, so that arrange can tell
 * whether they still apply.
 */
#include "tovalin/controls/Grid.h"

#include "tovalin/controls/GridLayoutScratch.h"
#include "tovalin/controls/GridPreparedPass.h"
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

// Four slots of eight records: 4 columns and 4 rows need 4 * (4 + 4) = 32 and just fit, while 5
// columns and 4 rows need 36 and use the growable list.
constexpr std::size_t FixedSnapshotRecords = 32;
constexpr std::size_t CyclicIterationLimit = 8;

// Small grids keep every working list inside the call; very large ones get
// a scratch for the call only, so that they do not keep large storage alive.
constexpr std::size_t InCallDefinitionLimit = 4;
// Both in-call limits equal the inline capacities of the record and cell lists in
// GridLayoutScratch; keep them in step.
constexpr std::size_t InCallChildLimit = 8;
// Counts up to and including these limits use the scratch the grid keeps; 65 columns or 257
// children get one for the call.
constexpr std::size_t SharedScratchDefinitionLimit = 64;
constexpr std::size_t SharedScratchChildLimit = 256;

// The group numbers index groupHasCells and are stored in the cells. Plain cells touch no weighted
// star, so nothing has to be resolved before they are measured.
constexpr std::uint8_t PlainGroup = 0;
constexpr std::uint8_t StarRowAutoColumnGroup = 1;
constexpr std::uint8_t StarColumnGroup = 2;
constexpr std::uint8_t StarRowGroup = 3;

// Rebuilds the records in the order of the definitions, which lets later steps match the two by
// index. The list never ends up empty: an axis without definitions gets one default record.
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
            // The pixel value lives on as a floor: a grouped length of 50 pixels with minimum 20
            // becomes Auto with minimum 50.
            if (definition.Length.IsPixel())
                record.Minimum = std::max(definition.Length.GetValue(), definition.Minimum);
        }
    }
}

void InitialiseRecords(std::span<GridLayoutRecord> records) noexcept
{
    for (GridLayoutRecord& record : records) {
        // Pixel records start at their final size, so 100 pixels with maximum 80 start at 80. The
        // others start at the minimum and can only grow from there.
        const double start = record.Length.IsPixel() ? record.Clamp(record.Length.GetValue()) : record.Minimum;
        record.MeasuredSize = start;
        record.StarSize = start;
        record.Offset = 0.0;
    }
}

struct SpanKind {
    bool hasAuto = false;
    bool hasStar = false;
};

// The same star record may count either way: a 1* column is a star in a finite width and like Auto
// in an infinite one. Pixel records set neither flag.
SpanKind ClassifySpan(std::span<const GridLayoutRecord> records, std::int32_t start, std::int32_t count,
    bool axisIsFinite) noexcept
{
    SpanKind kind;
    for (const GridLayoutRecord& record : records.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(count))) {
        kind.hasAuto = kind.hasAuto || record.IsAutoLike(axisIsFinite);
        kind.hasStar = kind.hasStar || record.IsWeightedStar(axisIsFinite);
    }
    return kind;
}

std::uint8_t GroupOf(const GridLayoutCell& cell) noexcept
{
    // The condition groups as (no auto, or a star) before the question mark. A star-row cell over
    // an auto and a star column is thus a StarRowGroup cell; over auto columns alone it goes to
    // the other group, because its width decides how much the star columns get.
    if (cell.rowSpanHasStar)
        return !cell.columnSpanHasAuto || cell.columnSpanHasStar ? StarRowGroup : StarRowAutoColumnGroup;
    return cell.columnSpanHasStar ? StarColumnGroup : PlainGroup;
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
        // The tolerance is relative above 1 and absolute below it: 1000 and 1000.0000005 differ by
        // less than 0.000001 and count as equal.
        if (std::abs(a - b) > 1e-9 * std::max({ std::abs(a), std::abs(b), 1.0 }))
            return false;
    }
    return true;
}

void StoreSizes(Internal::InlineVector<double, 4>& cache, std::span<const GridLayoutRecord> records)
{
    // Storage left from a much larger grid is dropped: a capacity of 200 goes when 10 sizes are
    // needed and stays when 150 are.
    if (cache.capacity() > 64 && cache.capacity() > 2 * records.size())
        cache = {};
    else
        ClearKeepingStorage(cache);
    for (const GridLayoutRecord& record : records)
        cache.push_back(record.MeasuredSize);
}

} // namespace

// The result is the sum of the measured sizes plus the gaps. Star rows and columns count with what
// their content asked for, not with their share of the available space.
Size Grid::MeasureOverride(Size available)
{
    GridPreparedPass prepared(*this);
    const std::uint64_t version = prepared.version;
    GridLayoutPass& pass = prepared.pass;
    GridLayoutScratch& scratch = pass.scratch;

    std::array<GridLayoutRecord, FixedSnapshotRecords> fixedSnapshots;
    const std::size_t needed = scratch.SnapshotStoreNeeded();
    if (needed <= fixedSnapshots.size()) {
        scratch.snapshotStore = fixedSnapshots;
    } else {
        // The resize comes before the span is taken, since it may move the records.
        scratch.growableSnapshots.resize(needed);
        scratch.snapshotStore = scratch.growableSnapshots;
    }
    // The store may be the array above; nothing may reach it after this call.
    struct ForgetSnapshotStore {
        // The scratch may be the one the grid keeps, which outlives the array. Clearing in a
        // destructor also covers a child that throws while it is measured.
        GridLayoutScratch& scratch;
        ~ForgetSnapshotStore() { scratch.snapshotStore = {}; }
    } forgetSnapshotStore { scratch };

    MeasureCells(pass, available);
    // Measuring children can change the definitions; the records would then no longer match them
    // by index.
    if (m_sharedSizeScope != nullptr && m_definitionsVersion == version)
        ApplySharedSizes(pass, available, version);

    // Stored even when the definitions have changed meanwhile, but under the version of this pass,
    // so arrange will pass over sizes that no longer fit.
    StoreMeasuredSizes(scratch, version);
    const std::span<const GridLayoutRecord> columns { scratch.columns.data(), scratch.columns.size() };
    const std::span<const GridLayoutRecord> rows { scratch.rows.data(), scratch.rows.size() };
    // Each axis has at least one record, so the subtraction cannot wrap. Columns of 100 and 50
    // with spacing 5 ask for 155.
    const Size desired {
        SumOfMeasuredSizes(columns) + static_cast<double>(columns.size() - 1) * pass.columnSpacing,
        SumOfMeasuredSizes(rows) + static_cast<double>(rows.size() - 1) * pass.rowSpacing,
    };
    if (m_definitionsVersion == version)
        WriteActualSizes(scratch, false);
    return desired;
}

// The result may refer to inCall or to what forCall owns, so the caller must keep both alive for
// the whole pass.
GridLayoutScratch& Grid::ChooseLayoutScratch(std::size_t childCount, GridLayoutScratch& inCall,
    std::unique_ptr<GridLayoutScratch>& forCall)
{
    // An axis without definitions counts as one, matching the default record it gets.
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
    BuildAxisLayout(m_columnDefinitions, m_sharedSizeScope != nullptr, scratch.columns);
}

void Grid::BuildRowLayout(GridLayoutScratch& scratch) const
{
    BuildAxisLayout(m_rowDefinitions, m_sharedSizeScope != nullptr, scratch.rows);
}

// Positions beyond the last row or column are clamped, never refused.
void Grid::BuildLayoutCells(GridLayoutPass& pass) const
{
    GridLayoutScratch& scratch = pass.scratch;
    ClearKeepingStorage(scratch.cells);
    const auto columnCount = static_cast<std::int32_t>(scratch.columns.size());
    const auto rowCount = static_cast<std::int32_t>(scratch.rows.size());
    for (std::size_t index = 0; index < pass.children.Size(); ++index) {
        if (!pass.children.IsCurrent(index))
            continue;
        const Visual* child = pass.children.At(index).child.get();
        if (child == nullptr)
            continue;
        GridLayoutCell& cell = scratch.cells.emplace_back();
        // This is the position in the snapshot, not in the cell list; the two drift apart once a
        // child is skipped.
        cell.childIndex = index;
        // The start is clamped before the span, whose limit depends on it. With 3 columns, column
        // 5 and span 2 become column 2 and span 1. The limit is therefore at least 1, as
        // std::clamp needs.
        cell.column = std::clamp(child->GetValue<int>(ColumnProperty()), 0, columnCount - 1);
        cell.row = std::clamp(child->GetValue<int>(RowProperty()), 0, rowCount - 1);
        cell.columnSpan = std::clamp(child->GetValue<int>(ColumnSpanProperty()), 1, columnCount - cell.column);
        cell.rowSpan = std::clamp(child->GetValue<int>(RowSpanProperty()), 1, rowCount - cell.row);
    }
}

// Children are measured in four groups so that a cell that depends on star
// sizes in one direction is measured after the auto sizes those stars share
// the space with; the one cyclic case is settled by a bounded loop.
void Grid::MeasureCells(GridLayoutPass& pass, Size available) const
{
    GridLayoutScratch& scratch = pass.scratch;
    pass.widthIsFinite = std::abs(available.width) < Infinity;
    pass.heightIsFinite = std::abs(available.height) < Infinity;
    const GridAxes current = scratch.Current();
    // Starting over matters for the second run from ApplySharedSizes: sizes of the first run are
    // dropped while the pinned minimums and maximums stay.
    InitialiseRecords(current.columns);
    InitialiseRecords(current.rows);
    // Slot cuts its spans without a test, so a short store has to be caught here.
    if (scratch.snapshotStore.size() < scratch.SnapshotStoreNeeded())
        throw std::logic_error("Grid measure scratch storage is too small.");

    std::array<bool, 4> groupHasCells {};
    bool cyclic = false;
    for (GridLayoutCell& cell : scratch.cells) {
        const SpanKind columns = ClassifySpan(current.columns, cell.column, cell.columnSpan, pass.widthIsFinite);
        const SpanKind rows = ClassifySpan(current.rows, cell.row, cell.rowSpan, pass.heightIsFinite);
        cell.columnSpanHasAuto = columns.hasAuto;
        cell.columnSpanHasStar = columns.hasStar;
        cell.rowSpanHasAuto = rows.hasAuto;
        cell.rowSpanHasStar = rows.hasStar;
        cell.group = GroupOf(cell);
        groupHasCells[cell.group] = true;
        // Such a cell takes its width from star columns and gives its height to auto rows. That
        // closes a circle only if star-row, auto-column cells exist too, which is tested further
        // down.
        cyclic = cyclic || (cell.group == StarColumnGroup && rows.hasAuto);
    }

    // With 500 available, 3 columns and spacing 10, the columns share 480.
    const double width = GridSizeWithoutGaps(available.width, current.columns.size(), pass.columnSpacing);
    const double height = GridSizeWithoutGaps(available.height, current.rows.size(), pass.rowSpacing);
    // An infinite axis has no space to share; its stars are treated like Auto and need no
    // resolving.
    const auto resolveColumns = [&](const GridAxes& axes) {
        if (pass.widthIsFinite)
            ResolveStarSizes(axes.columns, width);
    };
    const auto resolveRows = [&](const GridAxes& axes) {
        if (pass.heightIsFinite)
            ResolveStarSizes(axes.rows, height);
    };

    if (groupHasCells[PlainGroup]) {
        // Cells are measured against this copy while the current records grow, so what one cell is
        // offered does not depend on the cells before it.
        scratch.SaveSnapshot(0);
        MeasureCellGroup(pass, PlainGroup, scratch.Slot(0), current, true, true, false);
    }

    if (cyclic && groupHasCells[StarRowAutoColumnGroup]) {
        MeasureCyclicGroups(pass, width, height);
    } else {
        // This group goes before the star columns because its cells widen auto columns. Of a width
        // of 300, an auto column raised to 100 leaves 200 for the stars.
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

    // These cells come last, when the earlier groups have raised the auto sizes in both
    // directions, so both axes can be resolved for them.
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
    GridLayoutScratch& scratch = pass.scratch;
    // These are views of the slots, not copies: a later CopySnapshot into a slot changes what its
    // view shows.
    const GridAxes before = scratch.Slot(0);
    const GridAxes estimate = scratch.Slot(1);
    const GridAxes rowsWork = scratch.Slot(2);
    const GridAxes columnsWork = scratch.Slot(3);

    scratch.SaveSnapshot(0);
    scratch.CopySnapshot(0, 1);
    // No star row height is known yet, so the first column estimate is taken with unlimited
    // height. Only the columns are raised.
    MeasureCellGroup(pass, StarRowAutoColumnGroup, before, estimate, true, false, true);

    for (std::size_t iteration = 0;; ++iteration) {
        if (pass.widthIsFinite)
            ResolveStarSizes(estimate.columns, availableWidth);
        // Records only ever grow, so each round starts its work copies from the state before the
        // loop; otherwise a size that was too large in one round could never shrink again.
        scratch.CopySnapshot(0, 2);
        MeasureCellGroup(pass, StarColumnGroup, { estimate.columns, before.rows }, rowsWork, true, true, false);
        if (pass.heightIsFinite)
            ResolveStarSizes(rowsWork.rows, availableHeight);
        scratch.CopySnapshot(0, 3);
        // Now the cells get real star row heights, and the widths they ask for are collected in
        // slot 3 to be compared with the estimate this round began with.
        MeasureCellGroup(pass, StarRowAutoColumnGroup, { estimate.columns, rowsWork.rows }, columnsWork, true, false, false);
        // Both ways out skip the copy below, so slot 1 still holds the columns against which the
        // rows in slot 2 were measured.
        if (ColumnsConverged(estimate.columns, columnsWork.columns))
            break;
        // Sizes that keep moving stop here; the estimate of the round before stands.
        if (iteration + 1 == CyclicIterationLimit)
            break;
        // The new columns have no star sizes for this estimate yet; the top of the next round
        // resolves them.
        scratch.CopySnapshot(3, 1);
    }

    scratch.RestoreColumns(1);
    scratch.RestoreRows(2);
    // Slot 3 now joins the settled columns and rows. Stars are resolved only in this copy, which
    // serves as the reference of the last two runs.
    scratch.SaveSnapshot(3);
    if (pass.widthIsFinite)
        ResolveStarSizes(columnsWork.columns, availableWidth);
    if (pass.heightIsFinite)
        ResolveStarSizes(columnsWork.rows, availableHeight);
    const GridAxes current = scratch.Current();
    // The loop settled the columns from this group and the rows from the star-column group. Each
    // is measured once more at the settled sizes and adds only the direction still open.
    MeasureCellGroup(pass, StarRowAutoColumnGroup, columnsWork, current, false, true, false);
    MeasureCellGroup(pass, StarColumnGroup, columnsWork, current, true, false, false);
}

void Grid::MeasureCellGroup(GridLayoutPass& pass, std::uint8_t group, GridAxes reference, GridAxes target,
    bool updateColumns, bool updateRows, bool forceInfiniteHeight)
{
    GridLayoutScratch& scratch = pass.scratch;
    // The lists serve one group after another; requests left from the last group would otherwise
    // be handed out again.
    scratch.columnRequests.Clear();
    scratch.rowRequests.Clear();

    for (const GridLayoutCell& cell : scratch.cells) {
        if (cell.group != group || !pass.children.IsCurrent(cell.childIndex))
            continue;
        // Over auto columns without a star the content decides, so the width is unlimited.
        // Otherwise the gaps inside the span belong to the child: two columns of 100 with spacing
        // 10 offer 210.
        const double width = cell.columnSpanHasAuto && !cell.columnSpanHasStar
            ? Infinity
            : SpanAvailableSize(reference.columns, cell.column, cell.columnSpan, pass.widthIsFinite)
                + static_cast<double>(cell.columnSpan - 1) * pass.columnSpacing;
        const double height = forceInfiniteHeight || (cell.rowSpanHasAuto && !cell.rowSpanHasStar)
            ? Infinity
            : SpanAvailableSize(reference.rows, cell.row, cell.rowSpan, pass.heightIsFinite)
                + static_cast<double>(cell.rowSpan - 1) * pass.rowSpacing;

        Visual& child = *pass.children.At(cell.childIndex).child;
        child.Measure(Size { width, height });
        // The child may have left the grid while it was measured.
        if (!pass.children.IsCurrent(cell.childIndex))
            continue;
        const Size desired = child.GetDesiredSize();
        if (updateColumns) {
            // Single cells raise their record at once, while spans wait until the whole group is
            // measured and then add only what is missing.
            if (cell.columnSpan == 1)
                target.columns[static_cast<std::size_t>(cell.column)].RaiseTo(desired.width);
            else
                scratch.columnRequests.Add(cell.column, cell.columnSpan, desired.width);
        }
        if (updateRows) {
            if (cell.rowSpan == 1)
                target.rows[static_cast<std::size_t>(cell.row)].RaiseTo(desired.height);
            else
                scratch.rowRequests.Add(cell.row, cell.rowSpan, desired.height);
        }
    }

    if (updateColumns)
        DistributeSpanRequests(target.columns, reference.columns, scratch.columnRequests, pass.columnSpacing, pass.widthIsFinite);
    if (updateRows)
        DistributeSpanRequests(target.rows, reference.rows, scratch.rowRequests, pass.rowSpacing, pass.heightIsFinite);
}

// Reports what the grouped definitions need, then pins them to the sizes the
// whole scope needs, measuring again when that makes any of them larger.
void Grid::ApplySharedSizes(GridLayoutPass& pass, Size available, std::uint64_t version)
{
    GridLayoutScratch& scratch = pass.scratch;
    ClearKeepingStorage(scratch.columnEntries);
    ClearKeepingStorage(scratch.rowEntries);
    // The caller has checked the version, so definitions and records have the same order. An axis
    // without definitions adds no entry.
    for (std::size_t index = 0; index < m_columnDefinitions.size(); ++index) {
        if (m_columnDefinitions[index].HasSharedSizeGroup())
            scratch.columnEntries.push_back({ m_columnDefinitions[index].GetSharedSizeGroup(), scratch.columns[index].MeasuredSize });
    }
    for (std::size_t index = 0; index < m_rowDefinitions.size(); ++index) {
        if (m_rowDefinitions[index].HasSharedSizeGroup())
            scratch.rowEntries.push_back({ m_rowDefinitions[index].GetSharedSizeGroup(), scratch.rows[index].MeasuredSize });
    }

    // The scope may be let go of while it invalidates the other members.
    const std::shared_ptr<GridSharedSizeScope> scope = m_sharedSizeScope;
    scope->Update(*this, { scratch.columnEntries.data(), scratch.columnEntries.size() },
        { scratch.rowEntries.data(), scratch.rowEntries.size() });
    // Updating the scope may have led back to this grid. The merged sizes would then belong to
    // another scope or other definitions, so the measured sizes stand; either change has asked for
    // a new measure.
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
            // The record's own limits still hold: a merged size of 80 with maximum 60 pins the
            // record at 60. Without an entry it keeps its minimum.
            record.Minimum = record.Clamp(entry != nullptr ? entry->size : 0.0);
            // A record already as large as the shared size needs no new measure.
            grew = grew || record.MeasuredSize < record.Minimum;
        }
    };
    pinMinimums(m_columnDefinitions, scratch.columns, scope->GetMergedColumnSizes());
    pinMinimums(m_rowDefinitions, scratch.rows, scope->GetMergedRowSizes());
    if (!grew)
        return;

    // With maximum and minimum equal, Clamp returns that one size whatever the content asks for.
    // Both axes must have their minimums pinned before this.
    const auto pinMaximums = [](const std::vector<GridDefinition>& definitions,
                                 Internal::InlineVector<GridLayoutRecord, 4>& records) {
        for (std::size_t index = 0; index < definitions.size(); ++index) {
            if (definitions[index].HasSharedSizeGroup())
                records[index].Maximum = records[index].Minimum;
        }
    };
    pinMaximums(m_columnDefinitions, scratch.columns);
    pinMaximums(m_rowDefinitions, scratch.rows);
    // The second run starts the grouped records at the shared size and does not report to the
    // scope again, so it happens at most once per pass.
    MeasureCells(pass, available);
}

void Grid::StoreMeasuredSizes(const GridLayoutScratch& scratch, std::uint64_t version)
{
    StoreSizes(m_measuredColumnSizes, { scratch.columns.data(), scratch.columns.size() });
    StoreSizes(m_measuredRowSizes, { scratch.rows.data(), scratch.rows.size() });
    // Arrange accepts the two caches only if this version and both lengths match.
    m_measuredVersion = version;
}

// Measure writes what the content asked for, arrange the final sizes.
void Grid::WriteActualSizes(const GridLayoutScratch& scratch, bool fromStarSizes)
{
    const auto write = [fromStarSizes](std::vector<GridDefinition>& definitions,
                           const Internal::InlineVector<GridLayoutRecord, 4>& records) {
        // Without definitions there is still one record, but nothing to write it to; the smaller
        // count covers that.
        const std::size_t count = std::min(definitions.size(), records.size());
        for (std::size_t index = 0; index < count; ++index)
            definitions[index].m_actualSize = fromStarSizes ? records[index].StarSize : records[index].MeasuredSize;
    };
    write(m_columnDefinitions, scratch.columns);
    write(m_rowDefinitions, scratch.rows);
}

} // namespace Tovalin
