#pragma once

// The road every storage operation travels: its work runs on one of seven
// process-wide queues (one worker thread each), and its result comes back
// through the caller's dispatcher, exactly once and never inside the call.

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/runtime/WorkQueue.h"
#include "tovalin/services/storage/StorageResult.h"
#include "tovalin/services/storage/StorageTransferOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Tovalin::Internal {

// Each queue is made on first use; all run one worker that retires after
// 30 s idle and refuse new work while their capacity of waiting items is
// taken. Capacities: item 256, data transfer 96, bytes 4, read bytes 16,
// write bytes 2, transfer 32, traversal 8.
WorkQueue& StorageItemQueue();
WorkQueue& StorageDataTransferQueue();
WorkQueue& StorageBytesQueue();
WorkQueue& StorageReadBytesQueue();
WorkQueue& StorageWriteBytesQueue();
WorkQueue& StorageTransferQueue();
WorkQueue& StorageTraversalQueue();

// What the caller sees when its work produced no result of its own.
StorageOperationResult StorageCancelledResult();
StorageOperationResult StorageQueueFullResult();
StorageOperationResult StorageFaultedResult();

// The result that stands for a work outcome other than a produced value.
template <typename R>
R ResultWithoutValue(BackgroundWorkResultKind kind, WorkItemRejectReason reason)
{
    StorageOperationResult reported;
    if (kind == BackgroundWorkResultKind::Cancelled
        || (kind == BackgroundWorkResultKind::Rejected && reason == WorkItemRejectReason::QueueClosed))
        reported = StorageCancelledResult();
    else if (kind == BackgroundWorkResultKind::Rejected)
        reported = StorageQueueFullResult();
    else
        reported = StorageFaultedResult();
    R result {};
    result.status = reported.status;
    result.message = std::move(reported.message);
    return result;
}

// Runs `work` (called with the operation's CancellationToken, returning R)
// on `queue` and hands its result to `callback` on the dispatcher's thread.
// A work that returns Cancelled ends the operation as cancelled (its own
// message is dropped); a work that throws reports a fixed failure, never
// the exception's text.
template <typename R, typename Work>
AsyncOperation PostStorageWork(WorkQueue& queue, const DispatcherHandle& dispatcher, Work work,
    std::function<void(R)> callback)
{
    auto storageWork = [work = std::move(work)](CancellationToken token) mutable -> R {
        R result = work(token);
        if (result.status == StorageStatus::Cancelled)
            throw OperationCancelledException();
        return result;
    };
    auto deliver = [callback = std::move(callback)](BackgroundWorkResult<R> outcome) {
        if (!callback)
            return;
        if (outcome.kind == BackgroundWorkResultKind::Completed && outcome.value)
            callback(std::move(*outcome.value));
        else
            callback(ResultWithoutValue<R>(outcome.kind, outcome.rejectReason));
    };
    return EnqueueBackgroundWork(queue, dispatcher, std::move(storageWork), std::move(deliver));
}

AsyncOperationStatus ImmediateCompletionStatus(StorageStatus status) noexcept;

// Answers a request whose result is known without file-system work, on a
// later turn of the dispatcher's loop.
template <typename R>
AsyncOperation CompleteImmediately(const DispatcherHandle& dispatcher, R result, std::function<void(R)> callback)
{
    AsyncOperationCompleter completer = AsyncOperationState::Create(dispatcher);
    AsyncOperation operation = completer.GetOperation();
    const AsyncOperationStatus status = ImmediateCompletionStatus(result.status);
    std::function<void()> invoker;
    if (callback) {
        struct Delivery {
            R result;
            std::function<void(R)> callback;
        };
        auto delivery = std::make_shared<Delivery>(Delivery {std::move(result), std::move(callback)});
        invoker = [delivery] { delivery->callback(std::move(delivery->result)); };
    }
    completer.Complete(status, std::move(invoker));
    return operation;
}

// The progress sink a transfer's work calls on its worker thread: each
// report is posted to the dispatcher and shown there unless the operation
// was cancelled by then. Empty when the caller gave no progress callback.
StorageTransferProgressHandler MakeTransferProgressSink(DispatcherHandle dispatcher, CancellationToken cancellation,
    StorageTransferProgressHandler progress);

} // namespace Tovalin::Internal
