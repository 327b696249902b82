/*
 * Lets class handlers be unregistered while events may be running on other threads. A route takes
 * a lease on a registration, asks through it whether the handler applies, invokes it, and gives
 * the lease back. Unregistering waits until the lease count reaches zero and then destroys the
 * callback outside the lock. The lock guards the lease counts and the release state, while a
 * thread-local pointer tells a handler that it is trying to remove itself.
 */
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/tree/RoutedEvent.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

namespace {

using Registration = RoutedEventBase::ClassHandlerRegistration;

// The registration whose target check or callback runs on this thread.
thread_local const Registration* t_currentClassHandler = nullptr;

} // namespace

// The callback sits in a unique_ptr so that it can be detached and destroyed before the
// registration itself goes away.
RoutedEventBase::ClassHandlerRegistration::ClassHandlerRegistration(const std::type_info& targetType,
    OwnerCheck targetCheck, ClassHandler callback, RoutingStrategies phases, bool handledToo, std::int32_t order)
    : m_targetType(&targetType)
    , m_targetCheck(targetCheck)
    , m_callback(std::make_unique<ClassHandler>(std::move(callback)))
    , m_phases(phases)
    , m_handledToo(handledToo)
    , m_order(order)
{
}

RoutedEventBase::ClassHandlerRegistration::~ClassHandlerRegistration() = default;

std::shared_ptr<Registration> RoutedEventBase::ClassHandlerRegistration::Create(const std::type_info& targetType,
    OwnerCheck targetCheck, ClassHandler callback, RoutingStrategies phases, bool handledToo, std::int32_t order)
{
    auto registration
        = std::make_shared<ClassHandlerRegistration>(targetType, targetCheck, std::move(callback), phases, handledToo, order);
    // Leases get their shared ownership from this reference. Without it AcquireLease would count a
    // lease but return an empty one, whose Release does nothing, and the wait for zero would not
    // end.
    registration->m_self = registration;
    return registration;
}

// Returns an empty lease when the registration is inactive; such a lease applies to nothing and
// invokes nothing.
EventRouteLease RoutedEventBase::ClassHandlerRegistration::AcquireLease()
{
    const std::uint32_t thread = CurrentThreadId();
    std::lock_guard lock(m_lock);
    if (!IsActive())
        return {};
    // Counts are kept per thread as well as in total: two leases on thread 7 and one on thread 9
    // make entries of 2 and 1, and 3 live leases.
    auto entry = std::find_if(m_threadLeases.begin(), m_threadLeases.end(),
        [thread](const ThreadLeases& leases) { return leases.thread == thread; });
    if (entry == m_threadLeases.end())
        m_threadLeases.push_back(ThreadLeases { thread, 1 });
    else
        ++entry->count;
    ++m_liveLeases;
    return EventRouteLease(m_self.lock(), thread);
}

// The thread is the one that acquired the lease, not the caller, so a lease released elsewhere
// still reduces the right entry.
void RoutedEventBase::ClassHandlerRegistration::ReleaseLease(std::uint32_t thread) noexcept
{
    std::lock_guard lock(m_lock);
    auto entry = std::find_if(m_threadLeases.begin(), m_threadLeases.end(),
        [thread](const ThreadLeases& leases) { return leases.thread == thread; });
    if (entry != m_threadLeases.end() && --entry->count == 0)
        m_threadLeases.erase(entry);
    if (--m_liveLeases == 0)
        m_waitCondition.notify_all();
}

// Takes no lock itself; the caller must hold m_lock.
bool RoutedEventBase::ClassHandlerRegistration::CurrentThreadHoldsLease() const
{
    const std::uint32_t thread = CurrentThreadId();
    return std::any_of(m_threadLeases.begin(), m_threadLeases.end(),
        [thread](const ThreadLeases& leases) { return leases.thread == thread; });
}

// Does not mark the registration inactive. While IsActive stays true, other threads can still take
// leases and prolong the wait.
void RoutedEventBase::ClassHandlerRegistration::WaitAndReleaseCallback()
{
    if (t_currentClassHandler == this)
        throw std::logic_error("A class handler cannot synchronously unregister itself while it is executing.");
    std::unique_lock lock(m_lock);
    // Waiting here would never end, because this thread's own lease keeps the count above zero.
    if (CurrentThreadHoldsLease())
        throw std::logic_error(
            "A class handler cannot synchronously unregister while the current thread owns an event-route lease.");
    m_waitCondition.wait(lock, [this] { return m_liveLeases == 0; });
    // The first caller to get here takes the callback out and destroys it; the state tells later
    // callers that the work is under way or done.
    if (m_releaseState == ReleaseState::Held) {
        std::unique_ptr<ClassHandler> callback = std::move(m_callback);
        m_releaseState = ReleaseState::Releasing;
        m_releasingThread = CurrentThreadId();
        lock.unlock();
        // The callback's destructor may unregister again; it must not wait for itself.
        callback.reset();
        lock.lock();
        m_releaseState = ReleaseState::Released;
        m_releasingThread = 0;
        m_waitCondition.notify_all();
        return;
    }
    // Another thread waits until the callback is really gone. The releasing thread, re-entering
    // from the callback's destructor, returns at once.
    if (m_releaseState == ReleaseState::Releasing && m_releasingThread != CurrentThreadId())
        m_waitCondition.wait(lock, [this] { return m_releaseState == ReleaseState::Released; });
}

bool RoutedEventBase::ClassHandlerRegistration::AppliesTo(const LogicalObject* element) const
{
    if (!IsActive())
        return false;
    // Restored on leaving the scope, so a nested handler gives way to the outer one again.
    const Internal::SetAndRestore current(t_currentClassHandler, this);
    return m_targetCheck(element);
}

void RoutedEventBase::ClassHandlerRegistration::Invoke(LogicalObject& element, RoutedEventArgs& args) const
{
    // A lease is held, so the callback cannot be released while it runs.
    if (!IsActive() || m_callback == nullptr)
        return;
    const Internal::SetAndRestore current(t_currentClassHandler, this);
    (*m_callback)(element, args);
}

// Leases

EventRouteLease::EventRouteLease(std::shared_ptr<RoutedEventBase::ClassHandlerRegistration> registration,
    std::uint32_t thread) noexcept
    : m_registration(std::move(registration))
    , m_thread(thread)
{
}

// Moving empties the source, so the lease is given back once, by its new holder.
EventRouteLease::EventRouteLease(EventRouteLease&& other) noexcept
    : m_registration(std::move(other.m_registration))
    , m_thread(other.m_thread)
{
}

EventRouteLease& EventRouteLease::operator=(EventRouteLease&& other) noexcept
{
    if (this == &other)
        return *this;
    // The lease held so far must go back first, or its count would never drop.
    Release();
    m_registration = std::move(other.m_registration);
    m_thread = other.m_thread;
    return *this;
}

void EventRouteLease::Release() noexcept
{
    if (!m_registration)
        return;
    // Emptying the member first makes a second Release harmless, and the local pointer keeps the
    // registration alive until ReleaseLease has let go of its lock.
    std::shared_ptr<RoutedEventBase::ClassHandlerRegistration> registration = std::move(m_registration);
    registration->ReleaseLease(m_thread);
}

bool EventRouteLease::AppliesTo(const LogicalObject* element) const
{
    return m_registration && m_registration->AppliesTo(element);
}

void EventRouteLease::Invoke(LogicalObject& element, RoutedEventArgs& args) const
{
    if (m_registration)
        m_registration->Invoke(element, args);
}

} // namespace Tovalin
