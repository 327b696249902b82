/*
 * Drags erasers over strokes in a document and checks which ink goes, what stays and how undo and
 * redo bring it back. Points reach the pending eraser through UpdateEraser, which fills its list
 * of hidden strokes or its cut records; adding the eraser to the document then applies them as a
 * history entry. Expected areas come from plain geometry, such as a bar with round caps less the
 * width of the eraser. For longer strokes the result is compared with a slower reference that cuts
 * the whole shape piece by piece, both by area and by drawn pixels.
 */
#include "app/ink/InkDocument.h"
#include "app/ink/InkEraserProbe.h"
#include "app/ink/InkHitTesting.h"
#include "app/ink/InkShapeCutter.h"
#include "app/ink/InkStrokeGeometry.h"

#include "tests/app/ink/InkEditingTestSupport.h"
#include "tests/rendering/CairoTestCanvas.h"
#include "tests/rendering/GeometryTestSupport.h"

#include "tovalin/rendering/GeometryOperations.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using InkEditingTesting::InkEditingDocument;
using InkEditingTesting::MakeEraser;
using InkEditingTesting::MakeStroke;
using Tovalin::Point;
using Tovalin::Rect;
using Tovalin::Testing::FilledArea;

// A pen or line 100 long and 10 wide with round caps.
const double ErasingBarArea = 100.0 * 10.0 + std::numbers::pi * 25.0;

// An uncut stroke gives -1, a value none of the expected areas comes near, so a missing cut fails
// the comparison instead of passing for an empty shape.
double ErasingCutArea(const InkStroke& stroke)
{
    return stroke.cut.geometry ? FilledArea(*stroke.cut.geometry) : -1.0;
}

// Shared edges count as inside, so a rectangle contains itself. Dirty areas may therefore be
// exactly as large as the stroke's padded bounds, or larger.
bool ErasingContains(const Rect& outer, const Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.Right() <= outer.Right()
        && inner.Bottom() <= outer.Bottom();
}

// Measures the area covered by exactly one of the two shapes, so 0 means the same fill even when
// the figures or points are laid out differently.
double ErasingXorArea(const Tovalin::PathGeometry& a, const Tovalin::PathGeometry& b)
{
    Tovalin::PathGeometry difference;
    // EXPECT and not ASSERT, because a fatal googletest assertion needs a function that returns
    // void.
    EXPECT_EQ(Tovalin::CombineGeometries(a, b, Tovalin::GeometryCombineMode::Xor, difference),
        Tovalin::GeometryOperationStatus::Success);
    return FilledArea(difference);
}

// Takes the stroke by value, so the caller's stroke keeps its own shape mode.
InkStroke ErasingFilled(InkStroke stroke)
{
    stroke.shapeMode = InkShapeMode::Fill;
    return stroke;
}

// A note has a single point; its extent comes from the text and is read back through
// TextStrokeBounds.
InkStroke ErasingNote(Point at, std::string text)
{
    InkStroke note = MakeStroke(InkTool::Text, { at });
    note.text = std::move(text);
    return note;
}

// The eraser moves down x = 50. Its step from y = -30 to 20 crosses the pen at y = 0, and the step
// to y = 60 crosses the rectangle's top edge at y = 50. The pen starting at x = 200 is never
// reached.
TEST(InkWholeErasing, HidesWhileDraggingAndCommitsOneUndoableEntry)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } })));
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Rectangle, { { 0, 50 }, { 100, 80 } })));
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 200, 0 }, { 300, 0 } })));
    InkDocument& document = fixture.document;

    InkStroke eraser = MakeEraser(true, {}, 10.0);
    std::optional<Rect> dirty;
    // Spelled out instead of calling the fixture's Drag, which drops the changed areas that this
    // test has to collect.
    for (Point p : { Point { 50, -30 }, Point { 50, 20 }, Point { 50, 60 } }) {
        eraser.points.push_back(p);
        // An update that changes nothing returns no rectangle, so the union starts with the first
        // real change and not with an empty rectangle at the origin.
        if (const std::optional<Rect> changed = document.UpdateEraser(eraser))
            dirty = dirty ? Rect::Union(*dirty, *changed) : *changed;
    }
    // The indices are in the order of the document, and the untouched stroke 2 is absent.
    EXPECT_EQ(eraser.erasedStrokes, (std::vector<std::uint64_t> { 0, 1 }));
    ASSERT_TRUE(dirty.has_value());
    EXPECT_TRUE(ErasingContains(*dirty, PaddedBounds(document.Strokes()[0])));
    EXPECT_TRUE(ErasingContains(*dirty, PaddedBounds(document.Strokes()[1])));
    // Dragging shows the effect through the pending eraser only.
    EXPECT_TRUE(document.IsVisible(0));
    EXPECT_TRUE(document.IsVisible(1));
    // No new points: nothing to do.
    EXPECT_EQ(document.UpdateEraser(eraser), std::nullopt);

    const std::uint64_t revision = document.Revision();
    const std::uint64_t id = document.CurrentHistoryId();
    // Adds a copy, so the local eraser keeps its points and lists after the commit.
    ASSERT_TRUE(fixture.Add(eraser));
    EXPECT_NE(document.Revision(), revision);
    EXPECT_FALSE(document.IsVisible(0));
    EXPECT_FALSE(document.IsVisible(1));
    EXPECT_TRUE(document.IsVisible(2));
    // A hidden stroke must not be found by clicking either, although it still has its place in the
    // list.
    EXPECT_EQ(document.HitTest({ 50, 0 }), std::nullopt);

    // One undo brings back both strokes: the whole drag is a single history entry, however many
    // strokes it hid.
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.CurrentHistoryId(), id);
    EXPECT_TRUE(document.IsVisible(0));
    EXPECT_TRUE(document.IsVisible(1));
    ASSERT_TRUE(document.Redo());
    EXPECT_FALSE(document.IsVisible(0));
    EXPECT_FALSE(document.IsVisible(1));
}

