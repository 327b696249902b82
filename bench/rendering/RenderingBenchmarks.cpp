/*
 * Times the drawing of 3840 by 2160 frames through the Cairo CPU render target and, for ink,
 * through direct Cairo calls on a buffer of the same size. TargetHarness joins a surface with one
 * lasting pixel buffer, a host that does nothing and the target; its Render supplies a callback
 * that hands over the frame and one that runs the scene. A frame is either a full redraw or
 * limited to one damaged rectangle. Both ink paths draw the same fixed strokes, so their figures
 * can be compared.
 */
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/rendering/cairo/CairoCpuRenderTarget.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/tree/SolidColorBrush.h"
#include "tovalin/platform/Thickness.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace Tovalin {
namespace {

constexpr int FrameWidth = 3840;
constexpr int FrameHeight = 2160;

// A window surface that lends the same 4K buffer every frame and presents nothing.
class BenchFrameProvider final : public IWindowRenderSurface, public ICpuFrameProvider, public ICpuPresentationFrame {
public:
    // Four bytes per pixel make 3840 * 2160 * 4 = 33,177,600 bytes, which the vector sets to zero.
    BenchFrameProvider() : m_pixels(std::size_t(FrameWidth) * FrameHeight * 4) { }

    CpuFrameFormat GetCpuFrameFormat() const override { return { 1, 1 }; }
    // The provider is also the frame it returns, so acquiring one allocates nothing and the
    // pointer is valid as long as the provider lives.
    CpuFrameAcquireResult AcquireFrame(const CpuFrameRequest&) override { return { this, 0 }; }
    CpuFrameDescription Describe() const override
    {
        // A row takes 3840 * 4 = 15,360 bytes with no padding. The cast is needed because this
        // method is const while the description takes a writable pointer.
        return { FrameWidth, FrameHeight, std::uint64_t(FrameWidth) * 4, m_pixels.size(), 0,
            const_cast<std::uint8_t*>(m_pixels.data()) };
    }
    // True to the buffer's behaviour: the same memory is lent each time, so the last frame's
    // pixels are still there. The constant generation below fits this, as the buffer is never
    // replaced.
    bool HasRetainedContent() const override { return true; }
    std::uint64_t Generation() const override { return 1; }
    std::uint8_t Present(const FrameDamage&) override { return 0; }
    void Discard() override { }
    std::uint8_t* Pixels() { return m_pixels.data(); }

private:
    std::vector<std::uint8_t> m_pixels;
};

// Both ends of a transaction are empty, so finishing a frame adds no presentation work to the
// measured time.
class NullHost final : public PresentationTransactionHost {
public:
    void Commit() override { }
    void Abort() override { }
};

// 1,000 ink-like strokes of 50 points each: short random walks across the frame.
const std::vector<std::vector<Point>>& InkStrokes()
{
    static const std::vector<std::vector<Point>> strokes = [] {
        // The fixed seed gives the same strokes on each run, which keeps figures from separate
        // runs comparable.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> startX(0.0, FrameWidth);
        std::uniform_real_distribution<double> startY(0.0, FrameHeight);
        std::uniform_real_distribution<double> step(-12.0, 12.0);
        std::vector<std::vector<Point>> result(1000);
        for (auto& stroke : result) {
            Point p { startX(random), startY(random) };
            for (int i = 0; i < 50; ++i) {
                // The point is stored before the step, so the first one is the random start and
                // the step after the fiftieth is dropped. Nothing clamps the walk, so a stroke
                // that starts near an edge can leave the frame.
                stroke.push_back(p);
                p = Point { p.x + step(random), p.y + step(random) };
            }
        }
        return result;
    }();
    return strokes;
}

const Color InkColor = Color::FromArgb(255, 220, 40, 40);
const Color Background = Color::FromArgb(255, 32, 32, 32);

// Renders frames through the target; the draw callback gets the context between the frame brackets.
class TargetHarness {
public:
    explicit TargetHarness(PresentationRenderFrame frame)
        : m_target(&m_provider)
        , m_frame(frame)
    {
        // The damage handed over is full for both kinds of frame; a smaller redraw area is carried
        // by m_frame alone.
        m_damage.full = 1;
    }

