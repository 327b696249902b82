#pragma once

#include "tovalin/input/IWindowAppearanceBackendFeatures.h"
#include "tovalin/platform/IWindowAutomationBackendFeature.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/input/IWindowDragDropBackendFeature.h"
#include "tovalin/platform/IWindowFrameClockBackendFeature.h"
#include "tovalin/properties/IWindowNonClientBackendFeatures.h"
#include "tovalin/properties/IWindowPlacementBackendFeatures.h"
#include "tovalin/platform/IWindowPointerCaptureBackendFeature.h"
#include "tovalin/platform/IWindowStateFlagBackendFeatures.h"
#include "tovalin/presentation/IWindowSurfaceBackendFeatures.h"
#include "tovalin/win32/Win32ImeContext.h"
#include "tovalin/win32/Win32AutomationBridge.h"
#include "tovalin/win32/Win32WindowOptions.h"
#include "tovalin/win32/Win32CpuPresentationSurface.h"
#include "tovalin/win32/Win32FrameClock.h"
#include "tovalin/win32/Win32OwnedIcon.h"
#include "tovalin/win32/Win32WindowStyles.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/tree/PresentationFrames.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tovalin {
class DataTransfer;
class IPlatformSettings;
struct WindowPlatformState;
}

namespace Tovalin::Platform::Win32 {

// One framework top level or popup as a native window of the class
// "Tovalin.Win32.Window". The object owns the window for its whole life:
// the constructor creates it, the destructor destroys it. Everything runs
// on the thread that created it; nothing here is locked.
//
// The members are grouped by area, and each area lives in a source file of
// its own (Win32WindowBackend<Area>.cpp).
class Win32WindowBackend final : public IWindowBackend,
                                 public IWindowPositioningBackendFeature,
                                 public IWindowTaskbarBackendFeature,
                                 public IWindowTopmostBackendFeature,
                                 public IWindowRaiseBackendFeature,
                                 public IWindowDesktopOverlayBackendFeature,
                                 public IWindowInputPassthroughBackendFeature,
                                 public IWindowIconBackendFeature,
                                 public IWindowNativeMenuBackendFeature,
                                 public IWindowTransparencyBackendFeature,
                                 public IWindowNonClientHitTestBackendFeature,
                                 public IWindowNonClientPointerPressBackendFeature,
                                 public IWindowSystemMenuBackendFeature,
                                 public IWindowFrameThemeBackendFeature,
                                 public IWindowExposureBackendFeature,
                                 public IWindowDisplayAssociationBackendFeature,
                                 public IWindowActivationBackendFeature,
                                 public IWindowPointerActivationObserverBackendFeature,
                                 public IWindowNativeControlHostBackendFeature,
                                 public IWindowPointerCaptureBackendFeature,
                                 public IWindowFrameClockBackendFeature,
                                 public IWindowGpuOptionsBackendFeature,
                                 public IWindowAutomationBackendFeature,
                                 public IWindowDragDropBackendFeature,
                                 public IWindowOutsidePointerPressBackendFeature,
                                 public IWindowHiddenPresentationBackendFeature,
                                 public IWindowPopupSurfaceBackendFeature,
                                 public ICpuFrameProvider,
                                 public IGpuFrameProvider {
public:
    // ---- Object and lifetime (Win32WindowBackend.cpp) ----
    // Creates the native window, hidden. Throws std::invalid_argument when the
    // requested position names a display that is not active, and the Win32
    // error when the class cannot be registered or the window made.
    Win32WindowBackend(const WindowPlatformState& options, const WindowDecorationRequest& decoration,
        std::shared_ptr<void> gpuContext, std::shared_ptr<IPlatformSettings> settings, HWND owner);
    // Destroys a native window that still exists.
    ~Win32WindowBackend() override;

    Win32WindowBackend(const Win32WindowBackend&) = delete;
    Win32WindowBackend& operator=(const Win32WindowBackend&) = delete;

    // Null before creation and after WM_NCDESTROY.
    HWND GetHandle() const noexcept { return m_hwnd; }

    void SetDispatchObserver(IWindowDispatchObserver* observer) override;
    void SetTitle(const WindowPlatformState& state) override;
    void SetEnabled(bool enabled) override;
    std::string GetNativeHandleString() const override;
    InputCapabilities GetInputCapabilities() const override;
    WindowMetrics GetWindowMetrics() const override;
    void SetScrollInputHandler(std::function<void(const ScrollInputEvent&)> handler) override;
    void SetNativeGestureInputHandler(std::function<void(const NativeGestureInputEvent&)> handler) override;
    void SetCloseRequestedHandler(std::function<void()> handler) override;
    void SetInputDevicesChangedHandler(std::function<void()> handler) override;
    void SetNativeWindowDestroyedHandler(std::function<void()> handler) override;
    void SetUserResizingHandler(std::function<void()> handler) override;
    void SetWindowStateRequestFailedHandler(std::function<void(WindowStateRequestFailure)> handler) override;
    void SetAutomationRoot(std::shared_ptr<AutomationPeer> root) override;
    // The window's automation bridge; null until a root was first attached.
    Win32AutomationBridge* GetAutomationBridge() const noexcept { return m_automationBridge.get(); }

    // ---- Window procedure (Win32WindowBackendProcedure.cpp) ----
    static LRESULT StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // ---- Frames, frame clock, CPU presentation, show and hide (Win32WindowBackendFrames.cpp) ----
    void Show(bool activate) override;
    void Hide() override;
    void SetFrameSource(std::unique_ptr<IRenderTarget> target) override;
    void SetRenderHandler(WindowRenderHandler handler) override;
    void RequestFrame() override;
    void SetFrameTickHandler(std::function<void(const FrameTick&)> handler) override;
    std::int32_t RequestFrameTick() override;
    void StopFrameClock() override;
    void SetGpuOptions(const RendererOptions& options) override;
    void PresentHidden() override;
    CpuFrameFormat GetCpuFrameFormat() const override;
    CpuFrameAcquireResult AcquireFrame(const CpuFrameRequest& request) override;
    // Bytes the window's CPU frame holds; 0 once given back.
    std::size_t CpuFrameCapacity() const noexcept { return m_cpuSurface.Capacity(); }
    void Trim(std::uint8_t level) override;
    GpuFrameCapabilities GetGpuCapabilities() const override;
    bool Attach(const GpuDeviceBinding& binding) override;
    void Detach(void* device) override;
    GpuSurfaceResult EnsureSurface(const GpuDeviceBinding& binding, PixelSize size) override;
    GpuFrameAcquireResult AcquireFrame(const GpuDeviceBinding& binding, const CpuFrameRequest& request) override;

    // ---- Placement, state, DPI and activation (Win32WindowBackendPlacement.cpp) ----
    void SetClientSize(const Size& size) override;
    void SetSizeLimits(const Size& minimum, const Size& maximum) override;
    void SetWindowState(WindowState state) override;
    WindowState GetWindowState() const override;
    void SetDpiChangedHandler(std::function<void(DpiScale)> handler) override;
    void SetInputStateHandler(std::function<void(WindowInputState)> handler) override;
    void SetWindowStateHandler(std::function<void(WindowState)> handler) override;
    WindowClientPixelSize GetClientPixelSize() const override;
    DpiScale GetDpiScale() const override;
    void SetPosition(const ScreenPoint& position) override;
    std::optional<ScreenPoint> GetPosition() const override;
    void SetPositionChangedHandler(std::function<void(ScreenPoint)> handler) override;
    std::optional<ScreenPoint> ClientToDisplay(const Point& point) override;
    std::optional<Point> DisplayToClient(const ScreenPoint& position) override;
    bool IsExposed() const override;
    void SetExposureChangedHandler(std::function<void(bool)> handler) override;
    std::optional<std::string> GetDisplayId() const override;
    void SetDisplayChangedHandler(std::function<void(std::optional<std::string>)> handler) override;
    bool Activate() override;
    void SetActivatable(bool value) override;
    void SetPointerActivationObserver(std::function<bool()> handler) override;
    void Raise() override;

    // ---- Styles, decoration, transparency, menus (Win32WindowBackendStyles.cpp) ----
    void SetCanResize(bool value) override;
    void SetCanMinimize(bool value) override;
    void SetCanMaximize(bool value) override;
    void SetDecorationState(const WindowDecorationRequest& request) override;
    // The process-wide window that owns windows kept out of the taskbar;
    // made on first use, never shown, never destroyed; null when it could
    // not be made.
    static HWND GetHiddenOwnerWindow();
    void SetShowInTaskbar(bool value) override;
    void SetTopmost(bool value) override;
    void SetDesktopOverlay(bool value) override;
    void SetInputPassthrough(bool value) override;
    void SetNativeMenu(std::vector<NativeMenuItem> menu) override;
    void SetTransparencyLevels(std::vector<WindowTransparencyLevel> hints) override;
    WindowTransparencyLevel GetTransparencyLevel() const override;
    void SetTransparencyChangedHandler(std::function<void(WindowTransparencyLevel)> handler) override;
    void SetNonClientHitTestHandler(std::function<WindowChromeHitTest(Point)> handler) override;
    void SetNonClientPointerPressHandler(std::function<void()> handler) override;
    bool ShowSystemMenu(Point point) override;
    void SetFrameTheme(FrameTheme theme) override;

    // ---- Window icons (Win32WindowBackendIcons.cpp) ----
    void SetIcon(std::shared_ptr<DesktopIcon> icon) override;

    // ---- Pointer and mouse input (Win32WindowBackendPointer.cpp) ----
    void BeginMoveDrag() override;
    void BeginResizeDrag(std::int32_t edge) override;
    void SetCursor(const Cursor& cursor) override;
    void SetPointerInputHandler(std::function<void(const PointerInputFrame&)> handler) override;
    void CapturePointer(const PointerCaptureOwner& owner) override;
    void ReleasePointerCapture(std::uint64_t target) override;
    void SetOutsidePointerPressHandler(std::function<void()> handler) override;
    // The backend of a framework window of the calling thread that is its own
    // root; null for any other window.
    static Win32WindowBackend* BackendFromWindowHandle(HWND hwnd);
    // Whether the window is both topmost and a desktop overlay.
    bool IsTopmostDesktopOverlay() const noexcept { return m_options.topmost && m_options.desktopOverlay; }

    // ---- Keyboard input (Win32WindowBackendKeyboard.cpp) ----
    void SetKeyboardInputHandler(std::function<InputDispatchResult(const KeyboardInputEvent&)> handler) override;
    // The window's IME link, served to the framework by Win32TextInputMethodBackend.
    Win32ImeContext& GetImeContext() noexcept { return m_imeContext; }

    // ---- Drag and drop (Win32WindowBackendDragDrop.cpp) ----
    void SetDragHandler(std::function<void(DragInputEvent&)> handler) override;
    NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) override;
    NativeDragResult StartDrag(const DataTransfer& data, std::uint32_t allowedEffects) override;

