#include "tovalin/controls/ContentValue.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/scrolling/ScrollContentPresenter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

std::shared_ptr<ScrollContentPresenter> MakePresenter(const std::shared_ptr<CountingStackPanel>& panel)
{
    auto presenter = std::make_shared<ScrollContentPresenter>();
    presenter->SetContent(ContentValue(panel));
    return presenter;
}

void LayOut(ScrollContentPresenter& presenter)
{
    presenter.Measure(ViewportSize);
    presenter.Arrange(Rect::AtOrigin(ViewportSize));
}

// 1,000 wheel steps over a stack of N rows, each followed by the layout pass
// a frame would run. A step writes the presenter's offset as the viewer does
// for one notch (15 % of the viewport), down while there is room below, else
// up. The content must be neither measured nor arranged by a step: the
// step's cost stays flat as N grows.
void ScrollViewerWheelSteps(benchmark::State& state)
{
    const std::shared_ptr<CountingStackPanel> panel = MakeRows(state.range(0));
    const std::shared_ptr<ScrollContentPresenter> presenter = MakePresenter(panel);
    LayOut(*presenter);
    const double bottom = presenter->GetExtent().height - presenter->GetViewport().height;
    if (bottom <= 0.0) {
        state.SkipWithError("the content does not scroll");
        return;
    }
    const double notch = 0.15 * ViewportSize.height;
    const std::int64_t measuresBefore = panel->measures;
    const std::int64_t arrangesBefore = panel->arranges;
    std::int64_t offsetChanges = 0;
    double direction = 1.0;
    for (auto _ : state) {
        for (int step = 0; step < WheelSteps; ++step) {
            const double before = presenter->GetOffset().y;
            if ((direction > 0.0 && before >= bottom) || (direction < 0.0 && before <= 0.0))
                direction = -direction;
            presenter->SetOffset(Point { 0.0, std::clamp(before + direction * notch, 0.0, bottom) });
            LayOut(*presenter);
            if (presenter->GetOffset().y != before)
                ++offsetChanges;
        }
        benchmark::ClobberMemory();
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
