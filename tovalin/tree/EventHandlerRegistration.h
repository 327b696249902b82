#pragma once

#include "tovalin/runtime/InlineVector.h"
#include "tovalin/tree/LogicalObject.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Tovalin {

namespace Detail {

// The connection of a handler registration. Whoever turns the connected flag
// from true to false runs Disconnect, exactly once, from any thread.
class EventConnectionState {
public:
    EventConnectionState() = default;
    EventConnectionState(const EventConnectionState&) = delete;
    EventConnectionState& operator=(const EventConnectionState&) = delete;
    virtual ~EventConnectionState() = default;

    virtual void Disconnect() noexcept = 0;
    virtual bool IsActive() const noexcept = 0;
    virtual void Unlink() noexcept = 0;

    bool IsConnected() const noexcept { return m_connected.load(std::memory_order_acquire); }
    // Ends the registration from outside; true when this call ended it.
    bool End() noexcept;

protected:
    bool ClearConnected() noexcept { return m_connected.exchange(false, std::memory_order_acq_rel); }

private:
    std::atomic<bool> m_connected{true};
};

} // namespace Detail

// One element's handlers and the registrations of other elements that are
// bound to it as receiver. Owner thread only, except pending removals, which
// disconnections on other threads raise.
struct LogicalObject::EventState {
    explicit EventState(LogicalObject* ownerElement);
    EventState(const EventState&) = delete;
    EventState& operator=(const EventState&) = delete;

    // Takes out the registrations disconnected elsewhere or whose receiver
    // died, when another thread asked for it; the caller releases them.
    void Prune(Internal::InlineVector<std::shared_ptr<EventHandlerRegistration>, 1>& takenOut);
    void PruneAndRelease();

    LogicalObject* owner;
    const std::uint32_t ownerThread;
    Internal::InlineVector<std::shared_ptr<EventHandlerRegistration>, 2> registrations;
    ReceiverEventHandlerRegistration* receiverHead = nullptr;
    std::atomic<std::uint64_t> pendingRemovals{0};
    std::uint64_t nextRegistrationId = 1;
    bool routeBoundary = false;
    LogicalObject* host = nullptr;
    std::weak_ptr<void> hostLifetime;
};

// A handler of one routed event on one element. The handler callable is
// destroyed exactly once, and never while an invocation of it runs.
class LogicalObject::EventHandlerRegistration : public Detail::EventConnectionState {
public:
    EventHandlerRegistration() = default;

    void Disconnect() noexcept override;
    bool IsActive() const noexcept override { return true; }
    void Unlink() noexcept override {}

    std::uint64_t GetId() const noexcept { return id; }
    const RoutedEventBase* GetRoutedEvent() const noexcept { return routedEvent; }
    RoutingStrategies GetPhases() const noexcept { return phases; }
    bool HandlesHandledEvents() const noexcept { return handledToo; }
    bool IsHandlerReleased() const noexcept;

    // False when the registration may no longer run; else counts an invocation.
    bool BeginInvocation() noexcept;
    void EndInvocation() noexcept;
    void Invoke(LogicalObject& element, RoutedEventArgs& args);
    void ReleaseHandler() noexcept;

private:
    friend class LogicalObject;

    class SpinLock {
    public:
        explicit SpinLock(std::atomic<std::uint32_t>& word) noexcept;
        ~SpinLock();
        SpinLock(const SpinLock&) = delete;
        SpinLock& operator=(const SpinLock&) = delete;

    private:
        std::atomic<std::uint32_t>& m_word;
    };

    std::uint64_t id = 0;
    const RoutedEventBase* routedEvent = nullptr;
    RoutedEventHandler handler;
    RoutingStrategies phases = RoutingStrategies::None;
    bool handledToo = false;
    std::weak_ptr<EventState> ownerState;
    mutable std::atomic<std::uint32_t> spinLock{0};
    std::int32_t runningInvocations = 0;
    bool releaseRequested = false;
    bool handlerReleased = false;
};

// A registration that runs only while its receiver lives. It is linked into
// the receiver's list so that the receiver's destruction disconnects it.
class LogicalObject::ReceiverEventHandlerRegistration : public LogicalObject::EventHandlerRegistration {
public:
    bool IsActive() const noexcept override { return !receiverLifetime.expired(); }
    void Unlink() noexcept override;

    void LinkInto(EventState& state, std::shared_ptr<ReceiverEventHandlerRegistration> self) noexcept;

private:
    friend class LogicalObject;

    std::weak_ptr<void> receiverLifetime;
    std::shared_ptr<ReceiverEventHandlerRegistration> selfReference;
    EventState* receiverState = nullptr;
    ReceiverEventHandlerRegistration* previous = nullptr;
    ReceiverEventHandlerRegistration* next = nullptr;
};

} // namespace Tovalin
