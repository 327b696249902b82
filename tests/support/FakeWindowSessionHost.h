#pragma once

#include "tovalin/input/InputManager.h"
#include "tovalin/presentation/IWindowSessionHost.h"
#include "tovalin/presentation/NativePointerCaptureTracker.h"
#include "tovalin/runtime/Dispatcher.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// The window side of a backend session for tests: it owns the backends as a
// window does, keeps the platform-derived state in plain fields and writes
// every window operation it receives into `log` ("OnPlatformPointerInput",
// "ApplyInputState raise=0", …). Input goes on to the input manager when one
// is given, as a window hands it to its presentation domain's.
class FakeWindowSessionHost : public IWindowSessionHost {
public:
    explicit FakeWindowSessionHost(Dispatcher& dispatcher) : dispatcher(&dispatcher) {}

    Dispatcher* dispatcher;
    std::vector<std::string> log;
    std::unique_ptr<IWindowBackend> backend;
    std::unique_ptr<ITextInputMethodBackend> textInputBackend;
    IWindowDispatchObserver* dispatchObserver = nullptr;
    NativePointerCaptureTracker captureTracker;
    WindowPlatformState platformState;
    std::vector<NativeMenuItem> nativeMenu;
    std::shared_ptr<AutomationPeer> automationPeer;
    std::vector<WindowTransparencyLevel> transparencyHints;
    WindowState requestedWindowState = WindowState::Normal;

    bool renderCapability = false;
    RenderTargetKind renderTargetFlags{0, 0, 0};
    WindowTransparencyLevel transparencyLevel = WindowTransparencyLevel::None;
    WindowState actualWindowState = WindowState::Normal;
    bool platformVisible = true;
    bool platformExposed = false;
    std::optional<std::string> displayId;
    DpiScale dpi;
    WindowInputState inputState;
    DpiScale renderScale;

    bool ownsDomain = false;
    FocusManager* focusManager = nullptr;
    IFocusScope* focusScope = nullptr;
    std::optional<bool> textInputWindowActive;
    ITextInputMethodBackend* textInputMethodBackend = nullptr;

    bool disposed = false;
    bool closed = false;
    bool closePending = false;
    bool enabled = true;
    Signal<IWindowSessionHost&> pointerActivation;

    std::optional<PlatformWindowDecorationState> negotiatedDecoration;
    WindowChromeHitTest hitTestAnswer = WindowChromeHitTest::Caption;
    InputDispatchResult keyResult{true, true};
    std::vector<std::pair<DpiScale, DpiScale>> dpiChanges;
    std::vector<FrameInvalidationKind> frameRequests;

    // Where input goes on; null keeps it in the log only.
    InputManager* inputManager = nullptr;
    IInputRoot* inputRoot = nullptr;
    // Runs inside the operation named, after it was logged.
    std::function<void(const std::string&)> onOperation;

    Dispatcher& GetWindowDispatcher() const override { return *dispatcher; }
    IWindowBackend* GetBackend() const override { return backend.get(); }
    void SetBackend(std::unique_ptr<IWindowBackend> value) override { backend = std::move(value); }
    ITextInputMethodBackend* GetTextInputBackend() const override { return textInputBackend.get(); }
    void SetTextInputBackend(std::unique_ptr<ITextInputMethodBackend> value) override
    {
        textInputBackend = std::move(value);
    }
    IWindowDispatchObserver* GetDispatchObserver() override { return dispatchObserver; }
    NativePointerCaptureTracker& GetPointerCaptureTracker() override { return captureTracker; }
    const WindowPlatformState& GetPlatformState() const override { return platformState; }
    std::vector<NativeMenuItem> GetNativeMenu() const override { return nativeMenu; }
    std::shared_ptr<AutomationPeer> GetAutomationPeer() override { return automationPeer; }
    std::vector<WindowTransparencyLevel> GetTransparencyLevelHints() const override { return transparencyHints; }
    WindowState GetRequestedWindowState() const override { return requestedWindowState; }

