#pragma once

#include "tovalin/platform/IDisplayService.h"
#include "tovalin/presentation/PopupSurfaceOptions.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/presentation/ClientDecorationController.h"
#include "tovalin/platform/DpiScale.h"
#include "tovalin/presentation/IClientDecorationHost.h"
#include "tovalin/input/ILauncherHost.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/presentation/IPresentationWindow.h"
#include "tovalin/presentation/IWindowLifecycleHost.h"
#include "tovalin/presentation/IWindowSessionHost.h"
#include "tovalin/presentation/TopLevel.h"
#include "tovalin/presentation/WindowBackendSession.h"
#include "tovalin/presentation/WindowCloseReason.h"
#include "tovalin/presentation/WindowKind.h"
#include "tovalin/presentation/WindowLifecycleCoordinator.h"
#include "tovalin/presentation/WindowPlatformFeature.h"
#include "tovalin/presentation/WindowPlatformState.h"
#include "tovalin/presentation/WindowReference.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/text/ITextInputHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

class DesktopIcon;
class IRenderDevice;
class IStorageProvider;
class PresentationServices;
class PopupManager;
struct PopupPlacementRequest;
class TextInputMethodManager;
class TitleBar;
class ToolTipService;
class WindowBackendSession;

// The top level bound to one native window. A window keeps every setting in
// its platform state record while it has no native window; once realized
// each setting is stored first and then pushed to the backend. Every
// operation belongs to the UI thread of the window's dispatcher, except
// RequestFrame and GetPublishedDispatcherHandle, which any thread may call.
class Window : public TopLevel,
               public IOverlayHost,
               public ITextInputHost,
               public ILauncherHost,
               public IPresentationWindow,
               public IWindowSessionHost,
               public IWindowLifecycleHost,
               public IClientDecorationHost {
public:
    // An application window with a presentation domain of its own.
    Window();
    // A window that shares the domain owner's presentation domain and
    // tooltip service (a popup root).
    explicit Window(Window& domainOwner);
    // Never throws. A window that still holds its native window releases it
    // here; off its own thread or inside one of its backend's callbacks that
    // cannot be done safely, and the process ends.
    ~Window() override;

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    static const DirectProperty<Window, DpiScale>& DpiScaleProperty();
    static const DirectProperty<Window, bool>& IsPlatformVisibleProperty();
    static const DirectProperty<Window, bool>& IsPlatformExposedProperty();

    // The window that is the outermost visual root above the element, or null.
    static Window* FromElement(const Visual& element);

    // The dispatcher this window works with, after the owner-thread check;
    // throws std::logic_error when none can be found. Also IOverlayHost's.
    Dispatcher& GetDispatcher() override;
    using TopLevel::GetDispatcher;
    // Any thread.
    DispatcherHandle GetPublishedDispatcherHandle() const;
    // Any thread: asks the presentation services for another frame
    // (urgency 0 measure, 1 arrange, 2 render).
    void RequestFrame(std::int32_t urgency);

    // Property values, after the dispatcher and thread checks.
    DpiScale GetDpiScale() const override;
    bool GetIsPlatformVisible() const override;
    bool GetIsPlatformExposed() const;

    // Plain settings; getters run no checks.
    const WindowPlatformState& GetPlatformState() const override { return *m_platformState; }
    std::string GetTitle() const override { return m_platformState->title; }
    Size GetMinSize() const noexcept { return m_platformState->minSize; }
    Size GetMaxSize() const noexcept { return m_platformState->maxSize; }
    Size GetRequestedClientSize() const override { return m_platformState->clientSize; }
    std::optional<ScreenPoint> GetPosition() const { return m_platformState->position; }
    bool GetCanResize() const override { return m_platformState->canResize; }
    bool GetCanMinimize() const override { return m_platformState->canMinimize; }
    bool GetCanMaximize() const override { return m_platformState->canMaximize; }
    bool GetShowInTaskbar() const noexcept { return m_platformState->showInTaskbar; }
    bool GetTopmost() const noexcept { return m_platformState->topmost; }
    bool GetDesktopOverlay() const noexcept { return m_platformState->desktopOverlay; }
    bool GetInputPassthrough() const override { return m_platformState->inputPassthrough; }
    bool GetActivatable() const override { return m_platformState->activatable; }
    std::shared_ptr<DesktopIcon> GetIcon() const { return m_platformState->icon; }
    WindowKind GetKind() const noexcept { return m_platformState->kind; }
    WindowModality GetModality() const noexcept { return m_platformState->modality; }
    WindowStartupLocation GetStartupLocation() const noexcept { return m_startupLocation; }
    std::uint8_t GetFitToContent() const noexcept { return m_fitToContent; }
    const std::vector<WindowTransparencyLevel>& GetTransparencyLevels() const noexcept { return m_transparencyLevels; }
    WindowTransparencyLevel GetActualTransparencyLevel() const noexcept { return m_actualTransparencyLevel; }
    // The actual state, as the backend last reported it.
    WindowState GetWindowState() const override { return m_actualWindowState; }
    WindowState GetRequestedWindowState() const override { return m_requestedWindowState; }
    WindowInputState GetInputState() const override { return m_inputState; }
    std::int32_t GetDialogResult() const noexcept { return m_dialogResult; }
    const std::optional<std::string>& GetDisplayId() const noexcept { return m_displayId; }
    std::uint64_t GetActivationGeneration() const noexcept { return m_activationGeneration; }
    WindowDecorations GetDecorations() const;
    bool GetContentProvidesTitleBar() const;
    std::shared_ptr<TitleBar> GetTitleBar() const { return m_titleBar; }
    bool IsClosing() const;
    bool IsClosed() const override;
    bool IsDisposed() const override;
    bool IsRealized() const noexcept { return m_backend != nullptr; }
    bool HasLivePlatformWindow() const { return IsRealized() && !IsClosed(); }
    // With a backend the client size less the decoration insets, each axis
    // not below 0; without one the requested size.
    Size GetClientContentSize() const;
    FocusManager* GetFocusManager() const override;
    ToolTipService* GetToolTipService() const override { return m_toolTipService; }
    PresentationServices* GetOwnedPresentationServices() const noexcept { return m_presentation.get(); }
    WindowLifecycleCoordinator& GetLifecycleCoordinator() override { return *m_platformState->lifecycle; }
    WindowBackendSession& GetBackendSession() noexcept { return *m_platformState->session; }
    ClientDecorationController& GetDecorationController() noexcept { return *m_platformState->decorations; }

    // Setters: store first, then push to the backend when there is one; a
    // failing backend call leaves the stored value in place.
    void SetTitle(std::string title);
    void SetCanResize(bool value);
    void SetCanMinimize(bool value);
    void SetCanMaximize(bool value);
    // Refused with std::logic_error once the window is realized.
    void SetKind(WindowKind kind);
    void SetModality(WindowModality modality);
    void SetStartupLocation(WindowStartupLocation location);
    // No dispatcher or thread checks: the decoration controller holds these.
    void SetDecorations(WindowDecorations mode);
    void SetContentProvidesTitleBar(bool value);
    void SetTitleBar(std::shared_ptr<TitleBar> titleBar);
    // Nothing when it equals the requested one; Default takes the active
    // application's variant (Default without an application).
    void SetRequestedThemeVariant(ThemeVariant variant);

    // Signals. Connecting after the window disconnected them yields an
    // empty subscription.
    Subscription SubscribeClosing(std::function<void(Window&, WindowClosingEventArgs&)> callback);
    Subscription SubscribeClosed(std::function<void(Window&, const WindowClosedEventArgs&)> callback);
    Subscription SubscribeActivated(std::function<void(Window&, bool)> callback);
    Subscription SubscribePointerActivating(std::function<void(Window&)> callback);
    Subscription SubscribeWindowStateChanged(std::function<void(Window&, WindowState)> callback);
    Subscription SubscribePositionChanged(std::function<void(Window&, const ScreenPoint&)> callback);
    Subscription SubscribeTransparencyLevelChanged(std::function<void(Window&, WindowTransparencyLevel)> callback);
    Subscription SubscribeDisplayChanged(std::function<void(Window&)> callback);

    // Element chain.
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

    // IOverlayHost
    IVisualRoot* GetVisualRoot() const override { return const_cast<Window*>(this); }
    Window* GetWindow() override { return this; }
    LogicalObject* AsWindow() override { return this; }
    const DispatcherHandle* GetDispatcherOwner() override;
    bool OpenPopup(std::shared_ptr<Popup>&& popup, LogicalObject* owner) override;
    void ClosePopup(Popup& popup, bool ask) override;
    void DismissPopup(Popup& popup) override;
    void InvalidatePopupPlacement(Popup& popup) override;
    void InvalidatePopupTarget(Popup& popup) override;
    void InvalidatePopups(Popup& popup) override;
    bool HasOpenPopupPlacedAt(const Visual& element) const override;
    bool OpenOverlay(std::shared_ptr<Overlay>&& overlay, LogicalObject* owner) override;
    void CloseOverlay(Overlay& overlay, bool ask) override;
    void DismissOverlay(Overlay& overlay) override;

    // ITextInputHost
    std::shared_ptr<IClipboard> GetClipboard() override;
    std::shared_ptr<IPlatformSettings> GetPlatformSettings() override;
    void SetFocusedTextInputClient(TextInputClient* client) override;
    TextInputClient* GetFocusedTextInputClient() const override;
    bool ShowTextContextMenu(TextInputClient& client, Point point) override;

    // IPresentationWindow
    Visual& GetPresentationRoot() override { return *this; }
    IVisualRoot& GetPresentationVisualRoot() override { return *this; }
    ContentControl* GetPresentationContentControl() override { return this; }
    Dispatcher& GetWindowDispatcher() const override;
    DispatcherHandle GetWindowDispatcherHandle() const override;
    bool HasNativeWindow() const override { return HasLivePlatformWindow(); }
    void RequestBackendFrame() override;
    int RequestFrameTick() override;
    void StopFrameClock() override;
    std::optional<DpiScale> GetBackendDpiScale() const override;
    std::optional<PixelSize> GetBackendClientPixelSize() const override;
    Thickness GetDecorationInsets() const override;
    void ApplyFitToContent(Size size) override;

    // IWindowSessionHost
    IWindowBackend* GetBackend() const override { return m_backend.get(); }
    void SetBackend(std::unique_ptr<IWindowBackend> backend) override;
    ITextInputMethodBackend* GetTextInputBackend() const override { return m_textInputBackend.get(); }
    void SetTextInputBackend(std::unique_ptr<ITextInputMethodBackend> backend) override;
    IWindowDispatchObserver* GetDispatchObserver() override;
    NativePointerCaptureTracker& GetPointerCaptureTracker() override { return m_platformState->pointerCapture; }
    std::vector<NativeMenuItem> GetNativeMenu() const override;
    std::shared_ptr<AutomationPeer> GetAutomationPeer() override;
    std::vector<WindowTransparencyLevel> GetTransparencyLevelHints() const override;
    void SetRenderCapability(bool capable) override;
    void SetRenderTargetFlags(RenderTargetKind flags) override;
    void SetActualTransparencyLevel(WindowTransparencyLevel level) override;
    void SetActualWindowState(WindowState state) override;
    void SetIsPlatformExposed(bool exposed) override;
    void SetDisplayId(std::optional<std::string> displayId) override;
    void SetDpiScale(DpiScale scale) override;
    void SetInputState(WindowInputState state) override;
    bool OwnsPresentationDomain() const override;
    FocusManager* GetDomainFocusManager() const override;
    // The manager of the domain this window owns; null without one.
    TextInputMethodManager* GetDomainTextInputMethodManager() const;
    void ReleaseTextInputBackendFromManager() noexcept;
    IFocusScope* GetFocusScope() override { return this; }
    void SetTextInputWindowActive(bool active) override;
    void SetTextInputMethodBackend(ITextInputMethodBackend* backend) override;
    void ApplyCursor() override;
    void ApplyDecorationState() override;
    void ApplyOutsidePointerPressHandler() override;
    void SyncClientDecoration() override;
    void StoreNegotiatedDecorationState(const PlatformWindowDecorationState& state) override;
    void ResetNegotiatedDecorationState() override;
    WindowChromeHitTest HitTestNonClient(Point point) override;
    void ApplyInputState(WindowInputState state, bool raise) override;
    void RequestFrame(FrameInvalidationKind kind) override;
    DpiScale GetRenderScale() const override;
    void RaiseDpiScaleChanged(DpiScale oldValue, DpiScale newValue) override;
    bool IsClosePending() const override;
    bool IsEnabled() const override;
    Signal<IWindowSessionHost&>& GetPointerActivationSignal() override { return m_pointerActivating; }
    void OnPlatformPointerInput(const PointerInputFrame& frame) override;
    void OnPlatformScrollInput(const ScrollInputEvent& input) override;
    void OnPlatformNativeGestureInput(const NativeGestureInputEvent& input) override;
    void OnPlatformDragInput(DragInputEvent& input) override;
    InputDispatchResult OnPlatformKeyboardInput(const KeyboardInputEvent& input) override;
    void OnPlatformTextInput(const PlatformTextInputEvent& input) override;
    void OnPlatformTextComposition(const PlatformTextCompositionEvent& input) override;
    void OnPlatformTextInputTransaction(const PlatformTextInputTransaction& input) override;
    void OnPlatformTextCandidate(const TextCandidateEvent& input) override;
    void OnPlatformInputDevicesChanged() override;
    void OnPlatformCloseRequested() override;
    void OnPlatformWindowDestroyed() override;
    void SetFitToContent(std::int32_t mode) override;
    void OnPlatformDpiChanged(DpiScale scale) override;
    void OnPlatformInputStateChanged(WindowInputState state) override;
    void OnPlatformWindowStateChanged(WindowState state) override;
    void OnPlatformWindowStateRequestFailed(WindowStateRequestFailure failure) override;
    void OnPlatformExposureChanged(bool exposed) override;
    void OnPlatformDisplayChanged(std::optional<std::string> displayId) override;
    void OnPlatformTransparencyChanged(WindowTransparencyLevel level) override;
    void OnPlatformPositionChanged(ScreenPoint position) override;
    void OnPlatformNonClientPointerPress() override;
    void OnPlatformDecorationStateChanged(PlatformWindowDecorationState state) override;
    void OnFrameTick(const FrameTick& tick) override;
    PreparedPresentationFrame PrepareRenderFrame(const RenderTargetFrameInfo& info) override;
    PresentationTransaction RenderFrame(DrawingContext& context, PreparedPresentationFrame& frame) override;

    // IWindowLifecycleHost
    std::weak_ptr<IWindowLifecycleHost> GetLifecycleSelf() override;
    std::weak_ptr<const void> GetLifetimeHandle() const override { return m_lifetime; }
    DispatcherHandle GetLifecycleDispatcher() const override;
    IWindowLifecycleHost* GetOwnerWindow() const override;
    std::vector<std::shared_ptr<IWindowLifecycleHost>> SnapshotOwnedWindows() override;
    std::optional<WindowReference> TakeLastOwnedWindow() override;
    void DetachFromOwner() override;
    Signal<WindowClosingEventArgs&>& GetClosingSignal() override { return m_closing; }
    Signal<const WindowClosedEventArgs&>& GetClosedSignal() override { return m_closed; }
    void ClearShownAsDialog() override { m_showingAsDialog = false; }
    void ClearDomainFocus() override;
    void ResetInput() override;
    void DismissTextPopups() override;
    void CloseAllDomainPopups() override;
    void CloseOwnPopups() override;
    void DetachFocusedTextInputClient() override;
    void DetachTextInputBackend() override;
    void DiscardCursorOverride() override;
    void ResetInputCursor() override;
    void ClearContent() override;
    void DetachClientDecoration() override;
    void EndModalScope() override;
    bool ReleaseBackend(const StepRunner& runner) override;
    void SetVisibleState(bool visible) override;
    void NotifyApplicationWindowClosed() override;
    void ReleaseNativeResources() override;
    bool IsBackendSessionCommitted() const override;
    void ClearBackendSessionCommitted() override;

    // IClientDecorationHost
    bool HasBackend() const override { return m_backend != nullptr; }
    void SetBackendDecorationState(const WindowDecorationRequest& request) override;
    bool HasPresentationServices() const override { return m_presentation != nullptr; }
    Size GetClientSize() const override;
    void RequestMeasureFrame() override;
    Visual* HitTestForDecoration(Point point) override;
    std::shared_ptr<Visual> GetRootContent() const override;
    std::shared_ptr<Visual> GetPresentedRoot() const override { return TopLevel::GetPresentedRoot(); }
    void SetPresentedRoot(std::shared_ptr<Visual> root) override { TopLevel::SetPresentedRoot(std::move(root)); }

    // --- realize, show, dialogs, owners, closing (WIN-B) ---
    // Creates the native window through the active application without showing it.
    void Realize();
    // Realizes the window when needed and shows it, taking activation when asked.
    void Show(bool activate = true);
    // Nothing without a native window or once closed.
    void Hide();
    // Shows the window as a modal dialog of the owner; returns the dialog
    // result once the window has closed.
    std::int32_t ShowDialog(Window& owner);
    // Closes the window when it is shown as a dialog.
    void SetDialogResult(std::int32_t result);
    bool IsShowingAsDialog() const noexcept { return m_showingAsDialog; }

    // Only before the window is realized (or after it closed).
    void SetOwner(Window* owner);
    // Null unless the owner still lists this window under the same relation.
    Window* GetOwner() const;
    // The owned windows whose relation is still valid, kept alive for the caller.
    std::vector<std::shared_ptr<Window>> GetOwnedWindows() const;

    // Sizes are clamped per axis into [minimum, maximum]; a maximum below
    // the minimum is raised to it.
    void SetMinSize(Size size);
    void SetMaxSize(Size size);
    void SetClientSize(Size size);
    // Lays the content out now and sizes the window to it.
    void FitToContent();
    bool HasFitToContent() const noexcept { return m_fitToContent != FitNone; }

    // False when the window cannot take activation now.
    bool Activate();
    // A report of where activation and keyboard focus are; raises Activated
    // when asked and the is-active part changed.
    void OnInputStateChanged(WindowInputState state, bool raise);

    // Asks to close (reason 0); Closing handlers may refuse.
    bool Close();
    bool RequestClose(WindowCloseReason reason);
    // Closes without asking; deferred while the backend is inside a callback.
    void CloseNow(WindowCloseReason reason);
    // Releases the native resources now, or when the current callback dispatch ends.
    void DisposeNative();
    // Runs every release step even when one throws; rethrows the first failure.
    void ReleasePlatformResources();
    void UpdatePlatformVisibility(bool visible);

    // What the application does while it shows windows.
    void PrepareForShow();
    void SetActivateOnShow(bool activate) noexcept { m_platformState->activateOnShow = activate; }
    // One presentation while still hidden, when the backend can make one.
    void CompleteHiddenPresentation();
    // Shows the backend and marks the window platform-visible.
    void ShowBackend(bool activate);
    // Modal sessions disable the windows they block.
    void SetPlatformEnabled(bool enabled);

    // IInputRoot: the default and cancel keys of a dialog.
    bool PostProcessKeyDown(KeyboardEventArgs& args) override;

protected:
    // A fitted axis measures against the maximum size, so the content can ask for more than the window has.
    Size MeasureCore(Size available) override;

private:
    void RefuseShowOrRealize(const char* attachingMessage, const char* closedMessage) const;
    void RefuseUnsharedWindow() const;
    bool IsAttachingPlatformSession() const;
    std::optional<ScreenPoint> ComputeStartupPosition() const;
    void ClampRequestedSizeAndApplyLimits();
    bool IsOwnedBy(const Window& owner, std::uint64_t relationId) const noexcept;
    bool IsPresentationAttached() const noexcept;
    void ApplyKeyboardActiveness(bool keyboardActive, const WindowReference& self, std::exception_ptr& failure);
    void ApplyInactiveCleanup(const WindowReference& self, std::exception_ptr& failure);

public:
    // --- end realize, show, dialogs, owners, closing (WIN-B) ---

    // --- platform features and thread marshalling (WIN-C) ---
    // Whether the backend implements the feature; false without a backend.
    // For EmbeddedSurface, the feature's own answer.
    bool SupportsFeature(WindowPlatformFeature feature) const;
    WindowPlatformCapabilities GetPlatformCapabilities() const;
    // The platform's display of the reported display id; empty while unknown.
    std::optional<PlatformDisplay> GetCurrentDisplay() const;

    // Each setter stores, then applies to the backend's feature when there
    // is one; without the feature the value only stays stored.
    void SetShowInTaskbar(bool value);
    // False also clears DesktopOverlay.
    void SetTopmost(bool value);
    // True also sets Topmost.
    void SetDesktopOverlay(bool value);
    void SetInputPassthrough(bool value);
    void SetActivatable(bool value);
    void SetIcon(std::shared_ptr<DesktopIcon> icon);
    // An explicit placement, which suppresses the startup placement.
    void SetPosition(std::optional<ScreenPoint> position);
    // Takes the list over; the backend gets it only while the render device
    // and the transparency-effects switch allow transparency.
    void SetTransparencyLevels(std::vector<WindowTransparencyLevel> levels);
    // The platform's transparency-effects setting.
    void SetTransparencyEffectsEnabled(bool enabled);
    // Returns the previous request.
    WindowState SetWindowState(WindowState state);
    // Called on presses outside the window, for light dismissal.
    void SetOutsidePointerPressHandler(std::function<void()> handler);

    // Where the backend says the window is; empty without the positioning feature.
    std::optional<ScreenPoint> GetActualPosition() const;
    std::optional<ScreenPoint> ClientToScreen(Point point) const override;
    std::optional<Point> ScreenToClient(const ScreenPoint& point) const override;
    // Brings the window up without activating it.
    void Raise();
    void BeginMoveDrag();
    // At a client point; false when no menu was shown.
    bool ShowSystemMenu(Point point);
    // True when the backend placed this popup root itself.
    bool TryPositionPopup(const PopupPlacementRequest& request);
    // Empty without a backend.
    std::string GetNativeHandleString() const;
    // Pickers get this window's native window as parent; empty without an application.
    std::shared_ptr<IStorageProvider> GetStorageProvider() const;

    // IInputRoot: the element cursor, and the one native capture shared by
    // the pointers that want it.
    void SetCursor(const Cursor& cursor) override;
    void SetPlatformPointerCapture(InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type,
        bool capture, std::uint64_t deviceId) override;

    // ILauncherHost
    std::int32_t Launch(const std::string& uri) override;

private:
    // Hands the backend the levels it may use and stores the level it took.
    void ApplyTransparencyLevels();

public:
    // --- end platform features and thread marshalling (WIN-C) ---

    // --- application realisation (APP) ---
    // The application realises a window in three steps: the session takes the backends, installs its
    // callbacks once the window is registered, then publishes; a registration that fails in between
    // detaches again.
    bool AttachBackend(std::unique_ptr<IWindowBackend> backend, std::unique_ptr<ITextInputMethodBackend> textInputBackend,
        IRenderDevice& renderDevice, std::int32_t frameTheme);
    void CommitBackendSession();
    void PublishBackendSession();
    void DetachBackend() noexcept;
    // What the owner's popup-surface feature makes when this window is a popup root.
    virtual PopupSurfaceOptions DescribePopupSurface() const;
    // --- end application realisation (APP) ---

protected:
    // Stores the exposure and publishes the property change, in that order,
    // so that handlers read the new value.
    void UpdateIsPlatformExposed(bool exposed);

    // Signals that this class raises only for its subclasses' and the
    // platform reports' sake.
    Signal<Window&, WindowStateRequestFailure> m_windowStateRequestFailed;
    Signal<Window&, const InputCapabilities&> m_inputCapabilitiesChanged;
    Signal<Window&, bool> m_activated;
    Signal<Window&, WindowState> m_windowStateChanged;
    Signal<Window&, const ScreenPoint&> m_positionChanged;
    Signal<Window&, WindowTransparencyLevel> m_transparencyLevelChanged;
    Signal<Window&> m_displayChanged;

private:
    class DispatcherBinding;

    void Construct(Window* domainOwner);
    // Throws std::logic_error without a dispatcher; checks the caller's
    // thread against the window and the dispatcher.
    Dispatcher& ResolveDispatcher() const;
    void VerifyAccess() const { ResolveDispatcher(); }
    void PublishDispatcherHandle(const Dispatcher& dispatcher) const;
    // Ends the native side at destruction; the process cannot survive a
    // window destroyed with native resources off its thread or inside its
    // own callback dispatch.
    void ReleaseOrTerminate() noexcept;
    void DisconnectSignals() noexcept;
    void DisposePresentationQuietly() noexcept;
    PopupManager* GetLivePopupManager() const noexcept;
    template <typename T>
    void PublishDirectChange(const DirectProperty<Window, T>& property, const T& before, const T& after);

    // Start location, fitting.
    WindowStartupLocation m_startupLocation = WindowStartupLocation::Manual;
    std::uint8_t m_fitToContent = 0;
    Size m_lastFittedContentSize;
    bool m_hasFitted = false;

    // Dispatcher binding.
    mutable std::unique_ptr<DispatcherBinding> m_binding;
    mutable std::mutex m_publishedHandleMutex;
    mutable DispatcherHandle m_publishedHandle;

    std::unique_ptr<IWindowBackend> m_backend;
    std::unique_ptr<ITextInputMethodBackend> m_textInputBackend;
    std::unique_ptr<PresentationServices> m_presentation;
    std::unique_ptr<ToolTipService> m_ownToolTipService;
    ToolTipService* m_toolTipService = nullptr;

    std::unique_ptr<WindowPlatformState> m_platformState;

    std::vector<WindowTransparencyLevel> m_transparencyLevels;
    bool m_transparencyEffectsEnabled = true;
    bool m_renderDeviceTransparency = true;
    WindowTransparencyLevel m_actualTransparencyLevel = WindowTransparencyLevel::None;

protected:
    // Ownership (filled by the owner rules).
    WindowReference m_ownerLink;
    std::uint64_t m_ownerRelationId = 0;
    std::vector<std::pair<WindowReference, std::uint64_t>> m_ownedWindows;
    std::uint64_t m_nextOwnershipRelationId = 1;

    std::int32_t m_dialogResult = 0;
    bool m_showingAsDialog = false;

    WindowInputState m_inputState;
    bool m_isPlatformVisible = false;
    bool m_isPlatformExposed = false;
    std::uint64_t m_visibleChangeCount = 0;
    std::uint64_t m_exposedChangeCount = 0;
    std::uint64_t m_activationGeneration = 0;

    DpiScale m_dpiScale;
    WindowState m_requestedWindowState = WindowState::Normal;
    WindowState m_actualWindowState = WindowState::Normal;
    std::optional<std::string> m_displayId;
    std::function<void()> m_outsidePointerPressHandler;
    std::optional<Cursor> m_elementCursor;
    std::shared_ptr<TitleBar> m_titleBar;

private:
    Signal<WindowClosingEventArgs&> m_closing;
    Signal<const WindowClosedEventArgs&> m_closed;
    Signal<IWindowSessionHost&> m_pointerActivating;

    // Expires as soon as destruction starts, even while something still pins the object.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace Tovalin
