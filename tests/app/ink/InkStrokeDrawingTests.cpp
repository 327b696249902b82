/*
 * Checks what strokes look like once drawn, first one at a time through DrawStroke and then as a
 * whole document through RenderAt and RenderRange. Pixel tests draw on a Cairo canvas and read
 * back alpha or colour; tests about which operations are issued use a recording context instead.
 * Strokes need their brush and cached path before drawing, so most pass through Prepared or Shape.
 * The document tests use a clock that stands still and pass render times explicitly, which makes
 * fades repeatable. Many also compare the context's save count before and after, since drawing
 * must hand the context back as it found it.
 */
#include "app/ink/InkStrokeDrawing.h"

#include "app/ink/InkDocument.h"
#include "app/ink/InkStrokeGeometry.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tests/rendering/CairoTestCanvas.h"
#include "tests/support/ManualSteadyClock.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/text/TextLayout.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::kMillisecond;
using Testing::kSecond;
using Testing::MakeInkStroke;
using Tovalin::Color;
using Tovalin::Point;
using Tovalin::Rect;
using Tovalin::Testing::CairoTestCanvas;

// Its red of 200 and blue of 30 let the layering test tell document strokes from a pending stroke
// in another colour.
constexpr Color Ink = Color::FromArgb(255, 200, 30, 30);

// A stroke as the document would hold it: brush made, path cached.
InkStroke Prepared(InkStroke stroke)
{
    // The colour is set first because the brush is made from it. Changing the colour afterwards
    // leaves the old brush in place, so a test that does so has to create a new one.
    stroke.color = Ink;
    stroke.brush = Tovalin::SolidColorBrush::Create(stroke.color);
    stroke.RebuildPath();
    return stroke;
}

// A stroke defined by two points, ready to draw. The points may come in either order, and a box
// drawn from (50, 50) to (10, 10) covers the same pixels.
InkStroke Shape(InkTool kind, Point first, Point last, double thickness)
{
    InkStroke stroke = MakeInkStroke(kind, { first, last });
    stroke.thickness = thickness;
    return Prepared(stroke);
}

std::shared_ptr<const Tovalin::PathGeometry> Svg(const char* data)
{
    return std::make_shared<const Tovalin::PathGeometry>(Tovalin::PathGeometry::ParseSvg(data));
}

