#pragma once

// The layer's test interface for package identity and the startup task
// runtime class. Not part of Win32.

#include "tovalin/platform/win32/compat/StartupTaskRuntime.h"

#include <optional>
#include <string>
#include <string_view>

namespace Win32Compat::Testing {

// The identity GetCurrentPackageFullName reports; none (the default): no
// package.
void SetPackageFullName(std::optional<std::u16string> name);

// Declares a task in the package's manifest, in this state.
void SetStartupTask(std::u16string taskId, ABI::Windows::ApplicationModel::StartupTaskState state);
// The declared task's state now; none for a task the package lacks.
std::optional<ABI::Windows::ApplicationModel::StartupTaskState> GetStartupTaskState(std::u16string_view taskId);

// What the user answers when an enable request asks (default yes).
void SetStartupTaskUserAnswer(bool enable);

// A call of the runtime that fails with `error` from now on (0: succeeds
// again). The *Result steps are the operations: they end in AsyncStatus
// Error and GetResults returns the error.
enum class StartupTaskStep {
    Activation,
    GetAsync,
    GetAsyncResult,
    RequestEnable,
    RequestEnableResult,
    Disable,
    GetState,
    PutCompleted,
};
void SetStartupTaskFailure(StartupTaskStep step, HRESULT error);

// While held, operations stay Started after they are made: their handlers
// run only when CompleteHeldStartupTaskOperations (on the calling thread)
// or a Cancel ends them.
void SetStartupTaskCompletionsHeld(bool held);
void CompleteHeldStartupTaskOperations();

struct StartupTaskRuntimeCounters {
    int getAsyncCalls = 0;
    int requestEnableCalls = 0;
    int disableCalls = 0;
    int cancelCalls = 0;
    // Objects handed out and not yet released.
    int liveObjects = 0;
    // RoInitialize calls not yet matched by RoUninitialize, on any thread.
    int outstandingInitializations = 0;
    // Operations whose completion is held.
    int heldOperations = 0;
};
StartupTaskRuntimeCounters GetStartupTaskRuntimeCounters();

// No package, no tasks, the user says yes, no failures, nothing held,
// counters at 0. Part of ResetState().
void ResetStartupTaskRuntime();

} // namespace Win32Compat::Testing
