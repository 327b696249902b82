#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/runtime/WorkItem.h"
#include "tovalin/runtime/WorkQueue.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace Tovalin {

enum class BackgroundWorkResultKind : std::int32_t {
    Completed = 0,
    Cancelled = 1,
    Failed = 2,
    Rejected = 3,
};

template <typename T>
struct BackgroundWorkResult {
    BackgroundWorkResultKind kind = BackgroundWorkResultKind::Completed;
    WorkItemRejectReason rejectReason = WorkItemRejectReason::QueueFull; // meaningful for Rejected
    std::optional<T> value;                                              // present only for Completed
    std::exception_ptr error;                                            // set for Failed by a throwing work function
};

namespace Internal {

// Runs a work function (called with a CancellationToken, returning T) on a
// worker and delivers its outcome to the deliver function (called with a
// BackgroundWorkResult<T>) on the operation's dispatcher thread.
template <typename Work, typename DeliverFunction, typename T>
class BackgroundWorkItem final : public WorkItem {
public:
    BackgroundWorkItem(AsyncOperationCompleter completer, Work work, DeliverFunction deliver)
        : WorkItem(std::move(completer)), m_work(std::move(work)), m_deliver(std::move(deliver))
    {
    }

    void Run() noexcept override
    {
        BackgroundWorkResult<T> result;
        const AsyncOperationStatus status = RunWork(result);
        try {
            Deliver(status, std::move(result));
        } catch (const OperationCancelledException&) {
            DeliverAfterFailedDelivery(AsyncOperationStatus::Cancelled, BackgroundWorkResultKind::Cancelled, nullptr);
        } catch (...) {
            DeliverAfterFailedDelivery(AsyncOperationStatus::Failed, BackgroundWorkResultKind::Failed,
                                       std::current_exception());
        }
    }

    void Reject(WorkItemRejectReason reason) noexcept override
    {
        BackgroundWorkResult<T> result;
        result.kind = BackgroundWorkResultKind::Rejected;
        result.rejectReason = reason;
        try {
            Deliver(AsyncOperationStatus::Failed, std::move(result));
        } catch (...) {
            // Nothing more can be reported; the operation counts as completed.
        }
    }

    void Deliver(AsyncOperationStatus status, BackgroundWorkResult<T> result)
    {
        struct Delivery {
            DeliverFunction deliver;
            BackgroundWorkResult<T> result;
        };
        // The deliver function is moved, not copied: it may own the caller's
        // callback, which must be destroyed with the delivery on the
        // dispatcher thread, never with this item on a worker.
        std::function<void()> invoker;
        try {
            auto delivery = std::make_shared<Delivery>(Delivery{std::move(m_deliver), std::move(result)});
            invoker = [delivery] { delivery->deliver(std::move(delivery->result)); };
        } catch (...) {
            m_completer.Complete(AsyncOperationStatus::Failed, nullptr);
            return;
        }
        m_completer.Complete(status, std::move(invoker));
    }

private:
    AsyncOperationStatus RunWork(BackgroundWorkResult<T>& result) noexcept
    {
        if (m_completer.IsCancellationRequested() || !m_completer.TryStart()) {
            result.kind = BackgroundWorkResultKind::Cancelled;
            return AsyncOperationStatus::Cancelled;
        }
        try {
            result.value.emplace(m_work(m_completer.GetCancellationToken()));
            result.kind = BackgroundWorkResultKind::Completed;
            return AsyncOperationStatus::Completed;
        } catch (const OperationCancelledException&) {
            result.value.reset();
            result.kind = BackgroundWorkResultKind::Cancelled;
            return AsyncOperationStatus::Cancelled;
        } catch (...) {
            result.value.reset();
            result.kind = BackgroundWorkResultKind::Failed;
            result.error = std::current_exception();
            return AsyncOperationStatus::Failed;
        }
    }

    void DeliverAfterFailedDelivery(AsyncOperationStatus status, BackgroundWorkResultKind kind,
                                    std::exception_ptr error) noexcept
    {
        BackgroundWorkResult<T> result;
        result.kind = kind;
        result.error = std::move(error);
        try {
            Deliver(status, std::move(result));
        } catch (...) {
            // A second failure has nowhere to go; Run must not throw.
        }
    }

    Work m_work;
    DeliverFunction m_deliver;
};

} // namespace Internal

// Runs `work` on the queue and delivers its BackgroundWorkResult to `deliver` on
// the dispatcher's thread at priority 1. Dropping the returned operation
// cancels the work and suppresses delivery. Work returning void gives
// BackgroundWorkResult<std::monostate>.
template <typename Work, typename DeliverFunction>
AsyncOperation EnqueueBackgroundWork(WorkQueue& queue, DispatcherHandle dispatcher, Work work,
                                     DeliverFunction deliver)
{
    using Returned = std::invoke_result_t<Work&, CancellationToken>;
    AsyncOperationCompleter completer = Internal::AsyncOperationState::Create(std::move(dispatcher));
    AsyncOperation operation = completer.GetOperation();
    if constexpr (std::is_void_v<Returned>) {
        auto wrapped = [work = std::move(work)](CancellationToken token) mutable {
            work(std::move(token));
            return std::monostate{};
        };
        using Item = Internal::BackgroundWorkItem<decltype(wrapped), DeliverFunction, std::monostate>;
        queue.Enqueue(std::make_unique<Item>(std::move(completer), std::move(wrapped), std::move(deliver)));
    } else {
        using Item = Internal::BackgroundWorkItem<Work, DeliverFunction, Returned>;
        queue.Enqueue(std::make_unique<Item>(std::move(completer), std::move(work), std::move(deliver)));
    }
    return operation;
}

} // namespace Tovalin