TEST(InkStrokeDrawing, EveryKindCoversItsShape)
{
    // A dot of thickness 10 has radius 5 around (32, 32). Pixel (35, 32) lies wholly inside, its
    // farthest corner about 4.1 away, while the nearest corner of pixel (36, 36) is about 5.7 away
    // and stays empty.
    InkStroke dot = Prepared(MakeInkStroke(InkTool::Pen, { { 32, 32 } }));
    dot.thickness = 10;
    // Filling covers exactly the box, whatever the thickness: pixel 10 is covered, and pixels 9
    // and 50 are not.
    InkStroke rectangleFill = Shape(InkTool::Rectangle, { 10, 10 }, { 50, 50 }, 6);
    rectangleFill.shapeMode = InkShapeMode::Fill;
    InkStroke ellipseFill = Shape(InkTool::Ellipse, { 10, 10 }, { 50, 50 }, 4);
    ellipseFill.shapeMode = InkShapeMode::Fill;
    // The three arrows differ only in their heads. Pixel (49, 32) lies inside the head, so it is
    // empty when the head is an outline and covered when it is solid; (15, 32) is its counterpart
    // at the tail.
    InkStroke openArrow = Shape(InkTool::Arrow, { 10, 32 }, { 54, 32 }, 2);
    InkStroke filledArrow = openArrow;
    filledArrow.arrowHeadStyle = InkArrowHeadStyle::Filled;
    InkStroke bothHeads = filledArrow;
    bothHeads.arrowHeadPlacement = InkArrowHeadPlacement::Both;
    struct Pixel {
        int x;
        int y;
    };
    struct Case {
        const char* name;
        InkStroke stroke;
        std::vector<Pixel> covered;
        std::vector<Pixel> empty;
    };
    // An outlined rectangle keeps its border inside the box: with 10 to 50 and thickness 6 the
    // bands are 10 to 16 and 44 to 50, so pixels 12 and 47 are covered while 8 and 30 are empty.
    const Case cases[] = {
        { "a single point is a round dot", dot, { { 32, 32 }, { 35, 32 } }, { { 39, 32 }, { 36, 36 } } },
        { "pen through its points", Prepared(MakeInkStroke(InkTool::Pen, { { 10, 10 }, { 50, 10 }, { 50, 50 } })),
            { { 30, 10 }, { 50, 30 } }, { { 30, 30 }, { 30, 14 } } },
        { "line", Shape(InkTool::Line, { 10, 32 }, { 50, 32 }, 4), { { 30, 32 }, { 30, 33 } }, { { 30, 36 }, { 53, 32 } } },
        { "rectangle border inside the box", Shape(InkTool::Rectangle, { 50, 50 }, { 10, 10 }, 6), { { 12, 30 }, { 47, 30 } },
            { { 30, 30 }, { 8, 30 } } },
        { "filled rectangle", rectangleFill, { { 30, 30 }, { 10, 10 } }, { { 9, 30 }, { 50, 30 } } },
        { "ellipse outline", Shape(InkTool::Ellipse, { 10, 10 }, { 50, 50 }, 4), { { 10, 30 }, { 30, 49 } },
            { { 30, 30 }, { 13, 13 } } },
        { "filled ellipse", ellipseFill, { { 30, 30 }, { 11, 30 } }, { { 12, 12 } } },
        { "open arrow: outlined head", openArrow, { { 30, 32 }, { 53, 32 } }, { { 49, 32 }, { 8, 32 } } },
        { "filled arrow: solid head", filledArrow, { { 49, 32 }, { 48, 34 } }, { { 48, 39 }, { 8, 32 } } },
        { "both heads", bothHeads, { { 15, 32 }, { 49, 32 } }, { { 30, 34 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CairoTestCanvas canvas;
        const std::int32_t saves = canvas.context.GetSaveCount();
        DrawStroke(canvas.context, c.stroke);
        ASSERT_TRUE(canvas.Healthy());
        // Covered pixels may fall slightly short of 255 because of antialiasing at curved edges,
        // whereas the empty ones lie clear of any edge and must be exactly 0.
        for (Pixel p : c.covered)
            EXPECT_GE(canvas.Alpha(p.x, p.y), 250) << p.x << "," << p.y;
        for (Pixel p : c.empty)
            EXPECT_EQ(canvas.Alpha(p.x, p.y), 0) << p.x << "," << p.y;
        EXPECT_EQ(canvas.context.GetSaveCount(), saves);
    }
}

TEST(InkStrokeDrawing, NothingWithoutPointsOrInAnEmptyCut)
{
    CairoTestCanvas canvas;
    DrawStroke(canvas.context, Prepared(MakeInkStroke(InkTool::Pen, {})));
    InkStroke cutAway = Shape(InkTool::Rectangle, { 10, 10 }, { 50, 50 }, 6);
    // A geometry with no figures differs from no geometry at all: it means everything was cut
    // away, so the rectangle must not fall back to its own shape.
    cutAway.cut.geometry = std::make_shared<const Tovalin::PathGeometry>();
    DrawStroke(canvas.context, cutAway);
    EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 0);
}

// Points beyond the finite range draw nothing and leave the context able to draw on.
TEST(InkStrokeDrawing, NonFinitePointsDrawNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both points are finite, yet squaring a coordinate of 1e308, or adding two of them, exceeds
    // what a double can hold. The infinities arise only while the arrow is being worked out, which
    // a check of the points alone would not reveal.
    InkStroke filledArrow = Shape(InkTool::Arrow, { 0, 0 }, { 1e308, 1e308 }, 4);
    filledArrow.arrowHeadStyle = InkArrowHeadStyle::Filled;
    // The kind and points are set after Prepared, so the cached path was built from an empty list
    // and the NaN reaches DrawStroke without having passed through RebuildPath.
    InkStroke pen = Prepared(MakeInkStroke(InkTool::Line, {}));
    pen.kind = InkTool::Pen;
    pen.points = { { 10, 10 }, { nan, 20 } };
    const InkStroke cases[] = {
        Shape(InkTool::Line, { 10, 10 }, { nan, 20 }, 4),
        Shape(InkTool::Rectangle, { 10, 10 }, { std::numeric_limits<double>::infinity(), 20 }, 4),
        Shape(InkTool::Ellipse, { nan, 10 }, { 30, 20 }, 4),
        Shape(InkTool::Arrow, { nan, 10 }, { 30, 20 }, 4),
        filledArrow,
        pen,
    };
    for (const InkStroke& stroke : cases) {
        SCOPED_TRACE(static_cast<int>(stroke.kind));
        CairoTestCanvas canvas;
        EXPECT_NO_THROW(DrawStroke(canvas.context, stroke));
        EXPECT_TRUE(canvas.Healthy());
        // An ordinary line drawn on the same canvas shows that the context still works. A Cairo
        // context that has entered an error state ignores all later drawing, so the pixel would
        // stay empty.
        DrawStroke(canvas.context, Shape(InkTool::Line, { 10, 40 }, { 50, 40 }, 4));
        EXPECT_EQ(canvas.Alpha(30, 40), 255);
    }
}

TEST(InkStrokeDrawing, CutGeometryReplacesTheShape)
{
    InkStroke rectangle = Shape(InkTool::Rectangle, { 10, 10 }, { 50, 50 }, 6);
    rectangle.shapeMode = InkShapeMode::Fill;
    // The left half of the box, x 10 to 30, so one probe lies inside the cut and the other inside
    // the box alone.
    rectangle.cut.geometry = Svg("M10 10 H30 V50 H10 Z");
    {
        CairoTestCanvas canvas;
        DrawStroke(canvas.context, rectangle);
        EXPECT_EQ(canvas.Alpha(20, 30), 255);
        EXPECT_EQ(canvas.Alpha(40, 30), 0);
    }
    // Through its transform, and an override wins over the stroke's own cut.
    rectangle.cut.transform = Tovalin::Matrix::Translation(20, 0);
    {
        CairoTestCanvas canvas;
        DrawStroke(canvas.context, rectangle);
        EXPECT_EQ(canvas.Alpha(20, 30), 0);
        EXPECT_EQ(canvas.Alpha(40, 30), 255);
    }
    {
        CairoTestCanvas canvas;
        // The override lies entirely outside the rectangle's box and is still filled. Cut geometry
        // is therefore drawn in place of the shape, not intersected with it, and the stroke's own
        // cut and transform play no part.
        DrawStroke(canvas.context, rectangle, InkCutGeometry { Svg("M0 0 H5 V5 H0 Z"), Tovalin::Matrix::Identity() });
        EXPECT_EQ(canvas.Alpha(2, 2), 255);
        EXPECT_EQ(canvas.CountCovered(6, 0, 64, 64), 0);
    }
}

TEST(InkStrokeDrawing, MosaicCellsAreAliasedAndClippedByTheirCut)
{
    InkStroke mosaic = MakeInkStroke(InkTool::Mosaic, { { 20, 20 } });
    const Color green = Color::FromArgb(255, 0, 200, 0);
    const Color blue = Color::FromArgb(255, 0, 0, 200);
    // The cells meet at x 22.5, in the middle of pixel 22. Antialiased, each would cover half of
    // it, and two halves blended over each other give 1 - 0.5 × 0.5 = 75 % alpha, a visible seam.
    mosaic.mosaicCells = { { { 10.5, 10.5, 12, 12 }, green }, { { 22.5, 10.5, 12, 12 }, blue } };
    {
        CairoTestCanvas canvas;
        canvas.context.SetEdgeMode(0);
        DrawStroke(canvas.context, mosaic);
        // No pixel is partly covered, so neighbouring cells meet without a seam.
        for (int x = 8; x < 38; ++x)
            EXPECT_TRUE(canvas.Alpha(x, 16) == 0 || canvas.Alpha(x, 16) == 255) << x;
        EXPECT_EQ(canvas.At(15, 15).g, 200);
        EXPECT_EQ(canvas.At(30, 15).b, 200);
        // Cells are drawn with a different edge treatment from the one the caller set, so the
        // caller's mode has to be restored afterwards.
        EXPECT_EQ(canvas.context.GetEdgeMode(), 0);
    }
    {
        CairoTestCanvas canvas;
        const std::int32_t saves = canvas.context.GetSaveCount();
        // For a mosaic the cut is a clip over its cells: the first cell loses what lies right of x
        // 20 and the second, starting at 22.5, disappears.
        mosaic.cut.geometry = Svg("M0 0 H20 V64 H0 Z");
        DrawStroke(canvas.context, mosaic);
        EXPECT_EQ(canvas.At(15, 15).g, 200);
        EXPECT_EQ(canvas.CountCovered(21, 0, 64, 64), 0);
        EXPECT_EQ(canvas.context.GetSaveCount(), saves);
        EXPECT_EQ(canvas.context.GetEdgeMode(), 0);
    }
    {
        // A clip the context refuses draws nothing and leaves the context as it was.
        CairoTestCanvas canvas;
        const std::int32_t saves = canvas.context.GetSaveCount();
        // The geometry from the block above is still set; only the transform becomes unusable.
        // Even when the clip fails, the save and the edge mode have to be undone.
        mosaic.cut.transform = Tovalin::Matrix { std::numeric_limits<double>::infinity(), 0, 0, 1, 0, 0 };
        DrawStroke(canvas.context, mosaic);
        EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 0);
        EXPECT_EQ(canvas.context.GetSaveCount(), saves);
        EXPECT_EQ(canvas.context.GetEdgeMode(), 0);
        EXPECT_TRUE(canvas.Healthy());
    }
}

TEST(InkStrokeDrawing, TextIsDrawnInItsColourInsideItsCut)
{
    InkStroke text = MakeInkStroke(InkTool::Text, { { 4, 4 } });
    text.text = "MMMM";
    text.color = Ink;
    Tovalin::TextLayoutRequest request;
    request.text = text.text;
    request.fontSize = 24;
    // The layout is made by hand from the same text, as the glyphs to draw come from it.
    text.textLayout = Tovalin::TextLayout::Create(request);
    {
        CairoTestCanvas canvas(128, 64);
        DrawStroke(canvas.context, text);
        // Ink in both halves shows that the uncut text extends well past x 40, so the empty area
        // in the next block is the work of the cut and not of short text.
        EXPECT_GT(canvas.CountCovered(0, 0, 64, 64), 0);
        EXPECT_GT(canvas.CountCovered(64, 0, 128, 64), 0);
    }
    {
        CairoTestCanvas canvas(128, 64);
        text.cut.geometry = Svg("M0 0 H40 V64 H0 Z");
        DrawStroke(canvas.context, text);
        EXPECT_GT(canvas.CountCovered(0, 0, 40, 64), 0);
        // Counting starts at 41, one column past the cut's edge.
        EXPECT_EQ(canvas.CountCovered(41, 0, 128, 64), 0);
    }
}

TEST(InkStrokeDrawing, FadeOpacityEasesOut)
{
    // The fade runs from 10 s to 10.7 s. With t as the elapsed fraction the expected opacity is 1
    // - (3 - 2t) × t²: at 175 ms t is 0.25, giving 1 - 2.5 × 0.0625 = 0.84375, and at 350 ms it is
    // 0.5. Before the start it holds at 1 and after the end at 0.
    const InkFadeGroup group { InkFadeMode::Short, 0, 10 * kSecond, 10 * kSecond + 700 * kMillisecond, false };
    struct Case {
        std::int64_t time;
        double opacity;
    };
    for (const Case c : { Case { 0, 1.0 }, Case { 10 * kSecond, 1.0 }, Case { 10 * kSecond + 350 * kMillisecond, 0.5 },
             Case { 10 * kSecond + 175 * kMillisecond, 1 - (3 - 0.5) * 0.0625 }, Case { 10 * kSecond + 700 * kMillisecond, 0.0 },
             Case { 20 * kSecond, 0.0 } }) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(FadeOpacity(group, c.time), c.opacity, 1e-9);
    }
}

