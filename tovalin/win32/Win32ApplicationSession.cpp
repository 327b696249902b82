#include "tovalin/win32/Win32ApplicationSession.h"

#include "tovalin/platform/IPlatformApplicationSession.h"
#include "tovalin/win32/Win32ActivationMessage.h"
#include "tovalin/win32/Win32EventLoopWakeState.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <array>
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
// Two instances: one client is read while the other instance listens. Only
// one listens at a time, so that clients are taken in the order they came.
constexpr DWORD ActivationPipeInstanceCount = 2;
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
    {
    }

    ~Win32ApplicationSessionState()
    {
        StopClientDeadlineTimer();
        for (PipeInstance& instance : m_instances) {
            CancelPendingIo(instance);
            CloseIfValid(instance.pipe);
        }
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
        for (DWORD index = 0; index < ActivationPipeInstanceCount; ++index) {
            // Only the first instance may be new: a pipe of this name made by
            // anyone else fails the publication instead of being served or
            // shared.
            const DWORD openMode = index == 0 ? ActivationPipeOpenMode | FILE_FLAG_FIRST_PIPE_INSTANCE
                                              : ActivationPipeOpenMode;
            PipeInstance& instance = m_instances[index];
            instance.buffer.resize(ActivationPipeBufferSize);
            instance.pipe = CreateNamedPipeW(pipeName.c_str(), openMode, ActivationPipeMode,
                ActivationPipeInstanceCount, ActivationPipeBufferSize, ActivationPipeBufferSize, 0, nullptr);
            if (!IsValidHandle(instance.pipe)) {
                instance.pipe = INVALID_HANDLE_VALUE;
                return false;
            }
        }
        // The second instance waits, disconnected, until the first holds a client.
        DisconnectNamedPipe(m_instances[1].pipe);
        if (!Listen(m_instances[0]))
            return false;
        KeepOneListening();
        return true;
    }

    HANDLE PipeEvent() const { return m_pipeEvent; }

    // Runs the pipe instances' state machines until none moves; UI thread.
    void ServicePipe()
    {
        if (!m_active || !IsValidHandle(m_instances.back().pipe))
            return;
        // Every instance's completions and the deadline timer share one event:
        // it is reset once, before any instance is looked at, so a completion
        // after that look sets it again.
        ResetEvent(m_pipeEvent);
        const std::shared_ptr<Win32ApplicationSessionState> self = shared_from_this();
        bool moved = true;
        // Bounded so that a stream of clients cannot hold the UI thread; the
        // event brings the loop back for the rest.
        for (int pass = 0; moved && pass < ServicePassLimit; ++pass) {
            moved = false;
            for (PipeInstance* instance : InArrivalOrder()) {
                if (!m_active)
                    return;
                moved = ServiceInstance(*instance) || moved;
            }
        }
        if (!m_active)
            return;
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
        for (PipeInstance& instance : m_instances) {
            CancelPendingIo(instance);
            if (IsValidHandle(instance.pipe))
                DisconnectNamedPipe(instance.pipe);
            instance.connected = false;
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    // One instance of the pipe: a client is read on one while the other
    // keeps listening for the next.
    struct PipeInstance {
        HANDLE pipe = INVALID_HANDLE_VALUE;
        OVERLAPPED connectOverlapped {};
        OVERLAPPED readOverlapped {};
        std::vector<std::uint8_t> buffer;
        Clock::time_point deadline {};
        // When its client was seen to connect, counted over all instances.
        std::uint64_t arrival = 0;
        bool connected = false;
        bool connectPending = false;
        bool readPending = false;
    };

    static void WakeAtClientDeadline(PTP_CALLBACK_INSTANCE, PVOID pipeEvent, PTP_TIMER)
    {
        SetEvent(static_cast<HANDLE>(pipeEvent));
    }

    void SetConnected(PipeInstance& instance)
    {
        instance.connected = true;
        instance.arrival = ++m_arrivals;
        instance.deadline = Clock::now() + std::chrono::milliseconds(g_clientWaitMs.load());
    }

    // Starts accepting one client on the instance.
    bool Listen(PipeInstance& instance)
    {
        instance.connectOverlapped = {};
        instance.connectOverlapped.hEvent = m_pipeEvent;
        instance.connected = false;
        instance.connectPending = false;
        if (ConnectNamedPipe(instance.pipe, &instance.connectOverlapped)) {
            SetConnected(instance);
            SetEvent(m_pipeEvent);
            return true;
        }
        switch (GetLastError()) {
        case ERROR_PIPE_CONNECTED:
            SetConnected(instance);
            SetEvent(m_pipeEvent);
            return true;
        case ERROR_IO_PENDING:
            instance.connectPending = true;
            return true;
        default:
            return false;
        }
    }

    // Drops the instance's client; the instance listens again only when no
    // other one does.
    void Reconnect(PipeInstance& instance)
    {
        CancelPendingIo(instance);
        DisconnectNamedPipe(instance.pipe);
        instance.connected = false;
        instance.connectPending = false;
        KeepOneListening();
    }

    // Two listening instances could each take a client before either is
    // looked at, and nothing would tell which came first. With one listening
    // at a time, a client is always seen to connect before the next one can:
    // reading clients in the order they were seen keeps launches in order.
    void KeepOneListening()
    {
        if (std::any_of(m_instances.begin(), m_instances.end(),
                [](const PipeInstance& instance) { return instance.connectPending; }))
            return;
        for (PipeInstance& instance : m_instances) {
            if (instance.connected || !IsValidHandle(instance.pipe))
                continue;
            DisconnectNamedPipe(instance.pipe);
            if (Listen(instance) && instance.connectPending)
                return;
        }
    }

    // Instances with a client, earliest client first, then the others.
    std::array<PipeInstance*, ActivationPipeInstanceCount> InArrivalOrder()
    {
        std::array<PipeInstance*, ActivationPipeInstanceCount> order {};
        for (std::size_t index = 0; index < order.size(); ++index)
            order[index] = &m_instances[index];
        std::stable_sort(order.begin(), order.end(), [](const PipeInstance* left, const PipeInstance* right) {
            return (left->connected ? left->arrival : UINT64_MAX) < (right->connected ? right->arrival : UINT64_MAX);
        });
        return order;
    }

    void CancelPendingIo(PipeInstance& instance)
    {
        if (!IsValidHandle(instance.pipe))
            return;
        DWORD transferred = 0;
        if (instance.connectPending) {
            CancelIoEx(instance.pipe, &instance.connectOverlapped);
            GetOverlappedResult(instance.pipe, &instance.connectOverlapped, &transferred, TRUE);
            instance.connectPending = false;
        }
        if (instance.readPending) {
            CancelIoEx(instance.pipe, &instance.readOverlapped);
            GetOverlappedResult(instance.pipe, &instance.readOverlapped, &transferred, TRUE);
            instance.readPending = false;
        }
    }

    // One step of an instance: true when something happened on it (a client
    // came, a message or an error arrived, a client was dropped).
    bool ServiceInstance(PipeInstance& instance)
    {
        bool moved = false;
        DWORD transferred = 0;
        if (!instance.connected) {
            if (!instance.connectPending) {
                // Waiting for the other instance to take a client, or
                // listening failed earlier and is tried again.
                KeepOneListening();
                return false;
            }
            if (!GetOverlappedResult(instance.pipe, &instance.connectOverlapped, &transferred, FALSE)) {
                if (GetLastError() == ERROR_IO_INCOMPLETE)
                    return false;
                instance.connectPending = false;
                Reconnect(instance);
                return true;
            }
            instance.connectPending = false;
            SetConnected(instance);
            // The client is held: the next one may come to the other instance.
            KeepOneListening();
            moved = true;
        }
        if (!instance.readPending) {
            // Serves only launches of this user's session: a client of
            // another session is dropped before anything it sent is read.
            ULONG clientSessionId = 0;
            if (!GetNamedPipeClientSessionId(instance.pipe, &clientSessionId) || clientSessionId != m_sessionId) {
                Reconnect(instance);
                return true;
            }
            instance.readOverlapped = {};
            instance.readOverlapped.hEvent = m_pipeEvent;
            DWORD received = 0;
            if (ReadFile(instance.pipe, instance.buffer.data(), ActivationPipeBufferSize, &received,
                    &instance.readOverlapped)) {
                Receive(instance, received);
                return true;
            }
            if (GetLastError() != ERROR_IO_PENDING) {
                // A message longer than the buffer fails here too.
                Reconnect(instance);
                return true;
            }
            instance.readPending = true;
        }
        DWORD received = 0;
        if (!GetOverlappedResult(instance.pipe, &instance.readOverlapped, &received, FALSE)) {
            if (GetLastError() != ERROR_IO_INCOMPLETE) {
                instance.readPending = false;
                Reconnect(instance);
                return true;
            }
            if (Clock::now() < instance.deadline)
                return moved;
            // A client that connects and says nothing would otherwise hold
            // the instance, and with it every later launch, for as long as
            // it likes.
            Reconnect(instance);
            return true;
        }
        instance.readPending = false;
        Receive(instance, received);
        return true;
    }

    void Receive(PipeInstance& instance, DWORD received)
    {
        if (received == 0) {
            Reconnect(instance);
            return;
        }
        // One message per connection: the copy frees the instance for the
        // next client.
        const std::vector<std::uint8_t> message(instance.buffer.begin(), instance.buffer.begin() + received);
        Reconnect(instance);
        std::vector<std::string> arguments;
        if (!ParseActivationMessage(message, m_options.identity.id, arguments))
            return;
        if (m_ready) {
            DeliverActivation(std::move(arguments));
            return;
        }
        Enqueue(std::move(arguments));
    }

    // Wakes the UI thread at the earliest deadline of a client still being
    // read; nothing else would, since a silent client signals nothing.
    void ArmClientDeadlineTimer()
    {
        std::optional<Clock::time_point> earliest;
        for (const PipeInstance& instance : m_instances) {
            if (instance.connected && instance.readPending && (!earliest || instance.deadline < *earliest))
                earliest = instance.deadline;
        }
        if (!earliest) {
            SetThreadpoolTimer(m_deadlineTimer, nullptr, 0, 0);
            return;
        }
        const auto left = std::chrono::ceil<std::chrono::microseconds>(*earliest - Clock::now());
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
    HANDLE m_pipeEvent = nullptr;
    PTP_TIMER m_deadlineTimer = nullptr;
    // Fixed in place: pending operations point at their OVERLAPPED records.
    std::array<PipeInstance, ActivationPipeInstanceCount> m_instances;
    std::uint64_t m_arrivals = 0;
    std::vector<std::vector<std::string>> m_pendingActivations;
    std::uint64_t m_pendingArgumentTotal = 0;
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
