/*
 * Stands in for the native window, the platform input method and the render device, so that window
 * code can run and be checked without them. Control flows two ways: the code under test calls the
 * setters, which leave a log entry and a stored value or handler, and the test calls the Send
 * methods, which push a report back through the stored handler. Store and Dispatch are the two
 * ends of that path, so a report reaches the code only between the installing and the clearing of
 * its handler. Queries are answered from public fields that a test may change at any moment.
 */
#pragma once

#include "tovalin/input/ITextInputMethodBackend.h"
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
#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/rendering/IRenderDevice.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A scriptable window backend for tests. It writes every call it receives
// into `calls` ("SetClientSize", "SetPointerInputHandler",
// "SetPointerInputHandler:clear" for an empty handler, …), keeps what it was
// given, and sends every report a native window can make through the
// installed handler, bracketed by a dispatch scope of its observer as the
// platform's message dispatch does. A report without a handler does nothing
// and returns the default answer.
//
// BareFakeWindowBackend has no feature interfaces; FakeWindowBackend has all
// of them.
class BareFakeWindowBackend : public IWindowBackend {
public:
    // Shared so a test can keep reading it after the window destroyed the backend.
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

    // What the backend was given.
    IWindowDispatchObserver* dispatchObserver = nullptr;
    std::string title;
    // The activate flag of each Show.
    std::vector<bool> shows;
    std::int32_t hides = 0;
    bool visible = false;
    bool enabled = true;
    // BeginMoveDrag and Hide pass no argument, so a count holds all there is to know about them.
    // Show and BeginResizeDrag pass one, so their fields are lists with room for a value per call.
    std::int32_t moveDrags = 0;
    std::vector<std::int32_t> resizeDragEdges;
    // Holds one value, not a history. A test that cares how often the size was set, or in which
    // order with the limits, has to look in `calls`.
    Size clientSize;
    Size minSize;
    Size maxSize;
    // Starts false, so a false here can mean SetCanResize(false) or no call at all; `calls` tells
    // the two apart. The same goes for the other plain flags, while the optional fields stay empty
    // until something was given.
    bool canResize = false;
    bool canMinimize = false;
    bool canMaximize = false;
    // The state asked for, kept apart from reportedWindowState so that the two can differ, as when
    // a window has asked for another state and the platform still reports WindowState::Normal.
    WindowState windowState = WindowState::Normal;
    // Empty means that no cursor was given, which a default-made Cursor could not express.
    std::optional<Cursor> cursor;
    std::optional<WindowDecorationRequest> decorationRequest;
    // Owned by the backend: the target lives until it is replaced, taken out or the backend is
    // destroyed. A raw pointer a test takes from here is valid no longer than that.
    std::unique_ptr<IRenderTarget> frameSource;
    WindowRenderHandler renderHandler;
    std::int32_t frameRequests = 0;

    // What the backend answers.
    WindowState reportedWindowState = WindowState::Normal;
    // GetClientPixelSize returns this field as it stands and computes nothing from clientSize and
    // dpiScale. A test that needs the three to agree sets them itself: a 400 by 300 client area at
    // a scale of 2 needs {800, 600} here.
    WindowClientPixelSize clientPixelSize{800, 600};
    // Assigning this field tells no one. To imitate a move to another scale, a test sets the
    // fields that will be queried first and then calls SendDpiChanged, so that a handler which
    // asks the backend again finds the new values.
    DpiScale dpiScale;
    InputCapabilities inputCapabilities;
    std::string nativeHandle = "fake-window";

    // The handlers it holds.
    std::function<void(const PointerInputFrame&)> pointerHandler;
    // The slots are public so that a test can ask whether one is filled, for example after a
    // window let go of its backend. Calling a slot directly opens no dispatch scope, and an empty
    // std::function throws std::bad_function_call; Dispatch takes care of both.
    std::function<void(const ScrollInputEvent&)> scrollHandler;
    std::function<void(const NativeGestureInputEvent&)> nativeGestureHandler;
    // Returns an answer, unlike the input handlers around it, so its result type also decides what
    // Dispatch gives back when the slot is empty: a value-initialized InputDispatchResult.
    std::function<InputDispatchResult(const KeyboardInputEvent&)> keyboardHandler;
    std::function<void()> closeRequestedHandler;
    std::function<void(DpiScale)> dpiChangedHandler;
    std::function<void(WindowInputState)> inputStateHandler;
    std::function<void(WindowState)> windowStateHandler;
    std::function<void()> inputDevicesChangedHandler;
    std::function<void()> nativeWindowDestroyedHandler;
    std::function<void()> userResizingHandler;
    std::function<void(WindowStateRequestFailure)> windowStateRequestFailedHandler;

