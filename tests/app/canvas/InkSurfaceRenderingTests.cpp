/*
 * Checks the pixels an InkSurface puts on screen and the area it repaints, by running it inside a
 * test window. Strokes enter the document either through AddStroke, mostly followed by
 * RefreshFromDocument so that the surface takes up the change, or through pointer input with
 * Press, Move, Release and Drag. A call to frames->Render() then produces a frame, and time passes
 * when a test advances the window's clock. Pixel tests compare the frame with single known colours
 * or, through FrameMatches, with the image DrawnStraight makes by drawing the same document in one
 * pass. Repaint tests read the damage of the last presented frame instead, so they need an earlier
 * frame to have been rendered first.
 */
#include "app/canvas/InkSurface.h"

#include "app/ink/InkMosaicSource.h"
#include "app/ink/InkToolStyles.h"
#include "tests/app/canvas/InkSurfaceTestWindow.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/CountingShaper.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/rendering/cairo/CairoDrawingContext.h"
#include "tovalin/rendering/cairo/CairoReference.h"
#include "tovalin/text/TextLayout.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::InkSurfaceTestWindow;
using Tovalin::Color;
using Tovalin::PixelRect;
using Tovalin::Point;
using Tovalin::Rect;

using Testing::kSecond;

// Overrides just colour and thickness; everything else, the shape mode included, stays as
// MakeInkStroke set it.
InkStroke MakeStroke(InkTool kind, std::initializer_list<Point> points, Color color, double thickness)
{
    InkStroke stroke = Testing::MakeInkStroke(kind, points);
    stroke.color = color;
    stroke.thickness = thickness;
    return stroke;
}

// The stroke is stamped with the window clock's present time, so advancing the clock between two
// calls gives the second stroke a later time to fade from. A failing ASSERT_TRUE returns from this
// helper alone: the calling test records the failure and carries on.
void AddStroke(InkSurfaceTestWindow& w, InkStroke stroke, InkFadeMode fade = InkFadeMode::Off)
{
    ASSERT_TRUE(w.document->AddStroke(std::move(stroke), fade, w.clock.NowNanoseconds()));
}

// Overlapping ink of several kinds, translucent highlighter included, so that
// drawing order and blending both show in the pixels.
void AddOverlappingInk(InkSurfaceTestWindow& w, InkFadeMode fade)
{
    // The pen stroke here and the arrow below ignore the fade argument and stay. With a fade mode,
    // strokes 1, 2 and 4 fade while 0 and 3 do not, so steady and fading ink alternate in drawing
    // order.
    AddStroke(w, MakeStroke(InkTool::Pen, { { 20, 20 }, { 80, 60 }, { 140, 30 }, { 200, 90 } }, Color::FromArgb(255, 255, 72, 72), 4));
    AddStroke(w, MakeStroke(InkTool::Highlighter, { { 10, 50 }, { 220, 55 } }, Color::FromArgb(88, 255, 220, 32), 14), fade);
    InkStroke box = MakeStroke(InkTool::Rectangle, { { 60, 70 }, { 130, 140 } }, Color::FromArgb(255, 40, 120, 255), 4);
    box.shapeMode = InkShapeMode::Fill;
    AddStroke(w, std::move(box), fade);
    // Crosses the filled box: at x = 90 the shaft is at about y = 127, inside the box's 70 to 140.
    // Drawn in the wrong order, the opaque fill would hide it.
    AddStroke(w, MakeStroke(InkTool::Arrow, { { 30, 140 }, { 210, 100 } }, Color::FromArgb(255, 20, 160, 60), 3));
    AddStroke(w, MakeStroke(InkTool::Ellipse, { { 110, 20 }, { 190, 120 } }, Color::FromArgb(255, 200, 60, 200), 5), fade);
}

