/*
 * Measures select-all and type-ahead on the selection classes directly, with no control or layout
 * involved. Both benchmarks read from an unchanging in-memory source of 1,000 or 100,000 texts
 * that counts item reads. Select-all checks the shape of its result and reports heap allocations,
 * while type-ahead checks the index found and reports reads per search.
 */
#include "bench/HeapCounter.h"

#include "tovalin/library/items/IItemsSource.h"
#include "tovalin/library/items/SelectionModel.h"
#include "tovalin/library/items/TextSearchState.h"
#include "tovalin/text/Utf8View.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Item texts "item 000000" ... with one "zebra" at the end, so a type-ahead
// search for it reads every item.
class SelectionBenchSource final : public IItemsSource {
public:
    // A count of 3 gives "item 0", "item 1" and "zebra". The last text is added whatever the
    // count, so the source is never empty.
    explicit SelectionBenchSource(std::int64_t count)
    {
        m_items.reserve(static_cast<std::size_t>(count));
        for (std::int64_t index = 0; index + 1 < count; ++index)
            m_items.push_back(ContentValue::FromData("item " + std::to_string(index)));
        m_items.push_back(ContentValue::FromData(std::string("zebra")));
    }

    std::uint64_t GetCount() const override { return m_items.size(); }
    ContentValue GetAt(std::uint64_t index) const override
    {
        ++reads;
        return m_items[static_cast<std::size_t>(index)];
    }
    // The items never change after construction, so a constant version and an empty subscription
    // are enough.
    std::uint64_t GetVersion() const override { return 1; }
    Subscription Subscribe(ItemsChangedCallback) override { return {}; }

    // Mutable because GetAt is const and the benchmarks hold the source as const.
    mutable std::int64_t reads = 0;

private:
    std::vector<ContentValue> m_items;
};

void SelectionSelectAll(benchmark::State& state)
{
    const SelectionBenchSource source(state.range(0));
    std::uint64_t runs = 0;
    std::uint64_t selected = 0;
    // Taken once the source is built, so the allocations for its items stay out of the figure.
    const Bench::HeapCount before = Bench::CurrentHeapCount();
    for (auto _ : state) {
        // A new model each round makes every select-all start from nothing selected; its
        // construction and destruction count towards the time and the allocations.
        SelectionModel model;
        model.SelectAll(SelectionMode::Multiple, source);
        runs = model.GetRanges().GetRanges().size();
        selected = model.GetRanges().GetSelectedCount();
        benchmark::DoNotOptimize(model);
    }
    const Bench::HeapCount used = Bench::CurrentHeapCount() - before;
    // For 1,000 items this expects 1 run and 1,000 selected; a selection stored as several runs
    // fails even if it covers every item.
    if (runs != 1 || selected != static_cast<std::uint64_t>(state.range(0)))
        state.SkipWithError("select-all is not one run over every item");
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["selected"] = static_cast<double>(selected);
    state.counters["allocations_per_select_all"] =
        static_cast<double>(used.Allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(SelectionSelectAll)->Arg(1000)->Arg(100000);

// One type-ahead character whose only match is the last item.
void SelectionTypeAheadToTheLastItem(benchmark::State& state)
{
    const SelectionBenchSource source(state.range(0));
    const auto lastIndex = static_cast<std::int32_t>(source.GetCount() - 1);
    // Holds the source by reference, so the source must outlive the finder. The third argument is
    // not used.
    const TextSearchFinder finder = [&source](std::string_view prefix, std::int32_t start, std::uint64_t) {
        const auto count = static_cast<std::int32_t>(source.GetCount());
        for (std::int32_t i = 0; i < count; ++i) {
            // Wraps round the end: with 1,000 items and a start of 998 the order is 998, 999, 0, 1
            // and so on, each index once. With no items the loop body never runs, so there is no
            // division by zero.
            const std::int32_t k = (start + i) % count;
            const bool matched = MatchItemText(source.GetAt(static_cast<std::uint64_t>(k)), {},
                [prefix](std::string_view text) { return Utf8View::StartsWithIgnoreCase(text, prefix); });
            if (matched)
                return k;
        }
        return -1;
    };
    std::int32_t found = -1;
    source.reads = 0;
    for (auto _ : state) {
        // A new state each round, so no earlier typed character extends the prefix.
        TextSearchState search;
        TextSearchRequest request;
        // Upper case on purpose of the match: "Z" finds "zebra" only because the finder ignores
        // case.
        request.Text = "Z";
        request.LastIndex = lastIndex;
        found = search.Process(request, finder).Index;
    }
    if (found != lastIndex)
        state.SkipWithError("type-ahead did not find the last item");
    state.counters["items_read_per_search"] =
        static_cast<double>(source.reads) / static_cast<double>(state.iterations());
}
BENCHMARK(SelectionTypeAheadToTheLastItem)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