    // Called when the backend is destroyed.
    std::function<void()> onDestroyed;
    // Called with each call after it was recorded; may throw to fail it.
    std::function<void(const std::string&)> onCall;

    // For a FakeWindowBackend this body runs after the fields of the derived class have been
    // destroyed, because C++ destroys the derived part first. Whatever is called from here, such
    // as onDestroyed, may still use the fields of this class but not those of FakeWindowBackend.
    ~BareFakeWindowBackend() override;

    // The observer is held as a raw pointer and not owned. It must outlive every report sent while
    // it is set, since Dispatch hands the pointer to a new scope each time.
    void SetDispatchObserver(IWindowDispatchObserver* observer) override;
    void SetTitle(const WindowPlatformState& state) override;
    void Show(bool activate) override;
    void Hide() override;
    void SetEnabled(bool value) override;
    void BeginMoveDrag() override;
    void BeginResizeDrag(std::int32_t edge) override;
    // The queries written inline in this class only read a field. They do not go through Record,
    // so they leave nothing in `calls` and onCall can't make them fail.
    std::string GetNativeHandleString() const override { return nativeHandle; }
    void SetClientSize(const Size& size) override;
    void SetSizeLimits(const Size& minimum, const Size& maximum) override;
    void SetCanResize(bool value) override;
    void SetCanMinimize(bool value) override;
    void SetCanMaximize(bool value) override;
    void SetWindowState(WindowState state) override;
    WindowState GetWindowState() const override;
    void SetCursor(const Cursor& value) override;
    void SetDecorationState(const WindowDecorationRequest& request) override;
    // Takes the target over from the caller, whose pointer is empty after the move. The caller
    // must keep its own raw pointer beforehand if it still needs to reach the target.
    void SetFrameSource(std::unique_ptr<IRenderTarget> target) override;
    void SetRenderHandler(WindowRenderHandler handler) override;
    void SetPointerInputHandler(std::function<void(const PointerInputFrame&)> handler) override;
    void SetScrollInputHandler(std::function<void(const ScrollInputEvent&)> handler) override;
    void SetNativeGestureInputHandler(std::function<void(const NativeGestureInputEvent&)> handler) override;
    void SetKeyboardInputHandler(std::function<InputDispatchResult(const KeyboardInputEvent&)> handler) override;
    void SetCloseRequestedHandler(std::function<void()> handler) override;
    void SetDpiChangedHandler(std::function<void(DpiScale)> handler) override;
    void SetInputStateHandler(std::function<void(WindowInputState)> handler) override;
    void SetWindowStateHandler(std::function<void(WindowState)> handler) override;
    void SetInputDevicesChangedHandler(std::function<void()> handler) override;
    void SetNativeWindowDestroyedHandler(std::function<void()> handler) override;
    void SetUserResizingHandler(std::function<void()> handler) override;
    void SetWindowStateRequestFailedHandler(std::function<void(WindowStateRequestFailure)> handler) override;
    WindowClientPixelSize GetClientPixelSize() const override { return clientPixelSize; }
    DpiScale GetDpiScale() const override { return dpiScale; }
    InputCapabilities GetInputCapabilities() const override { return inputCapabilities; }
    void RequestFrame() override;

