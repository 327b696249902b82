#include "tovalin/platform/win32/compat/AppModel.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/StartupTaskRuntime.h"
#include "tovalin/platform/win32/compat/StartupTaskTesting.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

namespace Simulated = Win32Compat::Testing;
using ABI::Windows::ApplicationModel::IStartupTask;
using ABI::Windows::ApplicationModel::IStartupTaskStatics;
using ABI::Windows::ApplicationModel::StartupTaskState;
using ABI::Windows::Foundation::AsyncStatus;
using ABI::Windows::Foundation::IAsyncOperation;
using ABI::Windows::Foundation::IAsyncOperationCompletedHandler;

class StartupTaskRuntimeTest : public ::testing::Test {
protected:
    StartupTaskRuntimeTest() { Simulated::ResetState(); }
    ~StartupTaskRuntimeTest() override { Simulated::ResetState(); }
};

TEST_F(StartupTaskRuntimeTest, PackageFullNameAnswersWithTheDocumentedErrorsAndLengths)
{
    UINT32 length = 0;
    EXPECT_EQ(GetCurrentPackageFullName(&length, nullptr), static_cast<LONG>(APPMODEL_ERROR_NO_PACKAGE));

    Simulated::SetPackageFullName(u"Scrivlet_1.0.0.0_x64__abc");
    const UINT32 needed = 26;
    struct Case {
        UINT32 given;
        bool withBuffer;
        LONG result;
    };
    const Case cases[] = {
        {0, false, static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER)},
        {needed - 1, true, static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER)},
        {needed, true, static_cast<LONG>(ERROR_SUCCESS)},
        {200, true, static_cast<LONG>(ERROR_SUCCESS)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        WCHAR buffer[200] = {};
        length = c.given;
        EXPECT_EQ(GetCurrentPackageFullName(&length, c.withBuffer ? buffer : nullptr), c.result);
        EXPECT_EQ(length, needed) << "the length counts the terminator";
        if (c.result == static_cast<LONG>(ERROR_SUCCESS)) {
            EXPECT_EQ(std::u16string(buffer), u"Scrivlet_1.0.0.0_x64__abc");
        }
    }
}

TEST_F(StartupTaskRuntimeTest, InitialisationIsPerThreadAndKeepsItsMode)
{
    HSTRING_HEADER header {};
    HSTRING className = nullptr;
    ASSERT_EQ(WindowsCreateStringReference(ABI::Windows::ApplicationModel::RuntimeClass_Windows_ApplicationModel_StartupTask,
                  36, &header, &className),
        S_OK);
    void* factory = nullptr;
    EXPECT_EQ(RoGetActivationFactory(className, ABI::Windows::ApplicationModel::IID_IStartupTaskStatics, &factory),
        CO_E_NOTINITIALIZED);

    EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK);
    EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), RPC_E_CHANGED_MODE);
    std::thread other([] {
        EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), S_OK) << "another thread chooses its own mode";
        RoUninitialize();
    });
    other.join();
    EXPECT_EQ(Simulated::GetStartupTaskRuntimeCounters().outstandingInitializations, 2);

    HSTRING_HEADER otherHeader {};
    HSTRING otherClass = nullptr;
    ASSERT_EQ(WindowsCreateStringReference(u"Windows.Foundation.Uri", 22, &otherHeader, &otherClass), S_OK);
    EXPECT_EQ(RoGetActivationFactory(otherClass, ABI::Windows::ApplicationModel::IID_IStartupTaskStatics, &factory),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(RoGetActivationFactory(className, ABI::Windows::Foundation::IID_IAsyncInfo, &factory), E_NOINTERFACE);
    EXPECT_EQ(WindowsCreateStringReference(u"abc", 2, &otherHeader, &otherClass), E_INVALIDARG)
        << "a reference must end where its length says";

    RoUninitialize();
    RoUninitialize();
    EXPECT_EQ(Simulated::GetStartupTaskRuntimeCounters().outstandingInitializations, 0);
    EXPECT_EQ(Simulated::GetStartupTaskRuntimeCounters().liveObjects, 0);
}

// Counts its invocations; answers nothing beyond IUnknown.
class CountingStateHandler final : public IAsyncOperationCompletedHandler<StartupTaskState> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<StartupTaskState>*, AsyncStatus status) override
    {
        ++invocations;
        lastStatus = status;
        return S_OK;
    }

    int references = 1;
    int invocations = 0;
    AsyncStatus lastStatus = AsyncStatus::Started;
};

TEST_F(StartupTaskRuntimeTest, OperationsCallTheirOneHandlerOnceWhenTheyEnd)
{
    ASSERT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK);
    Simulated::SetStartupTask(u"Task", StartupTaskState::Disabled);
    HSTRING_HEADER header {};
    HSTRING className = nullptr;
    WindowsCreateStringReference(
        ABI::Windows::ApplicationModel::RuntimeClass_Windows_ApplicationModel_StartupTask, 36, &header, &className);
    IStartupTaskStatics* statics = nullptr;
    ASSERT_EQ(RoGetActivationFactory(className, ABI::Windows::ApplicationModel::IID_IStartupTaskStatics,
                  reinterpret_cast<void**>(&statics)),
        S_OK);
    HSTRING_HEADER idHeader {};
    HSTRING id = nullptr;
    WindowsCreateStringReference(u"Task", 4, &idHeader, &id);
    IAsyncOperation<IStartupTask*>* found = nullptr;
    ASSERT_EQ(statics->GetAsync(id, &found), S_OK);
    IStartupTask* task = nullptr;
    ASSERT_EQ(found->GetResults(&task), S_OK);

    // Held: the handler waits for the end; set after the end, it runs at once.
    Simulated::SetStartupTaskCompletionsHeld(true);
    IAsyncOperation<StartupTaskState>* request = nullptr;
    ASSERT_EQ(task->RequestEnableAsync(&request), S_OK);
    StartupTaskState state = StartupTaskState::Disabled;
    EXPECT_EQ(request->GetResults(&state), E_ILLEGAL_METHOD_CALL);
    CountingStateHandler handler;
    EXPECT_EQ(request->put_Completed(&handler), S_OK);
    EXPECT_EQ(request->put_Completed(&handler), E_ILLEGAL_DELEGATE_ASSIGNMENT);
    EXPECT_EQ(handler.invocations, 0);
    Simulated::CompleteHeldStartupTaskOperations();
    EXPECT_EQ(handler.invocations, 1);
    EXPECT_EQ(handler.lastStatus, AsyncStatus::Completed);
    EXPECT_EQ(handler.references, 1) << "the operation lets go of its handler";
    EXPECT_EQ(request->GetResults(&state), S_OK);
    EXPECT_EQ(state, StartupTaskState::Enabled);
    request->Release();

    Simulated::SetStartupTaskCompletionsHeld(false);
    Simulated::SetStartupTaskFailure(Simulated::StartupTaskStep::RequestEnableResult, E_ACCESSDENIED);
    ASSERT_EQ(task->RequestEnableAsync(&request), S_OK);
    CountingStateHandler late;
    EXPECT_EQ(request->put_Completed(&late), S_OK);
    EXPECT_EQ(late.invocations, 1);
    EXPECT_EQ(late.lastStatus, AsyncStatus::Error);
    EXPECT_EQ(request->GetResults(&state), E_ACCESSDENIED);
    request->Release();

    task->Release();
    found->Release();
    statics->Release();
    RoUninitialize();
    EXPECT_EQ(Simulated::GetStartupTaskRuntimeCounters().liveObjects, 0);
}

} // namespace