    void Render(const std::function<void(DrawingContext&)>& draw)
    {
        RenderTargetCallbacks callbacks;
        callbacks.Prepare = [this](const RenderTargetFrameInfo&) {
            return PreparedPresentationFrame(m_damage, m_frame, m_host);
        };
        // Captures draw by reference, so the callback may run only while this Render call is
        // active.
        callbacks.Draw = [&](DrawingContext& context, PreparedPresentationFrame& prepared) {
            context.BeginRenderFrame(prepared.renderFrame);
            draw(context);
            context.EndRenderFrame();
            return PresentationTransaction(prepared);
        };
        RenderTargetRequest request;
        request.size = PixelSize { FrameWidth, FrameHeight };
        m_target.Render(request, callbacks);
    }

    std::uint8_t* Pixels() { return m_provider.Pixels(); }

private:
    // Declared before m_target, which receives its address: members are built in this order and
    // destroyed in reverse, so the provider outlives the target.
    BenchFrameProvider m_provider;
    NullHost m_host;
    Rendering::Cairo::CairoCpuRenderTarget m_target;
    PresentationRenderFrame m_frame;
    FrameDamage m_damage;
};

PresentationRenderFrame FullFrame()
{
    PresentationRenderFrame frame;
    frame.background = Background;
    return frame;
}

// Starts from the full frame to keep the same background, then turns off the full redraw and marks
// the old content as kept. The rectangle goes into both the bounds and the damage list, and the
// two must agree.
PresentationRenderFrame DamagedFrame(const Rect& damage)
{
    PresentationRenderFrame frame = FullFrame();
    frame.fullRedraw = false;
    frame.hasRetainedContent = true;
    frame.redrawBounds = damage;
    frame.damage.Add(damage);
    return frame;
}

const Rect SmallDamage { 1000, 700, 64, 64 };

// The ink model keeps its strokes as views over their points.
const std::vector<PathView>& InkViews()
{
    // The views hold only a pointer and a count, so the points must outlive them. They do: the
    // strokes are a constant static that is complete before this one and therefore destroyed after
    // it.
    static const std::vector<PathView> views = [] {
        std::vector<PathView> result;
        for (const auto& stroke : InkStrokes())
            result.emplace_back(stroke.data(), stroke.size());
        return result;
    }();
    return views;
}

// The pen and its brush are made anew for each frame, so their creation is part of the measured
// time.
void DrawInk(DrawingContext& context)
{
    Pen pen;
    pen.Brush = SolidColorBrush::Create(InkColor);
    pen.Thickness = 4.0;
    pen.StartLineCap = PenLineCap::Round;
    pen.EndLineCap = PenLineCap::Round;
    pen.LineJoin = PenLineJoin::Round;
    for (const PathView& view : InkViews())
        context.StrokeGeometry(view, Matrix::Identity(), pen);
}

// Colour, width 4, round caps and round joins repeat the pen in DrawInk. A change to one must be
// made in the other, or the two cases no longer draw the same picture.
void RawInk(cairo_t* cairo)
{
    cairo_set_source_rgba(cairo, InkColor.r / 255.0, InkColor.g / 255.0, InkColor.b / 255.0, 1.0);
    cairo_set_line_width(cairo, 4.0);
    cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    for (const auto& stroke : InkStrokes()) {
        cairo_move_to(cairo, stroke[0].x, stroke[0].y);
        for (std::size_t i = 1; i < stroke.size(); ++i)
            cairo_line_to(cairo, stroke[i].x, stroke[i].y);
        // cairo_stroke also clears the current path, so the next stroke starts empty.
        cairo_stroke(cairo);
    }
}

// Raw Cairo over the same buffer: clear the redrawn area, then draw.
void RawFrame(std::uint8_t* pixels, const Rect* clip, const std::function<void(cairo_t*)>& draw)
{
    // The surface only borrows the pixels, so the caller's buffer must stay alive until the
    // surface is destroyed below.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels, CAIRO_FORMAT_ARGB32, FrameWidth, FrameHeight, FrameWidth * 4);
    cairo_t* cairo = cairo_create(surface);
    // The clip is set before cairo_save. Set after it, cairo_restore would remove the clip again
    // and the drawing would cover the whole frame.
    if (clip) {
        cairo_rectangle(cairo, clip->x, clip->y, clip->width, clip->height);
        cairo_clip(cairo);
    }
    cairo_save(cairo);
    // SOURCE replaces the old pixels instead of blending over them. The restore brings back the
    // default operator for the drawing.
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cairo, Background.r / 255.0, Background.g / 255.0, Background.b / 255.0, 1.0);
    cairo_paint(cairo);
    cairo_restore(cairo);
    draw(cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

void BM_InkWholeFrame(benchmark::State& state)
{
    TargetHarness harness(FullFrame());
    for (auto _ : state)
        harness.Render(DrawInk);
}
BENCHMARK(BM_InkWholeFrame)->Unit(benchmark::kMillisecond);

void BM_InkWholeFrameRawCairo(benchmark::State& state)
{
    BenchFrameProvider buffer;
    for (auto _ : state)
        RawFrame(buffer.Pixels(), nullptr, RawInk);
}
BENCHMARK(BM_InkWholeFrameRawCairo)->Unit(benchmark::kMillisecond);

// The callback still submits all 1,000 strokes; only the frame's damage differs from the
// whole-frame case.
void BM_InkDamage64(benchmark::State& state)
{
    TargetHarness harness(DamagedFrame(SmallDamage));
    for (auto _ : state)
        harness.Render(DrawInk);
}
BENCHMARK(BM_InkDamage64)->Unit(benchmark::kMillisecond);

void BM_InkDamage64RawCairo(benchmark::State& state)
{
    BenchFrameProvider buffer;
    for (auto _ : state)
        RawFrame(buffer.Pixels(), &SmallDamage, RawInk);
}
BENCHMARK(BM_InkDamage64RawCairo)->Unit(benchmark::kMillisecond);

void BM_ControlScene(benchmark::State& state)
{
    const auto fill = std::static_pointer_cast<Brush>(SolidColorBrush::Create(Color::FromArgb(255, 45, 45, 48)));
    const auto frame = std::static_pointer_cast<Brush>(SolidColorBrush::Create(Color::FromArgb(255, 90, 90, 96)));
    const auto text = std::static_pointer_cast<Brush>(SolidColorBrush::Create(Color::FromArgb(255, 230, 230, 230)));
    TargetHarness harness(FullFrame());
    for (auto _ : state) {
        harness.Render([&](DrawingContext& context) {
            for (int i = 0; i < 300; ++i) {
                // A grid of 20 columns and 15 rows. The last box, i = 299, starts at x = 20 + 19 *
                // 190 = 3630 and y = 20 + 14 * 140 = 1980, so it ends at 3800 by 2012, inside the
                // frame.
                const Rect box { 20.0 + (i % 20) * 190.0, 20.0 + (i / 20) * 140.0, 170.0, 32.0 };
                context.FillRoundedRectangle(box, CornerRadius { 4 }, fill);
                context.DrawRoundedBorder(box, CornerRadius { 4 }, Thickness { 1 }, frame);
            }
            // Five columns and 20 rows of text; the last one, i = 99, is placed at x = 2830, y =
            // 1960.
            for (int i = 0; i < 100; ++i)
                context.DrawText("Pen, highlighter, eraser and arrow", Point { 30.0 + (i % 5) * 700.0, 60.0 + (i / 5) * 100.0 },
                    14.0, text);
        });
    }
}
BENCHMARK(BM_ControlScene)->Unit(benchmark::kMillisecond);

const Rect ShadowRect { 800, 600, 400, 300 };
// Reaches 40 pixels beyond ShadowRect on each side (800 - 760 on the left, 1240 - 1200 on the
// right), which leaves room for the blurred edge outside the rectangle.
const Rect ShadowDamage { 760, 560, 480, 380 };

void BM_BoxShadowBlur10(benchmark::State& state)
{
    TargetHarness harness(DamagedFrame(ShadowDamage));
    const BoxShadow shadow { 0, 0, 10, 0, Color::FromArgb(128, 0, 0, 0), false };
    for (auto _ : state)
        harness.Render([&](DrawingContext& context) { context.DrawBoxShadow(ShadowRect, CornerRadius { 8 }, shadow); });
}
BENCHMARK(BM_BoxShadowBlur10)->Unit(benchmark::kMicrosecond);

// Uses the rectangle, colour and damage of the shadow case, so the difference between the two is
// the cost of the blur and the rounded corners.
void BM_BoxShadowPlainFill(benchmark::State& state)
{
    TargetHarness harness(DamagedFrame(ShadowDamage));
    for (auto _ : state)
        harness.Render([&](DrawingContext& context) { context.FillRectangle(ShadowRect, Color::FromArgb(128, 0, 0, 0)); });
}
BENCHMARK(BM_BoxShadowPlainFill)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