// Gives each test an empty document on a clock that does not advance by itself. Strokes are
// referred to by their position in the order of adding, counted from 0.
class InkDocumentRenderingTest : public ::testing::Test {
protected:
    InkDocumentRenderingTest() : document(clock) { }

    // The assertion returns from this helper only, so after a refused stroke the test carries on,
    // already marked as failed.
    void Add(InkStroke stroke, InkFadeMode fade = InkFadeMode::Off)
    {
        stroke.color = Ink;
        ASSERT_TRUE(document.AddStroke(std::move(stroke), fade, clock.NowNanoseconds()));
    }

    // Strokes drawn: each stroke here is one draw call.
    static std::vector<std::string> Draws(const Tovalin::Testing::RecordingDrawingContext& context)
    {
        std::vector<std::string> names;
        // Leaves out the operations that only change or restore state. Any other recorded
        // operation counts as a draw, so a new kind of state change would have to be added to this
        // condition.
        for (const auto& operation : context.operations) {
            if (operation.Name != "PushOpacity" && operation.Name != "PopOpacity" && operation.Name != "PushClip"
                && operation.Name != "Restore")
                names.push_back(operation.Name);
        }
        return names;
    }

    // Members are initialised in the order they are declared, and the document is built from the
    // clock, so the clock has to stay above it.
    Tovalin::Testing::ManualSteadyClock clock;
    InkDocument document;
};

