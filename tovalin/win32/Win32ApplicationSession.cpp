#include "tovalin/win32/Win32ApplicationSession.h"

#include "tovalin/platform/IPlatformApplicationSession.h"
#include "tovalin/win32/Win32ActivationMessage.h"
#include "tovalin/win32/Win32EventLoopWakeState.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr DWORD ActivationPipeBufferSize = 32768;
constexpr std::size_t PendingActivationLimit = 128;
// One instance: the next client can connect only once the previous one's
// message has been read, so launches come out in the order they connected.
constexpr DWORD ActivationPipeInstanceCount = 1;
constexpr int ServicePassLimit = 8;
constexpr DWORD ActivationPipeOpenMode = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED;
constexpr DWORD ActivationPipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_REJECT_REMOTE_CLIENTS;

constexpr const char* IdentityRequiredMessage
    = "ApplicationOptions.identity.id is required for a single-instance application.";
constexpr const char* ArgumentsTooLargeMessage
    = "The launch arguments exceed the 32 KiB single-instance activation limit.";
constexpr const char* ReadyEventFailedMessage = "Could not create the single-instance readiness event.";
constexpr const char* MutexFailedMessage = "Could not create the single-instance ownership mutex.";
constexpr const char* MutexInspectionFailedMessage = "Could not inspect the single-instance ownership mutex.";
constexpr const char* PrimaryUnresponsiveMessage
    = "The primary application instance did not accept the launch activation.";
constexpr const char* PublicationFailedMessage = "Could not publish the primary application activation endpoint.";
constexpr const char* ReadySignalFailedMessage = "Could not signal that the primary activation endpoint is ready.";

std::atomic<DWORD> g_readyWaitMs { 10000 };
std::atomic<DWORD> g_pipeWaitMs { 10000 };
std::atomic<DWORD> g_clientWaitMs { 1000 };

struct ApplicationSessionNames {
    std::u16string mutex;
    std::u16string readyEvent;
    std::u16string pipe;
    std::u16string windowTitle;
};

ApplicationSessionNames MakeApplicationSessionNames(std::string_view applicationId, DWORD sessionId)
{
    const std::string suffix = ApplicationSessionSuffix(applicationId, sessionId);
    // The suffix is hexadecimal digits, a dot and decimal digits: ASCII.
    const std::u16string wideSuffix(suffix.begin(), suffix.end());
    return {
        u"Local\\Tovalin.Application.Mutex." + wideSuffix,
        u"Local\\Tovalin.Application.Ready." + wideSuffix,
        u"\\\\.\\pipe\\Tovalin.Application." + wideSuffix,
        u"Tovalin.Application." + wideSuffix,
    };
}

DWORD CurrentSessionId()
{
    DWORD sessionId = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &sessionId))
        return 0;
    return sessionId;
}

bool IsValidHandle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

void CloseIfValid(HANDLE handle)
{
    if (IsValidHandle(handle))
        CloseHandle(handle);
}

// The designed sentence, and when the user's object folder was refused,
// which folder and why: otherwise nothing tells the user what to mend.
std::string ObjectCreationFailedMessage(std::string_view message)
{
    const std::string problem = Win32Compat::PrivateObjectFolderProblem();
    if (problem.empty())
        return std::string(message);
    message.remove_suffix(message.ends_with('.') ? 1 : 0);
    return std::string(message) + ": " + problem + ".";
}

PlatformApplicationSessionResult MakeSessionResult(PlatformApplicationSessionStatus status, std::string message = {})
{
    PlatformApplicationSessionResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

} // namespace

// The primary's pipe and what it has received; shared with the backend's
// activation handler through a weak reference.
class Win32ApplicationSessionState : public std::enable_shared_from_this<Win32ApplicationSessionState> {
public:
    Win32ApplicationSessionState(PlatformApplicationSessionOptions options, DWORD sessionId)
        : m_options(std::move(options))
        , m_sessionId(sessionId)
        , m_buffer(ActivationPipeBufferSize)
    {
    }

