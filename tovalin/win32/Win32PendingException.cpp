/*
 * Carries an exception out of code it must not unwind through, such as a window procedure, to a
 * later point that rethrows it. One mutex-guarded slot serves the whole process.
 */
#include "tovalin/win32/Win32PendingException.h"

#include <mutex>
#include <utility>

namespace Tovalin::Platform::Win32 {
namespace {

struct PendingExceptionSlot {
    std::mutex mutex;
    std::exception_ptr exception;
};

PendingExceptionSlot& GetPendingExceptionSlot()
{
    static PendingExceptionSlot slot;
    return slot;
}

} // namespace

void StorePendingException(std::exception_ptr exception)
{
    if (!exception)
        return;
    PendingExceptionSlot& slot = GetPendingExceptionSlot();
    const std::lock_guard lock(slot.mutex);
    // The first exception wins; later ones are dropped until it is taken.
    if (!slot.exception)
        slot.exception = std::move(exception);
}

void RethrowPendingException()
{
    std::exception_ptr exception;
    {
        PendingExceptionSlot& slot = GetPendingExceptionSlot();
        const std::lock_guard lock(slot.mutex);
        // Emptying the slot ensures each exception is rethrown once, and the throw happens after
        // the lock is released.
        exception = std::exchange(slot.exception, nullptr);
    }
    if (exception)
        std::rethrow_exception(std::move(exception));
}

} // namespace Tovalin::Platform::Win32