    void SetRenderCapability(bool capable) override { renderCapability = capable; }
    void SetRenderTargetFlags(RenderTargetKind flags) override { renderTargetFlags = flags; }
    void SetActualTransparencyLevel(WindowTransparencyLevel level) override { transparencyLevel = level; }
    void SetActualWindowState(WindowState state) override { actualWindowState = state; }
    bool GetIsPlatformVisible() const override { return platformVisible; }
    void SetIsPlatformExposed(bool exposed) override { platformExposed = exposed; }
    void SetDisplayId(std::optional<std::string> id) override { displayId = std::move(id); }
    DpiScale GetDpiScale() const override { return dpi; }
    void SetDpiScale(DpiScale scale) override { dpi = scale; }
    WindowInputState GetInputState() const override { return inputState; }
    void SetInputState(WindowInputState state) override { inputState = state; }

    bool OwnsPresentationDomain() const override { return ownsDomain; }
    FocusManager* GetDomainFocusManager() const override { return focusManager; }
    IFocusScope* GetFocusScope() override { return focusScope; }
    void SetTextInputWindowActive(bool active) override
    {
        Note(active ? "SetTextInputWindowActive 1" : "SetTextInputWindowActive 0");
        textInputWindowActive = active;
    }
    void SetTextInputMethodBackend(ITextInputMethodBackend* value) override
    {
        Note(value != nullptr ? "SetTextInputMethodBackend" : "SetTextInputMethodBackend null");
        textInputMethodBackend = value;
    }

    void ApplyCursor() override
    {
        Note("ApplyCursor");
        if (backend != nullptr)
            backend->SetCursor(Cursor());
    }
    void ApplyDecorationState() override
    {
        Note("ApplyDecorationState");
        if (backend != nullptr)
            backend->SetDecorationState(WindowDecorationRequest{});
    }
    void ApplyOutsidePointerPressHandler() override { Note("ApplyOutsidePointerPressHandler"); }
    void SyncClientDecoration() override { Note("SyncClientDecoration"); }
    void StoreNegotiatedDecorationState(const PlatformWindowDecorationState& state) override
    {
        Note("StoreNegotiatedDecorationState");
        negotiatedDecoration = state;
    }
    void ResetNegotiatedDecorationState() override
    {
        Note("ResetNegotiatedDecorationState");
        negotiatedDecoration.reset();
    }
    WindowChromeHitTest HitTestNonClient(Point) override
    {
        Note("HitTestNonClient");
        return hitTestAnswer;
    }
    void ApplyInputState(WindowInputState state, bool raise) override
    {
        Note(std::string("ApplyInputState raise=") + (raise ? "1" : "0"));
        inputState = state;
    }
    void RequestFrame(FrameInvalidationKind kind) override
    {
        Note("RequestFrame");
        frameRequests.push_back(kind);
    }
    DpiScale GetRenderScale() const override { return renderScale; }
    void RaiseDpiScaleChanged(DpiScale oldValue, DpiScale newValue) override
    {
        Note("RaiseDpiScaleChanged");
        dpiChanges.emplace_back(oldValue, newValue);
    }

    bool IsDisposed() const override { return disposed; }
    bool IsClosed() const override { return closed; }
    bool IsClosePending() const override { return closePending; }
    bool IsEnabled() const override { return enabled; }
    bool GetActivatable() const override { return platformState.activatable; }
    bool GetInputPassthrough() const override { return platformState.inputPassthrough; }
    Signal<IWindowSessionHost&>& GetPointerActivationSignal() override { return pointerActivation; }