    ~Win32ApplicationSessionState()
    {
        StopClientDeadlineTimer();
        CancelPendingIo();
        CloseIfValid(m_pipe);
        CloseIfValid(m_pipeEvent);
    }

    Win32ApplicationSessionState(const Win32ApplicationSessionState&) = delete;
    Win32ApplicationSessionState& operator=(const Win32ApplicationSessionState&) = delete;

    bool Open(const std::u16string& pipeName)
    {
        m_pipeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!IsValidHandle(m_pipeEvent)) {
            m_pipeEvent = nullptr;
            return false;
        }
        m_deadlineTimer
            = CreateThreadpoolTimer(&Win32ApplicationSessionState::WakeAtClientDeadline, m_pipeEvent, nullptr);
        if (m_deadlineTimer == nullptr)
            return false;
        // Only a new pipe: one of this name made by anyone else fails the
        // publication instead of being served or shared.
        m_pipe = CreateNamedPipeW(pipeName.c_str(), ActivationPipeOpenMode | FILE_FLAG_FIRST_PIPE_INSTANCE,
            ActivationPipeMode, ActivationPipeInstanceCount, ActivationPipeBufferSize, ActivationPipeBufferSize, 0,
            nullptr);
        if (!IsValidHandle(m_pipe)) {
            m_pipe = INVALID_HANDLE_VALUE;
            return false;
        }
        return Listen();
    }

    HANDLE PipeEvent() const { return m_pipeEvent; }

    // Runs the pipe's state machine until it stops moving; UI thread.
    void ServicePipe()
    {
        if (!m_active || !IsValidHandle(m_pipe))
            return;
        // Completions and the deadline timer share one event: it is reset
        // before the pipe is looked at, so a completion after that look sets
        // it again.
        ResetEvent(m_pipeEvent);
        const std::shared_ptr<Win32ApplicationSessionState> self = shared_from_this();
        bool moved = true;
        // Bounded so that a stream of clients cannot hold the UI thread; the
        // event brings the loop back for the rest.
        for (int pass = 0; moved && pass < ServicePassLimit; ++pass) {
            moved = Step();
            if (!m_active)
                return;
        }
        if (moved)
            SetEvent(m_pipeEvent);
        ArmClientDeadlineTimer();
    }

    void StartActivationDelivery()
    {
        if (!m_active || m_ready)
            return;
        const std::shared_ptr<Win32ApplicationSessionState> self = shared_from_this();
        ServicePipe();
        m_ready = true;
        std::vector<std::vector<std::string>> pending = std::exchange(m_pendingActivations, {});
        m_pendingArgumentTotal = 0;
        for (std::vector<std::string>& arguments : pending) {
            if (!m_active)
                break;
            DeliverActivation(std::move(arguments));
        }
    }

    void Shutdown()
    {
        m_active = false;
        m_options.requestShutdown = {};
        m_options.activate = {};
        m_pendingActivations.clear();
        m_pendingArgumentTotal = 0;
        StopClientDeadlineTimer();
        CancelPendingIo();
        if (IsValidHandle(m_pipe))
            DisconnectNamedPipe(m_pipe);
        m_connected = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    static void WakeAtClientDeadline(PTP_CALLBACK_INSTANCE, PVOID pipeEvent, PTP_TIMER)
    {
        SetEvent(static_cast<HANDLE>(pipeEvent));
    }

    void SetConnected()
    {
        m_connected = true;
        m_clientDeadline = Clock::now() + std::chrono::milliseconds(g_clientWaitMs.load());
    }

    // Starts accepting one client.
    bool Listen()
    {
        m_connectOverlapped = {};
        m_connectOverlapped.hEvent = m_pipeEvent;
        m_connected = false;
        m_connectPending = false;
        if (ConnectNamedPipe(m_pipe, &m_connectOverlapped)) {
            SetConnected();
            SetEvent(m_pipeEvent);
            return true;
        }
        switch (GetLastError()) {
        case ERROR_PIPE_CONNECTED:
            SetConnected();
            SetEvent(m_pipeEvent);
            return true;
        case ERROR_IO_PENDING:
            m_connectPending = true;
            return true;
        default:
            return false;
        }
    }

    // Drops the client and listens for the next one.
    void Reconnect()
    {
        CancelPendingIo();
        DisconnectNamedPipe(m_pipe);
        Listen();
    }

    void CancelPendingIo()
    {
        if (!IsValidHandle(m_pipe))
            return;
        DWORD transferred = 0;
        if (m_connectPending) {
            CancelIoEx(m_pipe, &m_connectOverlapped);
            GetOverlappedResult(m_pipe, &m_connectOverlapped, &transferred, TRUE);
            m_connectPending = false;
        }
        if (m_readPending) {
            CancelIoEx(m_pipe, &m_readOverlapped);
            GetOverlappedResult(m_pipe, &m_readOverlapped, &transferred, TRUE);
            m_readPending = false;
        }
    }

    // One step of the pipe: true when something happened (a client came, a
    // message or an error arrived, a client was dropped).
    bool Step()
    {
        bool moved = false;
        DWORD transferred = 0;
        if (!m_connected) {
            if (!m_connectPending) {
                // Listening failed earlier; try again rather than ask about
                // an operation that was never started.
                Reconnect();
                return false;
            }
            if (!GetOverlappedResult(m_pipe, &m_connectOverlapped, &transferred, FALSE)) {
                if (GetLastError() == ERROR_IO_INCOMPLETE)
                    return false;
                m_connectPending = false;
                Reconnect();
                return true;
            }
            m_connectPending = false;
            SetConnected();
            moved = true;
        }
        if (!m_readPending) {
            // Serves only launches of this user's session: a client of
            // another session is dropped before anything it sent is read.
            ULONG clientSessionId = 0;
            if (!GetNamedPipeClientSessionId(m_pipe, &clientSessionId) || clientSessionId != m_sessionId) {
                Reconnect();
                return true;
            }
            m_readOverlapped = {};
            m_readOverlapped.hEvent = m_pipeEvent;
            DWORD received = 0;
            if (ReadFile(m_pipe, m_buffer.data(), ActivationPipeBufferSize, &received, &m_readOverlapped)) {
                Receive(received);
                return true;
            }
            if (GetLastError() != ERROR_IO_PENDING) {
                // A message longer than the buffer fails here too.
                Reconnect();
                return true;
            }
            m_readPending = true;
        }
        DWORD received = 0;
        if (!GetOverlappedResult(m_pipe, &m_readOverlapped, &received, FALSE)) {
            if (GetLastError() != ERROR_IO_INCOMPLETE) {
                m_readPending = false;
                Reconnect();
                return true;
            }
            if (Clock::now() < m_clientDeadline)
                return moved;
            // A client that connects and says nothing would otherwise hold
            // the pipe, and with it every later launch, for as long as it
            // likes.
            Reconnect();
            return true;
        }
        m_readPending = false;
        Receive(received);
        return true;
    }

    void Receive(DWORD received)
    {
        if (received == 0) {
            Reconnect();
            return;
        }
        // One message per connection: the copy frees the pipe for the next
        // client, which can connect only now that this one is read.
        const std::vector<std::uint8_t> message(m_buffer.begin(), m_buffer.begin() + received);
        Reconnect();
        std::vector<std::string> arguments;
        if (!ParseActivationMessage(message, m_options.identity.id, arguments))
            return;
        if (m_ready) {
            DeliverActivation(std::move(arguments));
            return;
        }
        Enqueue(std::move(arguments));
    }

    // Wakes the UI thread at the deadline of a client still being read;
    // nothing else would, since a silent client signals nothing.
    void ArmClientDeadlineTimer()
    {
        if (!m_connected || !m_readPending) {
            SetThreadpoolTimer(m_deadlineTimer, nullptr, 0, 0);
            return;
        }
        const auto left = std::chrono::ceil<std::chrono::microseconds>(m_clientDeadline - Clock::now());
        // Relative due times are negative, in 100-nanosecond units.
        const std::int64_t due = -std::max<std::int64_t>(1, left.count() * 10 + 10000);
        const auto dueBits = static_cast<std::uint64_t>(due);
        FILETIME dueTime { static_cast<DWORD>(dueBits & 0xFFFFFFFFu), static_cast<DWORD>(dueBits >> 32) };
        SetThreadpoolTimer(m_deadlineTimer, &dueTime, 0, 0);
    }

    void StopClientDeadlineTimer()
    {
        if (m_deadlineTimer == nullptr)
            return;
        SetThreadpoolTimer(m_deadlineTimer, nullptr, 0, 0);
        WaitForThreadpoolTimerCallbacks(m_deadlineTimer, TRUE);
        CloseThreadpoolTimer(m_deadlineTimer);
        m_deadlineTimer = nullptr;
    }

    void Enqueue(std::vector<std::string> arguments)
    {
        if (m_pendingActivations.size() >= PendingActivationLimit)
            return;
        if (m_pendingArgumentTotal + arguments.size() > ActivationArgumentLimit)
            return;
        m_pendingArgumentTotal += arguments.size();
        m_pendingActivations.push_back(std::move(arguments));
    }

    void DeliverActivation(std::vector<std::string> arguments)
    {
        if (!m_active || !m_options.activate)
            return;
        // The callback may end the session; the copy and the strong
        // reference keep both alive until it returns.
        const std::shared_ptr<Win32ApplicationSessionState> self = shared_from_this();
        const auto activate = m_options.activate;
        try {
            activate(PlatformApplicationActivation { 0, std::move(arguments) });
        } catch (...) {
            StorePendingException(std::current_exception());
        }
    }

    PlatformApplicationSessionOptions m_options;
    DWORD m_sessionId = 0;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    HANDLE m_pipeEvent = nullptr;
    PTP_TIMER m_deadlineTimer = nullptr;
    OVERLAPPED m_connectOverlapped {};
    OVERLAPPED m_readOverlapped {};
    std::vector<std::uint8_t> m_buffer;
    // By when the connected client must have sent its message.
    Clock::time_point m_clientDeadline {};
    std::vector<std::vector<std::string>> m_pendingActivations;
    std::uint64_t m_pendingArgumentTotal = 0;
    bool m_connected = false;
    bool m_connectPending = false;
    bool m_readPending = false;
    bool m_ready = false;
    bool m_active = true;
};

