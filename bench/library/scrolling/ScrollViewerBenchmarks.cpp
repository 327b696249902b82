#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/ScrollInputEventArgs.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace Tovalin {
namespace {

constexpr int WheelSteps = 1000;
constexpr double RowHeight = 20.0;
constexpr Size ViewportSize { 400.0, 600.0 };

// A stack panel that counts the layout work really done on it, as opposed
// to the calls layout skipped because nothing it depends on changed.
class CountingStackPanel final : public StackPanel {
public:
    std::int64_t measures = 0;
    std::int64_t arranges = 0;

protected:
    Size MeasureOverride(Size available) override
    {
        ++measures;
        return StackPanel::MeasureOverride(available);
    }
    void ArrangeOverride(const Rect& finalRect) override
    {
        ++arranges;
        StackPanel::ArrangeOverride(finalRect);
    }
};

std::shared_ptr<CountingStackPanel> MakeRows(std::int64_t count)
{
    auto panel = std::make_shared<CountingStackPanel>();
    for (std::int64_t index = 0; index < count; ++index) {
        auto row = std::make_shared<Control>();
        row->SetHeight(RowHeight);
        panel->AddChild(row);
    }
    return panel;
}

// A viewer whose template is its content presenter alone: the bars are
// optional, and the wheel's cost is the presenter's.
std::shared_ptr<ScrollViewer> MakeViewer(const std::shared_ptr<CountingStackPanel>& panel)
{
    auto viewer = std::make_shared<ScrollViewer>();
    viewer->SetTemplate(ControlTemplate<ScrollViewer>::Create([](ScrollViewer&, TemplateBuildContext& context) {
        auto presenter = std::make_shared<ScrollContentPresenter>();
        context.RegisterPart("PART_ContentPresenter", presenter);
        return std::static_pointer_cast<Visual>(presenter);
    }));
    viewer->SetContent(ContentValue(panel));
    return viewer;
}

void LayOut(ScrollViewer& viewer)
{
    viewer.Measure(ViewportSize);
    viewer.Arrange(Rect::AtOrigin(ViewportSize));
}

// One notch of the wheel, down while there is room below, else up.
void Wheel(ScrollViewer& viewer, double notches)
{
    ScrollInputEvent input;
    input.deltaY = notches;
    ScrollInputEventArgs args(input);
    viewer.RaiseEvent(Visual::ScrollEvent(), args);
}

// 1,000 wheel steps over a stack of N rows, each followed by the layout
// pass a frame would run. The content must be neither measured nor arranged
// by a step: the step's cost stays flat as N grows.
void ScrollViewerWheelSteps(benchmark::State& state)
{
    const std::shared_ptr<CountingStackPanel> panel = MakeRows(state.range(0));
    const std::shared_ptr<ScrollViewer> viewer = MakeViewer(panel);
    LayOut(*viewer);
    const double bottom = viewer->GetScrollableSize().height;
    if (bottom <= 0.0) {
        state.SkipWithError("the content does not scroll");
        return;
    }
    const std::int64_t measuresBefore = panel->measures;
    const std::int64_t arrangesBefore = panel->arranges;
    std::int64_t offsetChanges = 0;
    double direction = -1.0;
    for (auto _ : state) {
        for (int step = 0; step < WheelSteps; ++step) {
            const double before = viewer->GetOffset().y;
            if ((direction < 0.0 && before >= bottom) || (direction > 0.0 && before <= 0.0))
                direction = -direction;
            Wheel(*viewer, direction);
            LayOut(*viewer);
            if (viewer->GetOffset().y != before)
                ++offsetChanges;
        }
        benchmark::ClobberMemory();
    }
    if (offsetChanges == 0) {
        state.SkipWithError("the wheel did not scroll");
        return;
    }
    const double changes = static_cast<double>(offsetChanges);
    state.counters["offset_changes"] = changes;
    state.counters["content_measures_per_offset_change"] = static_cast<double>(panel->measures - measuresBefore) / changes;
    state.counters["content_arranges_per_offset_change"] = static_cast<double>(panel->arranges - arrangesBefore) / changes;
    // Seconds per wheel step, layout included.
    state.counters["time_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * WheelSteps,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ScrollViewerWheelSteps)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Beside it: one plain arrange of the same panel, which a step would cost if
// scrolling arranged the content again. The width alternates so that every
// arrange really runs.
void StackPanelPlainArrange(benchmark::State& state)
{
    const std::shared_ptr<CountingStackPanel> panel = MakeRows(state.range(0));
    panel->Measure(Size { ViewportSize.width, std::numeric_limits<double>::infinity() });
    const double height = panel->GetDesiredSize().height;
    std::int64_t iteration = 0;
    for (auto _ : state) {
        const double width = iteration++ % 2 == 0 ? ViewportSize.width : ViewportSize.width + 1.0;
        panel->Arrange(Rect { 0, 0, width, height });
        benchmark::ClobberMemory();
    }
    state.counters["arranges"] = static_cast<double>(panel->arranges);
}
BENCHMARK(StackPanelPlainArrange)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
