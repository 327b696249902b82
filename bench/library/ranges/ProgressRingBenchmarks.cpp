/*
 * Times a thousand frames of an indeterminate progress ring beside the same track and arc stroked
 * by hand, which shows what the control and its animation add to the drawing. Both scenes offer a
 * Frame method, and one template runs either of them after an untimed frame that takes the one-off
 * allocations. Time is simulated: each frame moves a clock or counter by a sixtieth of a second.
 */
#include "bench/BenchCairoCanvas.h"
#include "bench/HeapCounter.h"
#include "tests/support/FakePresentationWindow.h"
#include "tests/support/ManualSteadyClock.h"
#include "tovalin/library/ranges/ProgressRingIndicator.h"
#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace Tovalin {
namespace {

constexpr int RingFrames = 1000;
constexpr std::int64_t RingFrameNanoseconds = 16'666'667;
constexpr int RingSize = 64;
constexpr double RingThickness = 4.0;

// Built on first use and then shared, so a frame that asks for the brush allocates nothing. The
// direct scene first asks in its warm-up frame.
const std::shared_ptr<Brush>& RingTrackBrush()
{
    static const std::shared_ptr<Brush> brush = SolidColorBrush::Create(Color::FromArgb(0xFF, 0x30, 0x30, 0x30));
    return brush;
}

const std::shared_ptr<Brush>& RingArcBrush()
{
    static const std::shared_ptr<Brush> brush = SolidColorBrush::Create(Color::FromArgb(0xFF, 0x00, 0x78, 0xD7));
    return brush;
}

// An active indeterminate ring in a window whose frame clock the run moves.
struct RingScene {
    Dispatcher dispatcher;
    Testing::ManualSteadyClock clock;
    // Built from the dispatcher and the clock, so both must stay declared above it.
    std::shared_ptr<Testing::FakePresentationWindow> window = Testing::FakePresentationWindow::Create(dispatcher, clock);
    std::shared_ptr<ProgressRingIndicator> ring = std::make_shared<ProgressRingIndicator>();
    Bench::BenchCairoCanvas canvas { RingSize, RingSize };

    RingScene()
    {
        ring->SetBackground(RingTrackBrush());
        ring->SetForeground(RingArcBrush());
        ring->SetStrokeThickness(RingThickness);
        window->AddChild(ring);
        // Layout runs once, here. Frame does not repeat it, so the timing covers the animation
        // tick and the drawing.
        ring->Measure(Size { RingSize, RingSize });
        ring->Arrange(Rect { 0, 0, RingSize, RingSize });
        ring->SetIsActive(true);
    }

    // One presented frame: the frame callbacks run, then the ring is drawn.
    void Frame()
    {
        clock.Advance(RingFrameNanoseconds);
        window->services->GetAnimationManager().Tick(clock.NowNanoseconds());
        Visual::RenderChild(*ring, canvas.BeginFrame());
    }
};

// The same circle and turning arc stroked straight into the context.
struct DirectArcs {
    Bench::BenchCairoCanvas canvas { RingSize, RingSize };
    PathGeometryBuilder path;
    Pen pen;
    std::int64_t elapsed = 0;

    DirectArcs() { pen.Thickness = RingThickness; }

    void Frame()
    {
        elapsed += RingFrameNanoseconds;
        // One turn takes 0.64 s, or 38.4 frames, and fmod keeps the phase in [0, 1). After the
        // first frame it is about 0.026, so the arc starts at 0.026 * 360 - 90, about -80.6
        // degrees.
        const double phase = std::fmod(static_cast<double>(elapsed) / 1e9 / 0.64, 1.0);
        // A stroke straddles its path, so the radius gives up half the thickness: 32 - 2 = 30, and
        // the outer edge just reaches the canvas border.
        const double radius = RingSize / 2.0 - RingThickness / 2.0;
        const Point centre { RingSize / 2.0, RingSize / 2.0 };
        const double start = (phase * 360.0 - 90.0) * std::numbers::pi / 180.0;
        const double end = start + 280.8 * std::numbers::pi / 180.0;
        DrawingContext& context = canvas.BeginFrame();
        pen.Brush = RingTrackBrush();
        context.StrokeEllipse(Rect { RingThickness / 2, RingThickness / 2, RingSize - RingThickness, RingSize - RingThickness }, pen);
        pen.Brush = RingArcBrush();
        path.Clear();
        path.MoveTo(Point { centre.x + radius * std::cos(start), centre.y + radius * std::sin(start) });
        // The arc covers 280.8 degrees, 0.78 of the circle. The same end points also bound an arc
        // of 79.2 degrees, so the flags have to ask for the longer one.
        path.ArcTo(Size { radius, radius }, 0.0, true, true,
            Point { centre.x + radius * std::cos(end), centre.y + radius * std::sin(end) });
        context.StrokeGeometry(path.View(), Matrix::Identity(), pen);
    }
};

// Runs 1,000 frames per iteration after a warm-up frame, counting every
// operator new the frames make; a frame that allocates fails the run.
template <class Scene>
void RunRingFrames(benchmark::State& state, Scene& scene)
{
    scene.Frame();
    std::size_t allocations = 0;
    for (auto _ : state) {
        // Read right around the frames, so that allocations made between iterations stay out of
        // the count.
        const Bench::HeapCount before = Bench::CurrentHeapCount();
        for (int frame = 0; frame < RingFrames; ++frame)
            scene.Frame();
        allocations += (Bench::CurrentHeapCount() - before).Allocations;
    }
    state.counters["frames"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * RingFrames, benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"]
        = static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * RingFrames);
    if (allocations != 0)
        state.SkipWithError("a frame allocated on the heap");
}

void BM_ProgressRingIndeterminate1000Frames(benchmark::State& state)
{
    RingScene scene;
    RunRingFrames(state, scene);
    // An idle ring would be cheaper to draw and flatter the result, so the run fails instead.
    if (!scene.ring->IsAnimating())
        state.SkipWithError("the ring did not animate");
}
BENCHMARK(BM_ProgressRingIndeterminate1000Frames)->Unit(benchmark::kMillisecond);

void BM_ProgressRingArcsStrokedDirectly1000Frames(benchmark::State& state)
{
    DirectArcs scene;
    RunRingFrames(state, scene);
}
BENCHMARK(BM_ProgressRingArcsStrokedDirectly1000Frames)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
