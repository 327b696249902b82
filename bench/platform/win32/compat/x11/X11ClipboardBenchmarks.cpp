// A copy of 10 MiB of text through the clipboard service, read by xclip on
// the X desktop (INCR), beside xclip reading the same text from another
// xclip. Medians of interleaved rounds.

#include "bench/BenchX11Desktop.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

// The benchmark is registered for one iteration, so these rounds supply all the samples: five per
// series.
constexpr int kClipboardRounds = 5;

// Asks the server who owns the selection. A failed request also gives XCB_NONE, so the caller
// simply keeps waiting. xcb allocates replies with malloc, hence the free deleter.
xcb_window_t ClipboardOwner(xcb_connection_t* connection, xcb_atom_t clipboard)
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr), &std::free);
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_NONE);
}

void X11ClipboardCopyReadByXclip(benchmark::State& state)
{
    Testing::XvfbServer* const server = Bench::X11BenchDesktop(state);
    if (server == nullptr)
        return;
    if (!std::filesystem::exists("/usr/bin/xclip")) {
        state.SkipWithError("xclip is not installed");
        return;
    }
    std::string text;
    const std::string line = "The quick brown fox \xC3\xBC\xC3\x9F jumps over \xE2\x82\xAC the lazy dog.\n";
    // Whole lines are appended, so no multibyte character is cut. A line is 54 bytes, and 194,181
    // of them make 10,485,774 bytes, 14 over the limit.
    while (text.size() < (10u << 20))
        text += line;
    Testing::TemporaryDirectory folder;
    const std::filesystem::path file = folder.Path() / "text";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // xclip reads it.
    std::ofstream(file, std::ios::binary) << text;
    const std::string read = "/usr/bin/xclip -o -selection clipboard -t UTF8_STRING > /dev/null";

    // Declared before the backend that gets its handle, so it is destroyed after it.
    Dispatcher dispatcher;
    Platform::Win32::Win32PlatformBackend backend;
    backend.AttachDispatcher(dispatcher.GetHandle());
    const std::shared_ptr<IClipboard> clipboard = backend.GetClipboard();
    DataTransfer payload;
    payload.SetText(text);
    xcb_connection_t* watcher = server->Connect();
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(watcher, xcb_intern_atom(watcher, 0, 9, "CLIPBOARD"), nullptr), &std::free);
    // Empties the thread's messages and then the dispatcher's queue, without blocking.
    const auto pump = [&dispatcher] {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        dispatcher.ProcessQueue();
    };

    std::vector<double> program;
    std::vector<double> xclip;
    // The copy alone, before xclip asks.
    std::vector<double> writes;
    for (auto _ : state) {
        for (int round = 0; round < kClipboardRounds; ++round) {
            auto started = std::chrono::steady_clock::now();
            const bool written = clipboard->Write(ClipboardKind::System, payload);
            writes.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            // This thread blocks until xclip exits and cannot pump meanwhile, so the copy has to
            // be served without its help. The sample runs from before the Write, so it holds the
            // copy and the read.
            const int copied = std::system(read.c_str());
            program.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            pump();
            // The break leaves only the rounds; the counters and the cleanup below still run.
            if (!written || copied != 0) {
                state.SkipWithError("xclip did not read the program's copy");
                break;
            }

            // Leaves the clipboard without an owner. Otherwise the wait below could take the old
            // owner for the new xclip, and the read would time the wrong copy.
            clipboard->Clear(ClipboardKind::System);
            // With exec the shell becomes xclip, and -quiet keeps xclip in the foreground, so the
            // process held here is the owner itself.
            Testing::ProgramProcess owner("/bin/sh",
                { "-c", "exec /usr/bin/xclip -quiet -selection clipboard -i '" + file.string() + "' > /dev/null" }, {});
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (ClipboardOwner(watcher, atom->atom) == XCB_NONE && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The clock starts once the selection has an owner, so starting that xclip is not
            // timed. Unlike the program's sample, this one holds the read alone; program_copy_ms
            // shows how much the Write adds. If the wait timed out, the read is still tried and
            // its exit status decides.
            started = std::chrono::steady_clock::now();
            const int fromXclip = std::system(read.c_str());
            xclip.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            pump();
            if (fromXclip != 0) {
                state.SkipWithError("xclip did not read another xclip's copy");
                break;
            }
        }
    }
    const double programMedian = Bench::X11BenchMedian(program);
    const double xclipMedian = Bench::X11BenchMedian(xclip);
    state.counters["program_copy_read_ms"] = programMedian;
    state.counters["xclip_from_xclip_ms"] = xclipMedian;
    state.counters["program_copy_ms"] = Bench::X11BenchMedian(writes);
    // Above 1 means the program's copy took longer: 60 ms against 40 ms gives 1.5. A zero xclip
    // median gives 0 instead of a division by zero.
    state.counters["ratio"] = xclipMedian > 0 ? programMedian / xclipMedian : 0;
    clipboard->Clear(ClipboardKind::System);
    xcb_disconnect(watcher);
}

BENCHMARK(X11ClipboardCopyReadByXclip)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
