// The settings file at its size cap (2 MiB of short keys, as a file that has
// gathered entries over years would be): the application's record read from
// it and saved back, beside reading the same bytes raw and replacing the
// file atomically with the same bytes.
#include "app/session/InkSettings.h"

#include "tests/support/TemporaryDirectory.h"
#include "tovalin/runtime/ApplicationSettings.h"
#include "tovalin/services/storage/ReplaceFileAtomically.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Scrivlet {
namespace {

constexpr std::string_view SettingsFileHeader = "# Tovalin application settings\n";

// At the cap, room is left for the record's own keys, so that saving the
// file does not take it past the cap; smaller files show how the cost grows.
// A file this program wrote has its keys in order; a shuffled one stands for
// a file put together elsewhere.
std::string SettingsFileText(std::size_t size, bool shuffled)
{
    std::vector<std::string> lines;
    std::size_t total = SettingsFileHeader.size();
    char line[32];
    for (std::size_t index = 0;; ++index) {
        const int length = std::snprintf(line, sizeof line, "k%06zu=%zu\n", index, index % 1000);
        if (total + static_cast<std::size_t>(length) > size)
            break;
        lines.emplace_back(line, static_cast<std::size_t>(length));
        total += lines.back().size();
    }
    if (shuffled)
        std::shuffle(lines.begin(), lines.end(), std::mt19937(7));
    std::string text;
    text.reserve(total);
    text += SettingsFileHeader;
    for (const std::string& entry : lines)
        text += entry;
    return text;
}

struct SettingsFileAtCap {
    explicit SettingsFileAtCap(const benchmark::State& state)
        : path(folder.Path() / "settings.ini")
        , text(SettingsFileText(static_cast<std::size_t>(state.range(0)), state.range(1) != 0))
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    Tovalin::Testing::TemporaryDirectory folder;
    std::filesystem::path path;
    std::string text;
};

// A quarter of the cap, half of it, and the cap less room for the record's
// keys; the last also shuffled.
void SettingsFileSizes(benchmark::internal::Benchmark* benchmark)
{
    constexpr std::int64_t cap = Tovalin::Internal::SettingsFileByteLimit;
    benchmark->ArgNames({ "bytes", "shuffled" });
    benchmark->Args({ cap / 4, 0 })->Args({ cap / 2, 0 })->Args({ cap - 64 * 1024, 0 })->Args({ cap - 64 * 1024, 1 });
}

void BM_SettingsFileReadRecordAtCap(benchmark::State& state)
{
    const SettingsFileAtCap file(state);
    for (auto _ : state) {
        Tovalin::ApplicationSettings store(file.path);
        benchmark::DoNotOptimize(InkSettings::Read(store));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_SettingsFileReadRecordAtCap)->Apply(SettingsFileSizes)->Unit(benchmark::kMillisecond);

void BM_SettingsFileReadRawAtCap(benchmark::State& state)
{
    const SettingsFileAtCap file(state);
    for (auto _ : state) {
        std::ifstream stream(file.path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_SettingsFileReadRawAtCap)->Apply(SettingsFileSizes)->Unit(benchmark::kMillisecond);

// The exit save: the record written into the loaded store and the whole file replaced.
void BM_SettingsFileSaveRecordAtCap(benchmark::State& state)
{
    const SettingsFileAtCap file(state);
    Tovalin::ApplicationSettings store(file.path);
    const InkSettings settings = InkSettings::Read(store);
    for (auto _ : state) {
        if (!InkSettings::Write(settings, store)) {
            state.SkipWithError("The record was not saved.");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_SettingsFileSaveRecordAtCap)->Apply(SettingsFileSizes)->Unit(benchmark::kMillisecond);

void BM_SettingsFileReplaceRawAtCap(benchmark::State& state)
{
    const SettingsFileAtCap file(state);
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(file.text.data()), file.text.size());
    for (auto _ : state) {
        const Tovalin::StorageOperationResult result
            = Tovalin::ReplaceFileAtomically(file.path, bytes, Tovalin::CancellationToken(), {});
        if (result.status != Tovalin::StorageStatus::Success) {
            state.SkipWithError("The file was not replaced.");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(BM_SettingsFileReplaceRawAtCap)->Apply(SettingsFileSizes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Scrivlet
