/*
 * Measures how long an injected key press takes to come back as a dispatched WM_HOTKEY, and sets
 * it against the same trip for a plain xcb client. One connection injects the presses, a second
 * holds its own key grab, and the window registered through the Win32 layer counts its messages in
 * a global. Both grabs must be in place before the first press, because each sample waits for its
 * press to arrive. The results are reported as counters holding the two medians and their ratio.
 */
#include "bench/BenchX11Desktop.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace Tovalin {
namespace {

constexpr int kHotKeyPresses = 1000;
// The test server's keycodes (evdev + 8): F9 for the layer's hot key, F10
// for the bare client's grab.
constexpr xcb_keycode_t kHotKeyKeycode = 75;
constexpr xcb_keycode_t kBareKeycode = 76;
// Has to name the same key as kHotKeyKeycode, since the press is injected by keycode but
// registered by virtual key.
constexpr UINT kHotKeyVirtualKey = 0x78;

// A plain int is enough: the procedure that raises it runs inside this thread's own
// DispatchMessageW.
int x11HotKeysDispatched = 0;

LRESULT X11HotKeyBenchmarkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HOTKEY)
        ++x11HotKeysDispatched;
    return DefWindowProcW(window, message, wParam, lParam);
}

void PressAndRelease(xcb_connection_t* injector, xcb_keycode_t keycode)
{
    xcb_test_fake_input(injector, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(injector, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // xcb only queues requests, so without the flush the press could sit in the buffer while the
    // caller waits for it.
    xcb_flush(injector);
}

// An XTEST key press until the layer's WM_HOTKEY is dispatched on this
// thread, beside the same press awaited as a bare xcb event by a client
// that grabbed its key. Medians of 1,000 presses each, interleaved.
void X11HotKeyPressToDispatch(benchmark::State& state)
{
    Testing::XvfbServer* const server = Bench::X11BenchDesktop(state);
    if (server == nullptr)
        return;
    xcb_connection_t* injector = server->Connect();
    xcb_connection_t* bare = server->Connect();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(bare)).data->root;
    // The checked request waits for the server's answer, so the grab is active, or known to have
    // failed, before any key is injected.
    xcb_generic_error_t* grabError = xcb_request_check(bare,
        xcb_grab_key_checked(bare, 0, root, 0, kBareKeycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = &X11HotKeyBenchmarkProcedure;
    windowClass.lpszClassName = u"X11HotKeyBenchmark";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(
        0, u"X11HotKeyBenchmark", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const bool registered = RegisterHotKey(window, 1, 0, kHotKeyVirtualKey) != FALSE;
    if (grabError != nullptr || !registered) {
        // Null when only RegisterHotKey failed, which free accepts.
        std::free(grabError);
        state.SkipWithError("a key could not be grabbed");
    } else {
        std::vector<double> layer;
        std::vector<double> raw;
        for (auto _ : state) {
            layer.clear();
            raw.clear();
            for (int i = 0; i < kHotKeyPresses; ++i) {
                // The wait ends once the count passes this snapshot: from 5, the first WM_HOTKEY
                // makes it 6.
                const int before = x11HotKeysDispatched;
                auto started = std::chrono::steady_clock::now();
                PressAndRelease(injector, kHotKeyKeycode);
                while (x11HotKeysDispatched == before) {
                    MSG message {};
                    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                        DispatchMessageW(&message);
                }
                layer.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());

                started = std::chrono::steady_clock::now();
                PressAndRelease(injector, kBareKeycode);
                for (;;) {
                    xcb_generic_event_t* event = xcb_wait_for_event(bare);
                    // The mask drops the bit that marks events sent by SendEvent. Other events,
                    // such as the release left over from the previous round, are freed and
                    // skipped; null means the connection failed and ends the wait.
                    const bool pressed = event != nullptr && (event->response_type & 0x7F) == XCB_KEY_PRESS;
                    std::free(event);
                    if (pressed || event == nullptr)
                        break;
                }
                raw.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
            }
        }
        const double layerMedian = Bench::X11BenchMedian(layer);
        const double rawMedian = Bench::X11BenchMedian(raw);
        state.counters["hotkey_median_us"] = layerMedian;
        state.counters["bare_xcb_median_us"] = rawMedian;
        // Medians of 60 and 20 microseconds give 3; a zero bare median gives 0 instead of a
        // division by zero.
        state.counters["ratio"] = rawMedian > 0 ? layerMedian / rawMedian : 0;
    }
    UnregisterHotKey(window, 1);
    DestroyWindow(window);
    xcb_disconnect(bare);
    xcb_disconnect(injector);
}

// One iteration already holds all the presses, and its own time covers both kinds together.
BENCHMARK(X11HotKeyPressToDispatch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovalin
