/*
 * Reads and changes whether a program starts with Windows, on a work queue shared by the process,
 * and reports through a callback. Each request copies its arguments into a work function, which
 * checks the id and then takes the Windows Runtime path for a packaged process or the Run key path
 * otherwise. Failed runtime calls travel as exceptions holding an HRESULT and become status codes
 * before the work ends. A result other than success then leaves the work as an exception, and the
 * delivery step turns it back into a status and value for the callback.
 */
#include "tovalin/win32/Win32StartupTaskManager.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/platform/win32/compat/Registry.h"
#include "tovalin/platform/win32/compat/StartupTaskRuntime.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/ApplicationPaths.h"
#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/runtime/WorkQueue.h"

#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace Tovalin::Platform::Internal {

// Carries a result that is not a success out of the work, so that it
// reaches the caller unchanged as a failed operation.
class StartupTaskFailure : public std::exception {
public:
    // Keeps the whole result and not just its status, because a failed change can still report
    // whether the task is on.
    explicit StartupTaskFailure(PlatformValueResult<bool> result) : m_result(std::move(result)) {}
    const PlatformValueResult<bool>& Result() const noexcept { return m_result; }
    const char* what() const noexcept override { return "The startup task operation failed."; }

private:
    PlatformValueResult<bool> m_result;
};

} // namespace Tovalin::Platform::Internal

namespace Tovalin::Platform::Win32 {

namespace {

using ABI::Windows::ApplicationModel::IStartupTask;
using ABI::Windows::ApplicationModel::IStartupTaskStatics;
using ABI::Windows::ApplicationModel::StartupTaskState;
using ABI::Windows::Foundation::AsyncStatus;
using ABI::Windows::Foundation::IAsyncInfo;
using ABI::Windows::Foundation::IAsyncOperation;
using ABI::Windows::Foundation::IAsyncOperationCompletedHandler;

constexpr std::int32_t startupTaskSuccess = 0;
constexpr std::int32_t startupTaskNotFound = 2;
constexpr std::int32_t startupTaskInvalidArgument = 4;
constexpr std::int32_t startupTaskAccessDenied = 5;
constexpr std::int32_t startupTaskCancelled = 6;
constexpr std::int32_t startupTaskFailed = 7;

// Limits one wait, not a whole operation: turning a task on waits twice and can hold the worker
// for about 20 seconds.
constexpr DWORD startupTaskRuntimeWaitMs = 10000;
// StatusOfStartupTaskError has no case for this code, so a wait that runs out reaches the caller
// as startupTaskFailed.
constexpr HRESULT startupTaskTimeoutResult = static_cast<HRESULT>(0x800705B4u);
constexpr HRESULT startupTaskElementNotFound = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT startupTaskCancelledResult = static_cast<HRESULT>(0x800704C7u);
constexpr HRESULT startupTaskFileNotFound = static_cast<HRESULT>(0x80070002u);

constexpr const char16_t* startupTaskRunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

using StartupTaskResult = PlatformValueResult<bool>;

// A failed Windows call inside the work, by its HRESULT.
class StartupTaskNativeError : public std::exception {
public:
    explicit StartupTaskNativeError(HRESULT code) : m_code(code) {}
    HRESULT Code() const noexcept { return m_code; }
    const char* what() const noexcept override { return "A startup task call failed."; }

private:
    HRESULT m_code;
};

// Success codes other than S_OK, such as S_FALSE, pass. The exception is turned into a status by
// the catch blocks in QueryStartupTask and ApplyStartupTask.
void ThrowIfStartupTaskCallFailed(HRESULT result)
{
    if (FAILED(result))
        throw StartupTaskNativeError(result);
}

WorkQueue& StartupTaskWorkQueue()
{
    // Built on first use and shared by all managers, so their reads and writes go through the same
    // queue. Work refused under the Reject policy is reported to the caller as startupTaskFailed.
    static WorkQueue queue(WorkQueue::Options {1, 16, 30000, WorkQueueOverflowPolicy::Reject});
    return queue;
}

// Compares ASCII ranges because isalnum depends on the locale and is undefined for negative char
// values. The bytes of a non-ASCII UTF-8 character fail the test.
bool IsStartupTaskIdCharacter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9');
}

// "my.app-1" passes; ".app" and "app_" fail at their ends, and "my app" fails on the space.
// RunStartupTaskRuntime relies on the ASCII guarantee when it widens the id byte by byte.
bool IsValidStartupTaskId(const std::string& taskId)
{
    // The empty test has to come first, since front() and back() are undefined on an empty string.
    if (taskId.empty() || taskId.size() > 128)
        return false;
    if (!IsStartupTaskIdCharacter(taskId.front()) || !IsStartupTaskIdCharacter(taskId.back()))
        return false;
    for (char character : taskId) {
        if (!IsStartupTaskIdCharacter(character) && character != '.' && character != '-' && character != '_')
            return false;
    }
    return true;
}

std::int32_t StatusOfStartupTaskError(HRESULT error)
{
    if (error == E_ABORT || error == startupTaskCancelledResult)
        return startupTaskCancelled;
    // The form of the id was checked before the runtime was called, so E_INVALIDARG is reported as
    // an unknown task and not as startupTaskInvalidArgument.
    if (error == startupTaskFileNotFound || error == startupTaskElementNotFound || error == E_INVALIDARG)
        return startupTaskNotFound;
    if (error == E_ACCESSDENIED)
        return startupTaskAccessDenied;
    return startupTaskFailed;
}

// Expects a real error: callers deal with ERROR_SUCCESS first, and with ERROR_FILE_NOT_FOUND where
// it simply means "off".
std::int32_t StatusOfRegistryError(LSTATUS error)
{
    return error == static_cast<LSTATUS>(ERROR_ACCESS_DENIED) ? startupTaskAccessDenied : startupTaskFailed;
}

bool IsEnabledStartupTaskState(StartupTaskState state)
{
    return state == StartupTaskState::Enabled || state == StartupTaskState::EnabledByPolicy;
}

// Asks for the package name without a buffer, because the return code alone gives the answer: a
// packaged process gets ERROR_INSUFFICIENT_BUFFER.
bool IsPackagedProcess()
{
    UINT32 length = 0;
    const LONG result = GetCurrentPackageFullName(&length, nullptr);
    if (result == static_cast<LONG>(APPMODEL_ERROR_NO_PACKAGE))
        return false;
    if (result == static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER))
        return true;
    // Other codes are errors, so that a process of unknown kind is not sent to the Run key. A
    // result of 0 needs E_FAIL, since HRESULT_FROM_WIN32(0) is S_OK and would not describe a
    // failure.
    throw StartupTaskNativeError(result == 0 ? E_FAIL : HRESULT_FROM_WIN32(static_cast<DWORD>(result)));
}

