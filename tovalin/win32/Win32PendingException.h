#pragma once

#include <exception>

namespace Tovalin::Platform::Win32 {

// Exceptions must not unwind through native callbacks (window procedures, COM
// and layer callbacks): they park here and continue on the UI thread when the
// event loop, or whoever asks next, rethrows them. The first one wins; later
// ones are dropped while one is pending. Any thread may store.
void StorePendingException(std::exception_ptr exception);

// Takes the pending exception out and rethrows it; does nothing when none is
// pending.
void RethrowPendingException();

} // namespace Tovalin::Platform::Win32