TEST_F(InkDocumentRenderingTest, FadingStrokesDrawThroughOneBoundedLayer)
{
    Add(Shape(InkTool::Line, { 10, 20 }, { 50, 20 }, 6), InkFadeMode::Short);
    Add(Shape(InkTool::Line, { 10, 40 }, { 50, 40 }, 6));
    // A Short fade begins 5 s after the stroke was added and lasts 700 ms, so 350 ms into it the
    // opacity is 0.5 and an opaque line shows alpha of about 128.
    const std::int64_t halfway = clock.NowNanoseconds() + 5 * kSecond + 350 * kMillisecond;
    {
        CairoTestCanvas canvas;
        const std::int32_t saves = canvas.context.GetSaveCount();
        document.RenderAt(canvas.context, halfway, nullptr);
        EXPECT_NEAR(canvas.Alpha(30, 20), 128, 2);
        EXPECT_EQ(canvas.Alpha(30, 40), 255);
        EXPECT_EQ(canvas.context.GetSaveCount(), saves);
    }
    Tovalin::Testing::RecordingDrawingContext recording;
    document.RenderAt(recording, halfway, nullptr);
    ASSERT_EQ(recording.operations.front().Name, "PushOpacity");
    EXPECT_NEAR(recording.operations.front().Opacity, 0.5, 1e-9);
    // The layer is limited to the padded bounds of the fading stroke, so its cost follows the
    // stroke and not the canvas. The second line keeps its full alpha because it does not share
    // that opacity.
    EXPECT_EQ(recording.operations.front().Bounds, PaddedBounds(document.Strokes()[0]));
    EXPECT_EQ(Draws(recording), (std::vector<std::string> { "DrawLine", "DrawLine" }));
    EXPECT_EQ(recording.GetSaveCount(), 0);

    // Before the fade no layer, after it nothing at all.
    Tovalin::Testing::RecordingDrawingContext early;
    document.RenderAt(early, clock.NowNanoseconds(), nullptr);
    EXPECT_EQ(early.Names(), (std::vector<std::string> { "DrawLine", "DrawLine" }));
    CairoTestCanvas late;
    // 6.35 s after adding, past the end of the fade at 5.7 s.
    document.RenderAt(late.context, halfway + kSecond, nullptr);
    EXPECT_EQ(late.Alpha(30, 20), 0);
    EXPECT_EQ(late.Alpha(30, 40), 255);
}

