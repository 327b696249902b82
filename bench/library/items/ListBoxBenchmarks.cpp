#include "tests/support/PlainListTemplate.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/items/ObservableCollection.h"
#include "tovalin/library/items/VirtualizingStackPanel.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/ScrollInputEventArgs.h"
#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

constexpr int ListWheelSteps = 1000;
constexpr double ListRowHeight = 20.0;
constexpr Size ListViewportSize { 300.0, 400.0 };

// A list box that counts the containers it makes, so that pool reuse shows.
class CountingListBox final : public ListBox {
public:
    std::int64_t containersMade = 0;

protected:
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override
    {
        ++containersMade;
        std::shared_ptr<Control> container = ListBox::CreateContainerForItem(item, index, policy);
        container->SetHeight(ListRowHeight);
        return container;
    }
};

std::shared_ptr<CountingListBox> MakeCountingList(std::int64_t count)
{
    auto list = std::make_shared<CountingListBox>();
    list->SetTemplate(Testing::PlainListTemplate());
    std::vector<ContentValue> items;
    items.reserve(static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index)
        items.push_back(ContentValue::FromData(index));
    list->SetItems(std::move(items));
    return list;
}

ScrollViewer* ListViewerOf(ListBox& list)
{
    for (Visual* visual = list.GetItemsPanel().get(); visual != nullptr; visual = visual->GetVisualParent()) {
        if (auto* viewer = dynamic_cast<ScrollViewer*>(visual))
            return viewer;
    }
    return nullptr;
}

// A frame's layout: a viewport change invalidates the panel's measure while
// the viewer arranges, so layout runs until nothing is left to do.
void LayOutList(ListBox& list)
{
    for (int pass = 0; pass < 4; ++pass) {
        list.Measure(ListViewportSize);
        list.Arrange(Rect::AtOrigin(ListViewportSize));
        const std::shared_ptr<Panel> panel = list.GetItemsPanel();
        if (panel == nullptr || (panel->IsMeasureValid() && panel->IsArrangeValid()))
            return;
    }
}

void WheelList(ScrollViewer& viewer, double notches)
{
    ScrollInputEvent input;
    input.deltaY = notches;
    ScrollInputEventArgs args(input);
    viewer.RaiseEvent(Visual::ScrollEvent(), args);
}

// Beside the list: seconds for one measure and arrange of a plain
// StackPanel holding as many list items as the list realised at most. The
// width alternates so that both really run.
double ListPlainStackPanelSeconds(std::size_t containers)
{
    auto panel = std::make_shared<StackPanel>();
    for (std::size_t index = 0; index < containers; ++index) {
        auto item = std::make_shared<ListBoxItem>();
        item->SetHeight(ListRowHeight);
        item->SetContent(ContentValue::FromData(static_cast<std::int64_t>(index)));
        panel->AddChild(item);
    }
    constexpr int Rounds = 1000;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < Rounds; ++round) {
        const double width = round % 2 == 0 ? ListViewportSize.width : ListViewportSize.width + 1.0;
        panel->Measure(Size { width, std::numeric_limits<double>::infinity() });
        panel->Arrange(Rect { 0, 0, width, panel->GetDesiredSize().height });
    }
    benchmark::ClobberMemory();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / Rounds;
}

// A ListBox of N items in a 400-high viewport: 1,000 wheel steps, then jumps
// to the middle and to the end, each followed by layout. Realised containers
// stay within the window, no container is made after the warm-up (the pool
// serves them), and the cost per step stays flat as N grows.
void ListBoxWheelSteps(benchmark::State& state)
{
    const std::shared_ptr<CountingListBox> list = MakeCountingList(state.range(0));
    LayOutList(*list);
    ScrollViewer* viewer = ListViewerOf(*list);
    const std::shared_ptr<Panel> panel = list->GetItemsPanel();
    if (viewer == nullptr || panel == nullptr || viewer->GetScrollableSize().height <= 0.0) {
        state.SkipWithError("the list does not scroll");
        return;
    }
    // Warm-up: one round down and back fills the pool.
    for (int step = 0; step < 40; ++step) {
        WheelList(*viewer, -1.0);
        LayOutList(*list);
    }
    for (int step = 0; step < 40; ++step) {
        WheelList(*viewer, 1.0);
        LayOutList(*list);
    }
    const std::int64_t madeBefore = list->containersMade;
    std::size_t maxRealised = panel->GetChildCount();
    double direction = -1.0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        for (int step = 0; step < ListWheelSteps; ++step) {
            const double before = viewer->GetOffset().y;
            const double bottom = viewer->GetScrollableSize().height;
            if ((direction < 0.0 && before >= bottom) || (direction > 0.0 && before <= 0.0))
                direction = -direction;
            WheelList(*viewer, direction);
            LayOutList(*list);
            maxRealised = std::max(maxRealised, panel->GetChildCount());
            ++steps;
        }
        viewer->SetOffset(Point { 0.0, viewer->GetScrollableSize().height / 2.0 });
        LayOutList(*list);
        maxRealised = std::max(maxRealised, panel->GetChildCount());
        viewer->SetOffset(Point { 0.0, viewer->GetScrollableSize().height });
        LayOutList(*list);
        maxRealised = std::max(maxRealised, panel->GetChildCount());
        viewer->SetOffset(Point {});
        LayOutList(*list);
        benchmark::ClobberMemory();
    }
    state.counters["max_realised"] = static_cast<double>(maxRealised);
    state.counters["made_after_warmup"] = static_cast<double>(list->containersMade - madeBefore);
    state.counters["time_per_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["stack_panel_layout"] = ListPlainStackPanelSeconds(maxRealised);
}
BENCHMARK(ListBoxWheelSteps)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr std::int64_t ListAddBatch = 1000;

