/*
 * Measures two costs of the Win32 message layer, each beside a minimal reference built from plain
 * system primitives. The first pair posts and takes messages on one thread; the second makes
 * blocking round trips to another thread. Handlers on both sides add their argument to one shared
 * sink, so the work per message is alike. The sink is a plain integer, which holds because a
 * benchmark's second thread is joined before the next benchmark starts.
 */
#include "tovalin/platform/win32/compat/Windows.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

// One million messages per iteration, in batches that stay below the
// window manager's queue quota.
constexpr int MessagesPerIteration = 1'000'000;
constexpr int MessagesPerBatch = 1'000;

std::uint64_t benchSink = 0;

// Answers WM_USER with wParam + 1, so 41 gives 42, the same answer the condition variable
// reference computes. Everything else must reach DefWindowProcW: a zero answer to WM_NCCREATE, for
// one, would make window creation fail.
LRESULT CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER) {
        benchSink += wParam;
        return static_cast<LRESULT>(wParam + 1);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

ATOM BenchClass()
{
    // A class name can be registered only once per module, so the static keeps the atom for every
    // later window, whichever thread asks first.
    static const ATOM atom = [] {
        WNDCLASSEXW description {};
        description.cbSize = sizeof(description);
        description.lpfnWndProc = &CountingProcedure;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = u"Tovalin.Bench.Messages";
        return RegisterClassExW(&description);
    }();
    return atom;
}

HWND CreateBenchWindow()
{
    // A message-only window: it is never shown, and its messages go to the queue of the thread
    // that creates it.
    return CreateWindowExW(0, MAKEINTATOM(BenchClass()), u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
        GetModuleHandleW(nullptr), nullptr);
}

void BM_Win32PostGetDispatch(benchmark::State& state)
{
    HWND window = CreateBenchWindow();
    MSG message {};
    for (auto _ : state) {
        for (int batch = 0; batch < MessagesPerIteration / MessagesPerBatch; ++batch) {
            for (int i = 0; i < MessagesPerBatch; ++i)
                PostMessageW(window, WM_USER, static_cast<WPARAM>(i), 0);
            // Takes exactly as many messages as were posted, because GetMessageW blocks on an
            // empty queue. One batch adds 0 + 1 + ... + 999 = 499,500 to the sink.
            for (int i = 0; i < MessagesPerBatch; ++i) {
                GetMessageW(&message, nullptr, 0, 0);
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    DestroyWindow(window);
    state.SetItemsProcessed(state.iterations() * MessagesPerIteration);
}
BENCHMARK(BM_Win32PostGetDispatch)->Unit(benchmark::kMillisecond);

// The reference: the least a wakeable queue does, a mutex-guarded deque
// whose consumer sleeps on an eventfd that a post to an empty queue signals.
class EventFdQueue {
public:
    struct Item {
        void (*handler)(std::uintptr_t);
        std::uintptr_t argument;
    };

    EventFdQueue()
        : descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~EventFdQueue() { close(descriptor); }

    void Post(Item item)
    {
        bool wasEmpty = false;
        {
            std::lock_guard lock(mutex);
            wasEmpty = items.empty();
            items.push_back(item);
        }
        // The consumer sleeps only after finding the queue empty, so only the post that ends that
        // state has to signal. A batch of 1,000 posts therefore writes once.
        if (wasEmpty) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(descriptor, &one, sizeof(one));
        }
    }

    Item Take()
    {
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (!items.empty()) {
                    const Item item = items.front();
                    items.pop_front();
                    return item;
                }
            }
            // A post that lands between the unlock and this poll leaves the eventfd readable, so
            // the wakeup is not lost. The read resets the counter, and the loop then checks the
            // queue again, so a stale signal costs one extra turn. In the benchmark the queue is
            // filled before it is emptied, and this part is not reached.
            pollfd entry { descriptor, POLLIN, 0 };
            poll(&entry, 1, -1);
            std::uint64_t value = 0;
            [[maybe_unused]] const ssize_t drained = read(descriptor, &value, sizeof(value));
        }
    }

private:
    int descriptor;
    std::mutex mutex;
    std::deque<Item> items;
};

void CountItem(std::uintptr_t argument)
{
    benchSink += argument;
}

void BM_EventFdQueuePostTakeCall(benchmark::State& state)
{
    EventFdQueue queue;
    for (auto _ : state) {
        for (int batch = 0; batch < MessagesPerIteration / MessagesPerBatch; ++batch) {
            for (int i = 0; i < MessagesPerBatch; ++i)
                queue.Post({ &CountItem, static_cast<std::uintptr_t>(i) });
            for (int i = 0; i < MessagesPerBatch; ++i) {
                const EventFdQueue::Item item = queue.Take();
                item.handler(item.argument);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * MessagesPerIteration);
}
BENCHMARK(BM_EventFdQueuePostTakeCall)->Unit(benchmark::kMillisecond);

constexpr int RoundTripsPerIteration = 10'000;

void BM_Win32CrossThreadSendMessage(benchmark::State& state)
{
    std::promise<std::pair<HWND, DWORD>> created;
    // The window is created on this thread because sent messages run on the thread that owns the
    // window. The promise is set only after that, so the sender cannot start too early.
    std::thread owner([&] {
        HWND window = CreateBenchWindow();
        created.set_value({ window, GetCurrentThreadId() });
        MSG message {};
        // GetMessageW runs messages sent from other threads inside itself, without returning them.
        // It returns 0 for WM_QUIT, which ends the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        DestroyWindow(window);
    });
    const auto [window, ownerThread] = created.get_future().get();
    for (auto _ : state) {
        for (int i = 0; i < RoundTripsPerIteration; ++i)
            benchmark::DoNotOptimize(SendMessageW(window, WM_USER, static_cast<WPARAM>(i), 0));
    }
    // PostQuitMessage would reach only the calling thread's queue, so the quit message is posted
    // to the owner by its thread id.
    PostThreadMessageW(ownerThread, WM_QUIT, 0, 0);
    owner.join();
    state.SetItemsProcessed(state.iterations() * RoundTripsPerIteration);
}
BENCHMARK(BM_Win32CrossThreadSendMessage)->Unit(benchmark::kMillisecond);

// The reference: the same round trips as a request and an answer handed
// between the two threads under one mutex and two condition variables.
void BM_ConditionVariablePingPong(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable requestReady;
    std::condition_variable answerReady;
    bool hasRequest = false;
    bool hasAnswer = false;
    bool stop = false;
    std::uintptr_t request = 0;
    std::uintptr_t answer = 0;
    std::thread owner([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            // Waiting releases the mutex, which lets the other side write its request. The flags,
            // not the notifications, carry the state, so a spurious wakeup does no harm.
            requestReady.wait(lock, [&] { return hasRequest || stop; });
            if (stop)
                return;
            hasRequest = false;
            benchSink += request;
            answer = request + 1;
            hasAnswer = true;
            answerReady.notify_one();
        }
    });
    for (auto _ : state) {
        for (int i = 0; i < RoundTripsPerIteration; ++i) {
            std::unique_lock lock(mutex);
            request = static_cast<std::uintptr_t>(i);
            hasRequest = true;
            requestReady.notify_one();
            answerReady.wait(lock, [&] { return hasAnswer; });
            hasAnswer = false;
            benchmark::DoNotOptimize(answer);
        }
    }
    {
        // Set under the mutex, so the owner cannot test the flag, miss the notification and then
        // sleep forever.
        std::lock_guard lock(mutex);
        stop = true;
    }
    requestReady.notify_one();
    owner.join();
    state.SetItemsProcessed(state.iterations() * RoundTripsPerIteration);
}
BENCHMARK(BM_ConditionVariablePingPong)->Unit(benchmark::kMillisecond);

} // namespace
