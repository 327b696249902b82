#include "bench/HeapCounter.h"
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/localization/MessageCatalog.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Tovalin {
namespace {

std::string MessageId(int index)
{
    std::string id = "scrivlet.bench.message";
    id += std::to_string(index);
    return id;
}

std::string FiveHundredMessageCatalog()
{
    std::string json = "{\"locale\":\"en\",\"messages\":{";
    for (int i = 0; i < 500; ++i) {
        if (i != 0)
            json += ',';
        json += '"' + MessageId(i) + "\":";
        if (i % 10 == 0)
            json += "{\"one\":\"{count} item\",\"other\":\"{count} items\"}";
        else
            json += "\"Message number {index} of {total}\"";
    }
    return json + "}}";
}

// 1,000 lookups per iteration: every message twice, one in ten a plural.
void BM_CatalogLookupThousandKeys(benchmark::State& state)
{
    const MessageCatalog catalog = ParseMessageCatalog(FiveHundredMessageCatalog(), {});
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i)
        keys.push_back(MessageId(i % 500));
    MessageArguments arguments;
    arguments.Add("index", "7");
    arguments.Add("total", "500");
    arguments.AddNumber("count", 3);
    for (auto _ : state) {
        for (const std::string& key : keys)
            benchmark::DoNotOptimize(catalog.Lookup(key, arguments));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CatalogLookupThousandKeys);

void BM_CatalogParseFiveHundredMessages(benchmark::State& state)
{
    const std::string json = FiveHundredMessageCatalog();
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseMessageCatalog(json, {}));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(json.size()));
}
BENCHMARK(BM_CatalogParseFiveHundredMessages);

// The payload (64 KiB) must never be copied: the largest allocation made while
// opening stays far below its size, and it is reported beside the count.
void BM_OpenEmbeddedAsset(benchmark::State& state)
{
    const AssetManager assets(true);
    const AssetUri uri = AssetUri::Parse("asset://com.tovalin.bench/Brand/payload.bin");
    std::uint64_t payloadSize = assets.Open(uri).Size();
    const Bench::HeapCount before = Bench::CurrentHeapCount();
    Bench::ResetLargestAllocation();
    for (auto _ : state) {
        const Asset asset = assets.Open(uri);
        benchmark::DoNotOptimize(asset.Data());
    }
    const double opens = static_cast<double>(state.iterations());
    state.counters["allocations_per_open"] = static_cast<double>((Bench::CurrentHeapCount() - before).Allocations) / opens;
    state.counters["largest_allocation_bytes"] = static_cast<double>(Bench::LargestAllocation());
    state.counters["payload_bytes"] = static_cast<double>(payloadSize);
    if (Bench::LargestAllocation() >= payloadSize)
        state.SkipWithError("opening the asset copied its payload");
}
BENCHMARK(BM_OpenEmbeddedAsset);

} // namespace
} // namespace Tovalin
