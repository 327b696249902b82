#include "bench/BenchCairoCanvas.h"

#include "app/ink/InkDocument.h"
#include "app/ink/InkEraserProbe.h"
#include "app/ink/InkHitTesting.h"
#include "app/ink/InkShapeCutter.h"
#include "app/ink/InkStrokeGeometry.h"

#include "tovalin/runtime/SteadyClock.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Point;

// A 4K canvas holding 1,000 committed pen strokes of 50 points, 4 units wide:
// short random walks, as a busy annotation session leaves them.
std::unique_ptr<InkDocument> EditingBenchDocument()
{
    auto document = std::make_unique<InkDocument>();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> startX(0.0, 3840.0);
    std::uniform_real_distribution<double> startY(0.0, 2160.0);
    std::uniform_real_distribution<double> step(-12.0, 12.0);
    for (int i = 0; i < 1000; ++i) {
        InkStroke stroke;
        stroke.kind = InkTool::Pen;
        Point p { startX(random), startY(random) };
        for (int k = 0; k < 50; ++k) {
            stroke.points.push_back(p);
            p = Point { p.x + step(random), p.y + step(random) };
        }
        document->AddStroke(std::move(stroke), InkFadeMode::Off, document->Now());
    }
    return document;
}

// A long hand-drawn line across the canvas: two units a point with a
// jitter of a few units, which point reduction keeps.
std::vector<Point> EditingBenchLongStroke(int count)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-3.0, 3.0);
    std::vector<Point> points;
    double y = 1000.0;
    for (int k = 0; k < count; ++k) {
        y += jitter(random);
        points.push_back(Point { 10.0 + (k % 1800) * 2.0, y + (k / 1800) * 40.0 });
    }
    return points;
}

// Adds one long uncut pen stroke to the document; gives the point at its
// middle, where the benchmarks' erasers cross it.
Point EditingBenchAddLongStroke(InkDocument& document, int count)
{
    InkStroke stroke;
    stroke.kind = InkTool::Pen;
    stroke.points = EditingBenchLongStroke(count);
    document.AddStroke(std::move(stroke), InkFadeMode::Off, document.Now());
    const std::vector<Point>& points = document.Strokes()[0].points;
    return points[points.size() / 2];
}

// A cutting eraser's first piece, drawn down across the point.
InkStroke EditingBenchEraserAcross(Point middle)
{
    InkStroke eraser;
    eraser.kind = InkTool::Eraser;
    eraser.thickness = 20.0;
    eraser.points = { Point { middle.x, middle.y - 30.0 }, Point { middle.x, middle.y + 30.0 } };
    return eraser;
}

// A click where no ink is: every stroke is tested before the answer.
void BM_InkHitTestMissAmongThousandStrokes(benchmark::State& state)
{
    const auto document = EditingBenchDocument();
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(0.0, 3840.0);
    std::uniform_real_distribution<double> y(0.0, 2160.0);
    for (auto _ : state) {
        const Point click { x(random), y(random) };
        benchmark::DoNotOptimize(document->HitTest(click));
    }
}
BENCHMARK(BM_InkHitTestMissAmongThousandStrokes)->Unit(benchmark::kMicrosecond);

// One pointer step of an eraser dragged across the canvas: the update applies
// the newest segment to every stroke of the document. Arg 1 is whole-stroke
// erasing, 0 cutting.
void BM_InkEraserPointerStep(benchmark::State& state)
{
    const auto document = EditingBenchDocument();
    std::vector<Point> path;
    for (int k = 0; k < 64; ++k)
        path.push_back(Point { 100.0 + 55.0 * k, 1080.0 + 400.0 * std::sin(k * 0.3) });
    InkStroke dragged;
    dragged.kind = InkTool::Eraser;
    dragged.eraseWhole = state.range(0) != 0;
    dragged.thickness = 20.0;
    dragged.points.assign(path.begin(), path.begin() + 32);
    document->UpdateEraser(dragged);
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        InkStroke eraser = dragged;
        const std::size_t count = 33 + next++ % 31;
        eraser.points.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(count));
        eraser.erasedPointCount = count - 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(document->UpdateEraser(eraser));
    }
}
BENCHMARK(BM_InkEraserPointerStep)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A cutting eraser's first touch of one long stroke: the stroke's outline is
// widened whole, and only its runs near the eraser are cut. The widening
// shares a long stroke's runs out among a few threads: the time is the
// pointer step's wall time, and the CPU time that of every thread.
void BM_InkCutLongStroke(benchmark::State& state)
{
    InkDocument document;
    const Point middle = EditingBenchAddLongStroke(document, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        InkStroke eraser = EditingBenchEraserAcross(middle);
        benchmark::DoNotOptimize(document.UpdateEraser(eraser));
    }
}
BENCHMARK(BM_InkCutLongStroke)->Arg(1000)->Arg(8000)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// Drawing what that first touch leaves of the long stroke: a fill of its cut
// outline, as the canvas draws a cut stroke.
void BM_InkDrawCutLongStroke(benchmark::State& state)
{
    InkDocument document;
    const Point middle = EditingBenchAddLongStroke(document, static_cast<int>(state.range(0)));
    InkStroke eraser = EditingBenchEraserAcross(middle);
    document.UpdateEraser(eraser);
    if (eraser.cutRecords.size() != 1 || !eraser.cutRecords[0].after.geometry) {
        state.SkipWithError("the eraser cut nothing");
        return;
    }
    const Tovalin::PathGeometry& cut = *eraser.cutRecords[0].after.geometry;
    state.counters["points"] = static_cast<double>(cut.Points().size());
    const auto brush = Tovalin::SolidColorBrush::Create(Tovalin::Color::FromArgb(255, 255, 72, 72));
    Tovalin::Bench::BenchCairoCanvas canvas(3840, 1400);
    for (auto _ : state)
        canvas.BeginFrame().FillGeometry(cut, Tovalin::Matrix::Identity(), brush);
}
BENCHMARK(BM_InkDrawCutLongStroke)->Arg(8000)->Unit(benchmark::kMillisecond);