// The document drawn straight into a transparent buffer of the window's
// size, over the board colour when one is given.
std::vector<std::uint8_t> DrawnStraight(const InkSurfaceTestWindow& w, std::int32_t width, std::int32_t height,
    std::optional<Color> board = std::nullopt, double scale = 1.0)
{
    // A stroke still under the pointer is handed to Render beside the document, so the expected
    // image is also right in the middle of a drag.
    const std::optional<InkStroke>& pending = w.surface->GetPendingStroke();
    using namespace Tovalin::Rendering::Cairo;
    // A new cairo image starts with every byte zero, which is transparent in ARGB32. Without a
    // board, pixels that no ink touches are therefore expected to be 0 in all four channels.
    const CairoSurfaceRef surface = CairoSurfaceRef::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    const CairoContextRef cairo = CairoContextRef::Adopt(cairo_create(surface.Get()));
    CairoDrawingContext context;
    context.Attach(cairo.Get());
    // Strokes are in window units, width and height in pixels. With a scale of 2, the point (60,
    // 45) lands on pixel (120, 90).
    context.PushScale(scale, scale);
    // The rectangle is subject to the scale as well: at 1 it covers the image exactly, above 1 it
    // runs past the edges and is clipped. A board therefore needs a scale of at least 1.
    if (board)
        context.FillRectangle(Rect { 0, 0, double(width), double(height) }, *board);
    w.document->Render(context, pending ? &*pending : nullptr, std::nullopt);
    context.Detach();
    // cairo requires a flush before the image's bytes are read directly, since drawing may still
    // be outstanding.
    cairo_surface_flush(surface.Get());
    const std::uint8_t* data = cairo_image_surface_get_data(surface.Get());
    const int stride = cairo_image_surface_get_stride(surface.Get());
    std::vector<std::uint8_t> pixels;
    // Copies row by row because cairo's stride may be larger than width * 4. Dropping that padding
    // gives the tightly packed layout FrameMatches indexes, and the copy outlives the cairo
    // surface, which owns the original bytes.
    for (int y = 0; y < height; ++y)
        pixels.insert(pixels.end(), data + std::ptrdiff_t(y) * stride, data + std::ptrdiff_t(y) * stride + width * 4);
    return pixels;
}

