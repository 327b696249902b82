#include "tovalin/platform/win32/compat/ShellExecute.h"

#include "tovalin/platform/win32/compat/ShellExecuteTesting.h"

#include <mutex>
#include <utility>

namespace {

constexpr INT_PTR defaultShellExecuteResult = 42;

struct SimulatedShell {
    std::mutex mutex;
    std::vector<Win32Compat::Testing::ShellExecuteRecord> requests;
    INT_PTR result = defaultShellExecuteResult;
};

SimulatedShell& SimulatedShellState()
{
    static SimulatedShell shell;
    return shell;
}

std::optional<std::u16string> RecordedShellText(LPCWSTR text)
{
    if (text == nullptr)
        return std::nullopt;
    return std::u16string(text);
}

} // namespace

HINSTANCE ShellExecuteW(
    HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT showCommand)
{
    SimulatedShell& shell = SimulatedShellState();
    std::lock_guard lock(shell.mutex);
    shell.requests.push_back({ window, RecordedShellText(operation), RecordedShellText(file),
        RecordedShellText(parameters), RecordedShellText(directory), showCommand });
    return reinterpret_cast<HINSTANCE>(shell.result);
}

namespace Win32Compat::Testing {

std::vector<ShellExecuteRecord> TakeShellExecuteRequests()
{
    SimulatedShell& shell = SimulatedShellState();
    std::lock_guard lock(shell.mutex);
    return std::exchange(shell.requests, {});
}

void SetShellExecuteResult(INT_PTR result)
{
    SimulatedShell& shell = SimulatedShellState();
    std::lock_guard lock(shell.mutex);
    shell.result = result;
}

void ResetShellExecute()
{
    SimulatedShell& shell = SimulatedShellState();
    std::lock_guard lock(shell.mutex);
    shell.requests.clear();
    shell.result = defaultShellExecuteResult;
}

} // namespace Win32Compat::Testing