TEST_F(InkDocumentRenderingTest, SkipsWhatIsNotShownAndDrawsThePendingStrokeOnTop)
{
    Add(Shape(InkTool::Line, { 10, 10 }, { 50, 10 }, 4));
    Add(Shape(InkTool::Line, { 10, 20 }, { 50, 20 }, 4));
    Add(Shape(InkTool::Line, { 10, 30 }, { 50, 30 }, 4));
    Add(Shape(InkTool::Line, { 10, 40 }, { 50, 40 }, 4));
    // Stroke 1 is the line at y 20. With it deleted, stroke 2 erased and stroke 3 excluded, each
    // of the three ways to hide a stroke has a line of its own, and stroke 0 remains as the
    // control.
    const std::uint64_t deleted[] = { 1 };
    ASSERT_TRUE(document.DeleteStrokes(deleted));

    InkStroke wholeEraser = MakeInkStroke(InkTool::Eraser, { { 0, 0 } });
    wholeEraser.eraseWhole = true;
    wholeEraser.erasedStrokes = { 2 };
    CairoTestCanvas canvas;
    document.RenderAt(canvas.context, clock.NowNanoseconds(), &wholeEraser, 3);
    EXPECT_EQ(canvas.Alpha(30, 10), 255);
    EXPECT_EQ(canvas.Alpha(30, 20), 0) << "deleted";
    EXPECT_EQ(canvas.Alpha(30, 30), 0) << "erased by the pending eraser";
    EXPECT_EQ(canvas.Alpha(30, 40), 0) << "excluded";
    EXPECT_EQ(canvas.Alpha(0, 0), 0) << "a pending eraser is never drawn";

    // A cutting eraser shows what its cut leaves; a pending pen stroke goes on top.
    InkStroke cuttingEraser = MakeInkStroke(InkTool::Eraser, { { 0, 0 } });
    // The record names stroke 3, the line at y 40, and gives what remains of it: x 10 to 20. The
    // line at y 30 is back because the previous eraser was only pending and changed nothing in the
    // document.
    cuttingEraser.cutRecords = { InkCutRecord { 3, {}, { Svg("M10 38 H20 V42 H10 Z"), Tovalin::Matrix::Identity() } } };
    CairoTestCanvas cut;
    document.RenderAt(cut.context, clock.NowNanoseconds(), &cuttingEraser);
    EXPECT_EQ(cut.Alpha(15, 40), 255);
    EXPECT_EQ(cut.Alpha(30, 40), 0);
    EXPECT_EQ(cut.Alpha(30, 30), 255);

    // A vertical line that crosses the others, so at (30, 10) it competes with stroke 0. Blue 250
    // with no red means it was painted last.
    InkStroke pending = Shape(InkTool::Line, { 30, 0 }, { 30, 60 }, 4);
    pending.color = Color::FromArgb(255, 0, 0, 250);
    pending.brush = Tovalin::SolidColorBrush::Create(pending.color);
    CairoTestCanvas top;
    document.RenderAt(top.context, clock.NowNanoseconds(), &pending);
    EXPECT_EQ(top.At(30, 10).b, 250);
    EXPECT_EQ(top.At(30, 10).r, 0);
}