std::vector<ContentValue> ListNumberedItems(std::int64_t first, std::int64_t count)
{
    std::vector<ContentValue> items;
    items.reserve(static_cast<std::size_t>(count + ListAddBatch));
    for (std::int64_t index = first; index < first + count; ++index)
        items.push_back(ContentValue::FromData(index));
    return items;
}

// Appending to a collection of N items that a laid-out list shows: the cost
// per item must not grow with N. Each batch starts again from N items,
// refilled and laid out outside the timing.
void ListBoxAddWithListAttached(benchmark::State& state)
{
    const std::int64_t size = state.range(0);
    const std::shared_ptr<CountingListBox> list = MakeCountingList(0);
    auto collection = std::make_shared<ObservableCollection>();
    list->SetItemsSource(collection);
    for (auto _ : state) {
        state.PauseTiming();
        collection->ReplaceAll(ListNumberedItems(0, size));
        LayOutList(*list);
        state.ResumeTiming();
        for (std::int64_t index = 0; index < ListAddBatch; ++index)
            collection->Add(ContentValue::FromData(size + index));
        benchmark::DoNotOptimize(list->GetItemsView().GetCount());
    }
    state.SetItemsProcessed(state.iterations() * ListAddBatch);
    if (list->GetItemsView().GetCount() != static_cast<std::uint64_t>(size + ListAddBatch))
        state.SkipWithError("the list did not follow its collection");
}
BENCHMARK(ListBoxAddWithListAttached)->Arg(1000)->Arg(100000);

// One typed character whose only match is the last of N items. The search
// reads item text and only looks up containers already realised, so it makes
// none of its own; bringing the found item into view realises that one item,
// once, and the pool serves it from then on.
void ListBoxTypeAheadToTheLastItem(benchmark::State& state)
{
    const std::int64_t size = state.range(0);
    const std::shared_ptr<CountingListBox> list = MakeCountingList(0);
    std::vector<ContentValue> items;
    items.reserve(static_cast<std::size_t>(size));
    for (std::int64_t index = 0; index + 1 < size; ++index)
        items.push_back(ContentValue::FromData("item " + std::to_string(index)));
    items.push_back(ContentValue::FromData(std::string("zulu")));
    list->SetItems(std::move(items));
    LayOutList(*list);
    std::int64_t made = 0;
    std::int64_t timestampUs = 0;
    int found = -1;
    for (auto _ : state) {
        state.PauseTiming();
        list->SetSelectedIndex(0);
        timestampUs += 10'000'000; // a new burst each time
        state.ResumeTiming();
        const std::int64_t madeBefore = list->containersMade;
        TextInputEventArgs args(InputRecordHeader { timestampUs, nullptr, 7 }, 0, "z", false, 0, 0);
        list->RaiseEvent(Control::TextInputEvent(), args);
        made += list->containersMade - madeBefore;
        found = list->GetSelectedIndex();
    }
    if (found != static_cast<int>(size - 1))
        state.SkipWithError("type-ahead did not find the last item");
    state.counters["containers_made"] = static_cast<double>(made);
    state.counters["searches"] = static_cast<double>(state.iterations());
    if (made > 1)
        state.SkipWithError("type-ahead made containers");
}
BENCHMARK(ListBoxTypeAheadToTheLastItem)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