    // The window's OLE drop target: lives inside the backend, so Release never
    // frees it. Incoming drags become DragInputEvents for the drag handler.
    class DropTarget final : public IDropTarget {
    public:
        explicit DropTarget(Win32WindowBackend& backend) noexcept : m_backend(backend) { }

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
        HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
        HRESULT STDMETHODCALLTYPE DragLeave() override;
        HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

        ULONG ReferenceCount() const noexcept { return m_references.load(); }

    private:
        // The handler's answer as the final effect; 0 without a handler.
        DWORD Deliver(std::uint32_t kind, POINTL point, DWORD keyState, DWORD allowed,
            std::shared_ptr<DataTransfer> data);
        void Forget() noexcept;

        std::atomic<ULONG> m_references { 0 };
        Win32WindowBackend& m_backend;
        DWORD m_allowedEffects = 0;
        std::shared_ptr<DataTransfer> m_data;
    };

    // ---- Native control host and popup surfaces (Win32WindowBackendPopups.cpp) ----
    std::unique_ptr<INativeControlAttachment> AttachNativeControl(
        std::function<NativeHandleValue(const NativeHandleValue&)> factory) override;
    std::unique_ptr<INativeControlAttachment> AttachNativeControl(const NativeHandleValue& control) override;
    bool CanRecyclePopupSurfaces() const noexcept override;
    std::uint64_t GetDismissParentSurfaceToken() const override;
    std::unique_ptr<IWindowBackend> CreatePopupSurface(const PopupSurfaceOptions& options) override;
    // The root window of the popup group this window belongs to; null for ordinary windows.
    HWND GetPopupGroupRoot() const noexcept { return m_popupGroupRoot; }
    // Where native controls wait while no framework window holds them: the
    // process's hidden owner window.
    static HWND NativeControlParkingWindow();

private:
    // ---- Object and lifetime ----
    HWND m_hwnd = nullptr;
    // The owner's window given at construction, or null.
    HWND m_owner = nullptr;
    IWindowDispatchObserver* m_dispatchObserver = nullptr;
    Win32WindowOptions m_options;
    std::shared_ptr<IPlatformSettings> m_settings;
    // Present only for GPU presentation, which this platform never creates.
    std::shared_ptr<void> m_gpuContext;
    WindowMetrics m_metrics;
    std::function<void()> m_closeRequestedHandler;
    std::function<void()> m_nativeWindowDestroyedHandler;
    std::function<void()> m_inputDevicesChangedHandler;
    std::function<void()> m_userResizingHandler;
    // Raised by pointer translation (wheel messages).
    std::function<void(const ScrollInputEvent&)> m_scrollInputHandler;
    // Stored, never raised by this backend.
    std::function<void(const NativeGestureInputEvent&)> m_nativeGestureInputHandler;
    std::function<void(WindowStateRequestFailure)> m_windowStateRequestFailedHandler;
    std::unique_ptr<Win32AutomationBridge> m_automationBridge;
    bool m_sessionNotificationRegistered = false;