    // Reports.
    void SendPointerFrame(const PointerInputFrame& frame);
    void SendScroll(const ScrollInputEvent& input);
    void SendNativeGesture(const NativeGestureInputEvent& input);
    // Gives the handler's result back to the test, which can so check what the window answered for
    // a key as well as what it did with it.
    InputDispatchResult SendKey(const KeyboardInputEvent& input);
    void SendCloseRequest();
    void SendDpiChanged(DpiScale scale);
    void SendInputState(WindowInputState state);
    void SendWindowState(WindowState state);
    void SendInputDevicesChanged();
    // Reports that the native window is gone while this object still exists. It is a different
    // event from onDestroyed, which belongs to the end of the C++ object.
    void SendNativeWindowDestroyed();
    void SendUserResizing();
    void SendWindowStateRequestFailed(WindowStateRequestFailure failure);
    // The render handler's two calls, as the frame source makes them.
    PreparedPresentationFrame SendPrepare(const RenderTargetFrameInfo& info);
    // Needs a prepared frame, so SendPrepare comes first and its result is passed in here. The
    // frame is taken by non-const reference: the caller keeps it alive during the call and may
    // find it changed afterwards.
    PresentationTransaction SendRender(DrawingContext& context, PreparedPresentationFrame& frame);

protected:
    // Protected so that FakeWindowBackend writes to the same log. Base calls and feature calls
    // then stand in one sequence, and a test can check the order between them.
    void Record(std::string call);
    // Handler is deduced from both the slot and the argument, so the two must have exactly the
    // same type. A setter that takes its handler as the slot's std::function type fits; a bare
    // lambda passed here would not compile.
    template <class Handler>
    void Store(const char* name, Handler& slot, Handler handler)
    {
        // Recorded before the slot changes. If onCall throws, the log shows the call but the old
        // handler is still installed, just as if the platform had refused it. The handler is
        // tested here because the move below empties it. With the name "SetScrollInputHandler", an
        // empty handler is logged as "SetScrollInputHandler:clear".
        Record(handler ? std::string(name) : std::string(name) + ":clear");
        // An empty handler is stored like any other and so empties the slot, after which Dispatch
        // takes its early return.
        slot = std::move(handler);
    }
    // Calls the handler inside the observer's dispatch scope; nothing without one.
    template <class Handler, class... Args>
    auto Dispatch(const Handler& handler, Args&&... args)
    {
        // Opened before the handler is checked, so the observer is involved even in a report that
        // nobody handles. The scope is a local object and lasts until the handler has returned or
        // thrown. The decltype below is not evaluated: it neither calls the handler nor uses up
        // the forwarded arguments.
        WindowDispatchScope scope(dispatchObserver);
        using Result = decltype(handler(std::forward<Args>(args)...));
        // Calling an empty std::function would throw. Result() is a value-initialized answer,
        // false for a bool handler, and is also valid when the handler returns void, so one
        // template serves both kinds. A handler's result type must therefore be
        // default-constructible.
        if (!handler)
            return Result();
        // Forwarding keeps an lvalue an lvalue. A handler that takes DragInputEvent& then writes
        // into the very event the test passed, and the test can read the outcome from it.
        return handler(std::forward<Args>(args)...);
    }
};

