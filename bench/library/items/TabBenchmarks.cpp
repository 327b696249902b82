/*
 * Times switching between the pages of a tab control and checks that switching builds nothing new.
 * Page and row constructors add to one file-wide counter, and the control counts the tab items it
 * creates. The benchmark builds the control, visits every page once, takes its starting counts,
 * then switches and lays out in a loop. The starting counts must follow that first round, or its
 * one-off work would be charged to the switches.
 */
#include "bench/HeapCounter.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabItem.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

constexpr int TabPageCount = 10;
constexpr int TabPageRows = 8;
constexpr int TabSwitches = 1000;
constexpr Size TabViewportSize { 600.0, 400.0 };

// Every element a page is built of counts itself, so a page that were built
// again would show.
std::int64_t tabElementsMade = 0;

class CountingTabPageRow final : public Control {
public:
    CountingTabPageRow()
    {
        ++tabElementsMade;
        SetHeight(24.0);
    }
};

class CountingTabPage final : public StackPanel {
public:
    // Adds 9 to the counter: 1 for the page and 1 for each of its 8 rows, so building all ten
    // pages gives 90.
    CountingTabPage()
    {
        ++tabElementsMade;
        for (int row = 0; row < TabPageRows; ++row)
            AddChild(std::make_shared<CountingTabPageRow>());
    }
};

// Keeps its count per control, unlike the file-wide element counter; the benchmark adds the two
// together.
class CountingTabControl final : public TabControl {
public:
    std::int64_t containersMade = 0;

protected:
    std::shared_ptr<TabItem> CreateTabItem() override
    {
        ++containersMade;
        return TabControl::CreateTabItem();
    }
};

std::shared_ptr<CountingTabControl> MakeSettingsLikeTabs()
{
    auto control = std::make_shared<CountingTabControl>();
    control->SetTemplate(ControlTemplate<TabControl>::Create([](TabControl&, TemplateBuildContext& context) {
        auto root = std::make_shared<StackPanel>();
        auto items = std::make_shared<ItemsPresenter>();
        auto host = std::make_shared<ContentPresenter>();
        // Parts are registered by name, apart from their place in the tree; the benchmark's last
        // check fails if the control has no content host.
        context.RegisterPart("PART_ItemsPresenter", items);
        context.RegisterPart("PART_SelectedContentHost", host);
        root->AddChild(items);
        root->AddChild(host);
        // The cast makes the lambda return a pointer to Visual rather than to StackPanel.
        return std::static_pointer_cast<Visual>(root);
    }));
    for (int page = 0; page < TabPageCount; ++page) {
        auto tab = std::make_shared<TabItem>();
        static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData("Page " + std::to_string(page)));
        // The page is built here once and owned through its tab's content, so it stays alive while
        // another page is shown.
        tab->SetContent(ContentValue(std::static_pointer_cast<Visual>(std::make_shared<CountingTabPage>())));
        control->AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
    }
    return control;
}

void LayOutTabs(TabControl& control)
{
    control.Measure(TabViewportSize);
    control.Arrange(Rect::AtOrigin(TabViewportSize));
}

// A TabControl of 10 element pages, as the settings window has, switched
// 1,000 times with a layout after each: the pages move in and out of the
// content host, so no element is made after the warm-up round.
void TabControlSwitchPages(benchmark::State& state)
{
    const std::shared_ptr<CountingTabControl> control = MakeSettingsLikeTabs();
    LayOutTabs(*control);
    for (int page = 0; page < TabPageCount; ++page) {
        control->SetSelectedIndex(page);
        LayOutTabs(*control);
    }
    const std::int64_t elementsBefore = tabElementsMade + control->containersMade;
    const Bench::HeapCount heapBefore = Bench::CurrentHeapCount();
    std::int64_t switches = 0;
    for (auto _ : state) {
        for (int step = 0; step < TabSwitches; ++step) {
            // Steps of 3 over ten pages give 1, 4, 7, 0, 3, 6, 9, 2, 5, 8 and then 1 again. Every
            // page gets its turn and no index follows itself, even from one batch to the next (8,
            // then 1), so each call is a real switch.
            control->SetSelectedIndex((step * 3 + 1) % TabPageCount);
            LayOutTabs(*control);
            ++switches;
        }
        benchmark::ClobberMemory();
    }
    // Read before the counters below are filled, since adding entries to them allocates too.
    const Bench::HeapCount heap = Bench::CurrentHeapCount() - heapBefore;
    state.counters["elements_made_after_warmup"]
        = static_cast<double>(tabElementsMade + control->containersMade - elementsBefore);
    state.counters["allocations_per_switch"] = static_cast<double>(heap.Allocations) / static_cast<double>(switches);
    // Rate and invert together give elapsed time divided by switches: 4,000 switches in 2 seconds
    // show as 0.0005 seconds each.
    state.counters["time_per_switch"] = benchmark::Counter(
        static_cast<double>(switches), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Guards against a good time from a control that shows nothing: the host must exist and hold a
    // page after the last switch.
    if (control->GetContentHost() == nullptr || control->GetContentHost()->GetPresentedChild() == nullptr)
        state.SkipWithError("the content host shows no page");
}
BENCHMARK(TabControlSwitchPages)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
