#pragma once

#include "tovalin/runtime/Dispatcher.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {

enum class AsyncOperationStatus : std::int32_t {
    Pending = 1,
    Running = 2,
    CancelRequested = 3,
    Completed = 4,
    Cancelled = 5,
    Failed = 6,
};

class AsyncOperation;
class AsyncOperationCompleter;
class CancellationToken;

namespace Internal {

// Shared by the producer's completers, the consumer's operation, tokens and the
// tasks posted for delivery and cancellation. Every field that several threads
// change is changed by compare-exchange or a one-way flag store; no mutex.
struct AsyncOperationState {
    enum DeliveryState : std::int32_t {
        DeliveryIdle = 0,
        DeliveryStoring = 1,
        DeliveryStoringAbandoned = 2,
        DeliveryPosted = 3,
        DeliveryRunning = 4,
        DeliveryDelivered = 5,
        DeliveryAbandoned = 6,
    };

    enum CancellationState : std::int32_t {
        CancellationNone = 0,
        CancellationRegistering = 1,
        CancellationRegistered = 2,
        CancellationPosted = 3,
        CancellationDone = 4,
    };

    explicit AsyncOperationState(DispatcherHandle handle) noexcept : dispatcher(std::move(handle)) {}

    static AsyncOperationCompleter Create(DispatcherHandle dispatcher);

    DispatcherHandle dispatcher;
    std::atomic<AsyncOperationStatus> status{AsyncOperationStatus::Pending};
    std::atomic<std::int32_t> deliveryState{DeliveryIdle};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> consumerReleased{false};
    std::atomic<bool> operationIssued{false};
    std::atomic<bool> completed{false};
    std::atomic<std::int64_t> completerCount{1};
    std::function<void()> deliveryCallback;
    std::atomic<std::int32_t> cancellationState{CancellationNone};
    DispatcherHandle cancellationDispatcher;
    std::function<void()> cancellationCallback;
};

} // namespace Internal

// The producer's handle. Copies are counted; exactly one completion wins, and
// the last copy completes an issued operation that nobody completed.
class AsyncOperationCompleter {
public:
    AsyncOperationCompleter() noexcept = default;
    AsyncOperationCompleter(const AsyncOperationCompleter& other) noexcept;
    AsyncOperationCompleter(AsyncOperationCompleter&& other) noexcept;
    AsyncOperationCompleter& operator=(const AsyncOperationCompleter& other) noexcept;
    AsyncOperationCompleter& operator=(AsyncOperationCompleter&& other) noexcept;
    ~AsyncOperationCompleter();

    AsyncOperation GetOperation();
    bool SetCancellationCallback(DispatcherHandle dispatcher, std::function<void()> callback);
    bool TryStart();
    bool IsCancellationRequested() const noexcept;
    CancellationToken GetCancellationToken() const noexcept;
    bool Complete(AsyncOperationStatus status, std::function<void()> deliveryCallback);
    void Cancel();

    bool IsEmpty() const noexcept { return m_state == nullptr; }
    AsyncOperationStatus GetStatus() const noexcept;

private:
    friend struct Internal::AsyncOperationState;
    explicit AsyncOperationCompleter(std::shared_ptr<Internal::AsyncOperationState> adopted) noexcept;
    void Release() noexcept;

    std::shared_ptr<Internal::AsyncOperationState> m_state;
};

// The consumer's handle, issued once. Dropping it cancels the operation and
// guarantees that no result is delivered afterwards.
class AsyncOperation {
public:
    AsyncOperation() noexcept = default;
    AsyncOperation(AsyncOperation&& other) noexcept = default;
    AsyncOperation& operator=(AsyncOperation&& other) noexcept;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    ~AsyncOperation() { Cancel(); }

    void Cancel() noexcept;

    bool IsEmpty() const noexcept { return m_state == nullptr; }
    AsyncOperationStatus GetStatus() const noexcept;

private:
    friend class AsyncOperationCompleter;
    explicit AsyncOperation(std::shared_ptr<Internal::AsyncOperationState> state) noexcept
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<Internal::AsyncOperationState> m_state;
};

// A weak, copyable view of an operation that work code polls.
class CancellationToken {
public:
    CancellationToken() noexcept = default;

    bool IsCancellationRequested() const noexcept;
    // Throws OperationCancelledException exactly when IsCancellationRequested is true.
    void ThrowIfCancellationRequested() const;

private:
    friend class AsyncOperationCompleter;
    CancellationToken(std::weak_ptr<Internal::AsyncOperationState> state, bool valid) noexcept
        : m_state(std::move(state)), m_valid(valid)
    {
    }

    std::weak_ptr<Internal::AsyncOperationState> m_state;
    bool m_valid = false;
};

} // namespace Tovalin
