// The Fluent slider's costs: its tick chrome at the bound (512 positions on
// both sides, 1,024 lines) beside the same lines stroked straight into the
// context, and a thumb drag in a Fluent window, each move with the frame that
// shows it, beside a move over empty space with its frame.

#include "bench/BenchCairoCanvas.h"
#include "bench/HeapCounter.h"
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/ranges/Slider.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/themes/fluent/SliderTickChrome.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace Tovalin {
namespace {

// Wider than the test window: the chrome is laid out at this width by hand.
constexpr double SliderBenchWidth = 2020.0;
constexpr double SliderBenchHeight = 32.0;
// Just over a 511th of the 2000 usable pixels of 0 to 1000: 511 steps and the end.
constexpr double SliderBenchFrequency = 1.959;

// Counts every operator new the frames make, per frame.
template <class Frame>
void RunSliderFrames(benchmark::State& state, Frame&& frame)
{
    frame();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const Bench::HeapCount before = Bench::CurrentHeapCount();
        frame();
        allocations += (Bench::CurrentHeapCount() - before).Allocations;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_SliderTickChromeAtBound(benchmark::State& state)
{
    Testing::FluentControlWindow<Slider> window(false, [](Slider& slider) {
        slider.SetWidth(SliderBenchWidth);
        slider.SetMaximum(1000);
        slider.SetTickFrequency(SliderBenchFrequency);
        slider.SetTickPlacement(TickPlacement::Both);
    });
    const auto grid = std::dynamic_pointer_cast<Grid>(window.control->GetVisualChildren().front());
    const auto ticks = grid != nullptr
        ? std::dynamic_pointer_cast<Themes::Fluent::SliderTickChrome>(grid->GetVisualChildren().front())
        : nullptr;
    if (ticks == nullptr)
        throw std::logic_error("the slider has no tick chrome");
    ticks->Measure(Size { SliderBenchWidth, SliderBenchHeight });
    ticks->Arrange(Rect { 0, 0, SliderBenchWidth, SliderBenchHeight });
    Bench::BenchCairoCanvas canvas { static_cast<int>(SliderBenchWidth), static_cast<int>(SliderBenchHeight) };
    RunSliderFrames(state, [&] { ticks->Render(canvas.BeginFrame()); });
}
BENCHMARK(BM_SliderTickChromeAtBound)->Unit(benchmark::kMicrosecond);

// The same 1,024 lines with the same pen, positions computed in place.
void BM_SliderTickLinesDirect(benchmark::State& state)
{
    Bench::BenchCairoCanvas canvas { static_cast<int>(SliderBenchWidth), static_cast<int>(SliderBenchHeight) };
    Pen pen;
    pen.Brush = SolidColorBrush::Create(Color::FromArgb(0x66, 0, 0, 0));
    pen.StartLineCap = PenLineCap::Round;
    pen.EndLineCap = PenLineCap::Round;
    const double usable = SliderBenchWidth - 20.0;
    const double spacing = SliderBenchFrequency / 1000.0 * usable;
    RunSliderFrames(state, [&] {
        DrawingContext& context = canvas.BeginFrame();
        for (int index = 0; index <= 511; ++index) {
            const double x = (index == 511 ? usable : index * spacing) + 10.0;
            context.DrawLine(Point { x, 14 }, Point { x, 10 }, pen);
            context.DrawLine(Point { x, 18 }, Point { x, 22 }, pen);
        }
    });
}
BENCHMARK(BM_SliderTickLinesDirect)->Unit(benchmark::kMicrosecond);

// A pressed thumb of a 400-wide slider with ticks every 10 of 100, moved one
// pixel right or left per iteration; each move is delivered and framed.
void BM_SliderThumbDragFrame(benchmark::State& state)
{
    Testing::FluentControlWindow<Slider> window(false, [](Slider& slider) {
        slider.SetWidth(400);
        slider.SetValue(50);
        slider.SetTickFrequency(10);
        slider.SetTickPlacement(TickPlacement::Both);
    });
    // The thumb's centre at 50 of 0 to 100: 10 + 0.5 x 380 across, 16 down.
    Point at { 200, 16 };
    window.Move(at);
    window.Press(at);
    double step = 1.0;
    std::int64_t moves = 0;
    RunSliderFrames(state, [&] {
        if (at.x > 240 || at.x < 160)
            step = -step;
        at.x += step;
        window.Move(at);
        ++moves;
    });
    window.Release(at);
    if (!(window.control->GetValue() > 0.0))
        throw std::logic_error("the drag did not move the slider");
    state.counters["moves"] = static_cast<double>(moves);
}
BENCHMARK(BM_SliderThumbDragFrame)->Unit(benchmark::kMicrosecond);

// The floor of one move and frame: the pointer over empty space beside the slider.
void BM_SliderIdleMoveFrame(benchmark::State& state)
{
    Testing::FluentControlWindow<Slider> window(false, [](Slider& slider) {
        slider.SetWidth(400);
        slider.SetValue(50);
        slider.SetTickFrequency(10);
        slider.SetTickPlacement(TickPlacement::Both);
    });
    Point at { 500, 300 };
    double step = 1.0;
    RunSliderFrames(state, [&] {
        if (at.x > 540 || at.x < 460)
            step = -step;
        at.x += step;
        window.Move(at);
    });
}
BENCHMARK(BM_SliderIdleMoveFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