    // A scope on the backend's own observer, around every call into framework
    // code from a native callback; empty without an observer.
    WindowDispatchScope OpenDispatchScope();
    void CreateNativeWindow();
    // The window's DPI / 96: GetDpiForWindow, else the nearest monitor, else the system.
    double QueryWindowScale() const;
    void RegisterSessionNotifications();
    void ClearHandlers() noexcept;

    // ---- Window procedure ----
    LRESULT OnDestroy();
    LRESULT OnNcDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnWindowPosChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
    LRESULT OnSessionChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnAutomationCall(LPARAM lParam);
    // Copies the handler before calling it, so it may replace itself.
    static void RaiseHandler(const std::function<void()>& handler);

    // ---- Frames ----
    // Hand-offs from the window procedure.
    void RenderFrame(const PixelRect* damage, std::size_t damageCount);
    LRESULT OnPaint();
    void OnRedrawRequest();
    void OnRedrawTimer();
    void OnTrimTimer();
    void OnIdleReleaseTimer();
    void OnFrameTick();
    void EnterSizeMove();
    void ExitSizeMove();
    void KillTrimTimer();
    void TrimFrameSource(std::uint8_t level);
    void TrimForMinimize();
    void ScheduleResourceTrim();
    // After a frame of a shown window: a large CPU frame is given back once
    // the window has drawn nothing for the trim delay.
    void ScheduleIdleRelease();
    void KillIdleReleaseTimer();
    // WM_NCDESTROY: the surfaces forget the window.
    void DetachPresentationSurfaces();
    // WM_DESTROY and destruction: the redraw and trim timers and the frame
    // clock are bound to the window handle.
    void ReleaseFrameTimers();
    bool NeedsLayeredOpacity() const;
    void ArmRedrawTimerOrPost();
    void PostRedrawRequest();
    void KillRedrawTimer();
    void RenderFrameRequestingAgainOnThrow();

