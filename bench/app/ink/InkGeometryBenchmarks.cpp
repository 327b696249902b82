#include "app/ink/InkStroke.h"
#include "app/ink/InkStrokeGeometry.h"

#include "tovalin/rendering/Geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace Scrivlet {
namespace {

// One long pen stroke as a hand draws it: a slow wave with a tremor, points
// half a unit apart, the way pointer input arrives along a line of writing.
InkStroke LongPenStroke(int points)
{
    InkStroke stroke;
    stroke.kind = InkTool::Pen;
    stroke.thickness = 4.0;
    for (int i = 0; i < points; ++i)
        stroke.points.push_back({ 20.0 + i * 0.5, 300.0 + 40.0 * std::sin(i * 0.02) + 3.0 * std::sin(i * 0.31) });
    stroke.RebuildPath();
    return stroke;
}

// A scribble: a random walk of steps up to 12 units, overlapping itself.
InkStroke ScribbleStroke(int points)
{
    InkStroke stroke;
    stroke.kind = InkTool::Pen;
    stroke.thickness = 4.0;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> step(-12.0, 12.0);
    Tovalin::Point p { 1000, 1000 };
    for (int i = 0; i < points; ++i) {
        stroke.points.push_back(p);
        p = { p.x + step(random), p.y + step(random) };
    }
    stroke.RebuildPath();
    return stroke;
}

// The outline erasers cut from and hit tests read: the pen stroke widened
// with round caps and joins. Its cost must grow with the points, not faster.
void BM_InkPenOutline(benchmark::State& state)
{
    const InkStroke stroke = LongPenStroke(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(StrokeOutlineGeometry(stroke));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InkPenOutline)->Arg(50)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_InkScribbleOutline(benchmark::State& state)
{
    const InkStroke stroke = ScribbleStroke(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(StrokeOutlineGeometry(stroke));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InkScribbleOutline)->Arg(50)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

// An eraser's first question of a stroke: does a small probe touch its outline?
void BM_InkOutlineProbe(benchmark::State& state)
{
    const Tovalin::PathGeometry outline = StrokeOutlineGeometry(LongPenStroke(static_cast<int>(state.range(0))));
    const Tovalin::EllipseGeometry probe({ 200, 280, 20, 20 });
    for (auto _ : state) {
        Tovalin::PathGeometry touched;
        benchmark::DoNotOptimize(Tovalin::CombineGeometries(outline, probe, Tovalin::GeometryCombineMode::Intersect, touched));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InkOutlineProbe)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

// Then what a cutting eraser keeps: the outline minus the probe.
void BM_InkOutlineCut(benchmark::State& state)
{
    const Tovalin::PathGeometry outline = StrokeOutlineGeometry(LongPenStroke(static_cast<int>(state.range(0))));
    const Tovalin::EllipseGeometry probe({ 200, 280, 20, 20 });
    for (auto _ : state) {
        Tovalin::PathGeometry rest;
        benchmark::DoNotOptimize(Tovalin::CombineGeometries(outline, probe, Tovalin::GeometryCombineMode::Exclude, rest));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InkOutlineCut)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
} // namespace Scrivlet
