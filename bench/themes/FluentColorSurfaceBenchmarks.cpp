/*
 * Measures redrawing an unchanged 320 by 180 picture and counts the heap allocations this makes.
 * Three scenes each offer a Frame() method: a colour surface, the same picture in bare Cairo
 * calls, and a plain border. The two framework scenes put their element in a fake window and lay
 * it out once on construction, so their frames only render. RunColorSurfaceFrames drives whichever
 * scene it is given, reports its rates and fails the run if the allocations exceed the allowance.
 */
#include "bench/BenchCairoCanvas.h"
#include "bench/HeapCounter.h"
#include "tests/support/FakePresentationWindow.h"
#include "tests/support/ManualSteadyClock.h"
#include "tovalin/controls/Border.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/themes/fluent/ColorSurface.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace Tovalin {
namespace {

// Frames drawn in each benchmark iteration, so one reported time covers 200 redraws.
constexpr int ColorSurfaceBenchFrames = 200;
constexpr int ColorSurfaceBenchWidth = 320;
constexpr int ColorSurfaceBenchHeight = 180;
constexpr double ColorSurfaceBenchRadius = 4.0;

// An unchanged colour plane (hue across, saturation up) with its marker
// and ring, drawn as a window's frame draws it.
struct ColorSurfaceBenchScene {
    // The dispatcher and the clock are declared ahead of the window because its initialiser uses
    // them; members are built in this order and destroyed in reverse.
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    std::shared_ptr<Testing::FakePresentationWindow> window = Testing::FakePresentationWindow::Create(dispatcher, clock);
    std::shared_ptr<Themes::Fluent::ColorSurface> surface
        = std::make_shared<Themes::Fluent::ColorSurface>(Themes::Fluent::ColorSurfaceMode::Spectrum);
    Bench::BenchCairoCanvas canvas { ColorSurfaceBenchWidth, ColorSurfaceBenchHeight };

    ColorSurfaceBenchScene()
    {
        // The fake window has no theme: the values the theme would give.
        surface->SetCornerRadius(CornerRadius { ColorSurfaceBenchRadius });
        surface->SetBorderBrush(Color::FromArgb(0x40, 0, 0, 0));
        // Hue 200 and saturation 0.6 put the marker where the direct Cairo scene draws its own.
        surface->SetValue<HsvColor>(Themes::Fluent::ColorSurface::HsvProperty(), HsvColor { 200, 0.6f, 1, 1 });
        window->AddChild(surface);
        surface->Measure(Size { ColorSurfaceBenchWidth, ColorSurfaceBenchHeight });
        surface->Arrange(Rect { 0, 0, ColorSurfaceBenchWidth, ColorSurfaceBenchHeight });
    }

    void Frame() { Visual::RenderChild(*surface, canvas.BeginFrame()); }
};

// The gradient runs from the origin to the given point: (320, 0) goes across and (0, 180) goes
// down. The caller owns the pattern and must destroy it.
cairo_pattern_t* ColorSurfaceBenchLinear(double x1, double y1)
{
    return cairo_pattern_create_linear(0, 0, x1, y1);
}

// Adds a closed rounded rectangle to the current path. Width and height are those of the whole
// box, and the inset is taken off each side: 0.5 in a width of 320 gives edges at 0.5 and 319.5.
void ColorSurfaceBenchRoundedPath(cairo_t* cairo, double inset, double width, double height, double radius)
{
    const double right = width - inset;
    const double bottom = height - inset;
    // Without a new sub-path, Cairo would draw a line from any current point to the first arc.
    cairo_new_sub_path(cairo);
    // The arcs run clockwise from the top right corner, as y grows downwards. Cairo joins each arc
    // to the end of the one before, which makes the straight sides.
    cairo_arc(cairo, right - radius, inset + radius, radius, -std::numbers::pi / 2, 0);
    cairo_arc(cairo, right - radius, bottom - radius, radius, 0, std::numbers::pi / 2);
    cairo_arc(cairo, inset + radius, bottom - radius, radius, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cairo, inset + radius, inset + radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cairo);
}

// The same picture made with Cairo calls alone: the rounded clip, the two
// gradient fills, the marker's two strokes and the ring.
struct ColorSurfaceBenchDirect {
    Bench::BenchCairoCanvas canvas { ColorSurfaceBenchWidth, ColorSurfaceBenchHeight };
    cairo_pattern_t* rainbow = ColorSurfaceBenchLinear(ColorSurfaceBenchWidth, 0);
    cairo_pattern_t* whiteFade = ColorSurfaceBenchLinear(0, ColorSurfaceBenchHeight);

    ColorSurfaceBenchDirect()
    {
        // Seven stops at steps of one sixth, with green at 2/6 for example. Red stands at both
        // ends because the hue circle closes there.
        const double hues[7][3] = { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, 0, 0 } };
        for (int stop = 0; stop < 7; ++stop)
            cairo_pattern_add_color_stop_rgba(rainbow, stop / 6.0, hues[stop][0], hues[stop][1], hues[stop][2], 1);
        // Clear at the top and solid white at the bottom, so the saturation falls from full to
        // none on the way down.
        cairo_pattern_add_color_stop_rgba(whiteFade, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(whiteFade, 1, 1, 1, 1, 1);
    }
    ~ColorSurfaceBenchDirect()
    {
        cairo_pattern_destroy(rainbow);
        cairo_pattern_destroy(whiteFade);
    }
    // A copy would hold the same two pattern pointers, and both destructors would release them.
    ColorSurfaceBenchDirect(const ColorSurfaceBenchDirect&) = delete;
    ColorSurfaceBenchDirect& operator=(const ColorSurfaceBenchDirect&) = delete;

