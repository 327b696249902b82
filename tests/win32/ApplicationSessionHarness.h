#pragma once

// A primary single-instance session run on the test's thread over a
// message-only window of its own, and the second launches and raw pipe
// clients that talk to it.

#include "tovalin/win32/Win32ActivationMessage.h"
#include "tovalin/win32/Win32ApplicationSession.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

namespace Tovalin::Testing {

using ActivationList = std::vector<std::vector<std::string>>;

// An application id no other test, run or process shares.
inline std::string UniqueSessionTestId(std::string_view tag)
{
    static std::atomic<int> counter { 0 };
    return "com.tovalin.tests." + std::string(tag) + "." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

inline DWORD CurrentTestSessionId()
{
    DWORD sessionId = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sessionId);
    return sessionId;
}

inline std::u16string SessionObjectName(std::u16string_view prefix, std::string_view id, DWORD sessionId)
{
    const std::string suffix = Platform::Win32::ApplicationSessionSuffix(id, sessionId);
    return std::u16string(prefix) + std::u16string(suffix.begin(), suffix.end());
}

inline std::u16string SessionPipeName(std::string_view id, DWORD sessionId = CurrentTestSessionId())
{
    return SessionObjectName(u"\\\\.\\pipe\\Tovalin.Application.", id, sessionId);
}

inline std::u16string SessionWindowTitle(std::string_view id, DWORD sessionId = CurrentTestSessionId())
{
    return SessionObjectName(u"Tovalin.Application.", id, sessionId);
}

inline PlatformApplicationSessionOptions SessionTestOptions(
    std::string id, std::vector<std::string> arguments, ActivationList* received = nullptr)
{
    PlatformApplicationSessionOptions options;
    if (received) {
        options.activate = [received](PlatformApplicationActivation activation) {
            received->push_back(std::move(activation.arguments));
            return true;
        };
    }
    options.identity.id = std::move(id);
    options.arguments = std::move(arguments);
    options.singleInstance = true;
    return options;
}

// A launch in another thread: it does not own the primary thread's mutex.
inline std::future<PlatformApplicationSessionResult> LaunchSecondInstance(PlatformApplicationSessionOptions options)
{
    return std::async(std::launch::async, [options = std::move(options)]() mutable {
        std::function<void()> handler;
        HANDLE wakeHandle = nullptr;
        return Platform::Win32::CreateWin32ApplicationSession(std::move(options), nullptr, handler, wakeHandle);
    });
}

// Writes one message to the pipe as any local client could; true when it
// was written whole.
inline bool WriteRawPipeMessage(const std::u16string& pipeName, const std::vector<std::uint8_t>& bytes)
{
    if (!WaitNamedPipeW(pipeName.c_str(), 5000))
        return false;
    HANDLE pipe = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole = WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written == bytes.size();
    CloseHandle(pipe);
    return whole;
}

// Connects to the pipe as any local client could and sends nothing; the
// handle stays open until the caller closes it. Null when no instance is free.
inline HANDLE ConnectSilentPipeClient(const std::u16string& pipeName)
{
    HANDLE pipe = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

inline std::future<bool> WriteRawPipeMessageAsync(std::u16string pipeName, std::vector<std::uint8_t> bytes)
{
    return std::async(std::launch::async,
        [pipeName = std::move(pipeName), bytes = std::move(bytes)] { return WriteRawPipeMessage(pipeName, bytes); });
}

// The primary as the backend would hold it: a wake window, the activation
// handler and wake handle the session installs, and a loop that waits on
// the wake handle and runs the handler as the event loop does.
class SessionPrimaryHarness {
public:
    // `activate` replaces the callback that records activations.
    explicit SessionPrimaryHarness(std::string id, std::vector<std::string> arguments = {},
        std::function<bool(PlatformApplicationActivation)> activate = {})
        : m_id(id)
        , m_pipeName(SessionPipeName(id))
    {
        m_window = CreateWindowExW(0, RegisterWakeClass(), u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        PlatformApplicationSessionOptions options
            = SessionTestOptions(std::move(id), std::move(arguments), &activations);
        if (activate)
            options.activate = std::move(activate);
        result = Platform::Win32::CreateWin32ApplicationSession(std::move(options), m_window, handler, wakeHandle);
    }

    ~SessionPrimaryHarness()
    {
        result.session.reset();
        if (m_window)
            DestroyWindow(m_window);
    }

    SessionPrimaryHarness(const SessionPrimaryHarness&) = delete;
    SessionPrimaryHarness& operator=(const SessionPrimaryHarness&) = delete;

    const std::string& Id() const { return m_id; }
    HWND Window() const { return m_window; }
    const std::u16string& PipeName() const { return m_pipeName; }

    std::u16string WindowTitle() const
    {
        char16_t title[256] {};
        const int length = GetWindowTextW(m_window, title, 256);
        return std::u16string(title, static_cast<std::size_t>(length > 0 ? length : 0));
    }

    // Runs the handler whenever the wake handle is signalled until `done`
    // holds; false when the time ran out first. Unless `onlyWhenWoken`, the
    // handler also runs after each short slice without a wake.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10),
        bool onlyWhenWoken = false)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || wakeHandle == nullptr)
                return false;
            // Short slices: some conditions (a finished future, an ended
            // child) never signal the wake handle.
            const DWORD slice = static_cast<DWORD>(std::min<long long>(left.count(), 20));
            const DWORD wait = WaitForSingleObject(wakeHandle, slice);
            if (wait == WAIT_FAILED)
                return false;
            if (onlyWhenWoken && wait != WAIT_OBJECT_0)
                continue;
            if (const std::function<void()> run = handler)
                run();
        }
        return true;
    }

    template<typename T>
    bool PumpUntilReady(std::future<T>& pending, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return PumpUntil(
            [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeout);
    }

    bool PumpUntilDelivered(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return PumpUntil([&] { return activations.size() >= count; }, timeout);
    }

    // Declared before the result: the session refers to them until it is gone.
    std::function<void()> handler;
    HANDLE wakeHandle = nullptr;
    ActivationList activations;
    PlatformApplicationSessionResult result;

private:
    static LPCWSTR RegisterWakeClass()
    {
        static const ATOM atom = [] {
            WNDCLASSW windowClass {};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.lpszClassName = u"Tovalin.Tests.SessionWake";
            return RegisterClassW(&windowClass);
        }();
        return MAKEINTATOM(atom);
    }

    std::string m_id;
    std::u16string m_pipeName;
    HWND m_window = nullptr;
};

} // namespace Tovalin::Testing