// ---- The Windows Runtime ----

// Owns one reference to a runtime object.
template <typename Interface>
class StartupTaskReference {
public:
    StartupTaskReference() = default;
    // Takes over a reference the caller already owns, without AddRef. This fits a new completion
    // handler, whose count starts at 1.
    explicit StartupTaskReference(Interface* adopted) : m_object(adopted) {}
    StartupTaskReference(const StartupTaskReference&) = delete;
    StartupTaskReference& operator=(const StartupTaskReference&) = delete;
    ~StartupTaskReference()
    {
        if (m_object != nullptr)
            m_object->Release();
    }

    Interface* Get() const { return m_object; }
    Interface* operator->() const { return m_object; }
    // Hands out the slot without releasing its content, so it is meant for an empty reference; an
    // object already held would leak.
    Interface** Put() { return &m_object; }
    void** PutVoid() { return reinterpret_cast<void**>(&m_object); }

private:
    Interface* m_object = nullptr;
};

// RoUninitialize on every way out once RoInitialize succeeded.
class StartupTaskRuntimeScope {
public:
    // S_FALSE, for a thread that was already initialized, is a success that also needs its
    // RoUninitialize. When the call fails, the constructor throws and the destructor does not run,
    // which keeps the pair balanced.
    StartupTaskRuntimeScope() { ThrowIfStartupTaskCallFailed(RoInitialize(RO_INIT_MULTITHREADED)); }
    ~StartupTaskRuntimeScope() { RoUninitialize(); }
    StartupTaskRuntimeScope(const StartupTaskRuntimeScope&) = delete;
    StartupTaskRuntimeScope& operator=(const StartupTaskRuntimeScope&) = delete;
};

