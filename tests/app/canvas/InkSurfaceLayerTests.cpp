/*
 * Checks that an ink layer which repairs its pixels after each document change shows the same
 * bytes as a layer drawn from nothing. LayerUnderTest holds the document, the manual clock and the
 * long-lived layer, and small helpers turn edits into changes that can be listed in tables.
 * RunLayerCase applies one change, updates the layer, and compares it with a new layer and, when
 * no limit is set, with the document drawn straight through Cairo. The layer's rebuild count tells
 * whether it mended itself or started over. Further tests use a large canvas, long random runs and
 * the release of memory.
 */
#include "app/canvas/InkSurfaceLayer.h"

#include "app/ink/InkDocument.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/ManualSteadyClock.h"
#include "tovalin/rendering/cairo/CairoDrawingContext.h"
#include "tovalin/rendering/cairo/CairoReference.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::kSecond;
using Testing::MakeInkStroke;
using Tovalin::Color;
using Tovalin::Point;
using Tovalin::Rect;

// A layer over a document on a manual clock, brought up to date between
// changes as the surface does before each frame.
class LayerUnderTest {
public:
    // Width and height are in document units; the scale turns them into pixels, so 360 x 240 at
    // 1.5 becomes 540 x 360.
    LayerUnderTest(double width, double height, double scale) : m_width(width), m_height(height), m_scale(scale) { }

    void Add(InkStroke stroke, InkFadeMode fade = InkFadeMode::Off)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. RunLayerCase
        // therefore looks for fatal failures itself after each change.
        ASSERT_TRUE(document.AddStroke(std::move(stroke), fade, clock.NowNanoseconds()));
    }

    void Delete(std::uint64_t index) { ASSERT_TRUE(document.DeleteStrokes(std::span<const std::uint64_t>(&index, 1))); }

    // The layer is a parameter so that the same document, time and limit can be drawn into both
    // the long-lived layer and a new one. Without a limit the whole active count is passed.
    bool Update(InkSurfaceLayer& target)
    {
        return target.Update(document, limit.value_or(document.ActiveCount()), clock.NowNanoseconds(), std::nullopt,
            Tovalin::Size { m_width, m_height }, m_scale, m_scale);
    }

    // The small amount taken off keeps a rounding error from adding a pixel: a product of
    // 450.0000000001 gives 450, not 451.
    std::int32_t PixelWidth() const { return std::int32_t(std::ceil(m_width * m_scale - 1e-6)); }
    std::int32_t PixelHeight() const { return std::int32_t(std::ceil(m_height * m_scale - 1e-6)); }

    // The document drawn straight into a transparent frame.
    std::vector<std::uint8_t> DrawnStraight() const
    {
        using namespace Tovalin::Rendering::Cairo;
        const CairoSurfaceRef surface
            = CairoSurfaceRef::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, PixelWidth(), PixelHeight()));
        // A frame that has been drawn on before, as a window's is: Cairo
        // rounds the first drawing onto a surface it knows to be clear apart.
        cairo_surface_mark_dirty(surface.Get());
        const CairoContextRef cairo = CairoContextRef::Adopt(cairo_create(surface.Get()));
        CairoDrawingContext context;
        context.Attach(cairo.Get());
        // Strokes are kept in document units, so the scale has to be on the context before the
        // document is rendered.
        context.PushScale(m_scale, m_scale);
        document.RenderAt(context, clock.NowNanoseconds(), nullptr, std::nullopt);
        context.Detach();
        // Cairo may still hold pending drawing; the flush has to come before the pixel data is
        // read directly.
        cairo_surface_flush(surface.Get());
        const std::uint8_t* data = cairo_image_surface_get_data(surface.Get());
        const int stride = cairo_image_surface_get_stride(surface.Get());
        std::vector<std::uint8_t> pixels;
        // Rows are copied one by one because Cairo decides the stride, which may be larger than
        // the width times 4. The result is tightly packed, as the comparison by byte index
        // requires.
        for (int y = 0; y < PixelHeight(); ++y)
            pixels.insert(pixels.end(), data + std::ptrdiff_t(y) * stride, data + std::ptrdiff_t(y) * stride + PixelWidth() * 4);
        return pixels;
    }

    // What the layer shows: transparent when it gave its memory back.
    std::vector<std::uint8_t> Shown(const InkSurfaceLayer& target) const
    {
        // An empty layer has no pixels to hand out, so zero bytes take their place. They equal a
        // straight drawing of a document that shows no ink, which lets the comparison go on after
        // the last stroke is undone.
        if (!target.IsValid() || target.Count() == 0)
            return std::vector<std::uint8_t>(std::size_t(PixelWidth()) * PixelHeight() * 4, 0);
        const std::span<const std::uint8_t> pixels = target.Pixels();
        return std::vector<std::uint8_t>(pixels.begin(), pixels.end());
    }

    // The clock has to be declared before the document, which is constructed with it; members are
    // initialised in the order of declaration.
    Tovalin::Testing::ManualSteadyClock clock;
    InkDocument document { clock };
    InkSurfaceLayer layer;
    // The surface lowers the limit while strokes are in hand or fading.
    std::optional<std::uint64_t> limit;