// The primary's hold on the contract: the mutex, the ready event and the
// activation hooks it installed in the backend's wake state.
class Win32ApplicationSession final : public IPlatformApplicationSession {
public:
    Win32ApplicationSession(std::shared_ptr<Win32ApplicationSessionState> state, HANDLE mutex, HANDLE readyEvent,
        HWND wakeWindow, std::function<void()>* activationHandler, HANDLE* wakeHandle)
        : m_state(std::move(state))
        , m_mutex(mutex)
        , m_readyEvent(readyEvent)
        , m_wakeWindow(wakeWindow)
        , m_activationHandler(activationHandler)
        , m_wakeHandle(wakeHandle)
    {
    }

    ~Win32ApplicationSession() override
    {
        *m_activationHandler = {};
        *m_wakeHandle = nullptr;
        SetWindowTextW(m_wakeWindow, u"");
        ResetEvent(m_readyEvent);
        m_state->Shutdown();
        ReleaseMutex(m_mutex);
        CloseHandle(m_readyEvent);
        CloseHandle(m_mutex);
    }

    Win32ApplicationSession(const Win32ApplicationSession&) = delete;
    Win32ApplicationSession& operator=(const Win32ApplicationSession&) = delete;

    void StartActivationDelivery() override
    {
        if (m_state)
            m_state->StartActivationDelivery();
        RethrowPendingException();
    }

private:
    std::shared_ptr<Win32ApplicationSessionState> m_state;
    HANDLE m_mutex;
    HANDLE m_readyEvent;
    HWND m_wakeWindow;
    std::function<void()>* m_activationHandler;
    HANDLE* m_wakeHandle;
};

