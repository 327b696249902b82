/*
 * Times a menu of 20 text items in three ways: a new flyout opened once, one flyout opened again
 * and again, and the same items laid out in a bare stack panel for comparison. The two flyout
 * benchmarks go through OpenAndCloseMenu on a test scene and turn a failed opening into a
 * benchmark error.
 */
#include "tests/support/MenuTestScene.h"

#include "tovalin/controls/StackPanel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

constexpr int kMenuItems = 20;
// Passed to Iterations, so the library runs exactly this many rounds instead of choosing a number
// from the measured time.
constexpr std::int64_t kMenuOpenings = 1000;

std::vector<ContentValue> MenuTexts()
{
    std::vector<ContentValue> items;
    for (int index = 0; index < kMenuItems; ++index)
        items.push_back(ContentValue::FromData("Entry " + std::to_string(index)));
    return items;
}

// Shows the menu, lays it out (which generates its items) and closes it.
bool OpenAndCloseMenu(Testing::MenuTestScene& scene, MenuFlyout& flyout)
{
    // The result is kept until after Hide, so the flyout is told to close even when opening failed
    // and the next round starts from the same state.
    const bool opened = scene.Open(flyout);
    flyout.Hide(false);
    return opened;
}

// The first opening of a fresh 20-item menu: its items are generated.
void MenuFlyoutFirstOpen(benchmark::State& state)
{
    Testing::MenuTestScene scene;
    // Failures are summed and reported after the loop, so a single failed opening marks the whole
    // run as an error.
    std::int64_t failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto flyout = std::make_shared<MenuFlyout>();
        flyout->SetItems(MenuTexts());
        state.ResumeTiming();
        failures += OpenAndCloseMenu(scene, *flyout) ? 0 : 1;
        state.PauseTiming();
        // This reference is dropped while the clock is stopped, which keeps the cost of releasing
        // the flyout out of the opening time.
        flyout.reset();
        state.ResumeTiming();
    }
    if (failures != 0)
        state.SkipWithError("a menu did not open");
}
BENCHMARK(MenuFlyoutFirstOpen)->Iterations(kMenuOpenings)->Unit(benchmark::kMicrosecond);

// Later openings of the same menu reuse the items made the first time;
// "regenerated" counts the openings that made new ones.
void MenuFlyoutLaterOpens(benchmark::State& state)
{
    Testing::MenuTestScene scene;
    auto flyout = std::make_shared<MenuFlyout>();
    flyout->SetItems(MenuTexts());
    // This untimed opening generates the items; the presenter and the containers read below depend
    // on it.
    std::int64_t failures = OpenAndCloseMenu(scene, *flyout) ? 0 : 1;
    MenuFlyoutPresenter& presenter = *flyout->GetPresenter();
    // Plain pointers that own nothing: they are only compared for identity, never dereferenced.
    std::vector<const Control*> first;
    for (int index = 0; index < kMenuItems; ++index)
        first.push_back(presenter.ContainerFromIndex(static_cast<std::uint64_t>(index)).get());
    std::int64_t regenerated = 0;
    for (auto _ : state) {
        failures += OpenAndCloseMenu(scene, *flyout) ? 0 : 1;
        for (int index = 0; index < kMenuItems; ++index) {
            if (presenter.ContainerFromIndex(static_cast<std::uint64_t>(index)).get() != first[static_cast<std::size_t>(index)]) {
                ++regenerated;
                // Stops at the first changed container, so an opening adds at most 1 however many
                // of its 20 items are new.
                break;
            }
        }
    }
    state.counters["regenerated"] = static_cast<double>(regenerated);
    if (failures != 0)
        state.SkipWithError("a menu did not open");
}
BENCHMARK(MenuFlyoutLaterOpens)->Iterations(kMenuOpenings)->Unit(benchmark::kMicrosecond);

// The same 20 items measured and arranged in a plain stack panel.
void MenuItemsInAStackPanel(benchmark::State& state)
{
    auto panel = std::make_shared<StackPanel>();
    for (int index = 0; index < kMenuItems; ++index)
        panel->AddChild(Testing::MakeMenuItem("Entry " + std::to_string(index)));
    for (auto _ : state) {
        // The available size is the same each round, so the panel and its children are invalidated
        // to make the layout really run.
        panel->InvalidateMeasure();
        for (const std::shared_ptr<Visual>& child : panel->GetVisualChildren())
            child->InvalidateMeasure();
        panel->Measure(Size { 800, 600 });
        panel->Arrange(Rect { 0, 0, panel->GetDesiredSize().width, panel->GetDesiredSize().height });
        benchmark::DoNotOptimize(panel->GetDesiredSize());
    }
}
BENCHMARK(MenuItemsInAStackPanel)->Iterations(kMenuOpenings)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
