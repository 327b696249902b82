// 1,000 mouse moves injected as hardware input, each taken from the queue and
// translated by the window procedure into a frame for the pointer handler,
// beside the same 1,000 frames handed to the handler by the fake backend of
// the tests. The ratio is what the native path costs over the handler itself.

#include "tests/support/FakeWindowBackend.h"
#include "tovalin/platform/win32/Win32WindowBackend.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/presentation/WindowPlatformState.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int PointerBenchMoves = 1000;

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
        const Tovalin::WindowPlatformState options;
        Tovalin::Platform::Win32::Win32WindowBackend backend(options, {}, nullptr, nullptr, nullptr);
        std::int64_t received = 0;
        backend.SetPointerInputHandler([&](const Tovalin::PointerInputFrame& frame) { received += frame.count; });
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
        benchmark::DoNotOptimize(received);
        state.SetItemsProcessed(state.iterations() * PointerBenchMoves);
    }
    Win32Compat::Testing::ResetState();
}
BENCHMARK(BM_Win32PointerInjectedMoves1000)->Unit(benchmark::kMicrosecond);

void BM_FakeBackendPointerFrames1000(benchmark::State& state)
{
    Tovalin::Testing::FakeWindowBackend backend;
    std::int64_t received = 0;
    backend.SetPointerInputHandler([&](const Tovalin::PointerInputFrame& frame) { received += frame.count; });
    Tovalin::PointerInputPoint point;
    point.pointerId = 1;
    point.isPrimary = true;
    Tovalin::PointerInputFrame frame;
    frame.header.deviceId = 1;
    frame.points = &point;
    frame.count = 1;
    for (auto _ : state) {
        for (int move = 0; move < PointerBenchMoves; ++move) {
            point.position = Tovalin::Point { 10.0 + (move & 63), 10.0 + (move & 1) };
            backend.SendPointerFrame(frame);
        }
    }
    benchmark::DoNotOptimize(received);
    state.SetItemsProcessed(state.iterations() * PointerBenchMoves);
}
BENCHMARK(BM_FakeBackendPointerFrames1000)->Unit(benchmark::kMicrosecond);

} // namespace
