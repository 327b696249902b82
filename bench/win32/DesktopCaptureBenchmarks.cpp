#include "tests/support/XvfbServer.h"
#include "tovalin/win32/Win32DesktopCapture.h"
#include "tovalin/win32/FormatHexU64.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/Dispatcher.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int CaptureWidth = 3840;
constexpr int CaptureHeight = 2160;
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
        Win32Compat::Testing::SetDisplays({ { u"\\\\.\\DISPLAY1", { 0, 0, CaptureWidth, CaptureHeight },
            { 0, 0, CaptureWidth, CaptureHeight }, 96, 96, true } });
        WNDCLASSW description {};
        description.lpfnWndProc = &CaptureBenchProcedure;
        description.lpszClassName = u"Tovalin.Bench.Capture";
        RegisterClassW(&description);
        window = CreateWindowExW(0, u"Tovalin.Bench.Capture", u"", WS_POPUP | WS_VISIBLE, 0, 0, CaptureWidth,
            CaptureHeight, nullptr, nullptr, nullptr, nullptr);
        Win32Compat::Testing::PixelImage frame;
        frame.width = CaptureWidth;
        frame.height = CaptureHeight;
        frame.bgra.resize(CaptureBytes);
        for (std::size_t i = 0; i < CaptureBytes; ++i)
            frame.bgra[i] = static_cast<std::uint8_t>(i * 7);
        Win32Compat::Testing::SetWindowPixels(window, frame);
        pixels = std::move(frame.bgra);
    }
    ~CaptureScene()
    {
        DestroyWindow(window);
        Win32Compat::Testing::ResetState();
    }

    HWND window = nullptr;
    std::vector<std::uint8_t> pixels;
};

// The time of a plain copy of a frame's bytes, the fastest of a few rounds.
double FastestFrameCopyMs()
{
    std::vector<std::uint8_t> from(CaptureBytes, 3);
    std::vector<std::uint8_t> to(CaptureBytes, 1);
    double copy = 0.0;
    for (int round = 0; round < 10; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), CaptureBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        copy = round == 0 ? took : std::min(copy, took);
    }
    return copy;
}

// Captures `displayId` through the service, waiting for each result on this
// thread, with the time of a plain copy of its bytes from the same run beside
// it ("copy_ms", "times_copy").
void RunDisplayCaptures(benchmark::State& state, const std::string& displayId)
{
    const double copy = FastestFrameCopyMs();
    Tovalin::Dispatcher dispatcher;
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    dispatcher.SetWakeCallback([&] {
        std::lock_guard lock(mutex);
        woken = true;
        wake.notify_all();
    });
    Tovalin::Platform::Win32::Win32DesktopCapture service(dispatcher.GetHandle());
    Tovalin::DesktopCaptureRequest request;
    request.Kind = Tovalin::DesktopCaptureKind::Display;
    request.DisplayId = displayId;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::optional<Tovalin::DesktopCaptureResult> result;
        Tovalin::AsyncOperation operation
            = service.CaptureAsync(request, [&](Tovalin::DesktopCaptureResult delivered) { result = std::move(delivered); });
        while (!result) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return woken; });
            woken = false;
            lock.unlock();
            dispatcher.ProcessQueue();
        }
        if (result->Status != Tovalin::DesktopCaptureStatus::Succeeded) {
            state.SkipWithError("capture failed");
            break;
        }
        benchmark::DoNotOptimize(result->Image->GetPixels());
    }
    const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dispatcher.SetWakeCallback({});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(CaptureBytes));
    state.counters["copy_ms"] = copy;
    if (state.iterations() > 0 && copy > 0.0)
        state.counters["times_copy"] = total / static_cast<double>(state.iterations()) / copy;
}