// The live pen reaches down to y = 2, while the eraser, 5 in radius, gets no higher than y = 15.
// The path does run along the stroke at y = 100, but that one has been deleted.
TEST(InkErasing, EraserThatTouchesNothingIsRefused)
{
    for (bool whole : { true, false }) {
        InkEditingDocument fixture;
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } })));
        // A deleted stroke is not there to erase.
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 100 }, { 100, 100 } })));
        // Index 1 is the second pen.
        const std::uint64_t deleted[] = { 1 };
        ASSERT_TRUE(fixture.document.DeleteStrokes(deleted));
        const std::uint64_t id = fixture.document.CurrentHistoryId();
        InkStroke eraser = MakeEraser(whole, {}, 10.0);
        fixture.Drag(eraser, { { 50, 20 }, { 150, 20 }, { 50, 100 }, { 60, 100 } });
        EXPECT_TRUE(eraser.erasedStrokes.empty());
        EXPECT_TRUE(eraser.cutRecords.empty());
        // The refusal must leave no trace: the history id stays the same and no empty entry waits
        // to be undone.
        EXPECT_FALSE(fixture.Add(eraser));
        EXPECT_EQ(fixture.document.CurrentHistoryId(), id);
        // The deleted stroke still counts, since deleting does not shift the indices of the
        // others; a third entry would mean the eraser had been stored.
        EXPECT_EQ(fixture.document.StrokeCount(), 2u);
    }
}

// The expected areas are worked out by hand from the uncut shape less what the eraser covers of
// it; the tolerances leave room for curves flattened into segments.
TEST(InkCutting, LeavesTheAreaOutsideTheEraserPath)
{
    struct Case {
        std::string name;
        InkStroke stroke;
        std::vector<Point> path;
        double thickness;
        double expected;
        double tolerance;
        // Lies on the erased part, so a hit test must miss it after the cut.
        Point gone;
        // Lies on ink the eraser does not reach, so it must still be hit.
        Point kept;
    };
    // Starts and ends 60 beyond the largest shapes, so the eraser's round ends stay clear and a
    // thickness of 20 removes a straight strip from x = 40 to 60.
    const std::vector<Point> band { { 50, -60 }, { 50, 160 } };
    // The bar loses 20 × 10 = 200. The outlined frame has 100² - 80² = 3600 and loses 20 × 10
    // twice. The filled ellipse has 7854 and loses a middle strip of about 1986.6, leaving 5867.4.
    // The mosaic is measured by its one 8 × 8 cell and not by its thickness: 64 - 2 × 8 = 48.
    const Case cases[] = {
        { "pen", MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 10.0), band, 20.0, ErasingBarArea - 200.0, 2.0,
            { 50, 0 }, { 20, 0 } },
        { "line", MakeStroke(InkTool::Line, { { 0, 0 }, { 100, 0 } }, 10.0), band, 20.0, ErasingBarArea - 200.0, 2.0,
            { 50, 0 }, { 20, 0 } },
        { "filled rectangle", ErasingFilled(MakeStroke(InkTool::Rectangle, { { 0, 0 }, { 100, 100 } })), band, 20.0,
            8000.0, 1.0, { 50, 50 }, { 20, 50 } },
        // A frame 10 wide; the band takes 20 of its top and of its bottom.
        { "outlined rectangle", MakeStroke(InkTool::Rectangle, { { 0, 0 }, { 100, 100 } }, 10.0), band, 20.0,
            3600.0 - 400.0, 1.0, { 50, 5 }, { 20, 5 } },
        { "filled ellipse", ErasingFilled(MakeStroke(InkTool::Ellipse, { { 0, 0 }, { 100, 100 } })), band, 20.0,
            5867.4, 8.0, { 50, 50 }, { 20, 50 } },
        { "mosaic cells", MakeStroke(InkTool::Mosaic, { { 0, 0 }, { 8, 0 } }, 24.0), { { 4, -10 }, { 4, 20 } }, 2.0,
            48.0, 0.5, { 4, 4 }, { 1, 4 } },
        // One point alone cuts a disc.
        { "disc", ErasingFilled(MakeStroke(InkTool::Rectangle, { { 0, 0 }, { 100, 100 } })), { { 50, 50 } }, 20.0,
            10000.0 - std::numbers::pi * 100.0, 1.5, { 50, 50 }, { 20, 50 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InkEditingDocument fixture;
        ASSERT_TRUE(fixture.Add(row.stroke));
        InkStroke eraser = MakeEraser(false, {}, row.thickness);
        fixture.Drag(eraser, row.path);
        // ASSERT, because the next line reads the first record.
        ASSERT_EQ(eraser.cutRecords.size(), 1u);
        // A null geometry means the stroke had not been cut before this drag.
        EXPECT_EQ(eraser.cutRecords[0].before.geometry, nullptr);
        ASSERT_TRUE(fixture.Add(eraser));
        const InkStroke& cut = fixture.document.Strokes()[0];
        EXPECT_NEAR(ErasingCutArea(cut), row.expected, row.tolerance);
        EXPECT_FALSE(StrokeContainsPoint(row.gone, cut));
        EXPECT_TRUE(StrokeContainsPoint(row.kept, cut));

        ASSERT_TRUE(fixture.document.Undo());
        // Undo must go back to having no cut at all, not to a cut shape that happens to cover the
        // full stroke.
        EXPECT_EQ(fixture.document.Strokes()[0].cut.geometry, nullptr);
    }
}

// A note is cut as its full text box, not as the outlines of its letters, so the area left is the
// box less a strip 10 wide over its whole height.
TEST(InkCutting, TextNoteLosesTheBandThroughIt)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(ErasingNote({ 0, 0 }, "Cut me in two")));
    const Rect box = TextStrokeBounds(fixture.document.Strokes()[0]);
    // Keeps the two probes below apart: with a box wider than 40 the middle is beyond x = 20, so
    // the strip starts beyond x = 15 and leaves the point at x = 2 alone.
    ASSERT_GT(box.width, 40.0);
    InkStroke eraser = MakeEraser(false, {}, 10.0);
    const double middle = box.width / 2.0;
    // Runs 20 past the box at both ends, so the eraser's round ends, 5 in radius, stay outside it.
    fixture.Drag(eraser, { { middle, -20 }, { middle, box.height + 20 } });
    ASSERT_TRUE(fixture.Add(eraser));
    const InkStroke& note = fixture.document.Strokes()[0];
    EXPECT_NEAR(ErasingCutArea(note), box.width * box.height - 10.0 * box.height, 0.5);
    EXPECT_EQ(fixture.document.HitTest({ middle, box.height / 2 }), std::nullopt);
    EXPECT_EQ(fixture.document.HitTest({ 2, box.height / 2 }), 0u);
}

