#include "tovalin/platform/win32/compat/PowerApi.h"

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/Threads.h"

#include <mutex>
#include <utility>

namespace {

constexpr EXECUTION_STATE knownExecutionStateFlags
    = ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT | ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;

// A thread that never asked for anything holds the plain continuous state.
thread_local EXECUTION_STATE threadExecutionState = ES_CONTINUOUS;

struct ExecutionStateRecords {
    std::mutex mutex;
    std::vector<Win32Compat::Testing::ExecutionStateRecord> calls;
};

ExecutionStateRecords& ExecutionStateCalls()
{
    static ExecutionStateRecords records;
    return records;
}

bool IsValidExecutionState(EXECUTION_STATE flags)
{
    if ((flags & ~knownExecutionStateFlags) != 0 || (flags & ES_USER_PRESENT) != 0)
        return false;
    return (flags & ES_AWAYMODE_REQUIRED) == 0 || (flags & ES_CONTINUOUS) != 0;
}

} // namespace

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags)
{
    {
        ExecutionStateRecords& records = ExecutionStateCalls();
        std::lock_guard lock(records.mutex);
        records.calls.push_back({ flags, GetCurrentThreadId() });
    }
    if (!IsValidExecutionState(flags))
        return 0;
    const EXECUTION_STATE previous = threadExecutionState;
    // Without ES_CONTINUOUS the call only resets the idle timers once.
    if ((flags & ES_CONTINUOUS) != 0)
        threadExecutionState = flags;
    return previous;
}

namespace Win32Compat::Internal {

void ResetExecutionStates()
{
    threadExecutionState = ES_CONTINUOUS;
    std::lock_guard lock(ExecutionStateCalls().mutex);
    ExecutionStateCalls().calls.clear();
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

std::vector<ExecutionStateRecord> TakeExecutionStates()
{
    std::lock_guard lock(ExecutionStateCalls().mutex);
    return std::exchange(ExecutionStateCalls().calls, {});
}

} // namespace Win32Compat::Testing
