#pragma once

// Windows.ApplicationModel.StartupTask: a packaged application's task that
// starts it when the user signs in. Here a fake over the state that
// Win32Compat::Testing sets (StartupTaskTesting.h): the tasks the package
// declares, their states, the user's answer to an enable request and
// failures.

#include "tovalin/platform/win32/compat/WindowsRuntime.h"

namespace ABI::Windows::ApplicationModel {

enum class StartupTaskState {
    Disabled = 0,
    DisabledByUser = 1,
    Enabled = 2,
    DisabledByPolicy = 3,
    EnabledByPolicy = 4,
};

inline constexpr WCHAR RuntimeClass_Windows_ApplicationModel_StartupTask[] = u"Windows.ApplicationModel.StartupTask";

struct IStartupTask : IInspectable {
    // From Disabled asks the user, who may refuse (DisabledByUser); the
    // other states come back unchanged without asking.
    virtual HRESULT STDMETHODCALLTYPE RequestEnableAsync(
        ::ABI::Windows::Foundation::IAsyncOperation<StartupTaskState>** operation)
        = 0;
    // Enabled becomes Disabled; the other states stay.
    virtual HRESULT STDMETHODCALLTYPE Disable() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(StartupTaskState* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TaskId(HSTRING* value) = 0;

protected:
    ~IStartupTask() = default;
};

inline constexpr IID IID_IStartupTaskStatics
    = {0xEE5B60BD, 0xA148, 0x41A7, {0xB2, 0x6E, 0xE8, 0xB8, 0x8A, 0x1E, 0x62, 0xF8}};

struct IStartupTaskStatics : IInspectable {
    // The task the package declares under this id; a task it does not
    // declare ends the operation with HRESULT_FROM_WIN32(ERROR_NOT_FOUND).
    virtual HRESULT STDMETHODCALLTYPE GetAsync(
        HSTRING taskId, ::ABI::Windows::Foundation::IAsyncOperation<IStartupTask*>** operation)
        = 0;

protected:
    ~IStartupTaskStatics() = default;
};

inline constexpr IID IID_IAsyncOperationCompletedHandler_StartupTask
    = {0x741F7697, 0x2452, 0x5C80, {0x83, 0xC6, 0x3B, 0x6F, 0x82, 0x2B, 0x90, 0x4C}};
inline constexpr IID IID_IAsyncOperationCompletedHandler_StartupTaskState
    = {0x70A0BF67, 0x19E8, 0x5A86, {0xA3, 0x2E, 0x3C, 0x98, 0x63, 0x82, 0x5A, 0x04}};

} // namespace ABI::Windows::ApplicationModel