void BM_CaptureDisplay4K(benchmark::State& state)
{
    CaptureScene scene;
    RunDisplayCaptures(state, "\\\\.\\DISPLAY1");
}
BENCHMARK(BM_CaptureDisplay4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: copying the same bytes once into memory already at hand.
void BM_CaptureDisplay4KMemcpyBaseline(benchmark::State& state)
{
    CaptureScene scene;
    std::vector<std::uint8_t> target(CaptureBytes, 1);
    for (auto _ : state) {
        std::memcpy(target.data(), scene.pixels.data(), CaptureBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(CaptureBytes));
}
BENCHMARK(BM_CaptureDisplay4KMemcpyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same capture of a 4K X desktop whose root shows a full-screen window
// of varied pixels. The server must be there before
// the layer first looks for a desktop: run it alone
// (--benchmark_filter=CaptureDisplay4KOnX).
void BM_CaptureDisplay4KOnX(benchmark::State& state)
{
    static Tovalin::Testing::XvfbServer* const server = [] {
        auto* started = new Tovalin::Testing::XvfbServer(CaptureWidth, CaptureHeight);
        setenv("DISPLAY", started->Display().c_str(), 1);
        setenv("TOVALIN_COMPAT_DESKTOP", "x11", 1);
        return started;
    }();
    if (!Win32Compat::Internal::DesktopBridge::Connected()) {
        state.SkipWithError("the layer took the virtual desktop; run this benchmark alone");
        return;
    }
    // Another client's window covers the root with varied pixels, in bands
    // small enough for one request each.
    xcb_connection_t* client = server->Connect();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(client)).data;
    const xcb_window_t window = xcb_generate_id(client);
    const std::uint32_t values[] = { screen->black_pixel, 1 };
    xcb_create_window(client, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, CaptureWidth, CaptureHeight, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(client, window);
    const xcb_gcontext_t gc = xcb_generate_id(client);
    xcb_create_gc(client, gc, window, 0, nullptr);
    constexpr int bandRows = 16;
    std::vector<std::uint8_t> band(static_cast<std::size_t>(CaptureWidth) * bandRows * 4);
    for (int top = 0; top < CaptureHeight; top += bandRows) {
        for (std::size_t i = 0; i < band.size(); ++i)
            band[i] = static_cast<std::uint8_t>(i * 7 + top);
        xcb_put_image(client, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, CaptureWidth, bandRows, 0,
            static_cast<std::int16_t>(top), 0, screen->root_depth, static_cast<std::uint32_t>(band.size()),
            band.data());
    }
    std::free(xcb_get_input_focus_reply(client, xcb_get_input_focus(client), nullptr));

    std::string displayId;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM found) -> BOOL {
            MONITORINFOEXW info {};
            info.cbSize = sizeof(info);
            if (!GetMonitorInfoW(monitor, &info))
                return TRUE;
            std::string& id = *reinterpret_cast<std::string*>(found);
            for (const char16_t* c = info.szDevice; *c != 0; ++c)
                id.push_back(static_cast<char>(*c));
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&displayId));

    RunDisplayCaptures(state, displayId);
    xcb_disconnect(client);
}
BENCHMARK(BM_CaptureDisplay4KOnX)->Unit(benchmark::kMillisecond)->UseRealTime();

// A small GDI call (a memory DC made and deleted) on one thread while
// another makes and drops 4K DIB sections as captures do, each a recycled
// frame-sized block zeroed again; arg 0 is the same call alone, the
// baseline. The section's memory is made outside GDI's lock, so the call
// does not wait for the zeroing.
void BM_GdiCallBesideCaptureSections(benchmark::State& state)
{
    CaptureScene scene;
    std::atomic<bool> stop { false };
    std::thread sections;
    if (state.range(0) != 0) {
        sections = std::thread([&stop] {
            BITMAPINFO info {};
            info.bmiHeader = { sizeof(BITMAPINFOHEADER), CaptureWidth, -CaptureHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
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
        const auto start = std::chrono::steady_clock::now();
        HDC memory = CreateCompatibleDC(nullptr);
        DeleteDC(memory);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        longest = std::max(longest, took.count());
        held += took.count() > 1.0 ? 1 : 0;
    }
    stop.store(true);
    if (sections.joinable())
        sections.join();
    state.counters["longest_ms"] = longest;
    // Calls held up for more than a millisecond.
    state.counters["held"] = static_cast<double>(held);
}
BENCHMARK(BM_GdiCallBesideCaptureSections)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
