/*
 * Carries one result from completers to an operation through a shared state that both sides change
 * by atomic exchanges, without a lock. `completed` picks the one completion that counts. The
 * delivery and cancellation callbacks each have a state field of their own, and whoever wins a
 * transition on it is the one that may touch that callback. Both callbacks run from a dispatcher
 * post. If the last completer goes away without completing an issued operation, the operation is
 * ended as cancelled or failed.
 */
#include "tovalin/runtime/AsyncOperationState.h"

#include "tovalin/runtime/OperationCancelledException.h"

#include <utility>

namespace Tovalin {

namespace {

using AsyncState = Internal::AsyncOperationState;
using AsyncStatePtr = std::shared_ptr<AsyncState>;

constexpr int kDeliveryPriority = 1;

bool IsFinal(AsyncOperationStatus status) noexcept
{
    return status == AsyncOperationStatus::Completed || status == AsyncOperationStatus::Cancelled
        || status == AsyncOperationStatus::Failed;
}

// Sequentially consistent: registering a cancellation callback and requesting
// cancellation (or completing) each store one field and then read the other
// thread's field. Only a single total order of those stores and reads
// guarantees that at least one side sees the other, so that an accepted
// callback is always posted once cancellation is requested; acquire and
// release would let both sides miss each other.
bool ChangeState(std::atomic<std::int32_t>& value, std::int32_t from, std::int32_t to) noexcept
{
    return value.compare_exchange_strong(from, to, std::memory_order_seq_cst);
}

void RunDelivery(const AsyncStatePtr& state)
{
    // Winning this step gives the right to take the callback; if AbandonDelivery came first, the
    // posted call does nothing.
    if (!ChangeState(state->deliveryState, AsyncState::DeliveryPosted, AsyncState::DeliveryRunning))
        return;
    std::function<void()> callback = std::move(state->deliveryCallback);
    // The destructor marks the delivery done even when the callback throws.
    struct MarkDelivered {
        AsyncState& state;
        ~MarkDelivered() { state.deliveryState.store(AsyncState::DeliveryDelivered, std::memory_order_release); }
    } markDelivered{*state};
    callback();
}

void RunCancellation(const AsyncStatePtr& state)
{
    if (!ChangeState(state->cancellationState, AsyncState::CancellationPosted, AsyncState::CancellationDone))
        return;
    // Moved out even if it is not called, so its captures are released here and not with the
    // state.
    std::function<void()> callback = std::move(state->cancellationCallback);
    // A completion that arrived after the post suppresses the callback. One can still arrive just
    // after this check, so the callback may run on an operation that has just completed.
    if (!state->completed.load(std::memory_order_acquire))
        callback();
}

// Whatever a completion takes out is destroyed by the caller without being called.
struct DisarmedCancellation {
    DispatcherHandle dispatcher;
    std::function<void()> callback;
};

// Takes the callback from whichever stage it has reached. Once posted, the dispatcher has already
// been moved out by RequestCancellation, and RunCancellation will find Done and return. While a
// callback is still being registered neither exchange succeeds; SetCancellationCallback then sees
// `completed` and drops it itself.
DisarmedCancellation DisarmCancellation(AsyncState& state)
{
    DisarmedCancellation disarmed;
    if (ChangeState(state.cancellationState, AsyncState::CancellationRegistered, AsyncState::CancellationDone)) {
        disarmed.dispatcher = std::move(state.cancellationDispatcher);
        disarmed.callback = std::move(state.cancellationCallback);
    } else if (ChangeState(state.cancellationState, AsyncState::CancellationPosted, AsyncState::CancellationDone)) {
        disarmed.callback = std::move(state.cancellationCallback);
    }
    return disarmed;
}

void StoreAndPostDelivery(const AsyncStatePtr& state, std::function<void()> callback)
{
    // With nothing to deliver, the delivery counts as done at once.
    if (!callback) {
        ChangeState(state->deliveryState, AsyncState::DeliveryIdle, AsyncState::DeliveryDelivered);
        return;
    }
    // The consumer already went away: the callback is destroyed on return.
    if (!ChangeState(state->deliveryState, AsyncState::DeliveryIdle, AsyncState::DeliveryStoring))
        return;
    // The Storing state reserves the field: AbandonDelivery can only leave a mark meanwhile and
    // does not touch the callback.
    state->deliveryCallback = std::move(callback);
    // Failure means the consumer left during the store, so this thread has to destroy the
    // callback.
    if (!ChangeState(state->deliveryState, AsyncState::DeliveryStoring, AsyncState::DeliveryPosted)) {
        std::function<void()> dropped = std::move(state->deliveryCallback);
        state->deliveryState.store(AsyncState::DeliveryAbandoned, std::memory_order_release);
        return;
    }
    const bool posted = state->dispatcher.Post([state] { RunDelivery(state); }, kDeliveryPriority);
    // After a refused post the state still holds the callback; the exchange settles whether this
    // thread or AbandonDelivery drops it.
    if (!posted && ChangeState(state->deliveryState, AsyncState::DeliveryPosted, AsyncState::DeliveryAbandoned)) {
        std::function<void()> dropped = std::move(state->deliveryCallback);
    }
}

// True for the one call that completes the state, even if its delivery is then abandoned or the
// post refused. A status that is not final is rejected and leaves the state open.
bool CompleteState(const AsyncStatePtr& state, AsyncOperationStatus status, std::function<void()> deliveryCallback)
{
    if (state == nullptr || !IsFinal(status))
        return false;
    bool expected = false;
    if (!state->completed.compare_exchange_strong(expected, true, std::memory_order_seq_cst))
        return false;
    // `completed` is already set, so a reader can briefly see the old status. The plain store also
    // overwrites a CancelRequested written in that gap.
    state->status.store(status, std::memory_order_release);
    // Held until return, so the destructors of the captures run after the delivery is posted.
    DisarmedCancellation disarmed = DisarmCancellation(*state);
    StoreAndPostDelivery(state, std::move(deliveryCallback));
    return true;
}

void RequestCancellation(const AsyncStatePtr& state)
{
    if (state == nullptr || state->completed.load(std::memory_order_seq_cst))
        return;
    // Stored before the exchange below: SetCancellationCallback stores Registered and then reads
    // this flag, so at least one side sees the other.
    state->cancelRequested.store(true, std::memory_order_seq_cst);
    AsyncOperationStatus current = state->status.load(std::memory_order_acquire);
    // A final status ends the loop untouched; a failed exchange reloads `current` for the next
    // test.
    while (current == AsyncOperationStatus::Pending || current == AsyncOperationStatus::Running) {
        if (state->status.compare_exchange_weak(current, AsyncOperationStatus::CancelRequested,
                                                std::memory_order_acq_rel))
            break;
    }
    // Without a registered callback the request remains a flag for the worker to poll. A second
    // request also stops here, so the callback is posted once.
    if (!ChangeState(state->cancellationState, AsyncState::CancellationRegistered, AsyncState::CancellationPosted))
        return;
    DispatcherHandle dispatcher = std::move(state->cancellationDispatcher);
    const bool posted = dispatcher.Post([state] { RunCancellation(state); }, kDeliveryPriority);
    if (!posted && ChangeState(state->cancellationState, AsyncState::CancellationPosted, AsyncState::CancellationDone)) {
        std::function<void()> dropped = std::move(state->cancellationCallback);
    }
}

void AbandonDelivery(AsyncState& state)
{
    std::int32_t current = state.deliveryState.load(std::memory_order_acquire);
    for (;;) {
        switch (current) {
        case AsyncState::DeliveryIdle:
            // The weak exchange may fail for no reason or because the state moved on; either way
            // `current` is reloaded and the switch runs again.
            if (state.deliveryState.compare_exchange_weak(current, AsyncState::DeliveryAbandoned))
                return;
            break;
        case AsyncState::DeliveryStoring:
            // The storing thread owns the callback now; it finds this mark and destroys the
            // callback itself.
            if (state.deliveryState.compare_exchange_weak(current, AsyncState::DeliveryStoringAbandoned))
                return;
            break;
        case AsyncState::DeliveryPosted:
            if (state.deliveryState.compare_exchange_weak(current, AsyncState::DeliveryAbandoned)) {
                std::function<void()> dropped = std::move(state.deliveryCallback);
                return;
            }
            break;
        default:
            // A delivery already running completes.
            return;
        }
    }
}

} // namespace

// The completer adopts the state without adding to completerCount, so the count must already
// include it.
AsyncOperationCompleter Internal::AsyncOperationState::Create(DispatcherHandle dispatcher)
{
    return AsyncOperationCompleter(std::make_shared<AsyncOperationState>(std::move(dispatcher)));
}

// ---- AsyncOperationCompleter ----

AsyncOperationCompleter::AsyncOperationCompleter(std::shared_ptr<Internal::AsyncOperationState> adopted) noexcept
    : m_state(std::move(adopted))
{
}

AsyncOperationCompleter::AsyncOperationCompleter(const AsyncOperationCompleter& other) noexcept
    : m_state(other.m_state)
{
    // Relaxed is enough, because `other` keeps the count above zero during the copy.
    if (m_state != nullptr)
        m_state->completerCount.fetch_add(1, std::memory_order_relaxed);
}

AsyncOperationCompleter::AsyncOperationCompleter(AsyncOperationCompleter&& other) noexcept
    : m_state(std::move(other.m_state))
{
}

AsyncOperationCompleter& AsyncOperationCompleter::operator=(const AsyncOperationCompleter& other) noexcept
{
    if (this == &other)
        return *this;
    // The new reference is taken before the old one is released. With two completers on one state
    // the count goes 2, 3, 2 and does not touch zero.
    AsyncOperationCompleter copy(other);
    return *this = std::move(copy);
}

AsyncOperationCompleter& AsyncOperationCompleter::operator=(AsyncOperationCompleter&& other) noexcept
{
    // Without this test, Release would give up the very state that is about to be moved.
    if (this == &other)
        return *this;
    Release();
    m_state = std::move(other.m_state);
    return *this;
}

AsyncOperationCompleter::~AsyncOperationCompleter()
{
    Release();
}

void AsyncOperationCompleter::Release() noexcept
{
    AsyncStatePtr state = std::move(m_state);
    if (state == nullptr)
        return;
    if (state->completerCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // If no operation was issued there is no consumer waiting for an outcome, so the state is left
    // as it is.
    if (!state->operationIssued.load(std::memory_order_acquire) || state->completed.load(std::memory_order_acquire))
        return;
    const bool cancelled = state->cancelRequested.load(std::memory_order_acquire);
    // The null callback means the consumer sees this outcome only through the status.
    CompleteState(state, cancelled ? AsyncOperationStatus::Cancelled : AsyncOperationStatus::Failed, nullptr);
}

AsyncOperation AsyncOperationCompleter::GetOperation()
{
    if (m_state == nullptr)
        return {};
    bool expected = false;
    // One operation per state, counted over all copies of the completer; later calls get an empty
    // one.
    if (!m_state->operationIssued.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return {};
    return AsyncOperation(m_state);
}

// Has to come before GetOperation: once the operation is issued, completed or cancelled the
// callback is refused. A state accepts one callback, and false means it will not be called.
bool AsyncOperationCompleter::SetCancellationCallback(DispatcherHandle dispatcher, std::function<void()> callback)
{
    if (m_state == nullptr || !callback)
        return false;
    AsyncState& state = *m_state;
    if (!ChangeState(state.cancellationState, AsyncState::CancellationNone, AsyncState::CancellationRegistering))
        return false;
    if (state.operationIssued.load(std::memory_order_acquire) || state.completed.load(std::memory_order_acquire)
        || state.cancelRequested.load(std::memory_order_acquire)) {
        state.cancellationState.store(AsyncState::CancellationNone, std::memory_order_release);
        return false;
    }
    state.cancellationDispatcher = std::move(dispatcher);
    state.cancellationCallback = std::move(callback);
    state.cancellationState.store(AsyncState::CancellationRegistered, std::memory_order_seq_cst);

    // A completion during Registering found nothing to disarm, so the callback is dropped here. If
    // the exchange fails, the completion has already taken it.
    if (state.completed.load(std::memory_order_seq_cst)) {
        if (ChangeState(state.cancellationState, AsyncState::CancellationRegistered, AsyncState::CancellationDone)) {
            DispatcherHandle droppedDispatcher = std::move(state.cancellationDispatcher);
            std::function<void()> droppedCallback = std::move(state.cancellationCallback);
        }
        return false;
    }
    // A cancellation that came during Registering could not post the callback, so the request is
    // repeated now that it can.
    if (state.cancelRequested.load(std::memory_order_seq_cst))
        RequestCancellation(m_state);
    return true;
}

bool AsyncOperationCompleter::TryStart()
{
    if (m_state == nullptr || m_state->completed.load(std::memory_order_acquire))
        return false;
    // Only a pending operation starts; one cancelled before it began has status CancelRequested
    // and gives false.
    AsyncOperationStatus expected = AsyncOperationStatus::Pending;
    return m_state->status.compare_exchange_strong(expected, AsyncOperationStatus::Running,
                                                   std::memory_order_acq_rel);
}

bool AsyncOperationCompleter::IsCancellationRequested() const noexcept
{
    // An empty completer reads as cancelled, which makes a polling worker stop.
    if (m_state == nullptr)
        return true;
    return m_state->cancelRequested.load(std::memory_order_acquire)
        || m_state->consumerReleased.load(std::memory_order_acquire);
}

CancellationToken AsyncOperationCompleter::GetCancellationToken() const noexcept
{
    return CancellationToken(m_state, m_state != nullptr);
}

bool AsyncOperationCompleter::Complete(AsyncOperationStatus status, std::function<void()> deliveryCallback)
{
    return CompleteState(m_state, status, std::move(deliveryCallback));
}

void AsyncOperationCompleter::Cancel()
{
    RequestCancellation(m_state);
}

AsyncOperationStatus AsyncOperationCompleter::GetStatus() const noexcept
{
    return m_state != nullptr ? m_state->status.load(std::memory_order_acquire) : AsyncOperationStatus::Failed;
}

// ---- AsyncOperation ----

AsyncOperation& AsyncOperation::operator=(AsyncOperation&& other) noexcept
{
    if (this == &other)
        return *this;
    // The operation being replaced is cancelled, as if its consumer had let go of it.
    Cancel();
    m_state = std::move(other.m_state);
    return *this;
}

void AsyncOperation::Cancel() noexcept
{
    AsyncStatePtr state = std::move(m_state);
    if (state == nullptr)
        return;
    state->consumerReleased.store(true, std::memory_order_release);
    // Delivery is closed before cancellation is requested, so a completion prompted by the request
    // does not call a consumer that has left. A callback already running is not interrupted.
    AbandonDelivery(*state);
    RequestCancellation(state);
}

AsyncOperationStatus AsyncOperation::GetStatus() const noexcept
{
    return m_state != nullptr ? m_state->status.load(std::memory_order_acquire) : AsyncOperationStatus::Failed;
}

// ---- CancellationToken ----

bool CancellationToken::IsCancellationRequested() const noexcept
{
    // A token from an empty completer is never cancelled, while a valid one whose state is gone
    // counts as cancelled; the flag tells the two apart.
    if (!m_valid)
        return false;
    AsyncStatePtr state = m_state.lock();
    if (state == nullptr)
        return true;
    return state->cancelRequested.load(std::memory_order_acquire)
        || state->consumerReleased.load(std::memory_order_acquire);
}

void CancellationToken::ThrowIfCancellationRequested() const
{
    if (IsCancellationRequested())
        throw OperationCancelledException();
}

} // namespace Tovalin
