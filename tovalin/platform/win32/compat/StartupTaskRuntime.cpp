/*
 * Plays the Windows startup-task runtime inside the process, over a table of tasks that tests
 * fill. Activation gives a statics object, its GetAsync an operation that yields a task object,
 * and that object's RequestEnableAsync a second operation that yields the task's state. They share
 * one process-wide record, guarded by one mutex, which also holds the injected failures, the
 * user's answer and the call counters. An operation ends before the call that starts it returns,
 * unless completions are held; then it waits until it is cancelled or the held ones are run. The
 * record's mutex is not recursive and is released before an operation is finished, because a
 * completion handler may call back into this code.
 */
#include "tovalin/platform/win32/compat/StartupTaskRuntime.h"

#include "tovalin/platform/win32/compat/StartupTaskRuntimeState.h"
#include "tovalin/platform/win32/compat/StartupTaskTesting.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using ABI::Windows::ApplicationModel::IStartupTask;
using ABI::Windows::ApplicationModel::IStartupTaskStatics;
using ABI::Windows::ApplicationModel::StartupTaskState;
using ABI::Windows::Foundation::AsyncStatus;
using ABI::Windows::Foundation::IAsyncInfo;
using ABI::Windows::Foundation::IAsyncOperation;
using ABI::Windows::Foundation::IAsyncOperationCompletedHandler;
using Win32Compat::Testing::StartupTaskStep;

struct StartupTaskRuntimeFake {
    std::mutex mutex;
    // None until a test sets a name, and again after a reset.
    std::optional<std::u16string> packageFullName;
    std::map<std::u16string, StartupTaskState> tasks;
    bool userAnswer = true;
    // Holds only steps that must fail. An entry is not used up by a call: the step keeps failing
    // until it is set to S_OK or everything is reset.
    std::map<StartupTaskStep, HRESULT> failures;
    bool held = false;
    // Each entry owns one reference to its operation and gives it up only by running, so dropping
    // an entry unrun would leak the operation.
    std::vector<std::function<void()>> heldCompletions;
    Win32Compat::Testing::StartupTaskRuntimeCounters counters;
};

StartupTaskRuntimeFake& StartupTaskFake()
{
    static StartupTaskRuntimeFake fake;
    return fake;
}

// Kept apart from the counters in the record so that constructors and destructors need no lock;
// GetStartupTaskRuntimeCounters copies it in.
std::atomic<int> liveStartupTaskObjects {0};

// The step's injected error, or S_OK when it has none. It takes the record's mutex itself, so a
// caller already holding that mutex would deadlock.
HRESULT InjectedStartupTaskFailure(StartupTaskStep step)
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    const auto found = fake.failures.find(step);
    return found == fake.failures.end() ? S_OK : found->second;
}

// The pointer to member picks which counter to raise, so one locked function serves every kind of
// call.
void CountStartupTaskCall(int Win32Compat::Testing::StartupTaskRuntimeCounters::*counter)
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    ++(fake.counters.*counter);
}

// Reference counting shared by every object of the fake; the count of live
// objects lets tests see that callers release what they obtain.
class StartupTaskObjectCount {
public:
    StartupTaskObjectCount() { ++liveStartupTaskObjects; }
    ~StartupTaskObjectCount() { --liveStartupTaskObjects; }
    // A copy made by the compiler would not raise the count, yet its destructor would lower it, so
    // copying is ruled out.
    StartupTaskObjectCount(const StartupTaskObjectCount&) = delete;
    StartupTaskObjectCount& operator=(const StartupTaskObjectCount&) = delete;
};

// A macro rather than a base class, so that in each class one definition overrides the method in
// every interface it inherits; the operation has two. The count starts at 1, which is the
// creator's own reference: after `new`, a QueryInterface makes it 2 and two Releases delete the
// object. Release works from the value the decrement returned, because another thread may delete
// the object as soon as the count has dropped.
#define STARTUP_TASK_REFERENCE_COUNTING                                                                              \
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }                                             \
    ULONG STDMETHODCALLTYPE Release() override                                                                       \
    {                                                                                                                \
        const ULONG left = --m_references;                                                                           \
        if (left == 0)                                                                                               \
            delete this;                                                                                             \
        return left;                                                                                                 \
    }                                                                                                                \
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }                                  \
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }                           \
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override                                             \
    {                                                                                                                \
        if (level == nullptr)                                                                                        \
            return E_POINTER;                                                                                        \
        *level = BaseTrust;                                                                                          \
        return S_OK;                                                                                                 \
    }                                                                                                                \
    std::atomic<ULONG> m_references {1};                                                                             \
    StartupTaskObjectCount m_count;