TEST(InkCutting, CutsInTwoAndUndoRestoresTheWholeStroke)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 10.0)));
    InkDocument& document = fixture.document;
    // The lone point at y = -40 reaches y = -30 with its radius of 10, while the bar starts at y =
    // -5. The first update therefore has nothing to report.
    InkStroke eraser = MakeEraser(false, { { 50, -40 } }, 20.0);
    EXPECT_EQ(document.UpdateEraser(eraser), std::nullopt);
    // The second point gives the eraser a segment through the bar, from x = 40 to 60.
    eraser.points.push_back({ 50, 40 });
    const std::optional<Rect> dirty = document.UpdateEraser(eraser);
    ASSERT_TRUE(dirty.has_value());
    EXPECT_TRUE(ErasingContains(*dirty, PaddedBounds(document.Strokes()[0])));
    ASSERT_TRUE(fixture.Add(eraser));
    const InkStroke& pen = document.Strokes()[0];
    EXPECT_TRUE(StrokeContainsPoint({ 20, 0 }, pen));
    EXPECT_TRUE(StrokeContainsPoint({ 80, 0 }, pen));
    EXPECT_FALSE(StrokeContainsPoint({ 50, 0 }, pen));
    EXPECT_EQ(document.HitTest({ 50, 0 }), std::nullopt);
    // Two pieces: neither end's area reaches across the gap.
    Tovalin::PathGeometry left;
    // Ends at x = 50, in the middle of the gap. If the pieces are really apart it holds 40 × 10 of
    // bar and one round end, about 439.3, which is half of the remaining area.
    const Tovalin::RectangleGeometry leftHalf(Rect { -10, -10, 60, 20 });
    ASSERT_EQ(Tovalin::CombineGeometries(*pen.cut.geometry, leftHalf, Tovalin::GeometryCombineMode::Intersect, left),
        Tovalin::GeometryOperationStatus::Success);
    EXPECT_NEAR(FilledArea(left), (ErasingBarArea - 200.0) / 2.0, 1.0);

    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.Strokes()[0].cut.geometry, nullptr);
    EXPECT_EQ(document.HitTest({ 50, 0 }), 0u);
}

// The strips run from x = 20 to 40 and from x = 60 to 80. They do not overlap, so each takes its
// own 200 from the bar.
TEST(InkCutting, LaterCutStartsFromTheEarlierOne)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 10.0)));
    InkDocument& document = fixture.document;
    InkStroke first = MakeEraser(false, {}, 20.0);
    fixture.Drag(first, { { 30, -40 }, { 30, 40 } });
    ASSERT_TRUE(fixture.Add(first));
    // Holds on to the shared geometry itself, so the checks below compare pointers: the same
    // object must come back, not an equal copy.
    const auto afterFirst = document.Strokes()[0].cut.geometry;

    InkStroke second = MakeEraser(false, {}, 20.0);
    fixture.Drag(second, { { 70, -40 }, { 70, 40 } });
    ASSERT_EQ(second.cutRecords.size(), 1u);
    // The second eraser records the first cut as its starting state; undoing it must not give back
    // what the first one took.
    EXPECT_EQ(second.cutRecords[0].before.geometry, afterFirst);
    ASSERT_TRUE(fixture.Add(second));
    EXPECT_NEAR(ErasingCutArea(document.Strokes()[0]), ErasingBarArea - 400.0, 2.0);

    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.Strokes()[0].cut.geometry, afterFirst);
    EXPECT_NEAR(ErasingCutArea(document.Strokes()[0]), ErasingBarArea - 200.0, 2.0);
    // The first cut is a history entry of its own, so a second undo is needed to reach the uncut
    // pen.
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.Strokes()[0].cut.geometry, nullptr);
}