    std::unique_ptr<IRenderTarget> m_frameSource;
    WindowRenderHandler m_renderHandler;
    std::function<void(const FrameTick&)> m_frameTickHandler;
    Win32CpuPresentationSurface m_cpuSurface;
    Win32FrameClock m_frameClock;
    RendererOptions m_rendererOptions;
    std::uint64_t m_frameNumber = 0;
    // Nanoseconds; 0 until the frame clock measured it.
    std::int64_t m_refreshPeriod = 0;
    WindowClientPixelSize m_hiddenPresentedSize;
    bool m_redrawPending = false;
    // The last render asked for another frame and got one.
    bool m_renderAskedForMore = false;
    bool m_frameTickPending = false;
    bool m_inSizeMove = false;
    bool m_redrawTimerArmed = false;
    // Once set, redraws are posted instead of paced by the redraw timer.
    bool m_redrawTimerFailed = false;
    bool m_trimTimerArmed = false;
    bool m_idleReleaseTimerArmed = false;
    std::chrono::steady_clock::time_point m_lastFrameTime;
    bool m_shownOnce = false;
    bool m_insideShowOrHide = false;
    bool m_hiddenPresented = false;

    // ---- Placement ----
    // Hand-offs from the window procedure and the other areas.
    void UpdatePosition();
    void UpdateExposure(bool notify);
    void UpdateDisplayAssociation();
    void UpdateWindowState();
    void UpdateInputState();
    bool CanActivateOnPointer();
    LRESULT OnGetMinMaxInfo(LPARAM lParam);
    void OnDpiChanged(WPARAM wParam, LPARAM lParam);
    void StoreClientPixelSize();
    void ApplyWindowState(WindowState state, bool activate, bool show);
    void MaximizeWithoutActivation();
    void EnterFullScreen(bool activate, bool show);
    void LeaveFullScreen();
    // Whether the window may be activated (conditions before and after the observer).
    bool ActivationConditionsHold() const;
    // The last position reported or set, else the requested one, else the empty position.
    ScreenPoint StoredPosition() const;