// An operation leaves Started once, for Completed, Error or Canceled, and then keeps that status,
// result and error. Its own mutex guards these and the handler, and is never held while the
// handler runs. Whichever comes second, the end or the handler, triggers the one invocation.
template <typename TResult>
class FakeStartupTaskOperation final : public IAsyncOperation<TResult>, public IAsyncInfo {
public:
    STARTUP_TASK_REFERENCE_COUNTING

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // The two interface bases lie at different addresses within the object, so each pointer
        // must be cast to its base before it is stored as void*. IUnknown is answered through the
        // same base every time, since COM callers compare that pointer to tell objects apart.
        if (iid == IID_IUnknown)
            *object = static_cast<IAsyncOperation<TResult>*>(this);
        else if (iid == ABI::Windows::Foundation::IID_IAsyncInfo)
            *object = static_cast<IAsyncInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler<TResult>* handler) override
    {
        if (handler == nullptr)
            return E_POINTER;
        // Fails before the handler is stored, so the caller's handler gains no reference and may
        // be set again later.
        if (const HRESULT failure = InjectedStartupTaskFailure(StartupTaskStep::PutCompleted); failure != S_OK)
            return failure;
        std::unique_lock lock(m_mutex);
        // A separate flag is needed because m_handler goes back to null once the handler is taken
        // for its call; a second handler is refused even then.
        if (m_handlerSet)
            return E_ILLEGAL_DELEGATE_ASSIGNMENT;
        m_handlerSet = true;
        handler->AddRef();
        m_handler = handler;
        // Status and handler are examined under one lock. If the operation is still running,
        // Finish will find the handler; if it has ended, Finish found none and the call is made
        // here, on the caller's thread, before put_Completed returns.
        if (m_status == AsyncStatus::Started)
            return S_OK;
        // InvokeHandler locks the same mutex, so it must be free by now.
        lock.unlock();
        InvokeHandler();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler<TResult>** handler) override
    {
        if (handler == nullptr)
            return E_POINTER;
        // Gives null both before a handler is set and after it has been taken to be invoked.
        std::lock_guard lock(m_mutex);
        *handler = m_handler;
        if (m_handler != nullptr)
            m_handler->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetResults(TResult* results) override
    {
        if (results == nullptr)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        if (m_status == AsyncStatus::Error)
            return m_error;
        // Reached while the operation is running and also after a cancel, as neither has a result
        // to give.
        if (m_status != AsyncStatus::Completed)
            return E_ILLEGAL_METHOD_CALL;
        *results = m_result;
        // The caller gets a reference of its own and the operation keeps its one, so the results
        // can be fetched more than once.
        if constexpr (std::is_pointer_v<TResult>)
            m_result->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) override
    {
        if (id == nullptr)
            return E_POINTER;
        *id = 1;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) override
    {
        if (status == nullptr)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        *status = m_status;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* errorCode) override
    {
        if (errorCode == nullptr)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        *errorCode = m_status == AsyncStatus::Error ? m_error : S_OK;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Cancel() override
    {
        // Counted even when the operation has already ended and Finish ignores the cancel.
        CountStartupTaskCall(&Win32Compat::Testing::StartupTaskRuntimeCounters::cancelCalls);
        // Ends the operation at once on the caller's thread, handler included, even while
        // completions are held. The held completion still runs later, and its Finish is then
        // ignored.
        Finish(AsyncStatus::Canceled, TResult {}, E_ABORT);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

    // Ends the operation once; later ends are ignored. Takes over a
    // reference to a result that is an interface.
    void Finish(AsyncStatus status, TResult result, HRESULT error)
    {
        std::unique_lock lock(m_mutex);
        // The first end wins. Take a held GetAsync that is cancelled: the status is Canceled, and
        // the later completion brings a new task object with a count of 1. Nobody else will own
        // that object, so the Release here takes it to 0 and frees it.
        if (m_status != AsyncStatus::Started) {
            lock.unlock();
            if constexpr (std::is_pointer_v<TResult>) {
                if (result != nullptr)
                    result->Release();
            }
            return;
        }
        m_status = status;
        m_result = result;
        m_error = error;
        // Without a handler nothing is lost: put_Completed will see the ended status and invoke
        // the handler itself.
        const bool invoke = m_handler != nullptr;
        lock.unlock();
        if (invoke)
            InvokeHandler();
    }

private:
    // Private, so the object can be neither put on the stack nor deleted directly; only Release
    // ends it. A handler that was never invoked is released here.
    ~FakeStartupTaskOperation()
    {
        if constexpr (std::is_pointer_v<TResult>) {
            if (m_result != nullptr)
                m_result->Release();
        }
        if (m_handler != nullptr)
            m_handler->Release();
    }

    void InvokeHandler()
    {
        IAsyncOperationCompletedHandler<TResult>* handler = nullptr;
        AsyncStatus status = AsyncStatus::Started;
        {
            std::lock_guard lock(m_mutex);
            // Taking the handler out under the lock makes sure it runs at most once, and moves its
            // reference to this function, which releases it after the call.
            handler = std::exchange(m_handler, nullptr);
            status = m_status;
        }
        if (handler == nullptr)
            return;
        // Called without the lock, since a handler may well ask this operation for its status or
        // results, and those methods lock the mutex. The caller's reference keeps the operation
        // alive meanwhile.
        handler->Invoke(this, status);
        handler->Release();
    }

    std::mutex m_mutex;
    AsyncStatus m_status = AsyncStatus::Started;
    // When TResult is an interface pointer, this owns one reference, released by the destructor.
    TResult m_result {};
    HRESULT m_error = S_OK;
    IAsyncOperationCompletedHandler<TResult>* m_handler = nullptr;
    bool m_handlerSet = false;
};

// Ends a new operation now, or later when completions are held. The
// outcome is worked out when it ends, as the system would.
template <typename TResult>
IAsyncOperation<TResult>* StartFakeStartupTaskOperation(std::function<void(FakeStartupTaskOperation<TResult>&)> end)
{
    auto* operation = new FakeStartupTaskOperation<TResult>();
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    {
        std::lock_guard lock(fake.mutex);
        if (fake.held) {
            // The count goes from 1 to 2: one reference for the caller, one for the waiting
            // completion. The caller may thus release the operation before it has ended.
            operation->AddRef();
            fake.heldCompletions.push_back([operation, end = std::move(end)] {
                end(*operation);
                operation->Release();
            });
            return operation;
        }
    }
    // Runs after the lock is gone because `end` takes it again. The caller gets an operation that
    // has already ended, and its handler will run inside put_Completed.
    end(*operation);
    return operation;
}

// The state is copied out under the lock; none means that no test has declared the task.
std::optional<StartupTaskState> DeclaredTaskState(const std::u16string& taskId)
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    const auto found = fake.tasks.find(taskId);
    if (found == fake.tasks.end())
        return std::nullopt;
    return found->second;
}

// The one error for a task id that is not in the table, whether returned directly or as an
// operation's error.
constexpr HRESULT fakeStartupTaskNotFound = static_cast<HRESULT>(0x80070490u);

// Holds only the task's id. Each call looks the state up in the shared table, so several objects
// for one task agree and see what a test changes later.
class FakeStartupTask final : public IStartupTask {
public:
    explicit FakeStartupTask(std::u16string taskId) : m_taskId(std::move(taskId)) {}

    STARTUP_TASK_REFERENCE_COUNTING

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        *object = static_cast<IStartupTask*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE RequestEnableAsync(IAsyncOperation<StartupTaskState>** operation) override
    {
        if (operation == nullptr)
            return E_POINTER;
        CountStartupTaskCall(&Win32Compat::Testing::StartupTaskRuntimeCounters::requestEnableCalls);
        // This step fails the call itself and no operation is made. RequestEnableResult, below,
        // lets the call succeed and ends the operation with an error.
        if (const HRESULT failure = InjectedStartupTaskFailure(StartupTaskStep::RequestEnable); failure != S_OK)
            return failure;
        *operation = StartFakeStartupTaskOperation<StartupTaskState>([taskId = m_taskId](FakeStartupTaskOperation<StartupTaskState>& end) {
            // Runs when the operation ends, which may be after the task object is gone; hence the
            // captured copy of the id instead of `this`.
            if (const HRESULT failure = InjectedStartupTaskFailure(StartupTaskStep::RequestEnableResult); failure != S_OK) {
                end.Finish(AsyncStatus::Error, StartupTaskState::Disabled, failure);
                return;
            }
            StartupTaskRuntimeFake& fake = StartupTaskFake();
            std::unique_lock lock(fake.mutex);
            const auto found = fake.tasks.find(taskId);
            if (found == fake.tasks.end()) {
                // Finish may run the caller's handler, which can come back for the same mutex, so
                // it is released first here and on the path below.
                lock.unlock();
                end.Finish(AsyncStatus::Error, StartupTaskState::Disabled, fakeStartupTaskNotFound);
                return;
            }
            // Only a task the user has not decided on is asked about.
            if (found->second == StartupTaskState::Disabled)
                found->second = fake.userAnswer ? StartupTaskState::Enabled : StartupTaskState::DisabledByUser;
            // A refusal is still a completed operation. With userAnswer false, a Disabled task
            // becomes DisabledByUser and that is the result; a second request leaves it so, even
            // if the answer has since become true.
            const StartupTaskState state = found->second;
            lock.unlock();
            end.Finish(AsyncStatus::Completed, state, S_OK);
        });
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Disable() override
    {
        CountStartupTaskCall(&Win32Compat::Testing::StartupTaskRuntimeCounters::disableCalls);
        if (const HRESULT failure = InjectedStartupTaskFailure(StartupTaskStep::Disable); failure != S_OK)
            return failure;
        StartupTaskRuntimeFake& fake = StartupTaskFake();
        std::lock_guard lock(fake.mutex);
        const auto found = fake.tasks.find(m_taskId);
        if (found == fake.tasks.end())
            return fakeStartupTaskNotFound;
        // Any other state stays as it is and the call still succeeds. Turning DisabledByUser into
        // Disabled would let the next request ask the user again.
        if (found->second == StartupTaskState::Enabled)
            found->second = StartupTaskState::Disabled;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_State(StartupTaskState* value) override
    {
        if (value == nullptr)
            return E_POINTER;
        if (const HRESULT failure = InjectedStartupTaskFailure(StartupTaskStep::GetState); failure != S_OK)
            return failure;
        // The table is read at the time of the call, so a task that was removed after this object
        // was made gives the not-found error.
        const std::optional<StartupTaskState> state = DeclaredTaskState(m_taskId);
        if (!state)
            return fakeStartupTaskNotFound;
        *value = *state;
        return S_OK;
    }

    // Owned runtime strings do not exist in this layer.
    HRESULT STDMETHODCALLTYPE get_TaskId(HSTRING*) override { return E_NOTIMPL; }

private:
    ~FakeStartupTask() = default;

    std::u16string m_taskId;
};

// The activation factory for startup tasks; it keeps no state of its own, so each activation can
// make a new one.
class FakeStartupTaskStatics final : public IStartupTaskStatics {
public:
    STARTUP_TASK_REFERENCE_COUNTING

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != ABI::Windows::ApplicationModel::IID_IStartupTaskStatics)
            return E_NOINTERFACE;
        *object = static_cast<IStartupTaskStatics*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetAsync(HSTRING taskId, IAsyncOperation<IStartupTask*>** operation) override
    {
        if (operation == nullptr)
            return E_POINTER;
        CountStartupTaskCall(&Win32Compat::Testing::StartupTaskRuntimeCounters::getAsyncCalls);
        if (const HRESULT failure = InjectedStartupTaskFailure(StartupTaskStep::GetAsync); failure != S_OK)
            return failure;
        UINT32 length = 0;
        // The string belongs to the caller and may be freed before a held operation ends, so its
        // characters are copied into the completion now. The explicit length keeps any embedded
        // nulls.
        const PCWSTR text = WindowsGetStringRawBuffer(taskId, &length);
        *operation = StartFakeStartupTaskOperation<IStartupTask*>(
            [id = std::u16string(text, length)](FakeStartupTaskOperation<IStartupTask*>& end) {
                if (const HRESULT failure = InjectedStartupTaskFailure(StartupTaskStep::GetAsyncResult); failure != S_OK) {
                    end.Finish(AsyncStatus::Error, nullptr, failure);
                    return;
                }
                // Looked up when the operation ends, not when it starts: a task declared while the
                // operation is held is found.
                if (!DeclaredTaskState(id)) {
                    end.Finish(AsyncStatus::Error, nullptr, fakeStartupTaskNotFound);
                    return;
                }
                // The new object's initial reference passes to Finish, which stores it or releases
                // it, so there is no Release here.
                end.Finish(AsyncStatus::Completed, new FakeStartupTask(id), S_OK);
            });
        return S_OK;
    }

private:
    ~FakeStartupTaskStatics() = default;
};

#undef STARTUP_TASK_REFERENCE_COUNTING

} // namespace

HRESULT RoGetActivationFactory(HSTRING activatableClassId, REFIID iid, void** factory)
{
    if (factory == nullptr)
        return E_POINTER;
    *factory = nullptr;
    // Comes before the injected failure, so a thread without an initialized runtime gets
    // CO_E_NOTINITIALIZED whatever the test has set up.
    if (!Win32Compat::Internal::IsWindowsRuntimeInitializedOnThisThread())
        return CO_E_NOTINITIALIZED;
    if (const HRESULT failure = InjectedStartupTaskFailure(StartupTaskStep::Activation); failure != S_OK)
        return failure;
    UINT32 length = 0;
    const PCWSTR name = WindowsGetStringRawBuffer(activatableClassId, &length);
    if (std::u16string_view(name, length) != ABI::Windows::ApplicationModel::RuntimeClass_Windows_ApplicationModel_StartupTask)
        return REGDB_E_CLASSNOTREG;
    auto* statics = new FakeStartupTaskStatics();
    // On success the count goes from 1 to 2 and the Release below leaves the caller's one
    // reference. For an interface the object lacks it stays 1, the Release frees the object, and
    // *factory remains null.
    const HRESULT result = statics->QueryInterface(iid, factory);
    statics->Release();
    return result;
}

namespace Win32Compat::Internal {

std::optional<std::u16string> CurrentPackageFullName()
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    return fake.packageFullName;
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

void SetPackageFullName(std::optional<std::u16string> name)
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    fake.packageFullName = std::move(name);
}

void SetStartupTask(std::u16string taskId, StartupTaskState state)
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    // Adds the task or overwrites its state, without the rules that RequestEnableAsync and Disable
    // follow.
    fake.tasks[std::move(taskId)] = state;
}