// Maps the result type of an operation to the IID of its completion handler. The general template
// has no definition, so a result type without a specialization does not compile.
template <typename TResult>
struct StartupTaskHandlerIid;
template <>
struct StartupTaskHandlerIid<IStartupTask*> {
    static constexpr const IID& value = ABI::Windows::ApplicationModel::IID_IAsyncOperationCompletedHandler_StartupTask;
};
template <>
struct StartupTaskHandlerIid<StartupTaskState> {
    static constexpr const IID& value
        = ABI::Windows::ApplicationModel::IID_IAsyncOperationCompletedHandler_StartupTaskState;
};

// Runs on whichever thread completes the operation and only signals the
// waiting worker. The event is shared, so a completion that comes after the
// worker gave up still signals a live event.
template <typename TResult>
class StartupTaskCompletionHandler final : public IAsyncOperationCompletedHandler<TResult> {
public:
    explicit StartupTaskCompletionHandler(std::shared_ptr<void> event) : m_event(std::move(event)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != StartupTaskHandlerIid<TResult>::value)
            return E_NOINTERFACE;
        *object = static_cast<IAsyncOperationCompletedHandler<TResult>*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because the member is gone after "delete this".
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    // Ignores the status on purpose: signalling means "finished", and the worker learns about
    // success or failure from GetResults.
    HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<TResult>*, AsyncStatus) override
    {
        SetEvent(m_event.get());
        return S_OK;
    }

private:
    // Private, so that the object ends through Release and cannot be created on the stack.
    ~StartupTaskCompletionHandler() = default;

    std::shared_ptr<void> m_event;
    std::atomic<ULONG> m_references {1};
};

// Best effort, with no result and no exception, because it runs while another exception is on its
// way out.
template <typename TResult>
void CancelStartupTaskOperation(IAsyncOperation<TResult>* operation) noexcept
{
    StartupTaskReference<IAsyncInfo> info;
    if (SUCCEEDED(operation->QueryInterface(ABI::Windows::Foundation::IID_IAsyncInfo, info.PutVoid())) && info.Get())
        info->Cancel();
}

// Blocks the worker until the operation finishes. A normal return says that it completed, not that
// it succeeded; every exception thrown once the handler exists first asks the operation to cancel.
template <typename TResult>
void WaitForStartupTaskOperation(IAsyncOperation<TResult>* operation, const CancellationToken& token)
{
    // Manual reset, initially unset: a completion that comes before the wait begins leaves the
    // event set, so the wait returns at once.
    const HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (created == nullptr) {
        const DWORD error = GetLastError();
        throw StartupTaskNativeError(error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL);
    }
    std::shared_ptr<void> event(created, [](HANDLE handle) { CloseHandle(handle); });
    StartupTaskReference<StartupTaskCompletionHandler<TResult>> handler(
        new (std::nothrow) StartupTaskCompletionHandler<TResult>(event));
    if (handler.Get() == nullptr)
        throw StartupTaskNativeError(E_OUTOFMEMORY);
    try {
        ThrowIfStartupTaskCallFailed(operation->put_Completed(handler.Get()));
        const DWORD waited = WaitForSingleObject(event.get(), startupTaskRuntimeWaitMs);
        // Checked before the wait result, so a cancelled request counts as cancelled even if the
        // wait also timed out. The wait does not watch the token; a request made meanwhile takes
        // effect here.
        token.ThrowIfCancellationRequested();
        if (waited == WAIT_FAILED)
            throw StartupTaskNativeError(HRESULT_FROM_WIN32(GetLastError()));
        if (waited != WAIT_OBJECT_0)
            throw StartupTaskNativeError(startupTaskTimeoutResult);
    } catch (...) {
        CancelStartupTaskOperation(operation);
        throw;
    }
}