    void OnPlatformPointerInput(const PointerInputFrame& frame) override
    {
        Note("OnPlatformPointerInput");
        if (inputManager != nullptr)
            inputManager->ProcessPointerFrame(inputRoot, frame);
    }
    void OnPlatformScrollInput(const ScrollInputEvent& input) override
    {
        Note("OnPlatformScrollInput");
        if (inputManager != nullptr)
            inputManager->ProcessScrollInput(inputRoot, input);
    }
    void OnPlatformNativeGestureInput(const NativeGestureInputEvent& input) override
    {
        Note("OnPlatformNativeGestureInput");
        if (inputManager != nullptr)
            inputManager->ProcessNativeGesture(inputRoot, input);
    }
    void OnPlatformDragInput(DragInputEvent& input) override
    {
        Note("OnPlatformDragInput");
        if (inputManager != nullptr)
            inputManager->ProcessDragInput(inputRoot, input);
    }
    InputDispatchResult OnPlatformKeyboardInput(const KeyboardInputEvent& input) override
    {
        Note("OnPlatformKeyboardInput");
        if (inputManager != nullptr)
            return inputManager->ProcessKeyboardInput(inputRoot, input);
        return keyResult;
    }
    void OnPlatformTextInput(const PlatformTextInputEvent&) override { Note("OnPlatformTextInput"); }
    void OnPlatformTextComposition(const PlatformTextCompositionEvent&) override { Note("OnPlatformTextComposition"); }
    void OnPlatformTextInputTransaction(const PlatformTextInputTransaction&) override
    {
        Note("OnPlatformTextInputTransaction");
    }
    void OnPlatformTextCandidate(const TextCandidateEvent&) override { Note("OnPlatformTextCandidate"); }
    void OnPlatformInputDevicesChanged() override { Note("OnPlatformInputDevicesChanged"); }
    void OnPlatformCloseRequested() override { Note("OnPlatformCloseRequested"); }
    void OnPlatformWindowDestroyed() override { Note("OnPlatformWindowDestroyed"); }
    void SetFitToContent(std::int32_t mode) override { Note("SetFitToContent " + std::to_string(mode)); }
    void OnPlatformDpiChanged(DpiScale scale) override
    {
        Note("OnPlatformDpiChanged");
        dpi = scale;
    }
    void OnPlatformInputStateChanged(WindowInputState state) override
    {
        Note("OnPlatformInputStateChanged");
        inputState = state;
    }
    void OnPlatformWindowStateChanged(WindowState state) override
    {
        Note("OnPlatformWindowStateChanged");
        actualWindowState = state;
    }
    void OnPlatformWindowStateRequestFailed(WindowStateRequestFailure) override
    {
        Note("OnPlatformWindowStateRequestFailed");
    }
    void OnPlatformExposureChanged(bool exposed) override
    {
        Note("OnPlatformExposureChanged");
        platformExposed = exposed;
    }
    void OnPlatformDisplayChanged(std::optional<std::string> id) override
    {
        Note("OnPlatformDisplayChanged");
        displayId = std::move(id);
    }
    void OnPlatformTransparencyChanged(WindowTransparencyLevel level) override
    {
        Note("OnPlatformTransparencyChanged");
        transparencyLevel = level;
    }
    void OnPlatformPositionChanged(ScreenPoint) override { Note("OnPlatformPositionChanged"); }
    void OnPlatformNonClientPointerPress() override { Note("OnPlatformNonClientPointerPress"); }
    void OnPlatformDecorationStateChanged(PlatformWindowDecorationState) override
    {
        Note("OnPlatformDecorationStateChanged");
    }
    void OnFrameTick(const FrameTick&) override { Note("OnFrameTick"); }
    PreparedPresentationFrame PrepareRenderFrame(const RenderTargetFrameInfo&) override
    {
        Note("PrepareRenderFrame");
        return {};
    }
    PresentationTransaction RenderFrame(DrawingContext&, PreparedPresentationFrame&) override
    {
        Note("RenderFrame");
        return {};
    }

private:
    void Note(const std::string& operation)
    {
        log.push_back(operation);
        if (onOperation)
            onOperation(operation);
    }
};

} // namespace Tovalin::Testing
