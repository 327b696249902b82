#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/StackPanel.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

constexpr int ChildCount = 10000;

// Plain controls of a fixed height, as in a long list.
std::vector<std::shared_ptr<Control>> MakeRows()
{
    std::vector<std::shared_ptr<Control>> rows;
    rows.reserve(ChildCount);
    for (int index = 0; index < ChildCount; ++index) {
        auto row = std::make_shared<Control>();
        row->SetHeight(20);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each iteration alternates the available width, so that every child's
// measure really runs instead of returning its cached size.
double WidthFor(std::int64_t iteration)
{
    return iteration % 2 == 0 ? 400.0 : 401.0;
}

// The floor: the same children's measure calls made directly in a loop.
void MeasureTenThousandControlsDirectly(benchmark::State& state)
{
    const std::vector<std::shared_ptr<Control>> rows = MakeRows();
    std::int64_t iteration = 0;
    for (auto _ : state) {
        const Size constraint { WidthFor(iteration++), std::numeric_limits<double>::infinity() };
        for (const std::shared_ptr<Control>& row : rows)
            row->Measure(constraint);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MeasureTenThousandControlsDirectly)->Unit(benchmark::kMillisecond);

// The whole floor: each child measured and placed directly where the panel would put it.
void MeasureAndArrangeTenThousandControlsDirectly(benchmark::State& state)
{
    const std::vector<std::shared_ptr<Control>> rows = MakeRows();
    std::int64_t iteration = 0;
    for (auto _ : state) {
        const double width = WidthFor(iteration++);
        double offset = 0.0;
        for (const std::shared_ptr<Control>& row : rows) {
            row->Measure(Size { width, std::numeric_limits<double>::infinity() });
            row->Arrange(Rect { 0, offset, width, 20 });
            offset += 20;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MeasureAndArrangeTenThousandControlsDirectly)->Unit(benchmark::kMillisecond);

// Lays a stack panel of ten thousand rows out again at a new width each
// iteration; under a root, each child's new bounds are published to it as
// they change.
void LayOutStackPanelOfTenThousandRows(benchmark::State& state, Testing::InertVisualRoot* root)
{
    auto panel = std::make_shared<StackPanel>();
    for (const std::shared_ptr<Control>& row : MakeRows())
        panel->AddChild(row);
    if (root)
        panel->AttachToVisualRoot(root);
    std::int64_t iteration = 0;
    for (auto _ : state) {
        const double width = WidthFor(iteration++);
        panel->Measure(Size { width, std::numeric_limits<double>::infinity() });
        panel->Arrange(Rect { 0, 0, width, panel->GetDesiredSize().height });
        benchmark::ClobberMemory();
    }
    if (panel->GetDesiredSize().height != 20.0 * ChildCount)
        state.SkipWithError("the panel did not stack every child");
    if (root)
        panel->DetachFromVisualRoot(root);
}

void LayOutStackPanelOfTenThousandControls(benchmark::State& state)
{
    LayOutStackPanelOfTenThousandRows(state, nullptr);
}
BENCHMARK(LayOutStackPanelOfTenThousandControls)->Unit(benchmark::kMillisecond);

void LayOutStackPanelOfTenThousandControlsUnderAVisualRoot(benchmark::State& state)
{
    Testing::InertVisualRoot root;
    LayOutStackPanelOfTenThousandRows(state, &root);
}
BENCHMARK(LayOutStackPanelOfTenThousandControlsUnderAVisualRoot)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