// The first eraser leaves a hole of radius 20 around (30, 30). Probing with a radius of 5 then
// tells filled ink from the hole and from the outside, in places where no outline runs close by. A
// test that looks only at nearby edges would get the deep inside wrong.
TEST(InkCutting, CutShapesAreReachedFarFromTheirEdges)
{
    struct Case {
        bool whole;
        Point at;
        bool touches;
    };
    const Case cases[] = {
        // Deep inside the remaining fill, no edge near the eraser.
        { false, { 200, 200 }, true },
        { true, { 200, 200 }, true },
        // Inside the hole the first cut left.
        { false, { 30, 30 }, false },
        { true, { 30, 30 }, false },
        // Outside the box altogether, though within its bounds' reach.
        { false, { 200, 412 }, false },
    };
    for (const Case& row : cases) {
        InkEditingDocument fixture;
        ASSERT_TRUE(fixture.Add(ErasingFilled(MakeStroke(InkTool::Rectangle, { { 0, 0 }, { 400, 400 } }))));
        // A single point cuts a disc from 10 to 50 in both directions, wholly inside the 400 × 400
        // box.
        ASSERT_TRUE(fixture.Erase(false, { { 30, 30 } }, 40.0));
        const double before = ErasingCutArea(fixture.document.Strokes()[0]);
        InkStroke eraser = MakeEraser(row.whole, {}, 10.0);
        fixture.Drag(eraser, { row.at });
        // Adding succeeds exactly when something was touched. At (200, 412) the eraser reaches up
        // to y = 407 and the box ends at 400, so it is refused.
        EXPECT_EQ(fixture.Add(eraser), row.touches) << row.at.x << "," << row.at.y;
        if (!row.touches)
            continue;
        if (row.whole) {
            EXPECT_FALSE(fixture.document.IsVisible(0));
        } else {
            // The disc lies wholly in the remaining fill, so its full area of about 78.5 is lost.
            EXPECT_NEAR(ErasingCutArea(fixture.document.Strokes()[0]), before - std::numbers::pi * 25.0, 0.5);
        }
    }
}

// The path crosses the bar at x = 50, at x = 20 and at x = 50 again. The last pass finds no ink
// there, so 2 × 200 is lost, not 3 × 200.
TEST(InkCutting, SecondPassOverTheSameInkKeepsOneRecord)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 10.0)));
    InkStroke eraser = MakeEraser(false, {}, 20.0);
    // The sideways legs run at y = 40 and -40. With a radius of 10 they stay well clear of the
    // bar, which lies between y = -5 and 5.
    fixture.Drag(eraser, { { 50, -40 }, { 50, 40 }, { 20, 40 }, { 20, -40 }, { 50, -40 }, { 50, 40 } });
    ASSERT_EQ(eraser.cutRecords.size(), 1u);
    EXPECT_EQ(eraser.cutRecords[0].index, 0u);
    // The record keeps the state from before the drag, while its result moves on with the passes.
    // Were it replaced on the second pass, undo would stop halfway through the drag.
    EXPECT_EQ(eraser.cutRecords[0].before.geometry, nullptr);
    ASSERT_NE(eraser.cutRecords[0].after.geometry, nullptr);
    EXPECT_NEAR(FilledArea(*eraser.cutRecords[0].after.geometry), ErasingBarArea - 400.0, 2.0);
}

// The eraser has a radius of 100, and the farthest ink of the first pen is 55 from its centre, so
// nothing of that pen remains. The second pen, at y = 300, is out of reach.
TEST(InkCutting, StrokeCutAwayCompletelyStaysButIsGone)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 10.0)));
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 300 }, { 100, 300 } }, 10.0)));
    InkDocument& document = fixture.document;
    InkStroke eraser = MakeEraser(false, {}, 200.0);
    fixture.Drag(eraser, { { 50, 0 } });
    ASSERT_TRUE(fixture.Add(eraser));
    // Two pens and the committed eraser. The emptied pen keeps its place, so index 1 still names
    // the second pen.
    EXPECT_EQ(document.StrokeCount(), 3u);
    EXPECT_FALSE(document.IsVisible(0));
    EXPECT_EQ(document.HitTest({ 50, 0 }), std::nullopt);
    std::vector<std::uint64_t> selected;
    // The rectangle spans both pens, so only the missing ink can keep stroke 0 out of the
    // selection.
    document.StrokesInRect({ -100, -100, 400, 500 }, selected);
    EXPECT_EQ(selected, (std::vector<std::uint64_t> { 1 }));

    // Nothing is left to cut or to hide.
    for (bool whole : { true, false }) {
        // Its point lies on the emptied pen's old centre line, so a test against the original
        // points would wrongly find a stroke here.
        InkStroke again = MakeEraser(whole, {}, 20.0);
        fixture.Drag(again, { { 50, 0 } });
        EXPECT_FALSE(fixture.Add(again));
    }
}

// Whole-stroke erasing has to test the ink that remains and not the original line: the gap runs
// from x = 40 to 60 and the first eraser covers just x = 48 to 52.
TEST(InkWholeErasing, CutStrokesAreTouchedOnlyWhereInkRemains)
{
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 10.0)));
    InkStroke cutter = MakeEraser(false, {}, 20.0);
    fixture.Drag(cutter, { { 50, -40 }, { 50, 40 } });
    ASSERT_TRUE(fixture.Add(cutter));

    InkStroke inGap = MakeEraser(true, {}, 4.0);
    fixture.Drag(inGap, { { 50, -20 }, { 50, 20 } });
    EXPECT_FALSE(fixture.Add(inGap));
    InkStroke onInk = MakeEraser(true, {}, 4.0);
    fixture.Drag(onInk, { { 20, -20 }, { 20, 20 } });
    // Touching one of the two pieces takes the whole stroke, since both still belong to stroke 0.
    EXPECT_EQ(onInk.erasedStrokes, (std::vector<std::uint64_t> { 0 }));
}

struct ErasingPathCase {
    bool whole;
    double thickness;
};

