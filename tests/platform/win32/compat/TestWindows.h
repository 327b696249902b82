#pragma once

// A window class for the window manager's tests: each window logs the
// messages its procedure hears into the TestWindowLog given as its creation
// parameter, and may answer them through the log's handler.

#include "tovalin/platform/win32/compat/Windows.h"

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace TestWindows {

struct LoggedMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct TestWindowLog {
    std::mutex mutex;
    std::vector<LoggedMessage> messages;
    // Answers a message instead of DefWindowProcW when it returns a value.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> handler;

    std::vector<UINT> Messages()
    {
        std::lock_guard lock(mutex);
        std::vector<UINT> result;
        for (const LoggedMessage& logged : messages)
            result.push_back(logged.message);
        return result;
    }

    // Only the messages of this range, so that housekeeping messages do not
    // get in the way.
    std::vector<LoggedMessage> Between(UINT first, UINT last)
    {
        std::lock_guard lock(mutex);
        std::vector<LoggedMessage> result;
        for (const LoggedMessage& logged : messages) {
            if (logged.message >= first && logged.message <= last)
                result.push_back(logged);
        }
        return result;
    }
};

inline LRESULT LoggingWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* log = reinterpret_cast<TestWindowLog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (log == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> handler;
    {
        std::lock_guard lock(log->mutex);
        log->messages.push_back(LoggedMessage { window, message, wParam, lParam });
        handler = log->handler;
    }
    if (handler) {
        if (std::optional<LRESULT> answer = handler(window, message, wParam, lParam))
            return *answer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

inline constexpr const char16_t* ClassName = u"Tovalin.Tests.LoggingWindow";

inline ATOM ClassAtom()
{
    static const ATOM atom = [] {
        WNDCLASSEXW description {};
        description.cbSize = sizeof(description);
        description.lpfnWndProc = &LoggingWindowProcedure;
        description.cbWndExtra = 16;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = ClassName;
        return RegisterClassExW(&description);
    }();
    return atom;
}

inline HWND CreateLoggingWindow(TestWindowLog& log, HWND parent = nullptr, const char16_t* title = u"",
    DWORD style = WS_OVERLAPPEDWINDOW)
{
    ClassAtom();
    return CreateWindowExW(0, ClassName, title, style, 10, 20, 300, 200, parent, nullptr, GetModuleHandleW(nullptr),
        &log);
}

// Destroys its window at the end of a test on the creating thread.
class ScopedWindow {
public:
    explicit ScopedWindow(HWND window)
        : window(window)
    {
    }
    ~ScopedWindow()
    {
        if (window != nullptr && IsWindow(window))
            DestroyWindow(window);
    }
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;

    HWND Get() const { return window; }

private:
    HWND window;
};

// Queue tests each run on a thread of their own, so that each starts with a
// fresh, empty message queue.
inline void OnFreshThread(const std::function<void()>& body)
{
    std::thread(body).join();
}

} // namespace TestWindows
