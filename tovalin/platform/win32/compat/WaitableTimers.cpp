/*
 * Builds Win32 waitable timers on Linux timerfd descriptors. Creation registers a timer object
 * behind a handle; setting and cancelling look it up and change it under the kernel lock. An
 * expiry first shows only on the descriptor, and is moved into the object's signalled flag when a
 * wait tries to acquire the timer or when it is cancelled. From then on the flag alone holds the
 * signal.
 */
#include "tovalin/platform/win32/compat/WaitableTimers.h"

#include "tovalin/platform/win32/compat/KernelObjectTable.h"
#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <sys/timerfd.h>
#include <unistd.h>

namespace Win32Compat::Internal {

namespace {

// Seconds between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr std::int64_t FileTimeEpochOffset = 11644473600LL;

// A waitable timer over a monotonic timerfd: the descriptor turns readable
// when the timer is due, which wakes any wait polling it.
class WaitableTimerObject final : public KernelObject {
public:
    WaitableTimerObject(bool manualReset, UniqueDescriptor descriptor)
        : m_manualReset(manualReset), m_descriptor(std::move(descriptor))
    {
    }

    bool IsWaitable() const override { return true; }

    AcquireOutcome TryAcquire() override
    {
        TakeExpirations();
        if (!m_signalled)
            return AcquireOutcome::NotReady;
        // An auto-reset timer gives each signal to one wait; a manual-reset timer stays signalled
        // until it is set again.
        if (!m_manualReset)
            m_signalled = false;
        return AcquireOutcome::Acquired;
    }

    void UndoAcquire(AcquireOutcome) override
    {
        // The expiry was already read from the descriptor, so the flag is the only place where the
        // signal can be put back.
        if (!m_manualReset)
            m_signalled = true;
    }

    void AddWaitDescriptors(WaitDescriptors& descriptors) const override
    {
        // Once signalled, the descriptor may have been drained and would not wake a poll;
        // TryAcquire answers from the flag instead.
        if (!m_signalled)
            descriptors.polls.push_back(pollfd { m_descriptor.Get(), POLLIN, 0 });
    }

    // Kernel lock held.
    bool Set(std::int64_t delayNanoseconds, LONG periodMs)
    {
        itimerspec due {};
        // A due time that has passed fires at once: a zero value would disarm.
        if (delayNanoseconds < 1)
            delayNanoseconds = 1;
        due.it_value.tv_sec = static_cast<time_t>(delayNanoseconds / 1'000'000'000);
        due.it_value.tv_nsec = static_cast<long>(delayNanoseconds % 1'000'000'000);
        // A period of 1500 ms becomes 1 s and 500000000 ns. A period of 0 leaves the interval
        // zero, so the timer fires once.
        due.it_interval.tv_sec = periodMs / 1000;
        due.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1'000'000;
        if (::timerfd_settime(m_descriptor.Get(), 0, &due, nullptr) != 0)
            return false;
        // Arming discards unread expirations on the descriptor, and this drops a signal already
        // taken from it. If arming fails, the flag keeps its old state.
        m_signalled = false;
        WakeWaiters();
        return true;
    }

    // Kernel lock held. A due time already passed keeps the timer signalled.
    bool Cancel()
    {
        // Must come before disarming, which would discard an expiry not yet read.
        TakeExpirations();
        const itimerspec disarmed {};
        return ::timerfd_settime(m_descriptor.Get(), 0, &disarmed, nullptr) == 0;
    }

private:
    void TakeExpirations()
    {
        std::uint64_t expirations = 0;
        // The descriptor is non-blocking, so the read fails at once when nothing is due. Several
        // missed periods come back as one count and make a single signal.
        if (::read(m_descriptor.Get(), &expirations, sizeof(expirations)) == sizeof(expirations) && expirations > 0)
            m_signalled = true;
    }

    bool m_manualReset;
    bool m_signalled = false;
    UniqueDescriptor m_descriptor;
};

HANDLE CreateWaitableTimerObject(LPCWSTR name, bool manualReset)
{
    if (name != nullptr && name[0] != u'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Without TFD_NONBLOCK, TakeExpirations would hang on a timer that is not yet due.
    UniqueDescriptor descriptor(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!descriptor.Valid()) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return RegisterKernelObject(std::make_shared<WaitableTimerObject>(manualReset, std::move(descriptor)));
}

} // namespace

} // namespace Win32Compat::Internal

HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES, BOOL manualReset, LPCWSTR name)
{
    return Win32Compat::Internal::CreateWaitableTimerObject(name, manualReset != FALSE);
}

// Any flag other than these two is refused. The high-resolution flag is accepted but changes
// nothing, and the access mask is ignored.
HANDLE CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES, LPCWSTR name, DWORD flags, DWORD)
{
    if ((flags & ~(CREATE_WAITABLE_TIMER_MANUAL_RESET | CREATE_WAITABLE_TIMER_HIGH_RESOLUTION)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Win32Compat::Internal::CreateWaitableTimerObject(name, (flags & CREATE_WAITABLE_TIMER_MANUAL_RESET) != 0);
}

BOOL SetWaitableTimer(
    HANDLE timer, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE completionRoutine, LPVOID, BOOL)
{
    namespace Internal = Win32Compat::Internal;
    const auto object = Internal::FindKernelObjectOf<Internal::WaitableTimerObject>(timer);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (dueTime == nullptr || periodMs < 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // Completion routines are refused rather than silently never called.
    if (completionRoutine != nullptr)
        return FailWithLastError(ERROR_NOT_SUPPORTED);
    std::int64_t delay = 0;
    if (dueTime->QuadPart < 0) {
        // Negative due times are relative, in units of 100 ns: -10000000 gives 1000000000 ns, one
        // second. Values whose product would overflow become the longest delay.
        delay = dueTime->QuadPart < INT64_MIN / 100 + 1 ? INT64_MAX : -dueTime->QuadPart * 100;
    } else {
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        // Brings the current time to FILETIME's units and epoch; 1970-01-01 gives
        // 116444736000000000.
        const std::int64_t nowTicks = (static_cast<std::int64_t>(now.tv_sec) + Internal::FileTimeEpochOffset) * 10'000'000
            + now.tv_nsec / 100;
        const std::int64_t ticks = dueTime->QuadPart - nowTicks;
        delay = ticks > INT64_MAX / 100 ? INT64_MAX : ticks * 100;
    }
    std::lock_guard lock(Internal::KernelLock());
    if (!object->Set(delay, periodMs))
        return FailWithLastError(Win32Compat::ErrorFromErrno(errno));
    return TRUE;
}

BOOL CancelWaitableTimer(HANDLE timer)
{
    namespace Internal = Win32Compat::Internal;
    const auto object = Internal::FindKernelObjectOf<Internal::WaitableTimerObject>(timer);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    std::lock_guard lock(Internal::KernelLock());
    if (!object->Cancel())
        return FailWithLastError(Win32Compat::ErrorFromErrno(errno));
    return TRUE;
}