// The pending result must not depend on how the points were grouped into updates; a surface may
// deliver one point or many at a time.
TEST(InkErasing, IncrementalUpdatesEqualOneUpdateOfTheWholePath)
{
    // Crosses itself and holds the point (10, 70) twice, so a segment of no length is covered too.
    const std::vector<Point> path { { -20, -20 }, { 40, 30 }, { 90, -10 }, { 130, 60 }, { 60, 110 }, { 10, 70 },
        { 10, 70 }, { 200, 150 } };
    for (const ErasingPathCase& row : { ErasingPathCase { true, 6.0 }, ErasingPathCase { false, 6.0 },
             ErasingPathCase { false, 25.0 } }) {
        SCOPED_TRACE(row.thickness);
        InkEditingDocument fixture;
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 30, 10 }, { 60, 0 }, { 90, 20 } }, 8.0)));
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Rectangle, { { 20, 40 }, { 120, 90 } }, 6.0)));
        ASSERT_TRUE(fixture.Add(ErasingFilled(MakeStroke(InkTool::Ellipse, { { 100, 0 }, { 160, 50 } }))));
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Arrow, { { 0, 120 }, { 150, 120 } }, 5.0)));
        // Far from the path, which ends at (200, 150), so index 4 must not turn up in the results.
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 300, 300 }, { 400, 300 } })));

        InkStroke incremental = MakeEraser(row.whole, {}, row.thickness);
        fixture.Drag(incremental, path);
        InkStroke oneShot = MakeEraser(row.whole, {}, row.thickness);
        oneShot.points = path;
        // Works on the same document as the drag above. Neither eraser is committed, so both start
        // from uncut strokes.
        fixture.document.UpdateEraser(oneShot);

        EXPECT_EQ(incremental.eraseStatus, 0);
        // The repeated point counts as well: all eight are marked as applied.
        EXPECT_EQ(oneShot.erasedPointCount, path.size());
        EXPECT_EQ(incremental.erasedStrokes, oneShot.erasedStrokes);
        // ASSERT, because the loop below reads both lists with the same index.
        ASSERT_EQ(incremental.cutRecords.size(), oneShot.cutRecords.size());
        if (row.whole)
            EXPECT_EQ(incremental.erasedStrokes, (std::vector<std::uint64_t> { 0, 1, 2, 3 }));
        else
            EXPECT_EQ(incremental.cutRecords.size(), 4u);
        for (std::size_t i = 0; i < incremental.cutRecords.size(); ++i) {
            const InkCutRecord& a = incremental.cutRecords[i];
            const InkCutRecord& b = oneShot.cutRecords[i];
            EXPECT_EQ(a.index, b.index);
            // Compares covered area and not points, so a different layout of the figures would be
            // accepted.
            EXPECT_NEAR(ErasingXorArea(*a.after.geometry, *b.after.geometry), 0.0, 1e-6);
        }
    }
}

// Adding an eraser first applies the points that no update has seen, so a last point arriving with
// the release is not lost.
TEST(InkErasing, CommitAppliesPointsNotYetApplied)
{
    for (bool whole : { true, false }) {
        InkEditingDocument fixture;
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 10.0)));
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 100 }, { 100, 100 } }, 10.0)));
        // Dragged over the first stroke only; the last point reaches the second on release.
        InkStroke eraser = MakeEraser(whole, {}, 20.0);
        // The drag stops at y = 40 and reaches y = 50 at most, while the second bar begins at y =
        // 95.
        fixture.Drag(eraser, { { 50, -40 }, { 50, 40 } });
        // Pushed without an update, so the segment from y = 40 to 140 is still waiting when the
        // eraser is added.
        eraser.points.push_back({ 50, 140 });
        ASSERT_TRUE(fixture.Add(eraser));
        if (whole) {
            EXPECT_FALSE(fixture.document.IsVisible(0));
            EXPECT_FALSE(fixture.document.IsVisible(1));
        } else {
            EXPECT_NEAR(ErasingCutArea(fixture.document.Strokes()[0]), ErasingBarArea - 200.0, 2.0);
            EXPECT_NEAR(ErasingCutArea(fixture.document.Strokes()[1]), ErasingBarArea - 200.0, 2.0);
        }
        // The stored eraser keeps only its effect.
        EXPECT_TRUE(fixture.document.Strokes()[2].points.empty());
    }
}

// When the points are replaced by a new, shorter path, the effects gathered from the old one have
// to be dropped and not added to.
TEST(InkErasing, RestartedPathGivesBackWhatItTook)
{
    for (bool whole : { true, false }) {
        InkEditingDocument fixture;
        ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 10.0)));
        InkStroke eraser = MakeEraser(whole, {}, 20.0);
        // The third point takes no more ink; it makes the old path longer than the one that
        // replaces it.
        fixture.Drag(eraser, { { 50, -40 }, { 50, 40 }, { 60, 40 } });
        // A whole-stroke eraser fills one list and a cutting eraser the other, so this reads the
        // same for both modes: something was taken.
        EXPECT_FALSE(eraser.erasedStrokes.empty() && eraser.cutRecords.empty());

        eraser.points = { { 500, 500 } };
        const std::optional<Rect> dirty = fixture.document.UpdateEraser(eraser);
        ASSERT_TRUE(dirty.has_value());
        // The new point is far away, so the dirty area has to come from the stroke that is given
        // back; without it the screen would go on showing the erased state.
        EXPECT_TRUE(ErasingContains(*dirty, PaddedBounds(fixture.document.Strokes()[0])));
        EXPECT_TRUE(eraser.erasedStrokes.empty());
        EXPECT_TRUE(eraser.cutRecords.empty());
        // Counts the new path alone, not the three points applied before.
        EXPECT_EQ(eraser.erasedPointCount, 1u);
    }
}

