#include "tovalin/platform/win32/compat/ShellExecute.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/KernelObjectTable.h"
#include "tovalin/platform/win32/compat/ShellExecuteTesting.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <mutex>
#include <string_view>
#include <utility>

namespace {

constexpr INT_PTR defaultShellExecuteResult = 42;

struct SimulatedShell {
    std::mutex mutex;
    std::vector<Win32Compat::Testing::ShellExecuteRecord> requests;
    INT_PTR result = defaultShellExecuteResult;
    DWORD extendedError = ERROR_SUCCESS;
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

bool SameShellWord(std::u16string_view text, std::u16string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t c = text[index] >= u'A' && text[index] <= u'Z' ? text[index] - u'A' + u'a' : text[index];
        if (c != word[index])
            return false;
    }
    return true;
}

// The path of explorer.exe's `/select,"path"`, the reveal of a file.
std::optional<std::u16string_view> RevealedShellPath(LPCWSTR file, LPCWSTR parameters)
{
    constexpr std::u16string_view prefix = u"/select,\"";
    if (file == nullptr || parameters == nullptr || !SameShellWord(file, u"explorer.exe"))
        return std::nullopt;
    const std::u16string_view text(parameters);
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix || text.back() != u'"')
        return std::nullopt;
    return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

// On a connected desktop the bridge opens what the desktop can: URIs and
// existing files with their handler, a reveal's folder. Anything else is
// refused, and nothing runs.
INT_PTR OpenOnDesktop(LPCWSTR operation, LPCWSTR file, LPCWSTR parameters)
{
    namespace DesktopBridge = Win32Compat::Internal::DesktopBridge;
    if (operation != nullptr && !SameShellWord(operation, u"open"))
        return SE_ERR_NOASSOC;
    if (file == nullptr)
        return SE_ERR_FNF;
    if (const auto revealed = RevealedShellPath(file, parameters))
        return DesktopBridge::Reveal(std::u16string(*revealed)) ? defaultShellExecuteResult : SE_ERR_FNF;
    // Parameters are for programs, and no program is run but the handler.
    if (parameters != nullptr && parameters[0] != u'\0')
        return SE_ERR_NOASSOC;
    return DesktopBridge::Launch(file) ? defaultShellExecuteResult : SE_ERR_FNF;
}

// The process a successful ShellExecuteExW hands back. Nothing ran, so it
// has already ended: a wait on it returns at once.
class SimulatedShellProcess final : public Win32Compat::Internal::KernelObject {
public:
    bool IsWaitable() const override { return true; }
    Win32Compat::Internal::AcquireOutcome TryAcquire() override
    {
        return Win32Compat::Internal::AcquireOutcome::Acquired;
    }
};

INT_PTR ShellErrorValue(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
        return SE_ERR_PNF;
    case ERROR_NOT_ENOUGH_MEMORY:
        return SE_ERR_OOM;
    case ERROR_NO_ASSOCIATION:
        return SE_ERR_NOASSOC;
    default:
        return SE_ERR_ACCESSDENIED;
    }
}

} // namespace

HINSTANCE ShellExecuteW(
    HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT showCommand)
{
    SimulatedShell& shell = SimulatedShellState();
    INT_PTR result = 0;
    {
        std::lock_guard lock(shell.mutex);
        shell.requests.push_back({ window, RecordedShellText(operation), RecordedShellText(file),
            RecordedShellText(parameters), RecordedShellText(directory), showCommand, std::nullopt });
        result = shell.result;
    }
    if (Win32Compat::Internal::DesktopBridge::Connected())
        result = OpenOnDesktop(operation, file, parameters);
    return reinterpret_cast<HINSTANCE>(result);
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* executeInfo)
{
    if (executeInfo == nullptr || executeInfo->cbSize != sizeof(SHELLEXECUTEINFOW) || executeInfo->lpFile == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    executeInfo->hProcess = nullptr;
    SimulatedShell& shell = SimulatedShellState();
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard lock(shell.mutex);
        shell.requests.push_back({ executeInfo->hwnd, RecordedShellText(executeInfo->lpVerb),
            RecordedShellText(executeInfo->lpFile), RecordedShellText(executeInfo->lpParameters),
            RecordedShellText(executeInfo->lpDirectory), executeInfo->nShow, executeInfo->fMask });
        error = shell.extendedError;
    }
    // A connected desktop would hand a program to its handler, and a
    // Windows program must never run here.
    if (error == ERROR_SUCCESS && Win32Compat::Internal::DesktopBridge::Connected())
        error = ERROR_NO_ASSOCIATION;
    if (error != ERROR_SUCCESS) {
        executeInfo->hInstApp = reinterpret_cast<HINSTANCE>(ShellErrorValue(error));
        SetLastError(error);
        return FALSE;
    }
    executeInfo->hInstApp = reinterpret_cast<HINSTANCE>(defaultShellExecuteResult);
    if ((executeInfo->fMask & SEE_MASK_NOCLOSEPROCESS) != 0)
        executeInfo->hProcess = Win32Compat::Internal::RegisterKernelObject(std::make_shared<SimulatedShellProcess>());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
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

void SetShellExecuteExError(DWORD error)
{
    SimulatedShell& shell = SimulatedShellState();
    std::lock_guard lock(shell.mutex);
    shell.extendedError = error;
}

void ResetShellExecute()
{
    SimulatedShell& shell = SimulatedShellState();
    std::lock_guard lock(shell.mutex);
    shell.requests.clear();
    shell.result = defaultShellExecuteResult;
    shell.extendedError = ERROR_SUCCESS;
}

} // namespace Win32Compat::Testing