    DpiScale m_dpiScale {};
    WindowClientPixelSize m_clientPixelSize {};
    std::optional<ScreenPoint> m_position;
    std::optional<std::string> m_displayId;
    WindowState m_windowState = WindowState::Normal;
    WindowState m_requestedWindowState = WindowState::Normal;
    bool m_fullScreen = false;
    LONG_PTR m_savedStyle = 0;
    WINDOWPLACEMENT m_savedPlacement {};
    bool m_exposed = false;
    WindowInputState m_inputState {};
    std::function<void(DpiScale)> m_dpiChangedHandler;
    std::function<void(WindowInputState)> m_inputStateHandler;
    std::function<void(WindowState)> m_windowStateHandler;
    std::function<void(ScreenPoint)> m_positionChangedHandler;
    std::function<void(bool)> m_exposureChangedHandler;
    std::function<void(std::optional<std::string>)> m_displayChangedHandler;
    std::function<bool()> m_pointerActivationObserver;

    // ---- Styles ----
    // Hand-offs from construction and the window procedure. The style flags
    // are the options' copy (can resize, minimize, maximize, show in taskbar,
    // topmost, desktop overlay, input passthrough, kind) with the placement's
    // activatable flag; the decoration is the constructor's until the next
    // SetDecorationState.
    DWORD ComputeWindowStyle() const;
    DWORD ComputeExtendedStyle() const;
    void ApplyWindowStyle();
    void ApplyExtendedStyleAndOwner();
    void ApplyDwmFrame();
    void ApplyFrameThemeAttributes();
    void ApplyTransparencyLevels();
    void ReassertOverlayTopmost();
    // True when the window has the plain system frame (full frame, not client-drawn).
    bool UsesSystemFrame() const;
    // False when DefWindowProcW should answer.
    bool OnNcCalcSize(WPARAM wParam, LPARAM lParam, LRESULT& result);
    LRESULT NonClientHitTest(LPARAM lParam);
    void RaiseNonClientPointerPress();
    // False when the id is not one of the native menu's commands.
    bool RunMenuCommand(WORD id);
    // WM_NCDESTROY: the menu died with the window.
    void ForgetNativeMenu();