TEST_F(InkDocumentRenderingTest, StrokesOutsideTheDamageAreSkippedWithTheSamePixels)
{
    // Six lines, 10 units apart and 3 thick; the first, at y 5, covers 3.5 to 6.5.
    for (int row = 0; row < 6; ++row)
        Add(Shape(InkTool::Line, { 4, 5.0 + row * 10 }, { 60, 5.0 + row * 10 }, 3));
    const Rect damage { 0, 20, 64, 10 };
    // Renders as a caller would during a partial repaint: the cull rectangle is taken from the
    // context's damage and transform and passed on. It lives in this lambda, so the pointer is
    // valid for the duration of the call.
    const auto renderCulled = [&](Tovalin::DrawingContext& context) {
        const std::optional<Rect> cull = LocalCullBounds(context);
        ASSERT_TRUE(cull);
        document.RenderRange(context, clock.NowNanoseconds(), nullptr, std::nullopt, 0, document.ActiveCount(), &*cull);
    };

    Tovalin::Testing::RecordingDrawingContext recording;
    recording.SetDamagedFrame({ 0, 0, 64, 64 }, std::span<const Rect>(&damage, 1));
    // Only the row at 25 puts ink inside y 20 to 30. Rows 15 and 35 are kept because of their
    // padding; drawing a stroke too many costs time, while skipping one that reaches in would lose
    // pixels.
    renderCulled(recording);
    // Rows at y 15, 25 and 35 reach into the damage with their padding.
    EXPECT_EQ(Draws(recording).size(), 3u);

    CairoTestCanvas culled;
    culled.context.SetDamagedFrame({ 0, 0, 64, 64 }, std::span<const Rect>(&damage, 1));
    // Culling drops whole strokes but does not trim those it keeps, so row 15 would still be drawn
    // outside the damage. Both canvases are clipped to the same rectangle to make their pixels
    // comparable.
    culled.context.PushClipAxisAlignedRect(damage);
    renderCulled(culled.context);
    culled.context.PopClip();
    CairoTestCanvas full;
    full.context.PushClipAxisAlignedRect(damage);
    document.RenderAt(full.context, clock.NowNanoseconds(), nullptr);
    full.context.PopClip();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(culled.Alpha(x, y), full.Alpha(x, y)) << x << "," << y;
    }
    // Guards against two blank canvases passing the comparison above.
    EXPECT_GT(full.CountCovered(0, 20, 64, 30), 0);

    // Under a scale the damage maps back into the document's units.
    Tovalin::Testing::RecordingDrawingContext scaled;
    // Halved by the scale of 2, this is the same y 20 to 30 as before, so the same three rows are
    // drawn.
    const Rect scaledDamage { 0, 40, 128, 20 };
    scaled.SetDamagedFrame({ 0, 0, 128, 128 }, std::span<const Rect>(&scaledDamage, 1));
    scaled.SetCurrentTransform(Tovalin::Matrix::Scale(2, 2));
    renderCulled(scaled);
    EXPECT_EQ(Draws(scaled).size(), 3u);

    // A range draws only its own strokes.
    Tovalin::Testing::RecordingDrawingContext range;
    const Rect cull { 0, 0, 64, 12 };
    // Stroke 0 at y 5 meets the cull rectangle, but the range starts at 1. Of the others only row
    // 15 reaches above y 12 with its padding.
    document.RenderRange(range, clock.NowNanoseconds(), nullptr, std::nullopt, 1, 6, &cull);
    EXPECT_EQ(Draws(range).size(), 1u);

    // Without damage or clip, or under a rotation, nothing limits the drawing.
    Tovalin::Testing::RecordingDrawingContext whole;
    EXPECT_FALSE(LocalCullBounds(whole));
    whole.SetDamagedFrame({ 0, 0, 64, 64 }, std::span<const Rect>(&damage, 1));
    // A rotated rectangle no longer maps back to an upright one, so no cull bounds are offered
    // even though damage is set, and all six strokes are drawn.
    whole.SetCurrentTransform(Tovalin::Matrix::Rotation(0.3));
    EXPECT_FALSE(LocalCullBounds(whole));
    document.RenderAt(whole, clock.NowNanoseconds(), nullptr);
    EXPECT_EQ(Draws(whole).size(), 6u);
}

} // namespace
} // namespace Scrivlet