// Reads the task's state and, if change is set, tries to bring it to desired; without change,
// desired is ignored. The value returned is the last state read, even beside a status that reports
// a refusal.
StartupTaskResult RunStartupTaskRuntime(
    const std::string& taskId, bool change, bool desired, const CancellationToken& token)
{
    // Declared first so that it is destroyed last: the references below must release their objects
    // before RoUninitialize runs.
    const StartupTaskRuntimeScope runtime;
    // A string reference borrows the characters and the header, so both must outlive the HSTRING,
    // and it needs no WindowsDeleteString. The 36 below is the length of the class name without
    // its terminator.
    HSTRING_HEADER classHeader {};
    HSTRING className = nullptr;
    ThrowIfStartupTaskCallFailed(WindowsCreateStringReference(
        ABI::Windows::ApplicationModel::RuntimeClass_Windows_ApplicationModel_StartupTask, 36, &classHeader,
        &className));
    StartupTaskReference<IStartupTaskStatics> statics;
    ThrowIfStartupTaskCallFailed(
        RoGetActivationFactory(className, ABI::Windows::ApplicationModel::IID_IStartupTaskStatics, statics.PutVoid()));

    // Valid ids are ASCII, so each byte is one code unit.
    const std::u16string wideId(taskId.begin(), taskId.end());
    HSTRING_HEADER idHeader {};
    HSTRING id = nullptr;
    ThrowIfStartupTaskCallFailed(
        WindowsCreateStringReference(wideId.c_str(), static_cast<UINT32>(wideId.size()), &idHeader, &id));
    StartupTaskReference<IAsyncOperation<IStartupTask*>> found;
    ThrowIfStartupTaskCallFailed(statics->GetAsync(id, found.Put()));
    WaitForStartupTaskOperation(found.Get(), token);
    StartupTaskReference<IStartupTask> task;
    ThrowIfStartupTaskCallFailed(found->GetResults(task.Put()));
    StartupTaskState state = StartupTaskState::Disabled;
    ThrowIfStartupTaskCallFailed(task->get_State(&state));

    const bool enabled = IsEnabledStartupTaskState(state);
    // A state that already matches is a success whoever set it: EnabledByPolicy with desired true
    // gives {startupTaskSuccess, true}.
    if (!change || enabled == desired)
        return {startupTaskSuccess, enabled};
    // State and wish differ here, and the program may not override a user or a policy.
    // DisabledByUser with desired true gives {startupTaskAccessDenied, false}. What remains is
    // Disabled to turn on or Enabled to turn off.
    if (state == StartupTaskState::DisabledByUser || state == StartupTaskState::DisabledByPolicy
        || state == StartupTaskState::EnabledByPolicy)
        return {startupTaskAccessDenied, enabled};
    // Last look at the token before the task is changed.
    token.ThrowIfCancellationRequested();
    if (desired) {
        StartupTaskReference<IAsyncOperation<StartupTaskState>> request;
        ThrowIfStartupTaskCallFailed(task->RequestEnableAsync(request.Put()));
        WaitForStartupTaskOperation(request.Get(), token);
        ThrowIfStartupTaskCallFailed(request->GetResults(&state));
        // The request can complete without enabling the task, for example when the user declines,
        // so the new state decides and not the completion.
        const bool nowEnabled = IsEnabledStartupTaskState(state);
        return {nowEnabled ? startupTaskSuccess : startupTaskAccessDenied, nowEnabled};
    }
    ThrowIfStartupTaskCallFailed(task->Disable());
    ThrowIfStartupTaskCallFailed(task->get_State(&state));
    const bool stillEnabled = IsEnabledStartupTaskState(state);
    return {stillEnabled ? startupTaskFailed : startupTaskSuccess, stillEnabled};
}

// ---- The Run key ----

class StartupTaskRunKey {
public:
    StartupTaskRunKey() = default;
    StartupTaskRunKey(const StartupTaskRunKey&) = delete;
    StartupTaskRunKey& operator=(const StartupTaskRunKey&) = delete;
    ~StartupTaskRunKey()
    {
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    HKEY Get() const { return m_key; }
    PHKEY Put() { return &m_key; }

private:
    HKEY m_key = nullptr;
};

// Checks for a value named after the id; the command line stored in it is not compared with
// anything.
StartupTaskResult QueryRunKey(const std::string& taskId)
{
    if (!IsValidStartupTaskId(taskId))
        return {startupTaskInvalidArgument, std::nullopt};
    StartupTaskRunKey key;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, startupTaskRunKey, 0, KEY_QUERY_VALUE, key.Put());
    // A missing Run key and, below, a missing value both mean that the task is off, which is a
    // successful answer.
    if (opened == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND))
        return {startupTaskSuccess, false};
    if (opened != static_cast<LSTATUS>(ERROR_SUCCESS))
        return {StatusOfRegistryError(opened), std::nullopt};
    const std::u16string valueName = Utf8ToWide(taskId);
    // An empty name would address the key's default value instead of the task's entry.
    if (valueName.empty())
        return {startupTaskInvalidArgument, std::nullopt};
    DWORD type = REG_NONE;
    DWORD size = 0;
    const LSTATUS queried = RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, nullptr, &size);
    if (queried == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND))
        return {startupTaskSuccess, false};
    if (queried != static_cast<LSTATUS>(ERROR_SUCCESS))
        return {StatusOfRegistryError(queried), std::nullopt};
    // Only a plain string is something the program wrote; anything else
    // counts as off.
    return {startupTaskSuccess, type == REG_SZ};
}