    Win32WindowStyleFlags StyleFlags() const;
    void StoreDecorationRequest(const WindowDecorationRequest& request) noexcept;
    void ApplyStyleBits();
    bool ApplyTransparencyLevel(WindowTransparencyLevel level);
    bool SetBlurBehind(bool enable);
    void BuildNativeMenu(HMENU menu, const std::vector<NativeMenuItem>& items);
    UINT WindowDpi() const;

    struct StyleState {
        // {mode, client-drawn} from the constructor's decoration request, then
        // from every SetDecorationState.
        std::int32_t decorationMode = 2;
        bool clientDrawn = false;
        bool topmostApplied = false;
        bool ownedByHiddenOwner = false;
        std::vector<WindowTransparencyLevel> transparencyPreferences;
        WindowTransparencyLevel transparencyLevel = WindowTransparencyLevel::None;
        FrameTheme frameTheme = FrameTheme::Light;
        HMENU nativeMenu = nullptr;
        std::unordered_map<std::uint32_t, std::function<void()>> menuCommands;
        std::uint32_t nextMenuCommand = 1000;
    };
    StyleState m_styles;
    std::function<void(WindowTransparencyLevel)> m_transparencyChangedHandler;
    std::function<WindowChromeHitTest(Point)> m_nonClientHitTestHandler;
    std::function<void()> m_nonClientPointerPressHandler;

    // ---- Icons ----
    // Sends both to the window and takes them over; the previous pair is destroyed.
    void ApplyIconHandles(HICON big, HICON small);
    std::shared_ptr<DesktopIcon> m_iconSource;
    // Destroyed with the backend, after the window.
    Win32OwnedIcon m_bigIcon;
    Win32OwnedIcon m_smallIcon;

    // ---- Pointer ----
    // Hand-offs from the window procedure.
    LRESULT HandleMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandlePointerMessage(UINT message, WPARAM wParam);
    bool HandleNonClientMouseMessage(UINT message, LPARAM lParam);
    // WM_MOUSELEAVE and WM_NCMOUSELEAVE; false when DefWindowProcW should answer.
    bool HandleMouseLeave(bool nonClient);
    void OnCaptureChanged(HWND newCapture);
    // WM_SETCURSOR in the client area; false when nothing was set.
    bool ApplyCursor();
    void OnOutsidePointerPress();
    void UpdateOutsidePressHook();
    // WM_NCDESTROY: capture owner and contacts are gone.
    void ResetPointerState();
    std::int64_t MessageTimestamp(DWORD messageTime);
    // A message time given with the point, or none for GetMessageTime().
    void DispatchPointerPoint(const PointerInputPoint& point, std::optional<DWORD> messageTime, void* deviceId,
        std::uint64_t sourceFlag);
    void RaiseCaptureLost(const PointerCaptureOwner& owner);
    // Takes the capture away before a system move or size loop starts.
    void SurrenderCaptureForSystemDrag();
    void DispatchMousePoint(PointerAction action, Point position, PointerButton button, std::int32_t clickCount,
        std::optional<DWORD> messageTime);
    LRESULT HandleMouseMove(WPARAM wParam, LPARAM lParam);
    void HandleMousePress(UINT message, WPARAM wParam, LPARAM lParam);
    void HandleMouseRelease(UINT message, WPARAM wParam, LPARAM lParam);
    void HandleMouseWheel(UINT message, WPARAM wParam, LPARAM lParam);
    Point ClientPointToDips(LONG x, LONG y) const;
    Point ScreenPointToDips(POINT screen) const;
    // Removes the cursor the backend made itself.
    void DestroyOwnedCursor();
    // The popup group a window belongs to for outside presses; null when none.
    static HWND PopupGroupOf(HWND hwnd);
    static LRESULT OutsidePressHookProc(int code, WPARAM wParam, LPARAM lParam);

