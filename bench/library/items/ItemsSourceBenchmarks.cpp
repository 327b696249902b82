#include "tovalin/library/items/ItemsSourceView.h"
#include "tovalin/library/items/ObservableCollection.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {
namespace {

constexpr std::int64_t ItemsSourceAddBatch = 1000;

// With room for a batch more, so that the timed appends measure the
// notification path rather than one reallocation of all N items, which
// geometric growth spreads over the next N appends anyway.
std::vector<ContentValue> ItemsSourceBenchItems(std::int64_t count)
{
    std::vector<ContentValue> items;
    items.reserve(static_cast<std::size_t>(count + ItemsSourceAddBatch));
    for (std::int64_t i = 0; i < count; ++i)
        items.push_back(ContentValue::FromData(i));
    return items;
}

// Appending to a collection of N items that a view (optionally filtered)
// listens to: the cost per item must not grow with N. Each batch of appends
// starts again from N items, refilled outside the timing.
void AddWithViewAttached(benchmark::State& state, bool filtered)
{
    const std::int64_t size = state.range(0);
    auto collection = std::make_shared<ObservableCollection>();
    ItemsSourceView view;
    view.SetSource(collection);
    if (filtered)
        view.SetFilter([](const ContentValue& item) { return item.GetData().Unbox<std::int64_t>() % 2 == 0; });
    std::uint64_t announced = 0;
    Subscription listener = view.Subscribe([&](const ItemsChangedEventArgs&) { ++announced; });
    for (auto _ : state) {
        state.PauseTiming();
        collection->ReplaceAll(ItemsSourceBenchItems(size));
        state.ResumeTiming();
        for (std::int64_t i = 0; i < ItemsSourceAddBatch; ++i)
            collection->Add(ContentValue::FromData(size + i));
        benchmark::DoNotOptimize(view.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * ItemsSourceAddBatch);
    state.counters["announced"] = static_cast<double>(announced);
    state.counters["viewCount"] = static_cast<double>(view.GetCount());
}

void BM_ObservableCollectionAddWithView(benchmark::State& state)
{
    AddWithViewAttached(state, false);
}

void BM_ObservableCollectionAddWithFilteredView(benchmark::State& state)
{
    AddWithViewAttached(state, true);
}

BENCHMARK(BM_ObservableCollectionAddWithView)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ObservableCollectionAddWithFilteredView)->Arg(1000)->Arg(100000);

} // namespace
} // namespace Tovalin
