/*
 * Turns the points of an eraser stroke into results kept in that stroke: either the sorted indices
 * of strokes to hide, or before-and-after records of the shapes it cuts. UpdateEraser handles the
 * points added since the last call and returns the area that changed; it reads the document but
 * changes only the eraser. ApplyEraser later writes those results into the document, or takes them
 * out again. erasedPointCount marks how far the path has been handled, and a nonzero eraseStatus
 * stops further updates.
 */
#include "app/ink/InkDocument.h"

#include "app/ink/InkEraserProbe.h"
#include "app/ink/InkHitTesting.h"
#include "app/ink/InkShapeCutter.h"
#include "app/ink/InkStrokeGeometry.h"

#include "tovalin/rendering/GeometryOperations.h"

#include <algorithm>
#include <memory>

namespace Scrivlet {

using Tovalin::GeometryOperationStatus;
using Tovalin::PathGeometry;
using Tovalin::Point;
using Tovalin::Rect;

namespace {

// An unset dirty area means nothing has changed yet, so the first area is taken as it is instead
// of being united with a default rectangle.
void ErasingJoin(std::optional<Rect>& dirty, const Rect& area)
{
    dirty = dirty ? Rect::Union(*dirty, area) : area;
}

// A cut that leaves nothing is kept as an empty geometry, which differs from a null geometry: null
// means the stroke was never cut.
bool ErasingIsEmpty(const PathGeometry& geometry)
{
    return geometry.Bounds().IsEmpty();
}

// The binary search needs records sorted by index, and its result doubles as the insertion place.
// With records for 2, 5 and 9, looking up 5 finds its record, while 6 yields the record for 9,
// before which a new one keeps the order. Callers must therefore compare the index themselves.
auto ErasingFindRecord(std::vector<InkCutRecord>& records, std::uint64_t index)
{
    return std::lower_bound(records.begin(), records.end(), index,
        [](const InkCutRecord& record, std::uint64_t value) { return record.index < value; });
}

// Adds the visible strokes that the probe hits to erasedStrokes, which stays sorted and free of
// duplicates. A duplicate would make ApplyEraser raise the same stroke's hidden count twice.
void ErasingCollect(const InkDocument& document, InkStroke& eraser, InkEraserProbe& probe, std::optional<Rect>& dirty)
{
    const std::int64_t now = document.Now();
    const std::vector<InkStroke>& strokes = document.Strokes();
    for (std::uint64_t index = 0; index < document.ActiveCount(); ++index) {
        if (!document.IsVisibleAt(index, now))
            continue;
        const auto place = std::lower_bound(eraser.erasedStrokes.begin(), eraser.erasedStrokes.end(), index);
        if (place != eraser.erasedStrokes.end() && *place == index)
            continue;
        if (!probe.Hits(strokes[index]))
            continue;
        eraser.erasedStrokes.insert(place, index);
        ErasingJoin(dirty, PaddedBounds(strokes[index]));
    }
}

// What the probe's swept area leaves of the stroke's current shape, or
// nothing when it misses.
std::optional<PathGeometry> ErasingCutShape(
    const InkStroke& stroke, const InkCutGeometry& current, InkEraserProbe& probe, InkShapeCutter& cutter)
{
    const PathGeometry& swept = probe.Geometry();
    const bool freehand = stroke.kind == InkTool::Pen || stroke.kind == InkTool::Highlighter;
    // A freehand stroke's first cut cuts its widened outline as it comes,
    // never made a path of its own: the stroke is long, the eraser's part of it short.
    if (freehand && !current.geometry)
        return cutter.CutPolygons(FreehandOutlinePolygons(stroke), swept);
    // An earlier cut is brought to its present place before it is cut again, so the result needs
    // no further transform.
    const std::shared_ptr<const Tovalin::Geometry> shape = current.geometry
        ? current.TransformedGeometry()
        : std::make_shared<const PathGeometry>(StrokeOutlineGeometry(stroke));
    if (shape->Bounds().IsEmpty())
        return std::nullopt;
    // Freehand outlines and what cuts leave are piles of Clipper results,
    // which the cutter can cut near the eraser alone; other outlines are
    // small and cut whole.
    const bool layered = current.geometry && InkKeepsTurning(current.transform);
    if (!layered && !probe.MayMeet(*shape))
        return std::nullopt;
    return cutter.Cut(*shape, swept, layered);
}

// Applies one probe to the visible strokes. Each stroke's latest shape is read from working before
// the document, so segments add up: if the first turns stroke 4 into A and the second turns A into
// B, one record remains, with the document's shape as before and B as after.
void ErasingCut(const InkDocument& document, InkEraserProbe& probe, InkShapeCutter& cutter,
    std::vector<InkCutRecord>& working, std::optional<Rect>& dirty)
{
    const std::int64_t now = document.Now();
    for (std::uint64_t index = 0; index < document.ActiveCount(); ++index) {
        if (!document.IsVisibleAt(index, now))
            continue;
        const InkStroke& stroke = document.Strokes()[index];
        const auto record = ErasingFindRecord(working, index);
        const bool recorded = record != working.end() && record->index == index;
        // This refers into working or the document, so it must not be used once the record is
        // overwritten or an insertion moves the vector's elements.
        const InkCutGeometry& current = recorded ? record->after : stroke.cut;
        // A stroke already cut away completely has nothing more to lose.
        if (current.geometry && ErasingIsEmpty(*current.geometry))
            continue;
        const Rect box = current.geometry ? current.Bounds() : PaddedBounds(stroke);
        if (!InkBoxesOverlap(box, probe.Bounds()))
            continue;
        // The capsule test reaches at least as far as a freehand outline, so a
        // miss spares widening the stroke and two boolean operations.
        const bool freehand = stroke.kind == InkTool::Pen || stroke.kind == InkTool::Highlighter;
        if (freehand && !current.geometry && !probe.Hits(stroke))
            continue;
        const PathGeometry& swept = probe.Geometry();
        // An empty swept area can't cut the remaining strokes either, so the whole pass ends.
        if (ErasingIsEmpty(swept))
            return;
        std::optional<PathGeometry> cut = ErasingCutShape(stroke, current, probe, cutter);
        if (!cut)
            continue;
        InkCutGeometry rest;
        rest.geometry = std::make_shared<const PathGeometry>(std::move(*cut));
        if (recorded) {
            record->after = std::move(rest);
        } else {
            InkCutRecord added;
            added.index = index;
            // The document's own cut is stored here because ApplyEraser puts this value back on
            // undo.
            added.before = stroke.cut;
            added.after = std::move(rest);
            working.insert(record, std::move(added));
        }
        ErasingJoin(dirty, PaddedBounds(stroke));
    }
}

// Cuts along the new segments on a copy of the records and stores copy and point count together at
// the end, so the count matches the records even when an operation throws.
std::optional<Rect> ErasingUpdateCutting(const InkDocument& document, InkStroke& eraser)
{
    const std::uint64_t pointCount = eraser.points.size();
    if (pointCount == eraser.erasedPointCount)
        return std::nullopt;
    std::optional<Rect> dirty;
    std::vector<InkCutRecord> working = eraser.cutRecords;
    std::uint64_t applied = eraser.erasedPointCount;
    if (pointCount < applied) {
        // The path was restarted: every stroke it cut shows whole again.
        for (const InkCutRecord& record : working) {
            if (record.index < document.ActiveCount())
                ErasingJoin(dirty, PaddedBounds(document.Strokes()[record.index]));
        }
        working.clear();
        applied = 0;
    }
    InkShapeCutter cutter;
    try {
        // The first point is probed alone, so a tap without movement also cuts.
        if (applied == 0) {
            InkEraserProbe probe(eraser.thickness, std::span<const Point>(eraser.points.data(), 1));
            ErasingCut(document, probe, cutter, working, dirty);
        }
        // Each step covers the segment from the previous point to this one. With 3 points applied
        // and 5 present, the steps cover points 2 to 3 and 3 to 4, so no gap opens between calls.
        for (std::uint64_t k = std::max<std::uint64_t>(applied, 1); k < pointCount; ++k) {
            InkEraserProbe probe(eraser.thickness, std::span<const Point>(eraser.points.data() + k - 1, 2));
            ErasingCut(document, probe, cutter, working, dirty);
        }
    } catch (GeometryOperationStatus status) {
        // No partial cut survives: the eraser keeps its earlier records and
        // is refused on release.
        eraser.eraseStatus = static_cast<std::int32_t>(status);
        return dirty;
    }
    eraser.cutRecords = std::move(working);
    eraser.erasedPointCount = pointCount;
    return dirty;
}

// Works like the cutting update but writes straight into the eraser, so hits found before a
// failure stay in erasedStrokes.
std::optional<Rect> ErasingUpdateWhole(const InkDocument& document, InkStroke& eraser)
{
    std::optional<Rect> dirty;
    const std::uint64_t pointCount = eraser.points.size();
    if (pointCount < eraser.erasedPointCount) {
        // The path was restarted: what it hid shows again.
        for (std::uint64_t index : eraser.erasedStrokes) {
            if (index < document.StrokeCount())
                ErasingJoin(dirty, PaddedBounds(document.Strokes()[index]));
        }
        eraser.erasedStrokes.clear();
        eraser.erasedPointCount = 0;
    }
    try {
        // Setting the count to 1 after the single-point probe lets the loop start with a valid
        // previous point; starting at 0 would reach before the array.
        if (eraser.erasedPointCount == 0) {
            InkEraserProbe probe(eraser.thickness, std::span<const Point>(eraser.points.data(), 1));
            ErasingCollect(document, eraser, probe, dirty);
            eraser.erasedPointCount = 1;
        }
        for (std::uint64_t i = eraser.erasedPointCount; i < pointCount; ++i) {
            InkEraserProbe probe(eraser.thickness, std::span<const Point>(eraser.points.data() + i - 1, 2));
            ErasingCollect(document, eraser, probe, dirty);
        }
        eraser.erasedPointCount = pointCount;
    } catch (GeometryOperationStatus status) {
        eraser.eraseStatus = static_cast<std::int32_t>(status);
    }
    return dirty;
}

} // namespace

std::optional<Rect> InkDocument::UpdateEraser(InkStroke& eraser)
{
    // The helpers read the first point unconditionally, so an empty path must be turned away here.
    if (eraser.kind != InkTool::Eraser || eraser.points.empty() || eraser.eraseStatus != 0)
        return std::nullopt;
    return eraser.eraseWhole ? ErasingUpdateWhole(*this, eraser) : ErasingUpdateCutting(*this, eraser);
}

void InkDocument::ApplyEraser(const InkStroke& eraser, bool apply)
{
    if (eraser.kind != InkTool::Eraser)
        return;
    // Shapes are replaced, not combined, so erasers must be withdrawn in reverse order. If one
    // turned whole into A and the next A into B, undoing the second restores A, and undoing the
    // first restores whole.
    for (const InkCutRecord& record : eraser.cutRecords) {
        if (record.index < m_strokes.size())
            m_strokes[record.index].cut = apply ? record.after : record.before;
    }
    // Counts are used because a Delete entry can raise the same stroke's count too; withdrawing
    // one of them must not cancel the other.
    for (std::uint64_t index : eraser.erasedStrokes) {
        if (index >= m_hiddenCounts.size())
            continue;
        if (apply)
            ++m_hiddenCounts[index];
        else if (m_hiddenCounts[index] != 0)
            --m_hiddenCounts[index];
    }
}

} // namespace Scrivlet