    struct PointerContact {
        Point position;
        PointerType deviceKind = PointerType::Mouse;
        void* deviceId = nullptr;
        bool isPrimary = false;
    };
    std::function<void(const PointerInputFrame&)> m_pointerHandler;
    std::function<void()> m_outsidePointerPressHandler;
    Point m_lastPointerPosition;
    PointerButton m_lastPressButton = PointerButton::None;
    Point m_lastPressPosition;
    DWORD m_lastPressTime = 0;
    std::int32_t m_lastClickCount = 0;
    bool m_trackingClientLeave = false;
    bool m_trackingNonClientLeave = false;
    std::unordered_map<std::uint32_t, PointerContact> m_contacts;
    PointerCaptureOwner m_captureOwner;
    // The current cursor; one the backend made itself goes with the backend.
    struct CursorSlot {
        HCURSOR handle = nullptr;
        bool owned = false;
        CursorSlot() = default;
        CursorSlot(const CursorSlot&) = delete;
        CursorSlot& operator=(const CursorSlot&) = delete;
        ~CursorSlot()
        {
            if (owned && handle != nullptr)
                DestroyCursor(handle);
        }
    };
    CursorSlot m_cursor;
    bool m_cursorHidden = false;
    // The message clock.
    bool m_clockSeeded = false;
    DWORD m_clockLast = 0;
    std::uint64_t m_clockExtended = 0;
    std::int64_t m_clockResult = 0;
    // When the clock last produced its value, so that a drag can advance it.
    std::chrono::steady_clock::time_point m_clockProduced {};

    // ---- Keyboard and IME ----
    // Hand-offs from construction and the window procedure.
    LRESULT HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleCharMessage(WPARAM wParam, LPARAM lParam);
    void SetUpImeState();
    void OnImeStartComposition();
    void OnImeEndComposition();
    void OnImeComposition(LPARAM flags);
    LRESULT OnImeRequest(WPARAM wParam, LPARAM lParam);
    void UpdateCaretAndCandidateWindow();
    // WM_DESTROY and destruction: the window's IME state goes.
    void DetachImeWindow();
    void ClearImeHandlers();
    std::function<InputDispatchResult(const KeyboardInputEvent&)> m_keyboardHandler;
    Win32ImeContext m_imeContext;

    // ---- Drag and drop ----
    // Construction and WM_DESTROY.
    void RegisterDropTarget();
    void RevokeDropTarget();
    // Destruction: balances the OleInitialize this backend made.
    void UninitializeOle() noexcept;
    // The drag event's time on the window's message clock; 0 before the clock has a value.
    std::int64_t DragTimestamp();

    std::function<void(DragInputEvent&)> m_dragHandler;
    DropTarget m_dropTarget { *this };
    bool m_dropTargetRegistered = false;
    bool m_oleInitialized = false;

    // ---- Popups and native controls ----
    std::unique_ptr<INativeControlAttachment> AttachIntoHolder(HWND holder, HWND child);

    HWND m_popupGroupRoot = nullptr;
    bool m_isPopup = false;
};

// The creation options of a popup window: an untitled, fixed-size popup
// without taskbar entry, as the popup options describe it.
std::unique_ptr<WindowPlatformState> CreatePopupWindowOptions(const PopupSurfaceOptions& options);

} // namespace Tovalin::Platform::Win32