// Adds the feature interfaces to the bare backend; code that must also work without them is tested
// with the base class. Settings with a plain value are mostly optional here, so showInTaskbar
// tells "never set" from "set to false". The position asked for and actualPosition are separate
// fields, and GetPosition returns the latter, so a test can have the platform place the window
// elsewhere. The inline getters return their fields unrecorded. There is no log of its own:
// feature calls share the `calls` of the base.
class FakeWindowBackend : public BareFakeWindowBackend,
                          public IWindowPositioningBackendFeature,
                          public IWindowTaskbarBackendFeature,
                          public IWindowTopmostBackendFeature,
                          public IWindowDesktopOverlayBackendFeature,
                          public IWindowInputPassthroughBackendFeature,
                          public IWindowIconBackendFeature,
                          public IWindowNativeMenuBackendFeature,
                          public IWindowTransparencyBackendFeature,
                          public IWindowNonClientHitTestBackendFeature,
                          public IWindowNonClientPointerPressBackendFeature,
                          public IWindowFrameThemeBackendFeature,
                          public IWindowExposureBackendFeature,
                          public IWindowDisplayAssociationBackendFeature,
                          public IWindowActivationBackendFeature,
                          public IWindowPointerActivationObserverBackendFeature,
                          public IWindowPointerCaptureBackendFeature,
                          public IWindowFrameClockBackendFeature,
                          public IWindowAutomationBackendFeature,
                          public IWindowDragDropBackendFeature,
                          public IWindowOutsidePointerPressBackendFeature,
                          public IWindowDecorationNegotiationBackendFeature,
                          public IWindowRaiseBackendFeature,
                          public IWindowSystemMenuBackendFeature,
                          public IWindowNativeControlHostBackendFeature,
                          public IWindowGpuOptionsBackendFeature,
                          public IWindowHiddenPresentationBackendFeature,
                          public IWindowPopupPositionerBackendFeature,
                          public IWindowEmbeddedSurfaceBackendFeature,
                          public IWindowPopupSurfaceBackendFeature {
public:
    // What the backend was given.
    std::optional<ScreenPoint> position;
    std::optional<bool> showInTaskbar;
    std::optional<bool> topmost;
    std::optional<bool> desktopOverlay;
    std::optional<bool> inputPassthrough;
    std::optional<bool> activatable;
    std::shared_ptr<DesktopIcon> icon;
    std::vector<NativeMenuItem> nativeMenu;
    std::vector<WindowTransparencyLevel> transparencyHints;
    std::optional<FrameTheme> frameTheme;
    std::shared_ptr<AutomationPeer> automationRoot;
    std::vector<PointerCaptureOwner> captureRequests;
    std::vector<std::uint64_t> captureReleases;
    std::int32_t activations = 0;
    std::int32_t frameTickRequests = 0;
    std::int32_t frameClockStops = 0;
    std::int32_t raises = 0;
    std::vector<Point> systemMenuPoints;
    std::int32_t hiddenPresentations = 0;
    std::optional<RendererOptions> rendererOptions;
    std::vector<PopupPlacementRequest> popupPlacements;
    std::vector<PopupSurfaceOptions> popupSurfaceRequests;
    std::vector<std::uint32_t> dragStarts;

    // What the backend answers.
    // Empty until a position was set or reported.
    std::optional<ScreenPoint> actualPosition;
    bool activationAccepted = true;
    bool showsSystemMenu = true;
    bool positionsPopups = false;
    bool embeddedSurfaceSupported = false;
    bool recyclesPopupSurfaces = true;
    std::uint64_t dismissParentSurfaceToken = 0;
    NativeDragResult dragResult { 1, {}, 0 };
    // Makes the popup surfaces; without it each is a new FakeWindowBackend.
    std::function<std::unique_ptr<IWindowBackend>(const PopupSurfaceOptions&)> popupSurfaceFactory;
    WindowTransparencyLevel transparencyLevel = WindowTransparencyLevel::None;
    bool exposed = true;
    std::optional<std::string> displayId;
    std::int32_t frameTickStatus = TickArmed;

    // The feature handlers it holds.
    std::function<void(ScreenPoint)> positionChangedHandler;
    std::function<void(WindowTransparencyLevel)> transparencyChangedHandler;
    std::function<WindowChromeHitTest(Point)> nonClientHitTestHandler;
    std::function<void()> nonClientPointerPressHandler;
    std::function<void(bool)> exposureChangedHandler;
    std::function<void(std::optional<std::string>)> displayChangedHandler;
    std::function<bool()> pointerActivationObserver;
    std::function<void(const FrameTick&)> frameTickHandler;
    std::function<void(DragInputEvent&)> dragHandler;
    std::function<void()> outsidePointerPressHandler;
    std::function<void(PlatformWindowDecorationState)> decorationStateHandler;

    void SetPosition(const ScreenPoint& value) override;
    std::optional<ScreenPoint> GetPosition() const override { return actualPosition; }
    void SetPositionChangedHandler(std::function<void(ScreenPoint)> handler) override;
    std::optional<ScreenPoint> ClientToDisplay(const Point& point) override;
    std::optional<Point> DisplayToClient(const ScreenPoint& position) override;
    void SetShowInTaskbar(bool value) override;
    void SetTopmost(bool value) override;
    void SetDesktopOverlay(bool value) override;
    void SetInputPassthrough(bool value) override;
    void SetIcon(std::shared_ptr<DesktopIcon> value) override;
    void SetNativeMenu(std::vector<NativeMenuItem> menu) override;
    void SetTransparencyLevels(std::vector<WindowTransparencyLevel> hints) override;
    WindowTransparencyLevel GetTransparencyLevel() const override { return transparencyLevel; }
    void SetTransparencyChangedHandler(std::function<void(WindowTransparencyLevel)> handler) override;
    void SetNonClientHitTestHandler(std::function<WindowChromeHitTest(Point)> handler) override;
    void SetNonClientPointerPressHandler(std::function<void()> handler) override;
    void SetFrameTheme(FrameTheme theme) override;
    bool IsExposed() const override { return exposed; }
    void SetExposureChangedHandler(std::function<void(bool)> handler) override;
    std::optional<std::string> GetDisplayId() const override { return displayId; }
    void SetDisplayChangedHandler(std::function<void(std::optional<std::string>)> handler) override;
    bool Activate() override;
    void SetActivatable(bool value) override;
    void SetPointerActivationObserver(std::function<bool()> handler) override;
    void CapturePointer(const PointerCaptureOwner& owner) override;
    void ReleasePointerCapture(std::uint64_t target) override;
    void SetFrameTickHandler(std::function<void(const FrameTick&)> handler) override;
    std::int32_t RequestFrameTick() override;
    void StopFrameClock() override;
    void SetAutomationRoot(std::shared_ptr<AutomationPeer> root) override;
    void SetDragHandler(std::function<void(DragInputEvent&)> handler) override;
    NativeFileExportCheck ExportNativeFiles(const DataTransfer& data) override;
    NativeDragResult StartDrag(const DataTransfer& data, std::uint32_t allowedEffects) override;
    std::unique_ptr<INativeControlAttachment> AttachNativeControl(
        std::function<NativeHandleValue(const NativeHandleValue&)> factory) override;
    std::unique_ptr<INativeControlAttachment> AttachNativeControl(const NativeHandleValue& control) override;
    void SetOutsidePointerPressHandler(std::function<void()> handler) override;
    void SetDecorationStateHandler(std::function<void(PlatformWindowDecorationState)> handler) override;
    void Raise() override;
    bool ShowSystemMenu(Point point) override;
    void SetGpuOptions(const RendererOptions& options) override;
    void PresentHidden() override;
    bool PositionPopup(const PopupPlacementRequest& request) override;
    bool IsEmbeddedSurfaceSupported() const override { return embeddedSurfaceSupported; }
    bool CanRecyclePopupSurfaces() const noexcept override { return recyclesPopupSurfaces; }
    std::uint64_t GetDismissParentSurfaceToken() const override { return dismissParentSurfaceToken; }
    std::unique_ptr<IWindowBackend> CreatePopupSurface(const PopupSurfaceOptions& options) override;

    // Feature reports.
    void SendPositionChanged(ScreenPoint point);
    void SendTransparencyChanged(WindowTransparencyLevel level);
    WindowChromeHitTest SendNonClientHitTest(Point point);
    void SendNonClientPointerPress();
    void SendExposureChanged(bool value);
    void SendDisplayChanged(std::optional<std::string> id);
    // False without an observer, as a backend that asks no one.
    bool AskPointerActivation();
    void SendFrameTick(const FrameTick& tick);
    void SendDrag(DragInputEvent& input);
    void SendOutsidePointerPress();
    void SendDecorationState(PlatformWindowDecorationState state);
};