// The first two points take ink, the third is unusable and the fourth would be fine again.
TEST(InkErasing, GeometryFailureDiscardsTheEraser)
{
    // Finite as a double but beyond the largest float, about 3.4e38, so a plain check for infinity
    // or NaN would not catch it.
    const double huge = 1e39;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (bool whole : { true, false }) {
        for (Point bad : { Point { huge, 0 }, Point { 50, nan } }) {
            InkEditingDocument fixture;
            ASSERT_TRUE(fixture.Add(MakeStroke(InkTool::Pen, { { 0, 0 }, { 100, 0 } }, 10.0)));
            const std::uint64_t id = fixture.document.CurrentHistoryId();
            InkStroke eraser = MakeEraser(whole, {}, 20.0);
            fixture.Drag(eraser, { { 50, -40 }, { 50, 40 }, bad, { 80, 0 } });
            // The status outlasts the valid point that follows; one bad piece condemns the whole
            // drag.
            EXPECT_EQ(eraser.eraseStatus, static_cast<std::int32_t>(Tovalin::GeometryOperationStatus::InvalidInput));
            // The earlier records stay for the preview; the eraser is refused on release.
            EXPECT_FALSE(eraser.erasedStrokes.empty() && eraser.cutRecords.empty());
            EXPECT_FALSE(fixture.Add(eraser));
            EXPECT_EQ(fixture.document.CurrentHistoryId(), id);
            EXPECT_EQ(fixture.document.Strokes()[0].cut.geometry, nullptr);
            EXPECT_TRUE(fixture.document.IsVisible(0));
        }
    }
}

// Cutting one difference of the whole remaining shape a piece at a time, as
// the eraser once did: what the cutter near the eraser must match.
std::shared_ptr<const Tovalin::PathGeometry> ErasingWholeCut(
    const InkStroke& stroke, const std::vector<Point>& path, double thickness)
{
    // An earlier cut is taken with its transform applied, so the eraser's points and the shape
    // share document coordinates. A stroke without a cut starts from its full outline.
    std::shared_ptr<const Tovalin::Geometry> shape = stroke.cut.geometry
        ? stroke.cut.TransformedGeometry()
        : std::make_shared<const Tovalin::PathGeometry>(StrokeOutlineGeometry(stroke));
    // Stays null when no piece takes ink; the caller reads that as an eraser that must be refused.
    std::shared_ptr<const Tovalin::PathGeometry> rest;
    for (std::size_t k = 0; k < path.size(); ++k) {
        // The first piece is the first point alone, the later ones are segments sharing an end:
        // three points give {p0}, {p0, p1} and {p1, p2}. These are the same steps that a drag
        // makes point by point.
        const std::span<const Point> piece(path.data() + (k == 0 ? 0 : k - 1), k == 0 ? 1 : 2);
        InkEraserProbe probe(thickness, piece);
        if (std::optional<Tovalin::PathGeometry> cut = InkShapeCutter::CutWhole(*shape, probe.Geometry())) {
            rest = std::make_shared<const Tovalin::PathGeometry>(std::move(*cut));
            // The next piece cuts what this one left, so the cuts add up along the path.
            shape = rest;
        }
    }
    return rest;
}

// The largest difference in coverage (0 to 255) between the two fills drawn
// antialiased over the area.
int ErasingCoverageDifference(const Tovalin::PathGeometry& a, const Tovalin::PathGeometry& b, const Rect& area)
{
    // The 4 extra pixels leave 2 before the area and room after it for the fraction dropped when
    // placing. An area at x = 10.6 and 20.3 wide is drawn from 2.6 to 22.9 on a canvas of 25.
    const int width = static_cast<int>(std::ceil(area.width)) + 4;
    const int height = static_cast<int>(std::ceil(area.height)) + 4;
    const auto brush = Tovalin::SolidColorBrush::Create(Tovalin::Testing::Red);
    // Moves by whole pixels only, so the edges keep their position within a pixel and are
    // antialiased as they would be in place.
    const Tovalin::Matrix place = Tovalin::Matrix::Translation(2.0 - std::floor(area.x), 2.0 - std::floor(area.y));
    Tovalin::Testing::CairoTestCanvas first(width, height);
    Tovalin::Testing::CairoTestCanvas second(width, height);
    first.context.FillGeometry(a, place, brush);
    second.context.FillGeometry(b, place, brush);
    int largest = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            largest = std::max(largest, std::abs(first.Alpha(x, y) - second.Alpha(x, y)));
        }
    }
    return largest;
}

// Drags a cutting eraser along the path over the document's only stroke and
// checks the preview against the whole-shape cut, then commit, undo and redo.
void ErasingExpectCutLikeWholeCut(InkEditingDocument& fixture, const std::vector<Point>& path, double thickness)
{
    InkDocument& document = fixture.document;
    const InkStroke& stroke = document.Strokes()[0];
    const std::shared_ptr<const Tovalin::PathGeometry> before = stroke.cut.geometry;
    // Worked out before the commit, because it starts from the cut the stroke holds now.
    const std::shared_ptr<const Tovalin::PathGeometry> expected = ErasingWholeCut(stroke, path, thickness);
    InkStroke eraser = MakeEraser(false, {}, thickness);
    fixture.Drag(eraser, path);
    EXPECT_EQ(eraser.eraseStatus, 0);
    // The reference found nothing to cut, so the eraser must have no records and be refused.
    if (!expected) {
        EXPECT_TRUE(eraser.cutRecords.empty());
        EXPECT_FALSE(fixture.Add(eraser));
        return;
    }
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(eraser.cutRecords.size(), 1u);
    const InkCutRecord record = eraser.cutRecords[0];
    EXPECT_EQ(record.before.geometry, before);
    ASSERT_NE(record.after.geometry, nullptr);
    // The new cut is stored in document coordinates, even if the earlier cut was reached through a
    // transform.
    EXPECT_TRUE(record.after.transform.IsIdentity());
    const Tovalin::PathGeometry& cut = *record.after.geometry;
    // Both fill the same area up to Clipper's rounding of crossings; the
    // rasteriser's coverage of a cell differs a little with the edges in it.
    EXPECT_LT(ErasingXorArea(cut, *expected), 0.05);
    EXPECT_LE(ErasingCoverageDifference(cut, *expected, PaddedBounds(stroke)), 8);

    ASSERT_TRUE(fixture.Add(eraser));
    // The commit takes over the very geometry shown in the preview. All points had been applied,
    // so nothing is cut a second time.
    EXPECT_EQ(document.Strokes()[0].cut.geometry, record.after.geometry);
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.Strokes()[0].cut.geometry, before);
    ASSERT_TRUE(document.Redo());
    EXPECT_EQ(document.Strokes()[0].cut.geometry, record.after.geometry);
}

