#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/input/NativeMenuItem.h"
#include "tovalin/platform/WindowChromeHitTest.h"
#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/platform/DpiScale.h"
#include "tovalin/presentation/FrameInvalidationKind.h"
#include "tovalin/presentation/WindowPlatformState.h"
#include "tovalin/runtime/Signal.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

class AutomationPeer;
class Dispatcher;
class DrawingContext;
class FocusManager;
class IFocusScope;
class NativePointerCaptureTracker;

// What a window backend session needs of its window: the window's
// platform-derived state, which only the session writes without
// notification, and the window operations its backend callbacks lead to.
// Window implements it; tests use a fake.
class IWindowSessionHost {
public:
    virtual ~IWindowSessionHost() = default;

    // Throws std::logic_error when the window's application has shut down.
    virtual Dispatcher& GetWindowDispatcher() const = 0;

    // Owned platform objects; setting null destroys the one held.
    virtual IWindowBackend* GetBackend() const = 0;
    virtual void SetBackend(std::unique_ptr<IWindowBackend> backend) = 0;
    virtual ITextInputMethodBackend* GetTextInputBackend() const = 0;
    virtual void SetTextInputBackend(std::unique_ptr<ITextInputMethodBackend> backend) = 0;
    // The lifecycle coordinator; null without one.
    virtual IWindowDispatchObserver* GetDispatchObserver() = 0;
    virtual NativePointerCaptureTracker& GetPointerCaptureTracker() = 0;

    virtual const WindowPlatformState& GetPlatformState() const = 0;
    virtual std::vector<NativeMenuItem> GetNativeMenu() const = 0;
    virtual std::shared_ptr<AutomationPeer> GetAutomationPeer() = 0;
    // The preferred levels when the render device can show them, else empty.
    virtual std::vector<WindowTransparencyLevel> GetTransparencyLevelHints() const = 0;
    virtual WindowState GetRequestedWindowState() const = 0;

    // Platform-derived state, stored without notification.
    virtual void SetRenderCapability(bool capable) = 0;
    virtual void SetRenderTargetFlags(RenderTargetKind flags) = 0;
    virtual void SetActualTransparencyLevel(WindowTransparencyLevel level) = 0;
    virtual void SetActualWindowState(WindowState state) = 0;
    virtual bool GetIsPlatformVisible() const = 0;
    virtual void SetIsPlatformExposed(bool exposed) = 0;
    virtual void SetDisplayId(std::optional<std::string> displayId) = 0;
    virtual DpiScale GetDpiScale() const = 0;
    virtual void SetDpiScale(DpiScale scale) = 0;
    virtual WindowInputState GetInputState() const = 0;
    virtual void SetInputState(WindowInputState state) = 0;

    // The presentation domain, when the window's presentation services own it.
    virtual bool OwnsPresentationDomain() const = 0;
    virtual FocusManager* GetDomainFocusManager() const = 0;
    // The focus scope of the window itself.
    virtual IFocusScope* GetFocusScope() = 0;
    virtual void SetTextInputWindowActive(bool active) = 0;
    virtual void SetTextInputMethodBackend(ITextInputMethodBackend* backend) = 0;

    // Window operations.
    virtual void ApplyCursor() = 0;
    virtual void ApplyDecorationState() = 0;
    virtual void ApplyOutsidePointerPressHandler() = 0;
    virtual void SyncClientDecoration() = 0;
    // Stores what the backend expects of the frame, without notification.
    virtual void StoreNegotiatedDecorationState(const PlatformWindowDecorationState& state) = 0;
    virtual void ResetNegotiatedDecorationState() = 0;
    virtual WindowChromeHitTest HitTestNonClient(Point point) = 0;
    virtual void ApplyInputState(WindowInputState state, bool raise) = 0;
    virtual void RequestFrame(FrameInvalidationKind kind) = 0;
    // The presentation services' render scale: the backend's DPI, 1.0 without one.
    virtual DpiScale GetRenderScale() const = 0;
    // Validates and raises the "DpiScale" property change.
    virtual void RaiseDpiScaleChanged(DpiScale oldValue, DpiScale newValue) = 0;

    // What pointer activation asks.
    virtual bool IsDisposed() const = 0;
    virtual bool IsClosed() const = 0;
    virtual bool IsClosePending() const = 0;
    virtual bool IsEnabled() const = 0;
    virtual bool GetActivatable() const = 0;
    virtual bool GetInputPassthrough() const = 0;
    virtual Signal<IWindowSessionHost&>& GetPointerActivationSignal() = 0;

    // Where the backend callbacks lead.
    virtual void OnPlatformPointerInput(const PointerInputFrame& frame) = 0;
    virtual void OnPlatformScrollInput(const ScrollInputEvent& input) = 0;
    virtual void OnPlatformNativeGestureInput(const NativeGestureInputEvent& input) = 0;
    virtual void OnPlatformDragInput(DragInputEvent& input) = 0;
    virtual InputDispatchResult OnPlatformKeyboardInput(const KeyboardInputEvent& input) = 0;
    virtual void OnPlatformTextInput(const PlatformTextInputEvent& input) = 0;
    virtual void OnPlatformTextComposition(const PlatformTextCompositionEvent& input) = 0;
    virtual void OnPlatformTextInputTransaction(const PlatformTextInputTransaction& input) = 0;
    virtual void OnPlatformTextCandidate(const TextCandidateEvent& input) = 0;
    virtual void OnPlatformInputDevicesChanged() = 0;
    virtual void OnPlatformCloseRequested() = 0;
    virtual void OnPlatformWindowDestroyed() = 0;
    // 0 ends fitting the window to its content.
    virtual void SetFitToContent(std::int32_t mode) = 0;
    virtual void OnPlatformDpiChanged(DpiScale scale) = 0;
    virtual void OnPlatformInputStateChanged(WindowInputState state) = 0;
    virtual void OnPlatformWindowStateChanged(WindowState state) = 0;
    virtual void OnPlatformWindowStateRequestFailed(WindowStateRequestFailure failure) = 0;
    virtual void OnPlatformExposureChanged(bool exposed) = 0;
    virtual void OnPlatformDisplayChanged(std::optional<std::string> displayId) = 0;
    virtual void OnPlatformTransparencyChanged(WindowTransparencyLevel level) = 0;
    virtual void OnPlatformPositionChanged(ScreenPoint position) = 0;
    virtual void OnPlatformNonClientPointerPress() = 0;
    virtual void OnPlatformDecorationStateChanged(PlatformWindowDecorationState state) = 0;
    virtual void OnFrameTick(const FrameTick& tick) = 0;
    // Empty when the window is disposed; otherwise each opens its own dispatch scope.
    virtual PreparedPresentationFrame PrepareRenderFrame(const RenderTargetFrameInfo& info) = 0;
    virtual PresentationTransaction RenderFrame(DrawingContext& context, PreparedPresentationFrame& frame) = 0;
};

} // namespace Tovalin