namespace {

enum class SecondLaunch { Forwarded, BecomePrimary, Unresponsive };

// Another client can take the instance that WaitNamedPipeW found free before
// CreateFileW reaches it; the launch then waits again within its one budget.
HANDLE OpenPrimaryPipe(const std::u16string& pipeName)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(g_pipeWaitMs.load());
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !WaitNamedPipeW(pipeName.c_str(), static_cast<DWORD>(left)))
            return INVALID_HANDLE_VALUE;
        HANDLE pipe = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (IsValidHandle(pipe) || GetLastError() != ERROR_PIPE_BUSY)
            return pipe;
    }
}

// Hands the message to the primary through its pipe. The primary is trusted
// only when the layer reports it in this session; the layer itself refuses
// a server of another user.
bool WriteToPrimary(const ApplicationSessionNames& names, DWORD sessionId, const std::vector<std::uint8_t>& message)
{
    HANDLE pipe = OpenPrimaryPipe(names.pipe);
    if (!IsValidHandle(pipe))
        return false;
    ULONG serverSessionId = 0;
    bool written = false;
    if (GetNamedPipeServerSessionId(pipe, &serverSessionId) && serverSessionId == sessionId) {
        DWORD count = 0;
        written = WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &count, nullptr)
            && count == message.size();
    }
    CloseHandle(pipe);
    return written;
}