// A platform input method for tests: records its calls into `calls` like
// the window backend and sends each of its reports.
class FakeTextInputMethodBackend : public ITextInputMethodBackend {
public:
    // Held by shared_ptr, so a copy of the pointer stays readable after the backend is gone. The
    // type is the same as in the window backend, so a test can let both point to one vector and
    // see the order of calls across the two.
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    // Returned unchanged by GetCapabilities. It starts at zero, so a test sets it before the code
    // under test asks.
    std::uint16_t capabilities = 0;

    std::function<void()> changedHandler;
    std::function<void(const PlatformTextInputEvent&)> textInputHandler;
    std::function<void(const PlatformTextCompositionEvent&)> compositionHandler;
    std::function<void(const PlatformTextInputTransaction&)> transactionHandler;
    std::function<void(const TextCandidateEvent&)> candidateHandler;
    // This handler and the next have no Send method. A test calls the field itself to get the bool
    // answer, and must know that it is filled, because an empty std::function throws
    // std::bad_function_call.
    std::function<bool(TextInputSessionId)> reconversionRequestHandler;
    std::function<bool(TextInputSessionId, std::int32_t, std::int32_t)> deleteSurroundingTextHandler;

    std::uint16_t GetCapabilities() const override { return capabilities; }
    void SetChangedHandler(std::function<void()> handler) override;
    void SetTextInputHandler(std::function<void(const PlatformTextInputEvent&)> handler) override;
    void SetCompositionHandler(std::function<void(const PlatformTextCompositionEvent&)> handler) override;
    void SetTransactionHandler(std::function<void(const PlatformTextInputTransaction&)> handler) override;
    void SetCandidateHandler(std::function<void(const TextCandidateEvent&)> handler) override;
    void SetReconversionRequestHandler(std::function<bool(TextInputSessionId)> handler) override;
    void SetDeleteSurroundingTextHandler(
        std::function<bool(TextInputSessionId, std::int32_t, std::int32_t)> handler) override
    {
        Store("SetDeleteSurroundingTextHandler", deleteSurroundingTextHandler, std::move(handler));
    }
    // Only the name is logged and the argument is dropped, here and in the similar one-line
    // methods below. A test can check that such a call came, how often and in which order, but not
    // with what value.
    void SetCaretRect(const Rect&) override { calls->push_back("SetCaretRect"); }
    // A fixed answer that leaves no entry in the log, as with GetCapabilities.
    std::uint32_t GetInitialSessionValue() const override { return 1; }
    void Activate(TextInputSessionId) override { calls->push_back("Activate"); }
    void Deactivate(TextInputSessionId) override { calls->push_back("Deactivate"); }
    void SetClient(TextInputClient*) override { calls->push_back("SetClient"); }
    void SetSessionValue(std::uint32_t) override { calls->push_back("SetSessionValue"); }
    void SetInputType(TextInputType) override { calls->push_back("SetInputType"); }
    void SetInputOptions(const TextInputOptions&) override { calls->push_back("SetInputOptions"); }
    void SetInputState(std::uint32_t) override { calls->push_back("SetInputState"); }
    void SetSurroundingText(const TextInputSurroundingText&) override { calls->push_back("SetSurroundingText"); }
    void SetSelection(std::uint32_t, std::uint32_t) override { calls->push_back("SetSelection"); }
    void CompleteComposition() override { calls->push_back("CompleteComposition"); }
    void CancelComposition() override { calls->push_back("CancelComposition"); }
    void SelectCandidate(TextInputSessionId session, std::int32_t index) override
    {
        // Both numbers go into the entry, so a test can tell which candidate was chosen: session 3
        // with index 1 gives "SelectCandidate:3:1". The index is not checked, and -1 would be
        // logged as "SelectCandidate:3:-1".
        calls->push_back("SelectCandidate:" + std::to_string(session) + ":" + std::to_string(index));
    }