// A command line from the caller is used unchanged, so the caller does its own quoting. Otherwise
// C:\My App\app.exe is wrapped in quotes, because Windows could take the part before the space as
// the program; C:\App\app.exe stays bare.
std::string StartupTaskCommandLine(const StartupTaskRequest& request)
{
    if (!request.CommandLine.empty())
        return request.CommandLine;
    const std::u8string path = GetExecutablePath().u8string();
    std::string commandLine(path.begin(), path.end());
    if (commandLine.find(' ') != std::string::npos)
        commandLine = "\"" + commandLine + "\"";
    return commandLine;
}

std::int32_t WriteRunKey(const StartupTaskRequest& request, bool enabled)
{
    if (!IsValidStartupTaskId(request.TaskId))
        return startupTaskInvalidArgument;
    StartupTaskRunKey key;
    // Creates the key if it is absent. KEY_SET_VALUE covers both writing and deleting a value but
    // not reading, so QueryRunKey opens its own handle.
    const LSTATUS created = RegCreateKeyExW(HKEY_CURRENT_USER, startupTaskRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
        KEY_SET_VALUE, nullptr, key.Put(), nullptr);
    if (created != static_cast<LSTATUS>(ERROR_SUCCESS))
        return StatusOfRegistryError(created);
    const std::u16string valueName = Utf8ToWide(request.TaskId);
    if (valueName.empty())
        return startupTaskInvalidArgument;
    LSTATUS written = static_cast<LSTATUS>(ERROR_SUCCESS);
    if (enabled) {
        const std::string commandLine = StartupTaskCommandLine(request);
        if (commandLine.empty())
            return startupTaskNotFound;
        const std::u16string wide = Utf8ToWide(commandLine);
        if (wide.empty())
            return startupTaskInvalidArgument;
        // The registry counts bytes and expects the terminator of a REG_SZ to be included: 7
        // characters give (7 + 1) * 2 = 16.
        written = RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
            static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t)));
    } else {
        written = RegDeleteValueW(key.Get(), valueName.c_str());
        // A value that is already gone is the wanted state, so turning the task off twice
        // succeeds.
        if (written == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND))
            written = static_cast<LSTATUS>(ERROR_SUCCESS);
    }
    return written == static_cast<LSTATUS>(ERROR_SUCCESS) ? startupTaskSuccess : StatusOfRegistryError(written);
}

// ---- The work ----

StartupTaskResult QueryStartupTask(const std::string& taskId, const CancellationToken& token)
{
    // Work that was cancelled while it waited in the queue stops here, before Windows is asked.
    token.ThrowIfCancellationRequested();
    if (!IsValidStartupTaskId(taskId))
        return {startupTaskInvalidArgument, std::nullopt};
    try {
        if (IsPackagedProcess())
            return RunStartupTaskRuntime(taskId, false, false, token);
        return QueryRunKey(taskId);
    } catch (const StartupTaskNativeError& error) {
        return {StatusOfStartupTaskError(error.Code()), std::nullopt};
    }
}

StartupTaskResult ApplyStartupTask(const StartupTaskRequest& request, bool enabled, const CancellationToken& token)
{
    token.ThrowIfCancellationRequested();
    if (!IsValidStartupTaskId(request.TaskId))
        return {startupTaskInvalidArgument, std::nullopt};
    try {
        if (!IsPackagedProcess()) {
            const std::int32_t written = WriteRunKey(request, enabled);
            // Read back even after a failed write, so the caller learns the real state: a denied
            // removal of an existing entry gives {startupTaskAccessDenied, true}.
            StartupTaskResult queried = QueryRunKey(request.TaskId);
            if (written == startupTaskSuccess)
                return queried;
            return {written, queried.value};
        }
        // A package starts what its manifest says, nothing else.
        if (!request.CommandLine.empty())
            return {startupTaskInvalidArgument, std::nullopt};
        return RunStartupTaskRuntime(request.TaskId, true, enabled, token);
    } catch (const StartupTaskNativeError& error) {
        return {StatusOfStartupTaskError(error.Code()), std::nullopt};
    }
}

