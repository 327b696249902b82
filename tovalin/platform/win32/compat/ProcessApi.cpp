#include "tovalin/platform/win32/compat/ProcessApi.h"

#include "tovalin/platform/win32/compat/KernelObjectsTesting.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace {

// Windows' first interactive session, reported when the kernel keeps no
// login session for the process.
constexpr DWORD DefaultSessionId = 1;
// The kernel's "no session" audit id.
constexpr unsigned long long UnsetAuditSession = 0xFFFFFFFFull;

std::mutex sessionOverrideMutex;
std::optional<DWORD> sessionOverride;

bool ProcessExists(DWORD processId)
{
    if (processId == 0 || processId > 0x7FFFFFFF)
        return false;
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

DWORD AuditSessionOf(DWORD processId)
{
    std::ifstream file("/proc/" + std::to_string(processId) + "/sessionid");
    std::string text;
    if (!file || !std::getline(file, text) || text.empty())
        return DefaultSessionId;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || value >= UnsetAuditSession)
        return DefaultSessionId;
    return static_cast<DWORD>(value);
}

} // namespace

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId)
{
    if (sessionId == nullptr || !ProcessExists(processId))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (processId == GetCurrentProcessId()) {
        std::lock_guard lock(sessionOverrideMutex);
        if (sessionOverride) {
            *sessionId = *sessionOverride;
            return TRUE;
        }
    }
    *sessionId = AuditSessionOf(processId);
    return TRUE;
}

namespace Win32Compat::Testing {

void SetProcessSessionId(std::optional<DWORD> sessionId)
{
    std::lock_guard lock(sessionOverrideMutex);
    sessionOverride = sessionId;
}

} // namespace Win32Compat::Testing