// A hand-drawn wave across the 800 × 300 area, a point every half unit.
InkStroke ErasingWave(InkTool kind, double thickness)
{
    // Runs from x = 50 to 749.5 and stays between y = 88.5 and 211.5. The second, fast sine adds a
    // small jitter, so neighbouring points are not on a smooth curve.
    InkStroke stroke = MakeStroke(kind, {}, thickness);
    for (int k = 0; k < 1400; ++k)
        stroke.points.push_back({ 50.0 + 0.5 * k, 150.0 + 60.0 * std::sin(k / 70.0) + 1.5 * std::sin(k * 1.3) });
    return stroke;
}

// Loops along a line: every loop encloses a hole and crosses the last one.
InkStroke ErasingScribble()
{
    InkStroke stroke = MakeStroke(InkTool::Pen, {}, 5.0);
    // A turn takes about 52 points and moves on by about 39, less than the loop's width of 60, so
    // neighbouring loops overlap. The 900 points make about 17 loops.
    for (int k = 0; k < 900; ++k) {
        const double turn = k * 0.12;
        stroke.points.push_back({ 60.0 + 0.75 * k + 30.0 * std::cos(turn), 150.0 + 40.0 * std::sin(turn) });
    }
    return stroke;
}

// Gives every shape the same 600 × 180 box, placed so that the paths below cross it or run past
// its ends.
InkStroke ErasingOutlined(InkTool kind, double thickness)
{
    return MakeStroke(kind, { { 100, 60 }, { 700, 240 } }, thickness);
}

TEST(InkCutting, NearTheEraserCoversWhatAWholeCutCovers)
{
    struct StrokeCase {
        std::string name;
        InkStroke stroke;
        // Where a dot cuts the stroke before it is moved and the eraser comes:
        // the eraser then cuts the earlier cut through a transform.
        std::optional<Point> cutAndMoved;
    };
    // The dots sit on ink: the wave is at about y = 195 where x = 300, and (100, 150) is the
    // leftmost point of the ellipse.
    const StrokeCase strokes[] = {
        { "long pen", ErasingWave(InkTool::Pen, 6.0), std::nullopt },
        { "long pen, cut and moved", ErasingWave(InkTool::Pen, 6.0), Point { 300, 195 } },
        { "self-crossing pen", ErasingScribble(), std::nullopt },
        { "highlighter", ErasingWave(InkTool::Highlighter, 24.0), std::nullopt },
        { "filled rectangle", ErasingFilled(ErasingOutlined(InkTool::Rectangle, 4.0)), std::nullopt },
        { "outlined ellipse, cut and moved", ErasingOutlined(InkTool::Ellipse, 8.0), Point { 100, 150 } },
        { "arrow", MakeStroke(InkTool::Arrow, { { 60, 150 }, { 740, 150 } }, 6.0), std::nullopt },
    };
    struct PathCase {
        std::string name;
        std::vector<Point> path;
        double thickness;
    };
    // Follows the middle of the wave. There x = 50 + k / 2, so k / 70 becomes (x - 50) / 35.
    std::vector<Point> along;
    for (int k = 0; k <= 40; ++k)
        along.push_back({ 100.0 + 15.0 * k, 150.0 + 60.0 * std::sin((100.0 + 15.0 * k - 50.0) / 35.0) });
    // Each leg runs between y = 20 and 280 and so crosses the full height of the wave, which
    // leaves several separate pieces.
    std::vector<Point> zigzag;
    for (int k = 0; k <= 7; ++k)
        zigzag.push_back({ 80.0 + 90.0 * k, k % 2 == 0 ? 20.0 : 280.0 });
    // The path at y = 400 and below lies under all the strokes and exercises the refusal; the lone
    // point exercises a cut without any segment.
    const PathCase paths[] = {
        { "across the middle", { { 400, 0 }, { 400, 300 } }, 20.0 },
        { "along the stroke", along, 16.0 },
        { "at the ends", { { 40, 100 }, { 40, 200 }, { 110, 200 }, { 110, 60 }, { 760, 60 }, { 760, 240 } }, 30.0 },
        { "touching nothing", { { 0, 400 }, { 800, 420 } }, 20.0 },
        { "into several pieces", zigzag, 12.0 },
        { "a lone point", { { 400, 150 } }, 40.0 },
    };
    // Each pair gets a fresh document, so no cut carries over from one path to the next.
    for (const StrokeCase& stroke : strokes) {
        for (const PathCase& path : paths) {
            SCOPED_TRACE(stroke.name + " / " + path.name);
            InkEditingDocument fixture;
            ASSERT_TRUE(fixture.Add(stroke.stroke));
            if (stroke.cutAndMoved) {
                // The dot has to be cut before the move, since only then is there a cut for the
                // move to carry along.
                ASSERT_TRUE(fixture.Erase(false, { *stroke.cutAndMoved }, 30.0));
                const std::uint64_t moved[] = { 0 };
                fixture.document.MoveStroke(0, { 7.25, -3.5 });
                ASSERT_TRUE(fixture.document.CommitMove(moved, { 7.25, -3.5 }));
            }
            ErasingExpectCutLikeWholeCut(fixture, path.path, path.thickness);
        }
    }
}

