#include "tovalin/platform/win32/compat/Threads.h"

#include <chrono>
#include <sched.h>
#include <thread>
#include <unistd.h>

DWORD GetCurrentThreadId()
{
    // gettid never fails; the id is cached because it is asked for on every
    // owner-thread check.
    thread_local const DWORD id = static_cast<DWORD>(::gettid());
    return id;
}

BOOL SwitchToThread()
{
    return ::sched_yield() == 0 ? TRUE : FALSE;
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        ::sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