std::optional<StartupTaskState> GetStartupTaskState(std::u16string_view taskId)
{
    return DeclaredTaskState(std::u16string(taskId));
}

void SetStartupTaskUserAnswer(bool enable)
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    fake.userAnswer = enable;
}

void SetStartupTaskFailure(StartupTaskStep step, HRESULT error)
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    // S_OK removes the entry, so the map holds real failures only.
    if (error == S_OK)
        fake.failures.erase(step);
    else
        fake.failures[step] = error;
}

void SetStartupTaskCompletionsHeld(bool held)
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    // Affects operations started from now on. Ending the hold does not run those already waiting;
    // CompleteHeldStartupTaskOperations does that.
    fake.held = held;
}

void CompleteHeldStartupTaskOperations()
{
    std::vector<std::function<void()>> completions;
    {
        StartupTaskRuntimeFake& fake = StartupTaskFake();
        std::lock_guard lock(fake.mutex);
        // The list is emptied under the lock and run without it, because the completions lock the
        // record themselves. If completions are still held, an operation started by a handler
        // joins the new list and waits for the next call.
        completions.swap(fake.heldCompletions);
    }
    for (const std::function<void()>& complete : completions)
        complete();
}

StartupTaskRuntimeCounters GetStartupTaskRuntimeCounters()
{
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    StartupTaskRuntimeCounters counters = fake.counters;
    // These three are not counted in the record but worked out for the returned copy.
    counters.liveObjects = liveStartupTaskObjects.load();
    counters.outstandingInitializations = Internal::OutstandingWindowsRuntimeInitializations();
    counters.heldOperations = static_cast<int>(fake.heldCompletions.size());
    return counters;
}

void ResetStartupTaskRuntime()
{
    // Must come before the lock, which the completions take themselves. Running them releases
    // their references to the operations, and they still see the old tasks and failures.
    CompleteHeldStartupTaskOperations();
    StartupTaskRuntimeFake& fake = StartupTaskFake();
    std::lock_guard lock(fake.mutex);
    fake.packageFullName.reset();
    fake.tasks.clear();
    fake.userAnswer = true;
    fake.failures.clear();
    fake.held = false;
    // The live-object count is left alone: objects that callers still hold stay counted after a
    // reset until they are released.
    fake.counters = {};
}

} // namespace Win32Compat::Testing
