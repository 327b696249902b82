#include "tovalin/platform/win32/compat/WtsApi.h"

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <algorithm>
#include <mutex>

namespace {

struct SessionRegistration {
    HWND window = nullptr;
    DWORD flags = NOTIFY_FOR_THIS_SESSION;
};

struct SessionRegistrations {
    std::mutex mutex;
    // One entry per registration, oldest first.
    std::vector<SessionRegistration> entries;
};

SessionRegistrations& Registrations()
{
    static SessionRegistrations registrations;
    return registrations;
}

DWORD CurrentSessionId()
{
    DWORD sessionId = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &sessionId))
        return 0;
    return sessionId;
}

// Registrations of windows that are gone end with them; a handle value the
// window manager hands out again must not inherit them.
std::vector<SessionRegistration> LiveRegistrations()
{
    SessionRegistrations& registrations = Registrations();
    std::lock_guard lock(registrations.mutex);
    std::erase_if(registrations.entries, [](const SessionRegistration& entry) { return !IsWindow(entry.window); });
    return registrations.entries;
}

} // namespace

BOOL WTSRegisterSessionNotification(HWND window, DWORD flags)
{
    if (!IsWindow(window))
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (flags != NOTIFY_FOR_THIS_SESSION && flags != NOTIFY_FOR_ALL_SESSIONS)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    LiveRegistrations();
    SessionRegistrations& registrations = Registrations();
    std::lock_guard lock(registrations.mutex);
    registrations.entries.push_back({ window, flags });
    return TRUE;
}

BOOL WTSUnRegisterSessionNotification(HWND window)
{
    if (!IsWindow(window))
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    LiveRegistrations();
    SessionRegistrations& registrations = Registrations();
    std::lock_guard lock(registrations.mutex);
    const auto found = std::find_if(registrations.entries.begin(), registrations.entries.end(),
        [window](const SessionRegistration& entry) { return entry.window == window; });
    if (found == registrations.entries.end())
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    registrations.entries.erase(found);
    return TRUE;
}

namespace Win32Compat::Internal {

void ResetSessionNotifications()
{
    std::lock_guard lock(Registrations().mutex);
    Registrations().entries.clear();
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

void RaiseSessionChange(WPARAM code, std::optional<DWORD> sessionId)
{
    const DWORD ownSession = CurrentSessionId();
    const DWORD session = sessionId.value_or(ownSession);
    std::vector<HWND> notified;
    for (const SessionRegistration& entry : LiveRegistrations()) {
        if (session != ownSession && entry.flags != NOTIFY_FOR_ALL_SESSIONS)
            continue;
        // A window registered more than once still hears each change once.
        if (std::find(notified.begin(), notified.end(), entry.window) != notified.end())
            continue;
        notified.push_back(entry.window);
        DWORD_PTR result = 0;
        SendMessageTimeoutW(entry.window, WM_WTSSESSION_CHANGE, code, static_cast<LPARAM>(session), SMTO_ABORTIFHUNG,
            Internal::configurationMessageTimeoutMs, &result);
    }
}

bool EndSession(bool logoff)
{
    const LPARAM reason = logoff ? ENDSESSION_LOGOFF : 0;
    const std::vector<HWND> windows = Internal::TopLevelWindows();
    bool mayEnd = true;
    for (HWND window : windows) {
        DWORD_PTR answer = TRUE;
        const LRESULT sent = SendMessageTimeoutW(
            window, WM_QUERYENDSESSION, 0, reason, SMTO_ABORTIFHUNG, Internal::configurationMessageTimeoutMs, &answer);
        if (sent != 0 && answer == FALSE)
            mayEnd = false;
    }
    for (HWND window : windows) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window, WM_ENDSESSION, mayEnd ? TRUE : FALSE, reason, SMTO_ABORTIFHUNG,
            Internal::configurationMessageTimeoutMs, &ignored);
    }
    return mayEnd;
}

} // namespace Win32Compat::Testing