bool OwnsMutexNow(HANDLE mutex)
{
    const DWORD wait = WaitForSingleObject(mutex, 0);
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

SecondLaunch Forward(const ApplicationSessionNames& names, DWORD sessionId, HANDLE mutex,
    const std::vector<std::uint8_t>& message)
{
    if (!WriteToPrimary(names, sessionId, message))
        return OwnsMutexNow(mutex) ? SecondLaunch::BecomePrimary : SecondLaunch::Unresponsive;
    // The pipe event wakes a primary waiting in its own loop; the message
    // reaches it inside loops that do not wait on that event.
    if (HWND primary = FindWindowExW(HWND_MESSAGE, nullptr, DispatcherWakeWindowClassName, names.windowTitle.c_str()))
        PostMessageW(primary, ApplicationActivationMessage, 0, 0);
    return SecondLaunch::Forwarded;
}

// Waits for the running primary; answers whether this process should
// forward, become primary itself, or give up.
std::optional<SecondLaunch> AwaitPrimary(HANDLE readyEvent, HANDLE mutex)
{
    const HANDLE handles[] = { readyEvent, mutex };
    const DWORD wait = WaitForMultipleObjects(2, handles, FALSE, g_readyWaitMs.load());
    if (wait == WAIT_OBJECT_0 + 1 || wait == WAIT_ABANDONED_0 + 1)
        return SecondLaunch::BecomePrimary;
    if (wait == WAIT_OBJECT_0)
        return std::nullopt;
    return SecondLaunch::Unresponsive;
}

void WithdrawPublication(Win32ApplicationSessionState& state, HANDLE mutex, HANDLE readyEvent)
{
    state.Shutdown();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    CloseHandle(readyEvent);
}

PlatformApplicationSessionResult BecomePrimary(PlatformApplicationSessionOptions options,
    const ApplicationSessionNames& names, DWORD sessionId, HANDLE mutex, HANDLE readyEvent, HWND wakeWindow,
    std::function<void()>& activationHandler, HANDLE& wakeHandle)
{
    ResetEvent(readyEvent);
    auto state = std::make_shared<Win32ApplicationSessionState>(std::move(options), sessionId);
    if (!state->Open(names.pipe) || wakeWindow == nullptr || !SetWindowTextW(wakeWindow, names.windowTitle.c_str())) {
        WithdrawPublication(*state, mutex, readyEvent);
        return MakeSessionResult(PlatformApplicationSessionStatus::SystemError, PublicationFailedMessage);
    }

    activationHandler = [weakState = std::weak_ptr<Win32ApplicationSessionState>(state)] {
        if (const std::shared_ptr<Win32ApplicationSessionState> live = weakState.lock())
            live->ServicePipe();
    };
    wakeHandle = state->PipeEvent();

    std::unique_ptr<Win32ApplicationSession> session;
    try {
        session = std::make_unique<Win32ApplicationSession>(
            state, mutex, readyEvent, wakeWindow, &activationHandler, &wakeHandle);
    } catch (...) {
        activationHandler = {};
        wakeHandle = nullptr;
        SetWindowTextW(wakeWindow, u"");
        WithdrawPublication(*state, mutex, readyEvent);
        throw;
    }
    if (!SetEvent(readyEvent)) {
        session.reset();
        return MakeSessionResult(PlatformApplicationSessionStatus::SystemError, ReadySignalFailedMessage);
    }
    PlatformApplicationSessionResult result = MakeSessionResult(PlatformApplicationSessionStatus::Primary);
    result.session = std::move(session);
    return result;
}

} // namespace

