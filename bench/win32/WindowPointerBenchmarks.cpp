// 1,000 mouse moves injected as hardware input, each taken from the queue and
// translated by the window procedure into a frame for a framework window's
// pointer handler, beside the same 1,000 frames handed to that handler by the
// fake backend of the tests. The ratio is what the native path adds to the
// framework's own pointer processing.

#include "tests/support/WindowTestApplication.h"
#include "tovalin/win32/Win32WindowBackend.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/presentation/WindowPlatformState.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {
namespace {

constexpr int PointerBenchMoves = 1000;

// A framework window on the fake platform; its session's pointer handler is
// the one both paths feed.
struct PointerBenchScene {
    PointerBenchScene()
    {
        window = std::make_shared<Window>();
        window->Show(false);
        app.RunPosted();
        handler = Testing::WindowTestApplication::BackendOf(*window).pointerHandler;
    }
    ~PointerBenchScene()
    {
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window;
    std::function<void(const PointerInputFrame&)> handler;
};

void PointerBenchPump()
{
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

void BM_Win32PointerInjectedMoves1000(benchmark::State& state)
{
    Win32Compat::Testing::ResetState();
    {
        PointerBenchScene scene;
        const WindowPlatformState options;
        Platform::Win32::Win32WindowBackend backend(options, {}, nullptr, nullptr, nullptr);
        backend.SetPointerInputHandler(scene.handler);
        ShowWindow(backend.GetHandle(), SW_SHOWNA);
        PointerBenchPump();
        POINT origin { 0, 0 };
        ClientToScreen(backend.GetHandle(), &origin);
        for (auto _ : state) {
            for (int move = 0; move < PointerBenchMoves; ++move) {
                // Each move is taken before the next comes, so none is folded.
                Win32Compat::Testing::InjectMouseMove(origin.x + 10 + (move & 63), origin.y + 10 + (move & 1));
                PointerBenchPump();
            }
        }
        state.SetItemsProcessed(state.iterations() * PointerBenchMoves);
        backend.SetPointerInputHandler({});
    }
    Win32Compat::Testing::ResetState();
}
BENCHMARK(BM_Win32PointerInjectedMoves1000)->Unit(benchmark::kMicrosecond);

void BM_FakeBackendPointerFrames1000(benchmark::State& state)
{
    PointerBenchScene scene;
    Testing::FakeWindowBackend& backend = Testing::WindowTestApplication::BackendOf(*scene.window);
    PointerInputPoint point;
    point.pointerId = 1;
    point.isPrimary = true;
    PointerInputFrame frame;
    frame.header.deviceHandle = reinterpret_cast<void*>(std::uintptr_t { 1 });
    frame.header.deviceId = 1;
    frame.points = &point;
    frame.count = 1;
    for (auto _ : state) {
        for (int move = 0; move < PointerBenchMoves; ++move) {
            frame.header.timestamp += 1000;
            point.position = Point { 10.0 + (move & 63), 10.0 + (move & 1) };
            backend.SendPointerFrame(frame);
        }
    }
    state.SetItemsProcessed(state.iterations() * PointerBenchMoves);
}
BENCHMARK(BM_FakeBackendPointerFrames1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
