/*
 * Measures the cost of carrying mouse moves from injection to a desktop pointer subscriber, beside
 * a plain locked queue as the yardstick. Both benchmarks handle the same number of moves per
 * iteration, so their item rates compare directly. In the first, each injected move is followed by
 * a drain of this thread's message queue, and the subscriber's count must match the number
 * injected by the end.
 */
#include "bench/HeapCounter.h"
#include "tovalin/win32/Win32DesktopPointerService.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <mutex>

namespace Tovalin {
namespace {

constexpr int kPointerMovesPerRun = 10000;

// Empties the calling thread's message queue and returns without waiting, so it must run on the
// thread that subscribed.
void RunPendingPointerDrains()
{
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// One move as the mouse makes it: through the hook thread's low-level hook,
// queued, drained on this (UI) thread and handed to the subscriber. Reports
// the heap allocations per move.
void InjectedMovesToDesktopPointerSubscriber(benchmark::State& state)
{
    Win32Compat::Testing::ResetState();
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    std::shared_ptr<IDesktopPointerService> service = Platform::Win32::CreateWin32DesktopPointerService();
    std::int64_t received = 0;
    DesktopPointerSubscribeResult subscribed
        = service->Subscribe([&received](const DesktopPointerEvent&) { ++received; });
    if (subscribed.Status != 0) {
        state.SkipWithError("the desktop pointer service did not start");
        return;
    }
    RunPendingPointerDrains();
    // Warm-up: the first moves settle what the path keeps for reuse.
    for (LONG x = 0; x < 16; ++x) {
        Win32Compat::Testing::InjectMouseMove(x, 10);
        RunPendingPointerDrains();
    }
    // Drops the warm-up deliveries, since the closing check compares this count with timed moves
    // alone.
    received = 0;
    std::size_t allocations = 0;
    std::int64_t moves = 0;
    for (auto _ : state) {
        const Bench::HeapCount before = Bench::CurrentHeapCount();
        for (int i = 0; i < kPointerMovesPerRun; ++i) {
            // The mask cycles x through 100 to 355: i = 255 gives 355 and i = 256 gives 100 again,
            // so no two successive moves share a position.
            Win32Compat::Testing::InjectMouseMove(100 + (i & 255), 200);
            RunPendingPointerDrains();
        }
        allocations += (Bench::CurrentHeapCount() - before).Allocations;
        moves += kPointerMovesPerRun;
    }
    if (received != moves)
        state.SkipWithError("a move did not reach the subscriber");
    state.SetItemsProcessed(moves);
    // With 5000 allocations over 10000 moves this reports 0.5; the zero test avoids dividing when
    // no iteration ran.
    state.counters["allocations_per_move"]
        = benchmark::Counter(moves == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(moves));
    subscribed.Subscription.Reset();
    Win32Compat::Testing::ResetState();
}
BENCHMARK(InjectedMovesToDesktopPointerSubscriber)->Unit(benchmark::kMicrosecond);

// Baseline: the same number of 32-byte events through a mutex-guarded queue,
// pushed and popped on one thread.
void MutexGuardedQueuePushAndPop(benchmark::State& state)
{
    // Four 4-byte fields and two 8-byte ones make 32 bytes without padding.
    struct Entry {
        std::int32_t kind = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t button = 0;
        std::int64_t timestamp = 0;
        std::uint64_t sequence = 0;
    };
    std::mutex mutex;
    std::deque<Entry> queue;
    std::int64_t checksum = 0;
    std::int64_t moves = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPointerMovesPerRun; ++i) {
            {
                // The inner block releases the mutex before the pop locks it again; std::mutex is
                // not recursive.
                std::lock_guard lock(mutex);
                queue.push_back(Entry { 0, 100 + (i & 255), 200, 0, i, static_cast<std::uint64_t>(i) });
            }
            std::lock_guard lock(mutex);
            checksum += queue.front().x;
            queue.pop_front();
        }
        moves += kPointerMovesPerRun;
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(moves);
}
BENCHMARK(MutexGuardedQueuePushAndPop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Tovalin