PlatformApplicationSessionResult CreateWin32ApplicationSession(PlatformApplicationSessionOptions options,
    HWND wakeWindow, std::function<void()>& activationHandler, HANDLE& wakeHandle)
{
    if (!options.singleInstance)
        return MakeSessionResult(PlatformApplicationSessionStatus::Primary);
    if (options.identity.id.empty())
        return MakeSessionResult(PlatformApplicationSessionStatus::IdentityRequired, IdentityRequiredMessage);
    const std::optional<std::vector<std::uint8_t>> message
        = BuildActivationMessage(options.identity.id, options.arguments);
    if (!message)
        return MakeSessionResult(PlatformApplicationSessionStatus::ArgumentsTooLarge, ArgumentsTooLargeMessage);

    const DWORD sessionId = CurrentSessionId();
    const ApplicationSessionNames names = MakeApplicationSessionNames(options.identity.id, sessionId);
    HANDLE readyEvent = CreateEventW(nullptr, TRUE, FALSE, names.readyEvent.c_str());
    if (!IsValidHandle(readyEvent)) {
        return MakeSessionResult(
            PlatformApplicationSessionStatus::SystemError, ObjectCreationFailedMessage(ReadyEventFailedMessage));
    }
    SetLastError(0);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, names.mutex.c_str());
    if (!IsValidHandle(mutex)) {
        const std::string failure = ObjectCreationFailedMessage(MutexFailedMessage);
        CloseHandle(readyEvent);
        return MakeSessionResult(PlatformApplicationSessionStatus::SystemError, failure);
    }

    const auto becomePrimary = [&] {
        return BecomePrimary(std::move(options), names, sessionId, mutex, readyEvent, wakeWindow, activationHandler,
            wakeHandle);
    };
    const auto closeObjects = [&] {
        CloseHandle(mutex);
        CloseHandle(readyEvent);
    };
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return becomePrimary();

    const DWORD ownership = WaitForSingleObject(mutex, 0);
    if (ownership == WAIT_FAILED) {
        closeObjects();
        return MakeSessionResult(PlatformApplicationSessionStatus::SystemError, MutexInspectionFailedMessage);
    }
    if (ownership == WAIT_OBJECT_0 || ownership == WAIT_ABANDONED)
        return becomePrimary();

    std::optional<SecondLaunch> launch = AwaitPrimary(readyEvent, mutex);
    if (!launch)
        launch = Forward(names, sessionId, mutex, *message);
    switch (*launch) {
    case SecondLaunch::BecomePrimary:
        return becomePrimary();
    case SecondLaunch::Forwarded:
        closeObjects();
        return MakeSessionResult(PlatformApplicationSessionStatus::Forwarded);
    case SecondLaunch::Unresponsive:
        break;
    }
    closeObjects();
    return MakeSessionResult(PlatformApplicationSessionStatus::PrimaryUnresponsive, PrimaryUnresponsiveMessage);
}

namespace Internal {

void SetApplicationSessionWaits(ApplicationSessionWaits waits)
{
    g_readyWaitMs = waits.readyMs;
    g_pipeWaitMs = waits.pipeMs;
    g_clientWaitMs = waits.clientMs;
}

} // namespace Internal

} // namespace Tovalin::Platform::Win32