private:
    double m_width;
    double m_height;
    double m_scale;
};

::testing::AssertionResult SamePixels(
    const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected, std::int32_t width)
{
    // Comparing the sizes first keeps the loop below within both buffers.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            // Four bytes make a pixel. At a width of 360, byte 1450 belongs to pixel 362, which is
            // reported as (2, 1), channel 1450 % 4 = 2.
            const std::size_t pixel = i / 4;
            return ::testing::AssertionFailure() << "pixel (" << pixel % std::size_t(width) << ", "
                                                 << pixel / std::size_t(width) << ") channel " << i % 4 << " is "
                                                 << int(actual[i]) << ", drawn straight " << int(expected[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// The stroke is taken by value and returned, so a freshly made stroke can be coloured and passed
// on in a single expression.
InkStroke Colored(InkStroke stroke, Color color, double thickness)
{
    stroke.color = color;
    stroke.thickness = thickness;
    return stroke;
}

// Ten strokes of every kind the layer draws, overlapping: translucent
// highlighters under and over opaque ink, a note, mosaic cells, and shapes
// reaching past the top-left and bottom-right edges of a 360 x 240 canvas.
void AddMixedInk(LayerUnderTest& t)
{
    // The order of these strokes matters because the cases address them by index: 0 and 4 are the
    // highlighters, 2 the filled rectangle, 5 the note, 6 the mosaic, 7 the line over the top-left
    // edge, 8 the ellipse over the bottom-right edge and 9 the last pen stroke. A new stroke
    // anywhere but at the end would shift them.
    t.Add(Colored(MakeInkStroke(InkTool::Highlighter, { { 10, 50 }, { 220, 55 } }), Color::FromArgb(88, 255, 220, 32), 14));
    t.Add(Colored(MakeInkStroke(InkTool::Pen, { { 20, 20 }, { 80, 60 }, { 140, 30 }, { 200, 90 } }), Color::FromArgb(255, 255, 72, 72), 4));
    InkStroke box = Colored(MakeInkStroke(InkTool::Rectangle, { { 60, 70 }, { 130, 140 } }), Color::FromArgb(255, 40, 120, 255), 4);
    box.shapeMode = InkShapeMode::Fill;
    t.Add(std::move(box));
    t.Add(Colored(MakeInkStroke(InkTool::Arrow, { { 30, 140 }, { 210, 100 } }), Color::FromArgb(255, 20, 160, 60), 3));
    t.Add(Colored(MakeInkStroke(InkTool::Highlighter, { { 40, 20 }, { 120, 90 }, { 200, 130 } }), Color::FromArgb(100, 40, 220, 230), 16));
    t.Add(Colored(Testing::MakeTextStroke({ 140, 104 }, "Ink"), Color::FromArgb(255, 30, 30, 30), 0));
    InkStroke mosaic = MakeInkStroke(InkTool::Mosaic, { { 176, 26 } });
    for (int cell = 0; cell < 6; ++cell) {
        // The six cells form two rows of three. Cell 4 lies at x = 170 + 6 * 1 = 176 and y = 20 +
        // 6 * 1 = 26. The red channel differs for each cell, from 0 to 200, so a cell put back in
        // the wrong place shows in the comparison.
        mosaic.mosaicCells.push_back({ Rect { 170.0 + 6.0 * (cell % 3), 20.0 + 6.0 * (cell / 3), 6.0, 6.0 },
            Color::FromArgb(255, std::uint8_t(40 * cell), 90, 200) });
    }
    t.Add(std::move(mosaic));
    t.Add(Colored(MakeInkStroke(InkTool::Line, { { -10, -5 }, { 60, 8 } }), Color::FromArgb(255, 90, 20, 120), 6));
    t.Add(Colored(MakeInkStroke(InkTool::Ellipse, { { 300, 200 }, { 380, 260 } }), Color::FromArgb(255, 200, 60, 200), 5));
    t.Add(Colored(MakeInkStroke(InkTool::Pen, { { 15, 100 }, { 100, 120 }, { 180, 60 } }), Color::FromArgb(255, 10, 10, 160), 5));
}

// As a plain function with this signature it can be listed directly as a LayerChange. It also
// fails the test when there is nothing to undo, so a case with too many undos does not pass
// unnoticed.
void Undo(LayerUnderTest& t)
{
    ASSERT_TRUE(t.document.Undo());
}

void Redo(LayerUnderTest& t)
{
    ASSERT_TRUE(t.document.Redo());
}

// Takes the two steps of a drag: the stroke is shifted live, then the same offset is committed,
// which makes the move one step that undo can take back.
void Move(LayerUnderTest& t, std::uint64_t index, Point offset)
{
    t.document.MoveStroke(index, offset);
    ASSERT_TRUE(t.document.CommitMove(std::span<const std::uint64_t>(&index, 1), offset));
}

void Reshape(LayerUnderTest& t, std::uint64_t index, Point start, Point end)
{
    Point startBefore;
    Point endBefore;
    // The old endpoints have to be read before SetEndpoints replaces them, because the commit is
    // given the state from before the change.
    ASSERT_TRUE(t.document.GetEndpoints(index, startBefore, endBefore));
    t.document.SetEndpoints(index, start, end);
    ASSERT_TRUE(t.document.CommitReshape(index, startBefore, endBefore));
}

using LayerChange = std::function<void(LayerUnderTest&)>;

struct LayerCase {
    const char* label;
    double scale;
    // Each is followed by an update of the layer and a comparison.
    std::vector<LayerChange> changes;
    // Whether the layer mends itself rather than starting over.
    bool mended = true;
};

// Brings the layer up to date after each change and holds it against a
// layer drawn from nothing and against the document drawn straight.
void RunLayerCase(LayerUnderTest& t, const LayerCase& c)
{
    // The first update draws the layer from nothing. It happens before any rebuild count is read,
    // so this drawing does not count against a case that expects mending.
    ASSERT_TRUE(t.Update(t.layer));
    for (std::size_t step = 0; step < c.changes.size(); ++step) {
        SCOPED_TRACE("after change " + std::to_string(step + 1));
        const std::uint64_t rebuilds = t.layer.RebuildCount();
        c.changes[step](t);
        // An ASSERT that fails inside a change only ends that change. Without this check the loop
        // would go on comparing a document that was never changed as planned.
        if (::testing::Test::HasFatalFailure())
            return;
        // The return value is not checked, because some cases undo or expire ink until the layer
        // has nothing left to show.
        t.Update(t.layer);
        // A new layer for every step has no earlier pixels to reuse, so it shows what the current
        // document, time and limit ask for.
        InkSurfaceLayer rebuilt;
        t.Update(rebuilt);
        EXPECT_TRUE(SamePixels(t.Shown(t.layer), t.Shown(rebuilt), t.PixelWidth()));
        // With a lower limit the layer holds only some of the strokes.
        if (!t.limit) {
            EXPECT_TRUE(SamePixels(t.Shown(t.layer), t.DrawnStraight(), t.PixelWidth()));
        }
        // Equal pixels alone would not show that mending took place, since a full redraw gives
        // them too. The count must stay as it was for a mended case and go up for one that starts
        // over.
        if (c.mended)
            EXPECT_EQ(t.layer.RebuildCount(), rebuilds);
        else
            EXPECT_GT(t.layer.RebuildCount(), rebuilds);
    }
}

// Packs several undos into one change, so the layer sees only their combined result at its next
// update, whereas separate list entries get an update each.
LayerChange Undos(int count)
{
    return [count](LayerUnderTest& t) {
        for (int i = 0; i < count; ++i)
            Undo(t);
    };
}

TEST(InkSurfaceLayer, MendingAChangeGivesThePixelsOfARebuild)
{
    const LayerChange undo = Undo;
    const LayerChange redo = Redo;
    // The index is captured by value because the change runs long after the call that built it has
    // returned.
    const auto remove = [](std::uint64_t index) { return [index](LayerUnderTest& t) { t.Delete(index); }; };
    // Each case starts from the ten strokes of AddMixedInk. An undo listed after a deletion, a
    // move or an edit first takes back that edit; only further undos reach the strokes themselves,
    // as in the case at a scale of 1.5, where the second undo removes the last pen stroke.
    const LayerCase cases[] = {
        { "undoing the last stroke", 1.0, { undo } },
        { "undoing down to the middle stroke, a frame each", 1.0, { undo, undo, undo, undo, undo } },
        { "undoing every stroke down to the first", 1.0, { undo, undo, undo, undo, undo, undo, undo, undo, undo, undo } },
        { "undoing several strokes between two frames", 1.0, { Undos(3) } },
        { "redoing older strokes", 1.0, { undo, undo, undo, undo, undo, undo, redo, redo, redo, redo, redo, redo } },
        { "deleting the first stroke, a highlighter under the rest", 1.0, { remove(0), undo, redo } },
        { "deleting a highlighter over other ink", 1.0, { remove(4), undo, redo } },
        { "deleting the last stroke", 1.0, { remove(9), undo } },
        { "editing a note, then undoing and redoing the edit", 1.0,
            { [](LayerUnderTest& t) {
                 ASSERT_TRUE(t.document.ReplaceText(5, Colored(Testing::MakeTextStroke({ 140, 104 }, "Annotated"),
                                                           Color::FromArgb(255, 30, 30, 30), 0)));
             },
                undo, redo } },
        { "deleting mosaic cells and bringing them back", 1.0, { remove(6), undo } },
        { "moving a filled rectangle across other ink", 1.0,
            { [](LayerUnderTest& t) { Move(t, 2, Point { 50, -30 }); }, undo, redo } },
        { "reshaping the ellipse past the bottom-right edge", 1.0,
            { [](LayerUnderTest& t) { Reshape(t, 8, Point { 150, 100 }, Point { 400, 280 }); }, undo } },
        { "deleting the line across the top-left edge", 1.0, { remove(7), undo } },
        { "a whole-stroke eraser, undone and redone", 1.0,
            { [](LayerUnderTest& t) { t.Add(Testing::MakeAppliedEraser({ 1, 3 })); }, undo, redo } },
        { "a cutting eraser, undone and redone", 1.0,
            { [](LayerUnderTest& t) {
                 // The eraser runs down the canvas near x = 100 and crosses several strokes of
                 // different kinds, so a single change alters many of them at once, and undo has
                 // to bring them all back.
                 InkStroke eraser = MakeInkStroke(InkTool::Eraser, { { 100, 0 }, { 105, 80 }, { 95, 160 } });
                 eraser.thickness = 12;
                 t.Add(std::move(eraser));
             },
                undo, redo } },
        { "strokes taken out below a lower limit, as a move takes them, and back",
            1.0,
            { [](LayerUnderTest& t) { t.limit = 8; }, [](LayerUnderTest& t) { t.limit.reset(); } } },
        { "deleting at a scale of 1.5", 1.5, { remove(4), undo, undo } },
        { "moving at a scale of 1.25", 1.25, { [](LayerUnderTest& t) { Move(t, 1, Point { -7.3, 11.1 }); }, undo } },
        { "an undo and a redo between two frames start it over", 1.0,
            { [](LayerUnderTest& t) {
                // The document ends up as after a single undo, but the layer had no update in
                // between. Unlike the three plain undos above, this mixed sequence is expected to
                // raise the rebuild count.
                Undo(t);
                Redo(t);
                Undo(t);
            } },
            false },
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case gets its own document, clock and layer, so history and rebuild counts do not
        // carry over.
        LayerUnderTest t(360, 240, c.scale);
        AddMixedInk(t);
        RunLayerCase(t, c);
    }
}

TEST(InkSurfaceLayer, MendsFadedStrokesAsTheyExpireOrComeBack)
{
    // Adds two strokes with a short fade, half a second apart, and then one that does not fade.
    // Advancing the clock by 6 seconds takes both fading strokes past their end and leaves the
    // last one visible.
    const auto addBatch = [](LayerUnderTest& t) {
        t.Add(Colored(MakeInkStroke(InkTool::Pen, { { 20, 40 }, { 200, 60 } }), Color::FromArgb(255, 255, 72, 72), 6), InkFadeMode::Short);
        t.clock.Advance(kSecond / 2);
        t.Add(Colored(MakeInkStroke(InkTool::Highlighter, { { 30, 20 }, { 150, 120 } }), Color::FromArgb(90, 255, 220, 32), 18),
            InkFadeMode::Short);
        t.Add(Colored(MakeInkStroke(InkTool::Pen, { { 60, 140 }, { 90, 10 } }), Color::FromArgb(255, 30, 30, 200), 4));
    };
    // In the last case the two undos take away the lasting stroke and the faded highlighter. The
    // redo brings back the highlighter first, and by then its time has run out, so it must stay
    // hidden.
    const LayerCase cases[] = {
        { "the batch expires between two frames", 1.0, { [](LayerUnderTest& t) { t.clock.Advance(6 * kSecond); } } },
        { "undoing a stroke drawn after a faded batch", 1.0,
            { [](LayerUnderTest& t) { t.clock.Advance(6 * kSecond); }, Undo } },
        { "redoing a stroke after its fade time keeps it hidden", 1.0,
            { Undos(2), [](LayerUnderTest& t) { t.clock.Advance(6 * kSecond); }, Redo } },
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.label);
        LayerUnderTest t(360, 240, c.scale);
        addBatch(t);
        RunLayerCase(t, c);
    }
}

// A 4K canvas full of ink, undone and changed as a user does it.
TEST(InkSurfaceLayer, MendsA4KCanvasFullOfInk)
{
    LayerUnderTest t(3840, 2160, 1.0);
    // A fixed seed gives the same strokes on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(11);
    // The ranges reach 40 units past the canvas on each side, so some strokes start outside it and
    // are cut off by an edge.
    std::uniform_real_distribution<double> x(-40.0, 3880.0);
    std::uniform_real_distribution<double> y(-40.0, 2200.0);
    std::uniform_real_distribution<double> step(-30.0, 30.0);
    for (int i = 0; i < 300; ++i) {
        const Point start { x(random), y(random) };
        // Every fifth stroke is a translucent highlighter, 60 of the 300. Where it overlaps other
        // ink the order of drawing shows in the pixels.
        InkStroke stroke = MakeInkStroke(i % 5 == 0 ? InkTool::Highlighter : InkTool::Pen,
            { start, { start.x + step(random), start.y + step(random) }, { start.x + 60, start.y + step(random) } });
        t.Add(Colored(std::move(stroke), i % 5 == 0 ? Color::FromArgb(96, 255, 220, 32) : Color::FromArgb(255, 255, 72, 72), i % 5 == 0 ? 14 : 4));
    }
    // After the first undo 299 strokes are left, so index 150, one of the highlighters, lies in
    // the middle of the stack. The deletion is undone and redone, and the final three undos bring
    // the stroke back and then remove two more from the end.
    const LayerCase c { "4K", 1.0,
        { Undo, [](LayerUnderTest& t) { t.Delete(150); }, Undo, Redo, Undos(3) } };
    RunLayerCase(t, c);
}

// Long runs of mixed changes with fading, each followed by a frame: the
// mended layer never strays from a rebuilt one.
TEST(InkSurfaceLayer, StaysExactThroughLongRunsOfMixedChanges)
{
    // At 1.5 many coordinates fall between whole pixels, which tests the borders of a mended area
    // harder than 1.0 does.
    for (const double scale : { 1.0, 1.5 }) {
        SCOPED_TRACE(scale);
        LayerUnderTest t(360, 240, scale);
        std::mt19937 random(scale == 1.0 ? 5 : 6);
        std::uniform_real_distribution<double> x(-20.0, 380.0);
        std::uniform_real_distribution<double> y(-20.0, 260.0);
        // Both ends are included. Values 0 to 2 add a stroke, 3 to 8 each choose one other edit,
        // and 9 falls to the default and moves the clock, so strokes are added three times as
        // often as any other action is taken.
        std::uniform_int_distribution<int> action(0, 9);
        const InkTool kinds[] = { InkTool::Pen, InkTool::Highlighter, InkTool::Rectangle, InkTool::Ellipse, InkTool::Arrow };
        // The document is still empty, so the first update has nothing to draw and reports false.
        ASSERT_FALSE(t.Update(t.layer));
        for (int step = 0; step < 160; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const std::uint64_t count = t.document.ActiveCount();
            // With no strokes, count - 1 would wrap round to a huge unsigned number, so the
            // distribution is built only when there is something to pick. The 0 used instead is
            // not a valid index, which is why the cases below check the count first.
            const std::uint64_t any = count == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, count - 1)(random);
            switch (action(random)) {
            case 0:
            case 1:
            case 2: {
                const InkTool kind = kinds[step % 5];
                const Point start { x(random), y(random) };
                InkStroke stroke = Colored(MakeInkStroke(kind, { start, { x(random), y(random) }, { x(random), y(random) } }),
                    kind == InkTool::Highlighter ? Color::FromArgb(100, 40, 200, 230) : Color::FromArgb(255, std::uint8_t(step * 7), 60, 90),
                    kind == InkTool::Highlighter ? 14 : 3 + step % 4);
                // Results are ignored throughout this loop, because a random edit may have nothing
                // to act on, such as an undo with an empty history. Only the comparison of the
                // pixels decides.
                t.document.AddStroke(std::move(stroke), step % 3 == 0 ? InkFadeMode::Short : InkFadeMode::Off, t.clock.NowNanoseconds());
                break;
            }
            case 3:
                t.document.Undo();
                break;
            case 4:
                t.document.Redo();
                break;
            case 5:
                if (count > 0)
                    t.document.DeleteStrokes(std::span<const std::uint64_t>(&any, 1));
                break;
            case 6:
                // A deleted stroke keeps its index, so the one picked may be hidden; only visible
                // strokes are moved.
                if (count > 0 && t.document.IsVisible(any)) {
                    // Dividing by 10 turns the canvas ranges into offsets of -2 to 38 across and
                    // -2 to 26 down.
                    const Point offset { x(random) / 10.0, y(random) / 10.0 };
                    t.document.MoveStroke(any, offset);
                    t.document.CommitMove(std::span<const std::uint64_t>(&any, 1), offset);
                }
                break;
            case 7:
                if (count > 0 && t.document.IsReshapable(any)) {
                    Point start;
                    Point end;
                    // Reads the endpoints first, since the commit needs the values that
                    // SetEndpoints is about to replace.
                    t.document.GetEndpoints(any, start, end);
                    t.document.SetEndpoints(any, Point { x(random), y(random) }, Point { x(random), y(random) });
                    t.document.CommitReshape(any, start, end);
                }
                break;
            case 8: {
                InkStroke eraser = MakeInkStroke(InkTool::Eraser, { { x(random), y(random) }, { x(random), y(random) } });
                eraser.thickness = 10;
                // Even steps remove whole strokes and odd steps cut them, so both kinds of erasing
                // mix with the other edits.
                eraser.eraseWhole = step % 2 == 0;
                t.document.AddStroke(std::move(eraser), InkFadeMode::Off, t.clock.NowNanoseconds());
                break;
            }
            default:
                // Nothing fades while a frame is drawn: past a fade, or short of one.
                t.clock.Advance(step % 2 == 0 ? 6 * kSecond : kSecond / 4);
                break;
            }
            // This test leaves the limit unset, while the surface lowers it for fading strokes.
            // The clock therefore moves on in quarter seconds until no stroke is in the middle of
            // its fade.
            while (t.document.IsFading(t.clock.NowNanoseconds()))
                t.clock.Advance(kSecond / 4);
            t.Update(t.layer);
            InkSurfaceLayer rebuilt;
            t.Update(rebuilt);
            // An ASSERT stops at the first frame that differs. Later steps mend the same layer, so
            // they would only repeat the error and hide the step that caused it.
            ASSERT_TRUE(SamePixels(t.Shown(t.layer), t.Shown(rebuilt), t.PixelWidth()));
        }
        // The run is worth something only when most frames mended the layer.
        EXPECT_LT(t.layer.RebuildCount(), 40u);
    }
}

TEST(InkSurfaceLayer, GivesItsMemoryBackWhenNoInkIsLeft)
{
    LayerUnderTest t(240, 160, 1.0);
    // With no ink the update reports false and must not leave any pixels allocated.
    EXPECT_FALSE(t.Update(t.layer));
    EXPECT_FALSE(t.layer.HoldsPixels());

    t.Add(Colored(MakeInkStroke(InkTool::Pen, { { 20, 40 }, { 200, 60 } }), Color::FromArgb(255, 255, 72, 72), 6), InkFadeMode::Short);
    EXPECT_TRUE(t.Update(t.layer));
    EXPECT_TRUE(t.layer.HoldsPixels());

    // Faded away: nothing is left to hold.
    t.clock.Advance(6 * kSecond);
    // Nothing was undone or deleted here; only the clock moved. The update itself has to notice
    // that no visible ink remains and let go of the pixels.
    EXPECT_FALSE(t.Update(t.layer));
    EXPECT_FALSE(t.layer.HoldsPixels());
}

} // namespace
} // namespace Scrivlet