// A loop leaves a hole in its run of the outline, and a later straight pass
// of the pen, merged in another run, inks the hole over. An eraser below the
// hole meets both runs but not the hole's box: the hole must still go with
// its run, or the pass would lose its ink where it crosses it.
TEST(InkCutting, HoleCoveredByALaterRunStaysInked)
{
    InkStroke stroke = MakeStroke(InkTool::Pen, {}, 6.0);
    // A closed circle of radius 10 around (100, 110), in steps of 15 degrees from (100, 100) and
    // back. With a pen 6 wide it leaves a hole of radius 7.
    for (int k = 0; k <= 24; ++k) {
        const double turn = k * std::numbers::pi / 12.0;
        stroke.points.push_back({ 100.0 + 10.0 * std::sin(turn), 110.0 - 10.0 * std::cos(turn) });
    }
    // Puts 80 points between the loop and the final pass; the slight zigzag keeps them from lying
    // on one straight line.
    for (int k = 1; k <= 80; ++k)
        stroke.points.push_back({ 100.0 + 2.5 * k, k % 2 == 0 ? 100.0 : 98.0 });
    // The last leg runs up x = 100 from y = 300 to 0, straight through the middle of the loop's
    // hole.
    for (Point p : { Point { 300, 300 }, Point { 100, 300 }, Point { 100, 0 } })
        stroke.points.push_back(p);
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(stroke));
    const Point crossing { 100, 110 };
    // Checks the setting first: the middle of the hole must be inked by the final pass, or the
    // last check would say nothing.
    ASSERT_TRUE(StrokeContainsPoint(crossing, fixture.document.Strokes()[0]));
    // The eraser covers y = 122 to 128. It meets the final pass and the bottom of the ring, which
    // ends at y = 123, but not the hole, which ends at y = 117.
    ErasingExpectCutLikeWholeCut(fixture, { { 100, 125 } }, 6.0);
    EXPECT_TRUE(StrokeContainsPoint(crossing, fixture.document.Strokes()[0]));
}

// The most points of one figure of the geometry.
std::size_t ErasingLargestFigure(const Tovalin::PathGeometry& geometry)
{
    std::size_t largest = 0;
    std::size_t current = 0;
    for (Tovalin::PathVerb verb : geometry.Verbs()) {
        // The count restarts before the Move's own points are added, so they belong to the new
        // figure.
        if (verb == Tovalin::PathVerb::Move)
            current = 0;
        current += Tovalin::PathVerbPointCount(verb);
        largest = std::max(largest, current);
    }
    return largest;
}

// Erasing along the middle of a long highlighter leaves its two edges joined
// around the start and to the ink ahead: one figure that grows with every
// step unless what a cut leaves is split, and every step would then cost
// more than the one before.
TEST(InkCutting, DragAlongAHighlighterKeepsFiguresSmall)
{
    // 3200 points from x = 20 to 1619.5 that alternate between y = 149 and 151, so the outline has
    // many points and can't be reduced to a few long edges.
    InkStroke stroke = MakeStroke(InkTool::Highlighter, {}, 30.0);
    for (int k = 0; k < 3200; ++k)
        stroke.points.push_back({ 20.0 + 0.5 * k, 150.0 + (k % 2 == 0 ? 1.0 : -1.0) });
    std::vector<Point> path;
    // Goes along the middle in 70 steps of 20. The eraser is 16 wide and the stroke 30, so a strip
    // of ink stays on both sides for the whole drag.
    for (int k = 0; k <= 70; ++k)
        path.push_back({ 60.0 + 20.0 * k, 150.0 });
    InkEditingDocument fixture;
    ASSERT_TRUE(fixture.Add(stroke));
    ErasingExpectCutLikeWholeCut(fixture, path, 16.0);
    const InkStroke& cut = fixture.document.Strokes()[0];
    ASSERT_NE(cut.cut.geometry, nullptr);
    // Limits the largest single figure and not the total, which may grow with the length of the
    // drag.
    EXPECT_LE(ErasingLargestFigure(*cut.cut.geometry), 2048u);
}

// Bad input must be stopped when the probe is built, for the thickness as well as for the points,
// including a bad second point after a good one and an empty list.
TEST(InkEraserProbe, RefusesPiecesOutsideSinglePrecision)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double thickness;
        std::vector<Point> points;
    };
    const Case cases[] = {
        { -1.0, { { 0, 0 } } },
        { nan, { { 0, 0 } } },
        { infinity, { { 0, 0 } } },
        { 1e39, { { 0, 0 } } },
        { 10.0, {} },
        { 10.0, { { 0, nan } } },
        { 10.0, { { 0, 0 }, { -1e39, 0 } } },
    };
    for (const Case& row : cases) {
        try {
            InkEraserProbe probe(row.thickness, row.points);
            // Reached only if the constructor accepted the input.
            ADD_FAILURE() << "accepted thickness " << row.thickness;
        } catch (Tovalin::GeometryOperationStatus status) {
            // The status value itself is thrown, so it is caught by value and not as a standard
            // exception.
            EXPECT_EQ(status, Tovalin::GeometryOperationStatus::InvalidInput);
        }
    }
    const Point piece[] = { { 0, 0 }, { 10, 0 } };
    InkEraserProbe probe(4.0, piece);
    // The segment from x = 0 to 10 widened by the radius of 2 spans x = -2 to 12 and y = -2 to 2.
    // The bounds may be larger, but not smaller.
    EXPECT_TRUE(ErasingContains(probe.Bounds(), Rect { -2, -2, 14, 4 }));
    // A 10 × 4 bar and two half discs of radius 2, about 52.6; the tolerance is for the flattened
    // round ends.
    EXPECT_NEAR(FilledArea(probe.Geometry()), 10.0 * 4.0 + std::numbers::pi * 4.0, 0.2);
}

} // namespace
} // namespace Scrivlet