// A later step of the same cutting eraser beside a long stroke it has cut:
// the step works on what the eraser left, not on the stroke's outline.
void BM_InkCutStepAlongLongStroke(benchmark::State& state)
{
    InkDocument document;
    const Point middle = EditingBenchAddLongStroke(document, static_cast<int>(state.range(0)));
    InkStroke dragged = EditingBenchEraserAcross(middle);
    document.UpdateEraser(dragged);
    for (auto _ : state) {
        state.PauseTiming();
        InkStroke eraser = dragged;
        eraser.points.push_back(Point { middle.x + 15.0, middle.y + 30.0 });
        state.ResumeTiming();
        benchmark::DoNotOptimize(document.UpdateEraser(eraser));
    }
}
BENCHMARK(BM_InkCutStepAlongLongStroke)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Steps of a cutting eraser dragged along the middle of a long highlighter,
// ten units a step: each leaves the two edges joined to the ink ahead, one
// figure that grows with the drag unless what a cut leaves is split.
void BM_InkCutDragAlongLongHighlighter(benchmark::State& state)
{
    InkDocument document;
    InkStroke stroke;
    stroke.kind = InkTool::Highlighter;
    stroke.thickness = 24.0;
    stroke.points = EditingBenchLongStroke(static_cast<int>(state.range(0)));
    document.AddStroke(std::move(stroke), InkFadeMode::Off, document.Now());
    const std::vector<Point>& points = document.Strokes()[0].points;
    InkStroke eraser;
    eraser.kind = InkTool::Eraser;
    eraser.thickness = 12.0;
    std::size_t next = points.size() / 4;
    eraser.points.push_back(points[next]);
    document.UpdateEraser(eraser);
    for (auto _ : state) {
        next = next + 5 < points.size() ? next + 5 : points.size() / 4;
        eraser.points.push_back(points[next]);
        benchmark::DoNotOptimize(document.UpdateEraser(eraser));
    }
}
BENCHMARK(BM_InkCutDragAlongLongHighlighter)->Arg(8000)->Iterations(400)->Unit(benchmark::kMillisecond);

// The baselines: the same two cuts as the whole-shape difference the eraser
// used to make, one intersection and one difference of everything that
// remains (the first widening the stroke's whole outline).
void BM_InkCutLongStrokeWhole(benchmark::State& state)
{
    InkDocument document;
    const Point middle = EditingBenchAddLongStroke(document, static_cast<int>(state.range(0)));
    const InkStroke& stored = document.Strokes()[0];
    const Point piece[] = { { middle.x, middle.y - 30.0 }, { middle.x, middle.y + 30.0 } };
    InkEraserProbe probe(20.0, piece);
    const Tovalin::PathGeometry& swept = probe.Geometry();
    for (auto _ : state)
        benchmark::DoNotOptimize(InkShapeCutter::CutWhole(StrokeOutlineGeometry(stored), swept));
}
BENCHMARK(BM_InkCutLongStrokeWhole)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_InkCutStepAlongLongStrokeWhole(benchmark::State& state)
{
    InkDocument document;
    const Point middle = EditingBenchAddLongStroke(document, static_cast<int>(state.range(0)));
    const InkStroke& stored = document.Strokes()[0];
    const Point first[] = { { middle.x, middle.y - 30.0 }, { middle.x, middle.y + 30.0 } };
    const Point step[] = { first[1], { middle.x + 15.0, middle.y + 30.0 } };
    InkEraserProbe firstProbe(20.0, first);
    const std::optional<Tovalin::PathGeometry> cut
        = InkShapeCutter::CutWhole(StrokeOutlineGeometry(stored), firstProbe.Geometry());
    InkEraserProbe probe(20.0, step);
    const Tovalin::PathGeometry& swept = probe.Geometry();
    for (auto _ : state)
        benchmark::DoNotOptimize(InkShapeCutter::CutWhole(*cut, swept));
}
BENCHMARK(BM_InkCutStepAlongLongStrokeWhole)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Scrivlet