    void Frame()
    {
        canvas.BeginFrame();
        cairo_t* cairo = canvas.Cairo();
        const double width = ColorSurfaceBenchWidth;
        const double height = ColorSurfaceBenchHeight;
        // The save and restore confine the clip to the fills and the marker; the ring is drawn
        // after it has been lifted.
        cairo_save(cairo);
        ColorSurfaceBenchRoundedPath(cairo, 0, width, height, ColorSurfaceBenchRadius);
        cairo_clip(cairo);
        // The order matters: the white fade must lie over the hues to pale them.
        for (cairo_pattern_t* pattern : { rainbow, whiteFade }) {
            cairo_set_source(cairo, pattern);
            cairo_rectangle(cairo, 0, 0, width, height);
            cairo_fill(cairo);
        }
        // The marker's centre is at x = 200 / 360 * 320, about 177.8, and y = 0.4 * 180 = 72,
        // where 0.4 is one minus the saturation of 0.6.
        const double x = 200.0 / 360.0 * width;
        const double y = 0.4 * height;
        cairo_arc(cairo, x, y, 5, 0, 2 * std::numbers::pi);
        cairo_set_source_rgba(cairo, 0, 0, 0, 1);
        cairo_set_line_width(cairo, 3);
        // The path is kept for the second stroke. Around radius 5 the black line covers 3.5 to 6.5
        // and the white one 4 to 6, which leaves a black edge of half a unit on either side.
        cairo_stroke_preserve(cairo);
        cairo_set_source_rgba(cairo, 1, 1, 1, 1);
        cairo_set_line_width(cairo, 2);
        cairo_stroke(cairo);
        cairo_restore(cairo);
        // A line one unit wide, centred 0.5 inside the edge, covers exactly the outermost unit.
        // The radius shrinks by the same 0.5, so the corner centres stay 4 units in.
        ColorSurfaceBenchRoundedPath(cairo, 0.5, width, height, ColorSurfaceBenchRadius - 0.5);
        // An alpha of 64 / 255, about a quarter, as in the border brush of the other scenes.
        cairo_set_source_rgba(cairo, 0, 0, 0, 0x40 / 255.0);
        cairo_set_line_width(cairo, 1);
        cairo_stroke(cairo);
    }
};

// A plain border of the same size and ring, drawn the same way: the cost
// every bordered element pays before it draws anything of its own.
struct ColorSurfaceBenchPlainBorder {
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    std::shared_ptr<Testing::FakePresentationWindow> window = Testing::FakePresentationWindow::Create(dispatcher, clock);
    std::shared_ptr<Border> border = std::make_shared<Border>();
    Bench::BenchCairoCanvas canvas { ColorSurfaceBenchWidth, ColorSurfaceBenchHeight };

    ColorSurfaceBenchPlainBorder()
    {
        border->SetCornerRadius(CornerRadius { ColorSurfaceBenchRadius });
        border->SetBorderBrush(Color::FromArgb(0x40, 0, 0, 0));
        border->SetBorderThickness(Thickness { 1 });
        window->AddChild(border);
        border->Measure(Size { ColorSurfaceBenchWidth, ColorSurfaceBenchHeight });
        border->Arrange(Rect { 0, 0, ColorSurfaceBenchWidth, ColorSurfaceBenchHeight });
    }

    void Frame() { Visual::RenderChild(*border, canvas.BeginFrame()); }
};

// Frames after a warm-up frame, counting every operator new they make. A
// redraw past the allowance fails the run: an unchanged frame builds no
// brush and reads the border's coerced corner radius and thickness unboxed.
template <class Scene>
void RunColorSurfaceFrames(benchmark::State& state, Scene& scene, std::size_t allowedPerFrame)
{
    // Whatever is built only on the first draw is paid for here, before counting begins.
    scene.Frame();
    std::size_t allocations = 0;
    for (auto _ : state) {
        // The count is taken right before and after the 200 frames, so allocations between
        // iterations are left out.
        const Bench::HeapCount before = Bench::CurrentHeapCount();
        for (int frame = 0; frame < ColorSurfaceBenchFrames; ++frame)
            scene.Frame();
        allocations += (Bench::CurrentHeapCount() - before).Allocations;
    }
    const double frames = static_cast<double>(state.iterations()) * ColorSurfaceBenchFrames;
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    // The total is compared rather than the average, so with an allowance of 0 a single allocation
    // in any counted frame fails the run.
    if (allocations > allowedPerFrame * static_cast<std::size_t>(frames))
        state.SkipWithError("an unchanged redraw allocated");
}

void BM_ColorSurfaceHuePlane320x180(benchmark::State& state)
{
    ColorSurfaceBenchScene scene;
    RunColorSurfaceFrames(state, scene, 0);
}
BENCHMARK(BM_ColorSurfaceHuePlane320x180)->Unit(benchmark::kMillisecond);

void BM_ColorSurfaceHuePlaneCairoDirect320x180(benchmark::State& state)
{
    ColorSurfaceBenchDirect scene;
    RunColorSurfaceFrames(state, scene, 0);
}
BENCHMARK(BM_ColorSurfaceHuePlaneCairoDirect320x180)->Unit(benchmark::kMillisecond);

// Subtracting this time from that of the hue plane gives a rough cost for the plane's own drawing.
void BM_ColorSurfacePlainBorder320x180(benchmark::State& state)
{
    ColorSurfaceBenchPlainBorder scene;
    RunColorSurfaceFrames(state, scene, 0);
}
BENCHMARK(BM_ColorSurfacePlainBorder320x180)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
