/*
 * Ends and releases event handlers while raises may still be running them. The End call that
 * clears the connected flag runs Disconnect, which on the owner thread takes the registration off
 * the element's list at once, and on other threads only flags it and raises pendingRemovals for a
 * later Prune. The spin lock guards the invocation count and the release flags, so the callable is
 * destroyed by ReleaseHandler or by the last EndInvocation, whichever finds it idle.
 */
#include "tovalin/tree/EventHandlerRegistration.h"

#include "tovalin/runtime/Dispatcher.h"

#include <thread>
#include <utility>

namespace Tovalin {

bool Detail::EventConnectionState::End() noexcept
{
    if (!ClearConnected())
        return false;
    Disconnect();
    return true;
}

// Event state

LogicalObject::EventState::EventState(LogicalObject* ownerElement)
    : owner(ownerElement), ownerThread(CurrentThreadId())
{
}

void LogicalObject::EventState::Prune(Internal::InlineVector<std::shared_ptr<EventHandlerRegistration>, 1>& takenOut)
{
    // The counter goes to zero before the scan, so a removal raised during the scan leaves a
    // nonzero count for the next Prune. Its size does not matter: 3 pending removals cost one
    // pass.
    if (pendingRemovals.exchange(0, std::memory_order_acq_rel) == 0)
        return;
    Internal::InlineVector<std::shared_ptr<EventHandlerRegistration>, 2> kept;
    for (auto& registration : registrations) {
        if (registration->IsConnected() && registration->IsActive())
            kept.push_back(std::move(registration));
        else
            takenOut.push_back(std::move(registration));
    }
    registrations = std::move(kept);
    // Releasing a handler may run arbitrary destructors; the list is final first.
    for (const auto& registration : takenOut) {
        registration->Unlink();
        registration->ReleaseHandler();
    }
}

void LogicalObject::EventState::PruneAndRelease()
{
    Internal::InlineVector<std::shared_ptr<EventHandlerRegistration>, 1> takenOut;
    Prune(takenOut);
}

// Registration

LogicalObject::EventHandlerRegistration::SpinLock::SpinLock(std::atomic<std::uint32_t>& word) noexcept : m_word(word)
{
    // Acquire pairs with the release store in the destructor, so the plain fields under the lock
    // are seen as the previous holder left them.
    while (m_word.exchange(1, std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

LogicalObject::EventHandlerRegistration::SpinLock::~SpinLock()
{
    m_word.store(0, std::memory_order_release);
}

void LogicalObject::EventHandlerRegistration::Disconnect() noexcept
{
    std::shared_ptr<EventState> state = ownerState.lock();
    if (state == nullptr) {
        ReleaseHandler();
        return;
    }
    if (IsOwnerThread(state->ownerThread)) {
        auto& list = state->registrations;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->get() == this) {
                // Keeps this registration alive until its handler is released.
                std::shared_ptr<EventHandlerRegistration> self = std::move(*it);
                list.erase(it);
                Unlink();
                ReleaseHandler();
                return;
            }
        }
        // Already off the list, for instance taken out by Prune. Both calls do nothing when
        // repeated.
        Unlink();
        ReleaseHandler();
        return;
    }
    {
        SpinLock lock(spinLock);
        // The list belongs to the owner thread, so here the callable is left to the last running
        // invocation or to the next Prune.
        releaseRequested = true;
    }
    state->pendingRemovals.fetch_add(1, std::memory_order_acq_rel);
}

bool LogicalObject::EventHandlerRegistration::IsHandlerReleased() const noexcept
{
    SpinLock lock(spinLock);
    return handlerReleased;
}

bool LogicalObject::EventHandlerRegistration::BeginInvocation() noexcept
{
    SpinLock lock(spinLock);
    // Tested under the same lock that ReleaseHandler takes, so the callable cannot be destroyed
    // between this test and the raised count.
    if (!IsConnected() || !IsActive())
        return false;
    ++runningInvocations;
    return true;
}

void LogicalObject::EventHandlerRegistration::EndInvocation() noexcept
{
    bool destroy = false;
    {
        SpinLock lock(spinLock);
        --runningInvocations;
        if (runningInvocations == 0 && releaseRequested && !handlerReleased) {
            handlerReleased = true;
            destroy = true;
        }
    }
    // Destroyed after the spin lock is given up: the callable's destructor may run arbitrary code,
    // and the lock is not recursive.
    if (destroy)
        RoutedEventHandler().swap(handler);
}

void LogicalObject::EventHandlerRegistration::Invoke(LogicalObject& element, RoutedEventArgs& args)
{
    if (!BeginInvocation())
        return;
    // The destructor lowers the count even when the handler throws; otherwise the callable could
    // never be released.
    struct InvocationScope {
        EventHandlerRegistration& registration;
        ~InvocationScope() { registration.EndInvocation(); }
    } scope{*this};
    handler(element, args);
}

void LogicalObject::EventHandlerRegistration::ReleaseHandler() noexcept
{
    bool destroy = false;
    {
        SpinLock lock(spinLock);
        releaseRequested = true;
        if (runningInvocations == 0 && !handlerReleased) {
            handlerReleased = true;
            destroy = true;
        }
    }
    if (destroy)
        RoutedEventHandler().swap(handler);
}

// Receiver-bound registration

void LogicalObject::ReceiverEventHandlerRegistration::LinkInto(EventState& state,
    std::shared_ptr<ReceiverEventHandlerRegistration> self) noexcept
{
    // The list links are raw pointers, so this self reference keeps the registration alive while
    // it is linked. Unlink gives it up.
    selfReference = std::move(self);
    receiverState = &state;
    previous = nullptr;
    next = state.receiverHead;
    if (next != nullptr)
        next->previous = this;
    state.receiverHead = this;
}

void LogicalObject::ReceiverEventHandlerRegistration::Unlink() noexcept
{
    if (receiverState == nullptr)
        return;
    if (previous != nullptr)
        previous->next = next;
    else
        receiverState->receiverHead = next;
    if (next != nullptr)
        next->previous = previous;
    receiverState = nullptr;
    previous = nullptr;
    next = nullptr;
    // Last: this may be the final reference to the registration.
    std::shared_ptr<ReceiverEventHandlerRegistration> self = std::move(selfReference);
}

} // namespace Tovalin