    // The reports of this class have no dispatch observer to work with, as it holds none. A test
    // that needs a scope around them has to open it itself.
    void SendChanged();
    void SendTextInput(const PlatformTextInputEvent& input);
    void SendComposition(const PlatformTextCompositionEvent& input);
    void SendTransaction(const PlatformTextInputTransaction& input);
    void SendCandidates(const TextCandidateEvent& input);

private:
    // Works like Store in the window backend but writes to the log directly. There is no onCall
    // hook in between, so a test can't make the installing of a handler fail at this point.
    template <class Handler>
    void Store(const char* name, Handler& slot, Handler handler)
    {
        calls->push_back(handler ? std::string(name) : std::string(name) + ":clear");
        slot = std::move(handler);
    }
};

// A render device whose targets draw nothing; it can refuse to make one.
class FakeWindowRenderDevice : public IRenderDevice {
public:
    RenderDeviceCapabilities capabilities{1, 0, 0, 0};
    // A switch for the test, read when a target is requested; it can be changed between two
    // requests to let one succeed and the next be refused.
    bool makesTargets = true;
    RenderTargetKind targetKind{1, 2, 3};
    std::int32_t targetsMade = 0;

    RenderDeviceCapabilities GetCapabilities() const override { return capabilities; }
    // Ignores the options and keeps no trace of the call, so a test can't learn from this device
    // whether or with what it was initialized.
    void Initialize(const RendererOptions&) override {}
    // The result belongs to the caller. The surface comes in as a raw pointer, so this call
    // transfers no ownership of it.
    std::unique_ptr<IRenderTarget> CreateRenderTarget(IWindowRenderSurface* surface) override;
};

} // namespace Tovalin::Testing
