// Writing 1 MiB of text to the clipboard and reading it back through the
// service, as a caller sees it (the read on the clipboard's worker, its
// result through the dispatcher), beside the UTF-8 to UTF-16 conversion and
// back that any clipboard text costs at least.

#include "tovalin/platform/IClipboard.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

constexpr std::size_t ClipboardBenchTextBytes = 1 << 20;

// Mostly ASCII with some two- and three-byte characters, as prose is.
const std::string& ClipboardBenchText()
{
    static const std::string text = [] {
        const std::string line = "The quick brown fox \xC3\xBC\xC3\x9F jumps over \xE2\x82\xAC the lazy dog.\n";
        std::string built;
        while (built.size() + line.size() <= ClipboardBenchTextBytes)
            built += line;
        built.append(ClipboardBenchTextBytes - built.size(), 'x');
        return built;
    }();
    return text;
}

void BM_ClipboardWriteAndReadText1MiB(benchmark::State& state)
{
    using Tovalin::ClipboardKind;
    using Tovalin::ClipboardReadResult;
    Tovalin::Dispatcher dispatcher;
    Tovalin::Platform::Win32::Win32PlatformBackend backend;
    backend.AttachDispatcher(dispatcher.GetHandle());
    const std::shared_ptr<Tovalin::IClipboard> clipboard = backend.GetClipboard();
    Tovalin::DataTransfer payload;
    payload.SetText(ClipboardBenchText());
    for (auto _ : state) {
        if (!clipboard->Write(ClipboardKind::System, payload)) {
            state.SkipWithError("the write failed");
            break;
        }
        std::optional<ClipboardReadResult> result;
        Tovalin::AsyncOperation operation = clipboard->ReadAsync(
            ClipboardKind::System, [&result](ClipboardReadResult read) { result = std::move(read); });
        while (!result) {
            MSG message {};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            dispatcher.ProcessQueue();
        }
        if (result->Data == nullptr || result->Data->GetText()->size() != ClipboardBenchTextBytes) {
            state.SkipWithError("the text did not come back");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ClipboardBenchTextBytes));
}
BENCHMARK(BM_ClipboardWriteAndReadText1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same text to UTF-16 and back, nothing else.
void BM_ClipboardTextUtf16RoundTrip1MiB(benchmark::State& state)
{
    const std::string& text = ClipboardBenchText();
    for (auto _ : state) {
        const int size = static_cast<int>(text.size());
        const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
        std::u16string wide(static_cast<std::size_t>(units), u'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
        std::string back(static_cast<std::size_t>(bytes), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, back.data(), bytes, nullptr, nullptr);
        benchmark::DoNotOptimize(back.data());
        if (back.size() != text.size()) {
            state.SkipWithError("the text did not come back");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ClipboardBenchTextBytes));
}
BENCHMARK(BM_ClipboardTextUtf16RoundTrip1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
