#pragma once

#include "tovalin/runtime/WorkItem.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

enum class WorkQueueOverflowPolicy : std::int32_t {
    Reject = 0,
    // Any value other than Reject behaves as DropOldest.
    DropOldest = 1,
};

// A bounded FIFO of work items served by a small pool of worker threads that
// start on demand, retire after an idle timeout and are joined on close.
class WorkQueue {
public:
    struct Options {
        // 0: the hardware concurrency minus one, at least 1 and at most 4.
        std::uint64_t maximumThreads = 0;
        // Queued (not yet running) items; 0 becomes 1.
        std::uint64_t capacity = 0;
        // Negative becomes 0; 0 means workers never retire.
        std::int64_t idleTimeoutMs = 0;
        WorkQueueOverflowPolicy overflowPolicy = WorkQueueOverflowPolicy::Reject;
    };

    static Options NormalizeOptions(Options options, unsigned hardwareConcurrency) noexcept;

    explicit WorkQueue(Options options);
    WorkQueue(WorkQueue&& other) noexcept = default;
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;
    WorkQueue& operator=(WorkQueue&&) = delete;
    ~WorkQueue();

    // Always takes ownership: the item is queued, or rejected and deleted, before this returns.
    void Enqueue(std::unique_ptr<Internal::WorkItem> item);

    // Takes out the queued items whose operation was cancelled and runs them
    // at once on the calling thread, so that they report it; they no longer
    // count against the capacity. Running items are left to end on their own.
    void WithdrawCancelled();

    // Cancels running and queued work, runs the queued items (they report
    // cancellation) and joins the workers. Later enqueues are rejected.
    void Close();

    std::uint64_t GetLiveThreadCount() const;

    class Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace Tovalin