// Turns a status into the way the work ends: a return for success, an exception for the rest.
// StartupTaskDeliveredResult reverses this on the callback's side.
StartupTaskResult FinishQueryResult(StartupTaskResult result)
{
    if (result.status == startupTaskCancelled)
        throw OperationCancelledException();
    if (result.status != startupTaskSuccess)
        throw Platform::Internal::StartupTaskFailure(std::move(result));
    if (!result.value)
        throw Platform::Internal::StartupTaskFailure({startupTaskFailed, std::nullopt});
    return result;
}

StartupTaskResult FinishApplyResult(StartupTaskResult result)
{
    if (result.status == startupTaskCancelled)
        throw OperationCancelledException();
    // Makes sure that a success delivered to the callback carries a state.
    if (result.status == startupTaskSuccess && !result.value)
        result.status = startupTaskFailed;
    if (result.status != startupTaskSuccess)
        throw Platform::Internal::StartupTaskFailure(std::move(result));
    return result;
}

StartupTaskResult StartupTaskDeliveredResult(BackgroundWorkResult<StartupTaskResult>& outcome)
{
    switch (outcome.kind) {
    case BackgroundWorkResultKind::Completed:
        return std::move(*outcome.value);
    case BackgroundWorkResultKind::Cancelled:
        return {startupTaskCancelled, std::nullopt};
    case BackgroundWorkResultKind::Failed:
        try {
            // Rethrowing is the way to find out what type an exception_ptr holds; a null one must
            // not be rethrown and falls through to the general failure.
            if (outcome.error)
                std::rethrow_exception(outcome.error);
        } catch (const Platform::Internal::StartupTaskFailure& failure) {
            return failure.Result();
        } catch (...) {
        }
        return {startupTaskFailed, std::nullopt};
    case BackgroundWorkResultKind::Rejected:
        break;
    }
    return {startupTaskFailed, std::nullopt};
}

template <typename Work>
AsyncOperation EnqueueStartupTaskWork(
    DispatcherHandle dispatcher, Work work, std::function<void(PlatformValueResult<bool>)> callback)
{
    return EnqueueBackgroundWork(StartupTaskWorkQueue(), std::move(dispatcher), std::move(work),
        [callback = std::move(callback)](BackgroundWorkResult<StartupTaskResult> outcome) {
            if (!callback)
                return;
            // Calls a copy, so the function being run stays alive even if the call leads to the
            // destruction of this closure.
            const std::function<void(PlatformValueResult<bool>)> copy = callback;
            copy(StartupTaskDeliveredResult(outcome));
        });
}

} // namespace

Win32StartupTaskManager::Win32StartupTaskManager(DispatcherHandle dispatcher) : m_dispatcher(std::move(dispatcher)) {}

void Win32StartupTaskManager::SetDispatcher(DispatcherHandle dispatcher)
{
    // Lets the dispatcher be replaced while another thread starts an operation; operations already
    // started keep the copy they took.
    std::lock_guard lock(m_mutex);
    m_dispatcher = std::move(dispatcher);
}

DispatcherHandle Win32StartupTaskManager::CopyDispatcher()
{
    std::lock_guard lock(m_mutex);
    return m_dispatcher;
}

std::int32_t Win32StartupTaskManager::GetAvailability()
{
    return 0;
}

AsyncOperation Win32StartupTaskManager::GetEnabledAsync(
    const std::string& taskId, std::function<void(PlatformValueResult<bool>)> callback)
{
    // The id is captured by value, because the work runs after this call has returned and the
    // caller's string may be gone.
    return EnqueueStartupTaskWork(
        CopyDispatcher(),
        [taskId](CancellationToken token) { return FinishQueryResult(QueryStartupTask(taskId, token)); },
        std::move(callback));
}

AsyncOperation Win32StartupTaskManager::SetEnabledAsync(
    const StartupTaskRequest& request, bool enabled, std::function<void(PlatformValueResult<bool>)> callback)
{
    return EnqueueStartupTaskWork(
        CopyDispatcher(),
        [request, enabled](CancellationToken token) {
            return FinishApplyResult(ApplyStartupTask(request, enabled, token));
        },
        std::move(callback));
}

} // namespace Tovalin::Platform::Win32