// Whether every byte of the window's last frame is within the tolerance of
// the expected pixels; names the first pixel that is not.
::testing::AssertionResult FrameMatches(const InkSurfaceTestWindow& w, const std::vector<std::uint8_t>& expected,
    std::int32_t width, std::int32_t height, int tolerance = 0)
{
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* actual = w.frames->PixelAt(x, y);
            // Expected pixels are packed without row padding: at width 240, pixel (10, 2) starts
            // at byte (2 * 240 + 10) * 4 = 1960. The width passed in must be the one the expected
            // image was made with.
            const std::uint8_t* wanted = &expected[(std::size_t(y) * width + x) * 4];
            for (int channel = 0; channel < 4; ++channel) {
                // The tolerance applies to each channel by itself: with 1, a byte of 200 matches
                // 201 but not 202.
                if (std::abs(int(actual[channel]) - int(wanted[channel])) > tolerance) {
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") channel " << channel
                                                         << " is " << int(actual[channel]) << ", drawn straight "
                                                         << int(wanted[channel]);
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Reads the bytes as blue, green, red, alpha, which is ARGB32 in little-endian memory. The colour
// channels are premultiplied and are not divided by alpha here, so compare only with fully opaque
// or fully transparent colours.
Color PixelOf(const InkSurfaceTestWindow& w, std::int32_t x, std::int32_t y)
{
    const std::uint8_t* p = w.frames->PixelAt(x, y);
    return Color::FromArgb(p[3], p[2], p[1], p[0]);
}

// Gives one box around all damage rects, so it may include gaps between them that were not
// repainted. Without any rects the default Rect comes back, which the fading test takes as nothing
// repainted.
Rect DamageBounds(const Tovalin::FrameDamage& damage)
{
    Rect bounds;
    for (const PixelRect& rect : damage.rects.Rects())
        bounds = Rect::Union(bounds, Rect { double(rect.x), double(rect.y), double(rect.width), double(rect.height) });
    return bounds;
}

// Shared edges count as enclosed, so a rect encloses itself. There is no tolerance; callers widen
// one side with Grown when they need some slack.
bool Encloses(const Rect& outer, const Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.Right() <= outer.Right() && inner.Bottom() <= outer.Bottom();
}

// Moves every edge outwards, so the size grows by twice the amount: 26 wide grown by 4 becomes 34.
Rect Grown(const Rect& rect, double by)
{
    return Rect { rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by };
}

TEST(InkSurfaceRendering, TheBoardFillsTheSurfaceAndInkLiesOnTop)
{
    struct Case {
        const char* label;
        InkBoardMode board;
        Color background;
    };
    const Case cases[] = {
        { "no board leaves the window transparent", InkBoardMode::None, Color::FromArgb(0, 0, 0, 0) },
        { "whiteboard", InkBoardMode::Whiteboard, Color::FromArgb(255, 0xF8, 0xF8, 0xF6) },
        { "blackboard", InkBoardMode::Blackboard, Color::FromArgb(255, 0x14, 0x14, 0x16) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new window for each case, so neither board nor ink carries over from the one before.
        InkSurfaceTestWindow w;
        AddStroke(w, MakeStroke(InkTool::Pen, { { 20, 40 }, { 120, 40 } }, Color::FromArgb(255, 0, 0, 255), 6));
        w.surface->SetBoardMode(c.board);
        w.surface->RefreshFromDocument();
        w.frames->Render();

        // The first probe is well away from the ink. The second sits on the centre line of a
        // stroke 6 thick, which covers y from 37 to 43, so no antialiased edge disturbs the exact
        // comparison.
        EXPECT_EQ(PixelOf(w, 200, 120), c.background);
        EXPECT_EQ(PixelOf(w, 70, 40), Color::FromArgb(255, 0, 0, 255));
    }
}

TEST(InkSurfaceRendering, HiddenMarksLeaveOnlyTheBoard)
{
    InkSurfaceTestWindow w;
    AddStroke(w, MakeStroke(InkTool::Pen, { { 20, 40 }, { 120, 40 } }, Color::FromArgb(255, 0, 0, 255), 6));
    w.surface->SetBoardMode(InkBoardMode::Blackboard);
    // Hiding must not remove the stroke from the document: the second half of the test expects it
    // back without adding it again.
    w.surface->SetAnnotationsVisible(false);
    w.frames->Render();

    EXPECT_EQ(PixelOf(w, 70, 40), Color::FromArgb(255, 0x14, 0x14, 0x16));

    w.surface->SetAnnotationsVisible(true);
    w.frames->Render();
    EXPECT_EQ(PixelOf(w, 70, 40), Color::FromArgb(255, 0, 0, 255));
}

TEST(InkSurfaceRendering, ASurfaceWithoutAreaDrawsNothingNotEvenTheBoard)
{
    InkSurface surface;
    surface.SetBoardMode(InkBoardMode::Whiteboard);
    Tovalin::Testing::RecordingDrawingContext context;

    // Render is called directly, with no window that could have given the surface a size. The
    // board is set beforehand because its fill would otherwise be missing for a different reason.
    surface.Render(context);

    EXPECT_TRUE(context.operations.empty());
}

// The retained layer and the live strokes above it must give exactly the
// pixels of drawing the whole document, through every change the layer
// handles differently: appends drawn onto it, a revision change that
// rebuilds it, fading strokes drawn live above it, and expiry.
// A mosaic drag repaints only around each move; what it shows at every step
// is still every cell the pending stroke holds, in the cell's own colour.
TEST(InkSurfaceRendering, AMosaicDragShowsEveryCellItPaintedFrameByFrame)
{
    constexpr std::int32_t width = 240;
    constexpr std::int32_t height = 160;
    InkSurfaceTestWindow w(width, height);
    // A colour per pixel, so that a cell drawn in another cell's colour shows.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    // At 240 by 160 both x and y fit into a byte, so blue and green together identify a pixel. Red
    // wraps around: at (200, 100) the sum 300 is stored as 44.
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = std::uint8_t(x + y);
            p[3] = 255;
        }
    }
    const Tovalin::Bitmap capture({ width, height }, Tovalin::Bitmap::FormatBgra8888, std::move(pixels), 0);
    w.surface->SetMosaicSource(InkMosaicSource::Create(capture, { double(width), double(height) }));
    InkToolStyles styles;
    styles.mosaicWidth = 44;
    w.surface->SetToolStyles(styles);
    w.surface->SetTool(InkTool::Mosaic);

    const Point path[] = { { 20, 30 }, { 60, 34 }, { 110, 60 }, { 150, 120 }, { 200, 125 }, { 230, 150 } };
    w.Press(path[0]);
    w.frames->Render();
    // The first move repeats the press position, so a move over no distance is covered too.
    for (const Point& at : path) {
        w.Move(at);
        w.frames->Render();
        SCOPED_TRACE(::testing::Message() << "at " << at.x << ", " << at.y);
        // Stops at the first wrong frame, because later frames repaint only part of the window and
        // would carry the same wrong pixels along.
        ASSERT_TRUE(FrameMatches(w, DrawnStraight(w, width, height), width, height));
    }
    // Over the edge of the area, and a frame drawn whole.
    w.Move({ 250, 170 });
    w.surface->InvalidateVisual();
    w.frames->Render();
    EXPECT_TRUE(FrameMatches(w, DrawnStraight(w, width, height), width, height));
    w.Release({ 250, 170 });
}

TEST(InkSurfaceRendering, TheRetainedLayerGivesThePixelsOfAFullRedraw)
{
    constexpr std::int32_t width = 240;
    constexpr std::int32_t height = 160;
    InkSurfaceTestWindow w(width, height);
    AddOverlappingInk(w, InkFadeMode::Short);
    w.surface->RefreshFromDocument();

    struct Step {
        const char* label;
        std::function<void(InkSurfaceTestWindow&)> change;
    };
    // The steps run in order on one window and each starts from the state the previous one left,
    // so moving or removing one changes what the later ones cover.
    const Step steps[] = {
        { "first frame", [](InkSurfaceTestWindow&) {} },
        { "a pen stroke drawn with the pointer is appended to the layer",
            [](InkSurfaceTestWindow& w) { w.Drag({ { 15, 100 }, { 60, 95 }, { 100, 120 }, { 180, 60 } }); } },
        { "a second appended stroke crosses the first",
            [](InkSurfaceTestWindow& w) { w.Drag({ { 40, 150 }, { 120, 10 } }); } },
        { "undoing it changes the revision",
            [](InkSurfaceTestWindow& w) {
                ASSERT_TRUE(w.document->Undo());
                // The undo is made on the document and not through the surface, so the surface is
                // told to look again. The steps that draw with Drag need no such call.
                w.surface->RefreshFromDocument();
            } },
        { "halfway through the fade the fading strokes are drawn live",
            [](InkSurfaceTestWindow& w) {
                // This puts the fading strokes at 5.35 s of age, in the middle of their fade. The
                // next step adds a second, and at 6.35 s they have ended.
                w.clock.Advance(5 * kSecond + 350'000'000);
                w.surface->OnFadeTick(w.clock.NowNanoseconds());
                w.surface->RefreshFromDocument();
            } },
        { "after the fade they are gone",
            [](InkSurfaceTestWindow& w) {
                w.clock.Advance(kSecond);
                w.surface->OnFadeTick(w.clock.NowNanoseconds());
                w.surface->RefreshFromDocument();
            } },
        { "a stroke added after the fade",
            [](InkSurfaceTestWindow& w) { w.Drag({ { 200, 20 }, { 20, 150 } }); } },
        { "a deletion right after an append is not taken for the append's undo",
            [](InkSurfaceTestWindow& w) {
                w.Drag({ { 30, 20 }, { 210, 140 } });
                // This frame is needed between the two changes so that the appended stroke is
                // already in the layer. Deleting an earlier stroke then brings the count back to
                // what it was before the append, just as an undo would, although different strokes
                // remain.
                w.frames->Render();
                const std::uint64_t first = 0;
                ASSERT_TRUE(w.document->DeleteStrokes(std::span<const std::uint64_t>(&first, 1)));
                w.surface->RefreshFromDocument();
            } },
        { "undoing the deletion", [](InkSurfaceTestWindow& w) {
             ASSERT_TRUE(w.document->Undo());
             w.surface->RefreshFromDocument();
         } },
        { "an eraser cutting across the ink shows its effect live",
            [](InkSurfaceTestWindow& w) {
                w.surface->SetTool(InkTool::Eraser);
                // The pointer is deliberately left down so that the frame is compared during the
                // gesture. The next step's Release depends on it.
                w.Press({ 100, 5 });
                w.Move({ 105, 60 });
                w.Move({ 95, 150 });
            } },
        { "and once released", [](InkSurfaceTestWindow& w) { w.Release({ 95, 150 }); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // An ASSERT inside a step's lambda ends just that lambda; the frame is still rendered and
        // compared, and the following steps still run.
        step.change(w);
        w.frames->Render();
        EXPECT_TRUE(FrameMatches(w, DrawnStraight(w, width, height), width, height));
    }
}

// A note far longer than the display: drawing it into the retained layer
// shapes only the lines that reach the layer (a long text keeps no glyphs for
// most of its lines), and the pixels are those of drawing the whole text.
TEST(InkSurfaceRendering, ALongNoteShapesOnlyTheLinesThatShow)
{
    constexpr std::int32_t width = 240;
    constexpr std::int32_t height = 160;
    InkSurfaceTestWindow w(width, height);
    std::string text;
    for (int line = 0; line < 3000; ++line)
        text += "line " + std::to_string(line) + " of a long note\n";
    Tovalin::TextLayoutRequest request;
    request.text = text;
    request.fontSize = 12;
    request.wrapping = Tovalin::TextWrapping::Wrap;
    request.maxWidth = 200;
    // The layout is made here because the test needs the position of one of its lines to place the
    // note.
    std::shared_ptr<const Tovalin::TextLayout> layout = Tovalin::TextLayout::Create(std::move(request));
    // Line 2000 at the top of the window, its neighbours above and below.
    InkStroke note = Testing::MakeTextStroke({ 10, 30 - layout->GetLines()[2000].top }, text);
    note.color = Color::FromArgb(255, 30, 30, 200);
    note.textLayout = std::move(layout);
    AddStroke(w, std::move(note));
    w.surface->RefreshFromDocument();

    // Created after the layout, so that the shaping done while laying out 3000 lines is not
    // counted and the frame's own is.
    Tovalin::Testing::CountingShaper shaper;
    w.frames->Render();
    // About 13 lines of 12-unit text fit into a height of 160, so 40 leaves room for partly
    // visible lines and is still far below 3000. The count must be read before DrawnStraight,
    // which draws the note again.
    EXPECT_LT(shaper.calls, 40);
    EXPECT_TRUE(FrameMatches(w, DrawnStraight(w, width, height), width, height));
}

// Undoing the last stroke of a batch gives the batch the timing of the
// stroke before it; when that has already run out, the batch vanishes at
// once, also from the retained layer that held it.
TEST(InkSurfaceRendering, AnUndoIntoAFadeTimeAlreadyPastHidesTheBatchAtOnce)
{
    constexpr std::int32_t width = 240;
    constexpr std::int32_t height = 160;
    InkSurfaceTestWindow w(width, height);
    AddStroke(w, MakeStroke(InkTool::Pen, { { 20, 40 }, { 200, 60 } }, Color::FromArgb(255, 255, 72, 72), 6), InkFadeMode::Short);
    w.surface->RefreshFromDocument();
    w.frames->Render();
    // The second stroke comes 0.9 s after the first and the batch fades by the later one. After
    // the further 4.85 s below, the first stroke is 5.75 s old, past its own end, while the batch
    // counts as 4.85 s old and is still fully shown.
    w.clock.Advance(900'000'000);
    AddStroke(w, MakeStroke(InkTool::Pen, { { 40, 140 }, { 120, 20 } }, Color::FromArgb(255, 30, 30, 200), 4), InkFadeMode::Short);
    w.surface->RefreshFromDocument();
    w.frames->Render();
    // Past the first stroke's own fade end, before the batch starts fading.
    w.clock.Advance(4 * kSecond + 850'000'000);
    // Leaves the batch steady in the retained layer right before the undo, which is the state the
    // test is about. No fade tick follows, so the refresh after the undo alone has to make the ink
    // disappear.
    w.frames->Render();

    ASSERT_TRUE(w.document->Undo());
    w.surface->RefreshFromDocument();
    w.frames->Render();

    EXPECT_FALSE(w.document->IsVisible(0));
    // The one stroke left is no longer visible, so the expected image is blank and any remains in
    // the layer would show as a difference.
    EXPECT_TRUE(FrameMatches(w, DrawnStraight(w, width, height), width, height));
}

TEST(InkSurfaceRendering, AtTwiceTheScaleTheLayerKeepsToThePixels)
{
    // 120 by 80 units at scale 2 make the 240 by 160 pixels compared below. The shared ink reaches
    // beyond x = 200, so it also runs over the window's edge here.
    InkSurfaceTestWindow w(120, 80, { 2.0, 2.0 });
    AddOverlappingInk(w, InkFadeMode::Off);
    w.surface->RefreshFromDocument();
    // Renders once before the drag so that a layer already exists and the new stroke is added to
    // it.
    w.frames->Render();
    w.Drag({ { 15, 60 }, { 60, 45 }, { 100, 70 } });
    w.frames->Render();

    EXPECT_TRUE(FrameMatches(w, DrawnStraight(w, 240, 160, std::nullopt, 2.0), 240, 160));
}

TEST(InkSurfaceRendering, InkOverABoardMatchesAFullRedrawWithinRounding)
{
    constexpr std::int32_t width = 240;
    constexpr std::int32_t height = 160;
    InkSurfaceTestWindow w(width, height);
    AddOverlappingInk(w, InkFadeMode::Off);
    w.surface->SetBoardMode(InkBoardMode::Whiteboard);
    w.surface->RefreshFromDocument();
    w.frames->Render();
    w.Drag({ { 15, 100 }, { 60, 95 }, { 100, 120 }, { 180, 60 } });
    w.frames->Render();

    // The layer is blended onto the board in one step, the strokes were
    // blended one by one: overlapping antialiased edges may round apart by one.
    EXPECT_TRUE(FrameMatches(w, DrawnStraight(w, width, height, Color::FromArgb(255, 0xF8, 0xF8, 0xF6)), width, height, 1));
}

TEST(InkSurfaceRendering, AGrowingStrokeRepaintsOnlyItsNewSegmentWithTheToolMargin)
{
    InkSurfaceTestWindow w;
    AddOverlappingInk(w, InkFadeMode::Off);
    InkToolStyles styles;
    // Sets the margin expected below: thickness 6 plus 2 makes 8 on each side.
    styles.penThickness = 6;
    w.surface->SetToolStyles(styles);
    w.surface->RefreshFromDocument();
    w.frames->Render();
    w.Press({ 50, 50 });
    w.Move({ 60, 55 });
    // Presents the stroke so far, so that the next frame's damage comes from the one move that
    // follows.
    w.frames->Render();
    const std::size_t before = w.frames->surface.presented.size();

    // The new piece from (60, 55) to (70, 52) has a box at (60, 52), 10 by 3. With 8 added on each
    // side it starts at (52, 44) and measures 26 by 19.
    w.Move({ 70, 52 });
    ASSERT_EQ(w.frames->Render(), Tovalin::RenderTargetStatus::Presented);

    ASSERT_GT(w.frames->surface.presented.size(), before);
    const Tovalin::FrameDamage& damage = w.frames->surface.presented.back();
    ASSERT_FALSE(damage.full);
    // The segment's box grown by the pen thickness and 2.
    const Rect segment { 60 - 8, 52 - 8, 10 + 16, 3 + 16 };
    const Rect repainted = DamageBounds(damage);
    EXPECT_TRUE(Encloses(repainted, segment));
    // The upper limit leaves 4 units a side for rounding to whole pixels, so the damage may start
    // no further left than 48. Repainting the whole stroke from its start at x = 50 would need 42
    // and fail.
    EXPECT_TRUE(Encloses(Grown(segment, 4), repainted));
    w.Release({ 70, 52 });
}

TEST(InkSurfaceRendering, FadingRepaintsTheFadingAreaAndOnceMoreAfterItEnds)
{
    InkSurfaceTestWindow w;
    AddStroke(w, MakeStroke(InkTool::Pen, { { 20, 20 }, { 60, 30 } }, Color::FromArgb(255, 255, 0, 0), 4), InkFadeMode::Short);
    AddStroke(w, MakeStroke(InkTool::Pen, { { 150, 120 }, { 220, 140 } }, Color::FromArgb(255, 0, 0, 255), 4));
    w.surface->RefreshFromDocument();
    w.frames->Render();
    // Both areas are read before the clock moves, because stroke 0's is still needed for
    // comparison after the stroke has vanished.
    const Rect fadingArea = *w.document->StrokeBounds(0);
    const Rect steadyArea = *w.document->StrokeBounds(1);

    struct Tick {
        const char* label;
        std::int64_t advance;
        bool repaints;
    };
    // The advances add up: the ticks fall at 4, 5.3, 6.3 and 6.316 s after the strokes were added.
    const Tick ticks[] = {
        { "before the fade nothing is repainted", 4 * kSecond, false },
        { "while fading, the fading stroke's area", kSecond + 300'000'000, true },
        { "after it vanished, its last area once more", kSecond, true },
        { "then nothing", 16'000'000, false },
    };
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(tick.label);
        const std::size_t before = w.frames->surface.presented.size();
        w.clock.Advance(tick.advance);
        w.surface->OnFadeTick(w.clock.NowNanoseconds());
        w.frames->Render();
        const bool presented = w.frames->surface.presented.size() > before;
        if (!tick.repaints) {
            // Presenting no frame and presenting one with empty damage both count as repainting
            // nothing.
            EXPECT_TRUE(!presented || DamageBounds(w.frames->surface.presented.back()).IsEmpty());
            continue;
        }
        ASSERT_TRUE(presented);
        const Tovalin::FrameDamage& damage = w.frames->surface.presented.back();
        ASSERT_FALSE(damage.full);
        const Rect repainted = DamageBounds(damage);
        EXPECT_TRUE(Encloses(repainted, fadingArea));
        // The steady stroke lies far from the fading one, so any overlap means that more than the
        // fading area was repainted.
        EXPECT_TRUE(Rect::Intersect(repainted, steadyArea).IsEmpty());
    }
}

TEST(InkSurfaceRendering, SelectionAdornersFollowTheSelection)
{
    InkSurfaceTestWindow w;
    AddStroke(w, MakeStroke(InkTool::Rectangle, { { 40, 40 }, { 100, 90 } }, Color::FromArgb(255, 0, 0, 255), 4));
    AddStroke(w, MakeStroke(InkTool::Pen, { { 150, 40 }, { 200, 60 } }, Color::FromArgb(255, 0, 0, 255), 4));
    w.surface->SetTool(InkTool::Select);
    w.surface->RefreshFromDocument();

    // A click on the rectangle's edge selects it: a frame on its padded bounds with eight handles.
    w.Press({ 40, 60 });
    w.Release({ 40, 60 });
    ASSERT_EQ(w.surface->GetSelection(), (std::vector<std::size_t> { 0 }));
    w.frames->Render();
    const Rect bounds = *w.document->StrokeBounds(0);
    const Color handleFill = Color::FromArgb(255, 255, 255, 255);
    // Two of the eight handles are probed, the top middle and the bottom right corner. The cast to
    // int picks the pixel that contains the coordinate.
    EXPECT_EQ(PixelOf(w, int(bounds.x + bounds.width / 2), int(bounds.y)), handleFill);
    EXPECT_EQ(PixelOf(w, int(bounds.Right()), int(bounds.Bottom())), handleFill);

    // A pen stroke is not reshapable: frame only, no handle at its corner.
    w.Press({ 175, 50 });
    w.Release({ 175, 50 });
    ASSERT_EQ(w.surface->GetSelection(), (std::vector<std::size_t> { 1 }));
    w.frames->Render();
    const Rect penBounds = *w.document->StrokeBounds(1);
    // Sampled 3 units inside the top edge, not on the edge itself, where the selection frame runs.
    EXPECT_NE(PixelOf(w, int(penBounds.x + penBounds.width / 2), int(penBounds.y) + 3), handleFill);
    // The probe is on the rectangle's padded bounds, outside its ink, so it turns transparent only
    // when the earlier handle and frame are no longer drawn.
    EXPECT_EQ(PixelOf(w, int(bounds.x + bounds.width / 2), int(bounds.y)).a, 0) << "the old adorners are gone";
}

TEST(InkSurfaceRendering, RenderScaleRefusesUnusableComponents)
{
    InkSurface surface;
    // NaN is tried beside zero because it compares false with everything, so a plain check for
    // values of zero or less would let it through.
    surface.SetRenderScale(0.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(surface.GetRenderScale(), (Point { 1.0, 1.0 }));
    // Valid values must still be accepted after a refused call, and the two different numbers show
    // that the axes are kept apart.
    surface.SetRenderScale(1.5, 2.0);
    EXPECT_EQ(surface.GetRenderScale(), (Point { 1.5, 2.0 }));
}

} // namespace
} // namespace Scrivlet
