/*
 * Measures message catalog lookup and parsing, the opening of an embedded asset with its heap
 * allocations counted, and the copying of a large file. The catalog cases work on JSON generated
 * here. The copy cases share one temporary folder, made by the first of them that runs and removed
 * at program exit, and they empty its copy folder after each iteration with the timer paused.
 */
#include "bench/HeapCounter.h"
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/localization/MessageCatalog.h"
#include "tovalin/services/storage/LocalStorageItemHandle.h"
#include "tovalin/services/storage/StorageTransfer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Builds both the keys in the JSON and the keys looked up, so the two always agree; index 7 gives
// "scrivlet.bench.message7".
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
        // The comma goes before each entry except the first, since JSON allows none after the
        // last.
        if (i != 0)
            json += ',';
        json += '"' + MessageId(i) + "\":";
        // Indexes 0, 10 and so on up to 490 become plurals, 50 of the 500. The placeholder names
        // count, index and total must match the arguments added in the lookup case.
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
    // The remainder makes key 500 the same as key 0, so the list runs through the messages twice.
    // The strings are built here to keep that work out of the timed loop.
    for (int i = 0; i < 1000; ++i)
        keys.push_back(MessageId(i % 500));
    // One set of arguments serves both kinds of message. In English a count of 3 takes the "other"
    // form.
    MessageArguments arguments;
    arguments.Add("index", "7");
    arguments.Add("total", "500");
    arguments.AddNumber("count", 3);
    for (auto _ : state) {
        for (const std::string& key : keys)
            benchmark::DoNotOptimize(catalog.Lookup(key, arguments));
    }
    // One iteration is 1,000 lookups, so the reported rate is per lookup and not per iteration.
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
    // This open comes before the heap count is taken and the largest allocation is reset, so what
    // it allocates is not charged to the loop.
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
    // A full copy in one block needs at least payloadSize bytes, so a single such block fails the
    // run, even if only one of the opens made it.
    if (Bench::LargestAllocation() >= payloadSize)
        state.SkipWithError("opening the asset copied its payload");
}
BENCHMARK(BM_OpenEmbeddedAsset);


// Copying 256 MiB through the storage transfer, beside cp of the same file in
// the same run. The source was just written, so both read it from the page
// cache (warm). The transfer flushes its copy to disk before putting it in
// place, so cp followed by a sync of the copy is the like-for-like figure.
class CopyBenchmarkFiles {
public:
    // 256 * 1,048,576 = 268,435,456 bytes.
    static constexpr std::size_t Size = 256u << 20;

    CopyBenchmarkFiles()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // pattern holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "tovalin-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("Could not create a benchmark folder.");
        m_folder = pattern;
        // Destination() and Source() are built from m_folder, so it must be set before this point.
        std::filesystem::create_directory(Destination());
        std::ofstream stream(Source(), std::ios::binary);
        // Blocks of 1 MiB reach Size after exactly 256 writes. A Size that is not a multiple of
        // the block would give a larger file. The stream closes when the constructor ends, so the
        // file is complete before a copy starts.
        const std::string block(1 << 20, 'x');
        for (std::size_t written = 0; written < Size; written += block.size())
            stream.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    ~CopyBenchmarkFiles()
    {
        // The overload with an error code reports a failed removal there instead of throwing,
        // which in a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path Source() const { return m_folder / "source.bin"; }
    std::filesystem::path Destination() const { return m_folder / "copies"; }
    // Removes the folder and makes it again, so each copy starts without a file of the same name
    // in its way.
    void ClearDestination() const
    {
        std::filesystem::remove_all(Destination());
        std::filesystem::create_directory(Destination());
    }

private:
    std::filesystem::path m_folder;
};

// The source file is written on the first call, which the copy cases make ahead of their timed
// loops; later calls reuse it.
const CopyBenchmarkFiles& BenchmarkFiles()
{
    static const CopyBenchmarkFiles files;
    return files;
}

void BM_StorageTransferCopy256MiB(benchmark::State& state)
{
    const CopyBenchmarkFiles& files = BenchmarkFiles();
    const auto source = std::dynamic_pointer_cast<LocalStorageItemHandle>(
        MakeLocalStorageItem(files.Source().native(), StorageItemKind::File).Handle());
    const auto destination = std::dynamic_pointer_cast<LocalStorageItemHandle>(
        MakeLocalStorageItem(files.Destination().native(), StorageItemKind::Folder).Handle());
    for (auto _ : state) {
        const StorageResult<StorageItem> result =
            Internal::TransferWork(source, destination, {StorageTransferOperation::Copy, {}, {}}, {}, {});
        if (result.status != StorageStatus::Success)
            state.SkipWithError(result.message.c_str());
        // Deleting 256 MiB takes time of its own, so it is kept out of the figure.
        state.PauseTiming();
        files.ClearDestination();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(CopyBenchmarkFiles::Size));
}
// Wall time is used because a copy spends much of its time waiting for the disk, and cp does its
// work in another process whose CPU time would not be counted here. All three copy cases use the
// same settings.
BENCHMARK(BM_StorageTransferCopy256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void RunCp(benchmark::State& state, bool syncCopy)
{
    const CopyBenchmarkFiles& files = BenchmarkFiles();
    const std::string target = (files.Destination() / "source.bin").native();
    // The && runs sync only after cp succeeded, and the exit status then covers both commands.
    // Without syncCopy the line is cp alone.
    const std::string line = "cp '" + files.Source().native() + "' '" + target + "'"
        + (syncCopy ? " && sync '" + target + "'" : std::string());
    for (auto _ : state) {
        // std::system starts a shell for each copy, so that start is part of the measured time.
        if (std::system(line.c_str()) != 0)
            state.SkipWithError("cp failed");
        state.PauseTiming();
        files.ClearDestination();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(CopyBenchmarkFiles::Size));
}

void BM_Cp256MiB(benchmark::State& state)
{
    RunCp(state, false);
}
BENCHMARK(BM_Cp256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CpAndSync256MiB(benchmark::State& state)
{
    RunCp(state, true);
}
BENCHMARK(BM_CpAndSync256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
} // namespace Tovalin
