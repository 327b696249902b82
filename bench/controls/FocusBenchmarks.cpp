#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/FocusNavigation.h"
#include "tovalin/input/FocusManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace Tovalin {
namespace {

constexpr std::size_t kFocusableControls = 1000;
constexpr std::size_t kManyFocusableControls = 4000;

// A focus manager of its own type: Tab navigation keeps no order between
// presses for it, so each press collects and sorts every stop.
class RebuildingFocusManager final : public FocusManager {
};

// A panel of focusable controls attached to a root.
template <class Manager = FocusManager>
struct FocusBenchTree {
    explicit FocusBenchTree(std::size_t count = kFocusableControls)
    {
        for (std::size_t index = 0; index < count; ++index) {
            auto child = std::make_shared<Control>();
            child->SetIsFocusable(true);
            panel->AddChild(child);
            controls.push_back(std::move(child));
        }
        panel->AttachToVisualRoot(&root);
    }
    ~FocusBenchTree() { panel->DetachFromVisualRoot(&root); }

    Testing::InertVisualRoot root;
    std::shared_ptr<Control> panel = std::make_shared<Control>();
    std::vector<std::shared_ptr<Control>> controls;
    Manager focus;
};

template <class Manager>
void PressTabRepeatedly(benchmark::State& state, std::size_t count)
{
    FocusBenchTree<Manager> tree(count);
    NavigationRequest request;
    request.root = tree.panel.get();
    request.direction = NavigationDirection::Next;
    std::size_t moves = 0;
    for (auto _ : state) {
        request.current = tree.focus.GetFocusedElement();
        moves += FocusNavigation::NavigateTab(request, tree.focus).moved ? 1 : 0;
    }
    if (moves != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a Tab press did not move focus");
}

// One Tab press: the Tab order lookup plus one focus transaction.
void TabAcrossFocusableControls(benchmark::State& state)
{
    PressTabRepeatedly<FocusManager>(state, kFocusableControls);
}
BENCHMARK(TabAcrossFocusableControls)->Unit(benchmark::kMicrosecond);

void TabAcrossFourThousandControls(benchmark::State& state)
{
    PressTabRepeatedly<FocusManager>(state, kManyFocusableControls);
}
BENCHMARK(TabAcrossFourThousandControls)->Unit(benchmark::kMicrosecond);

// The same press when the order is collected and sorted afresh each time.
void TabAcrossFourThousandControlsRebuildingTheOrder(benchmark::State& state)
{
    PressTabRepeatedly<RebuildingFocusManager>(state, kManyFocusableControls);
}
BENCHMARK(TabAcrossFourThousandControlsRebuildingTheOrder)->Unit(benchmark::kMicrosecond);

// The focus transaction alone: four routed events and the focus state.
void FocusTransactionAcrossControls(benchmark::State& state)
{
    FocusBenchTree<> tree;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.focus.Focus(tree.controls[next].get(), NavigationMethod::Tab, KeyModifier::None));
        next = (next + 1) % tree.controls.size();
    }
}
BENCHMARK(FocusTransactionAcrossControls)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
