/*
 * Times a full 4K display capture, a plain copy of the same number of bytes to hold it against,
 * and small GDI calls made under capture-like load. All three set up the same scene in the
 * compatibility layer: one display, covered by a window with known pixels. A capture result
 * arrives through a dispatcher, so the benchmark thread sleeps until the wake callback fires and
 * then runs the queue itself until the result is there.
 */
#include "tovalin/platform/win32/Win32DesktopCapture.h"
#include "tovalin/platform/win32/FormatHexU64.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/Dispatcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int CaptureWidth = 3840;
constexpr int CaptureHeight = 2160;
// Four bytes per pixel: 3840 x 2160 x 4 = 33,177,600.
constexpr std::size_t CaptureBytes = static_cast<std::size_t>(CaptureWidth) * CaptureHeight * 4;

LRESULT CaptureBenchProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// One 4K display covered by a window that presented a full frame.
class CaptureScene {
public:
    CaptureScene()
    {
        Win32Compat::Testing::ResetState();
        // The display's name has to match the DisplayId of the capture request below.
        Win32Compat::Testing::SetDisplays({ { u"\\\\.\\DISPLAY1", { 0, 0, CaptureWidth, CaptureHeight },
            { 0, 0, CaptureWidth, CaptureHeight }, 96, 96, true } });
        WNDCLASSW description {};
        description.lpfnWndProc = &CaptureBenchProcedure;
        description.lpszClassName = u"Tovalin.Bench.Capture";
        RegisterClassW(&description);
        // A popup without borders, so its pixels cover the display from corner to corner.
        window = CreateWindowExW(0, u"Tovalin.Bench.Capture", u"", WS_POPUP | WS_VISIBLE, 0, 0, CaptureWidth,
            CaptureHeight, nullptr, nullptr, nullptr, nullptr);
        Win32Compat::Testing::PixelImage frame;
        frame.width = CaptureWidth;
        frame.height = CaptureHeight;
        frame.bgra.resize(CaptureBytes);
        // Keeps the low byte of i * 7, which runs through all 256 values before repeating; byte 37
        // holds 259 - 256 = 3.
        for (std::size_t i = 0; i < CaptureBytes; ++i)
            frame.bgra[i] = static_cast<std::uint8_t>(i * 7);
        Win32Compat::Testing::SetWindowPixels(window, frame);
        // The buffer is kept as the source of the memcpy baseline.
        pixels = std::move(frame.bgra);
    }
    ~CaptureScene()
    {
        DestroyWindow(window);
        // Leaves the layer without this display for whichever benchmark runs next.
        Win32Compat::Testing::ResetState();
    }

    HWND window = nullptr;
    std::vector<std::uint8_t> pixels;
};

void BM_CaptureDisplay4K(benchmark::State& state)
{
    CaptureScene scene;
    Tovalin::Dispatcher dispatcher;
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    // May fire before the loop below starts to wait; the flag, set under the mutex, keeps such a
    // wake from being lost.
    dispatcher.SetWakeCallback([&] {
        std::lock_guard lock(mutex);
        woken = true;
        wake.notify_all();
    });
    Tovalin::Platform::Win32::Win32DesktopCapture service(dispatcher.GetHandle());
    Tovalin::DesktopCaptureRequest request;
    request.Kind = Tovalin::DesktopCaptureKind::Display;
    request.DisplayId = "\\\\.\\DISPLAY1";
    for (auto _ : state) {
        std::optional<Tovalin::DesktopCaptureResult> result;
        Tovalin::AsyncOperation operation
            = service.CaptureAsync(request, [&](Tovalin::DesktopCaptureResult delivered) { result = std::move(delivered); });
        // A wake says only that the queue has work, not that the result is in it, so the loop
        // checks the result itself.
        while (!result) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return woken; });
            woken = false;
            // The queue runs without the lock, because work that wakes the dispatcher again would
            // lock this same mutex.
            lock.unlock();
            dispatcher.ProcessQueue();
        }
        if (result->Status != Tovalin::DesktopCaptureStatus::Succeeded) {
            state.SkipWithError("capture failed");
            break;
        }
        benchmark::DoNotOptimize(result->Image->GetPixels());
    }
    // The callback refers to locals that are destroyed before the dispatcher, so it is removed
    // first, also after a failed capture.
    dispatcher.SetWakeCallback({});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(CaptureBytes));
}
BENCHMARK(BM_CaptureDisplay4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: copying the same bytes once into memory already at hand.
void BM_CaptureDisplay4KMemcpyBaseline(benchmark::State& state)
{
    CaptureScene scene;
    // Filling the target touches its pages beforehand, so the loop does not pay for their first
    // use.
    std::vector<std::uint8_t> target(CaptureBytes, 1);
    for (auto _ : state) {
        std::memcpy(target.data(), scene.pixels.data(), CaptureBytes);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(CaptureBytes));
}
BENCHMARK(BM_CaptureDisplay4KMemcpyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// A small GDI call (a memory DC made and deleted) on one thread while
// another makes and drops 4K DIB sections as captures do, each zeroing a
// recycled frame-sized block; arg 0 is the same call alone, the baseline.
// The section's memory is made outside GDI's lock, so the call does not
// wait for the zeroing.
void BM_GdiCallBesideCaptureSections(benchmark::State& state)
{
    CaptureScene scene;
    std::atomic<bool> stop { false };
    std::thread sections;
    if (state.range(0) != 0) {
        sections = std::thread([&stop] {
            BITMAPINFO info {};
            // The negative height asks for a top-down section, with the first row at the start of
            // memory.
            info.bmiHeader = { sizeof(BITMAPINFOHEADER), CaptureWidth, -CaptureHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
            // Relaxed order is enough: the flag only ends the loop and carries no other data.
            while (!stop.load(std::memory_order_relaxed)) {
                void* bits = nullptr;
                HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
                if (section != nullptr)
                    DeleteObject(section);
            }
        });
    }
    double longest = 0.0;
    std::int64_t held = 0;
    for (auto _ : state) {
        // Each call is timed on its own, since one long stall would vanish in the average.
        const auto start = std::chrono::steady_clock::now();
        HDC memory = CreateCompatibleDC(nullptr);
        DeleteDC(memory);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        longest = std::max(longest, took.count());
        // Strictly more than 1 ms: a call of 1.2 ms counts, one of exactly 1.0 ms does not.
        held += took.count() > 1.0 ? 1 : 0;
    }
    stop.store(true);
    // With arg 0 no thread was started, and joining it would throw. Otherwise the join keeps stop
    // alive until the thread has left its loop.
    if (sections.joinable())
        sections.join();
    state.counters["longest_ms"] = longest;
    // Calls held up for more than a millisecond.
    state.counters["held"] = static_cast<double>(held);
}
BENCHMARK(BM_GdiCallBesideCaptureSections)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
