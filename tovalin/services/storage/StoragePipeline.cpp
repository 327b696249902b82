/*
 * Supplies the work queues that storage operations run on, the fixed results for operations that
 * are cancelled, rejected or faulted, and the relay that carries transfer progress to a
 * dispatcher. The queues differ only in capacity, and each has its own thread, so a long job in
 * one does not hold up another.
 */
#include "tovalin/services/storage/StoragePipeline.h"

namespace Tovalin::Internal {

namespace {

constexpr std::int64_t StorageWorkerIdleTimeoutMs = 30000;

WorkQueue::Options StorageQueueOptions(std::uint64_t capacity)
{
    WorkQueue::Options options;
    // One thread runs a queue's work one piece at a time. Work that waits for other work on its
    // own queue would therefore never finish.
    options.maximumThreads = 1;
    options.capacity = capacity;
    options.idleTimeoutMs = StorageWorkerIdleTimeoutMs;
    // A full queue refuses new work instead of blocking the caller, which must handle the refusal;
    // StorageQueueFullResult is the result that describes it.
    options.overflowPolicy = WorkQueueOverflowPolicy::Reject;
    return options;
}

} // namespace

// Function-local statics: made on first use, a throwing construction is
// retried on the next call, and they close in reverse order at exit.
WorkQueue& StorageItemQueue()
{
    static WorkQueue queue(StorageQueueOptions(256));
    return queue;
}

WorkQueue& StorageDataTransferQueue()
{
    static WorkQueue queue(StorageQueueOptions(96));
    return queue;
}

WorkQueue& StorageBytesQueue()
{
    static WorkQueue queue(StorageQueueOptions(4));
    return queue;
}

WorkQueue& StorageReadBytesQueue()
{
    static WorkQueue queue(StorageQueueOptions(16));
    return queue;
}

WorkQueue& StorageWriteBytesQueue()
{
    static WorkQueue queue(StorageQueueOptions(2));
    return queue;
}

WorkQueue& StorageTransferQueue()
{
    static WorkQueue queue(StorageQueueOptions(32));
    return queue;
}

WorkQueue& StorageTraversalQueue()
{
    static WorkQueue queue(StorageQueueOptions(8));
    return queue;
}

StorageOperationResult StorageCancelledResult()
{
    return {StorageStatus::Cancelled, "The storage operation was cancelled."};
}

StorageOperationResult StorageQueueFullResult()
{
    return {StorageStatus::LimitExceeded, "The storage work queue has no available capacity."};
}

StorageOperationResult StorageFaultedResult()
{
    return {StorageStatus::Failed, "The storage operation failed with an exception."};
}

// PartialSuccess counts as Completed, so the result itself must be read to learn that something
// was left out. LimitExceeded, as in a full queue, ends as Failed.
AsyncOperationStatus ImmediateCompletionStatus(StorageStatus status) noexcept
{
    switch (status) {
    case StorageStatus::Success:
    case StorageStatus::PartialSuccess:
        return AsyncOperationStatus::Completed;
    case StorageStatus::Cancelled:
        return AsyncOperationStatus::Cancelled;
    default:
        return AsyncOperationStatus::Failed;
    }
}

// With no handler the returned sink is empty too, so test it before calling.
StorageTransferProgressHandler MakeTransferProgressSink(DispatcherHandle dispatcher, CancellationToken cancellation,
    StorageTransferProgressHandler progress)
{
    if (!progress)
        return {};
    // Shared, so that reports already posted can outlive the transfer's work.
    auto holder = std::make_shared<const StorageTransferProgressHandler>(std::move(progress));
    return [dispatcher = std::move(dispatcher), cancellation, holder](const StorageTransferProgress& report) {
        try {
            // The report is copied because the reference may be gone when the dispatcher runs
            // this. Cancellation is tested at delivery, so reports posted before a cancel but not
            // yet run are dropped as well.
            dispatcher.Post([cancellation, holder, report] {
                if (cancellation.IsCancellationRequested())
                    return;
                (*holder)(report);
            });
        } catch (...) {
            // A lost report costs nothing; the transfer must go on.
        }
    };
}

} // namespace Tovalin::Internal
