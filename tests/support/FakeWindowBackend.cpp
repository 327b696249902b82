#include "tests/support/FakeWindowBackend.h"

#include "tovalin/presentation/WindowPlatformState.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <utility>

namespace Tovalin::Testing {

namespace {

class FakeWindowRenderTarget : public IRenderTarget {
public:
    explicit FakeWindowRenderTarget(RenderTargetKind kind) : m_kind(kind) {}
    RenderTargetKind GetKind() const override { return m_kind; }
    RenderTargetStatus Render(const RenderTargetRequest&, RenderTargetCallbacks&) override
    {
        return RenderTargetStatus::Skipped;
    }
    void Trim(std::uint8_t) override {}

private:
    RenderTargetKind m_kind;
};

} // namespace

BareFakeWindowBackend::~BareFakeWindowBackend()
{
    if (onDestroyed)
        onDestroyed();
}

void BareFakeWindowBackend::Record(std::string call)
{
    calls->push_back(call);
    if (onCall)
        onCall(call);
}

void BareFakeWindowBackend::SetDispatchObserver(IWindowDispatchObserver* observer)
{
    Record(observer != nullptr ? "SetDispatchObserver" : "SetDispatchObserver:clear");
    dispatchObserver = observer;
}

void BareFakeWindowBackend::SetTitle(const WindowPlatformState& state)
{
    Record("SetTitle");
    title = state.title;
}

void BareFakeWindowBackend::Show(bool activate)
{
    Record("Show");
    shows.push_back(activate);
    visible = true;
}

void BareFakeWindowBackend::Hide()
{
    Record("Hide");
    ++hides;
    visible = false;
}

void BareFakeWindowBackend::SetEnabled(bool value)
{
    Record("SetEnabled");
    enabled = value;
}

void BareFakeWindowBackend::BeginMoveDrag()
{
    Record("BeginMoveDrag");
    ++moveDrags;
}

void BareFakeWindowBackend::BeginResizeDrag(std::int32_t edge)
{
    Record("BeginResizeDrag");
    resizeDragEdges.push_back(edge);
}

void BareFakeWindowBackend::SetClientSize(const Size& size)
{
    Record("SetClientSize");
    clientSize = size;
}

void BareFakeWindowBackend::SetSizeLimits(const Size& minimum, const Size& maximum)
{
    Record("SetSizeLimits");
    minSize = minimum;
    maxSize = maximum;
}

void BareFakeWindowBackend::SetCanResize(bool value)
{
    Record("SetCanResize");
    canResize = value;
}

void BareFakeWindowBackend::SetCanMinimize(bool value)
{
    Record("SetCanMinimize");
    canMinimize = value;
}

void BareFakeWindowBackend::SetCanMaximize(bool value)
{
    Record("SetCanMaximize");
    canMaximize = value;
}

void BareFakeWindowBackend::SetWindowState(WindowState state)
{
    Record("SetWindowState");
    windowState = state;
}

WindowState BareFakeWindowBackend::GetWindowState() const { return reportedWindowState; }

void BareFakeWindowBackend::SetCursor(const Cursor& value)
{
    Record("SetCursor");
    cursor = value;
}

void BareFakeWindowBackend::SetDecorationState(const WindowDecorationRequest& request)
{
    Record("SetDecorationState");
    decorationRequest = request;
}

void BareFakeWindowBackend::SetFrameSource(std::unique_ptr<IRenderTarget> target)
{
    Record("SetFrameSource");
    frameSource = std::move(target);
    ++frameRequests;
}

void BareFakeWindowBackend::SetRenderHandler(WindowRenderHandler handler)
{
    Record(handler.prepare || handler.render ? "SetRenderHandler" : "SetRenderHandler:clear");
    renderHandler = std::move(handler);
    ++frameRequests;
}

void BareFakeWindowBackend::SetPointerInputHandler(std::function<void(const PointerInputFrame&)> handler)
{
    Store("SetPointerInputHandler", pointerHandler, std::move(handler));
}

void BareFakeWindowBackend::SetScrollInputHandler(std::function<void(const ScrollInputEvent&)> handler)
{
    Store("SetScrollInputHandler", scrollHandler, std::move(handler));
}

void BareFakeWindowBackend::SetNativeGestureInputHandler(std::function<void(const NativeGestureInputEvent&)> handler)
{
    Store("SetNativeGestureInputHandler", nativeGestureHandler, std::move(handler));
}

void BareFakeWindowBackend::SetKeyboardInputHandler(
    std::function<InputDispatchResult(const KeyboardInputEvent&)> handler)
{
    Store("SetKeyboardInputHandler", keyboardHandler, std::move(handler));
}

void BareFakeWindowBackend::SetCloseRequestedHandler(std::function<void()> handler)
{
    Store("SetCloseRequestedHandler", closeRequestedHandler, std::move(handler));
}

void BareFakeWindowBackend::SetDpiChangedHandler(std::function<void(DpiScale)> handler)
{
    Store("SetDpiChangedHandler", dpiChangedHandler, std::move(handler));
}

void BareFakeWindowBackend::SetInputStateHandler(std::function<void(WindowInputState)> handler)
{
    Store("SetInputStateHandler", inputStateHandler, std::move(handler));
}

void BareFakeWindowBackend::SetWindowStateHandler(std::function<void(WindowState)> handler)
{
    Store("SetWindowStateHandler", windowStateHandler, std::move(handler));
}

void BareFakeWindowBackend::SetInputDevicesChangedHandler(std::function<void()> handler)
{
    Store("SetInputDevicesChangedHandler", inputDevicesChangedHandler, std::move(handler));
}

void BareFakeWindowBackend::SetNativeWindowDestroyedHandler(std::function<void()> handler)
{
    Store("SetNativeWindowDestroyedHandler", nativeWindowDestroyedHandler, std::move(handler));
}

void BareFakeWindowBackend::SetUserResizingHandler(std::function<void()> handler)
{
    Store("SetUserResizingHandler", userResizingHandler, std::move(handler));
}

void BareFakeWindowBackend::SetWindowStateRequestFailedHandler(
    std::function<void(WindowStateRequestFailure)> handler)
{
    Store("SetWindowStateRequestFailedHandler", windowStateRequestFailedHandler, std::move(handler));
}

void BareFakeWindowBackend::RequestFrame()
{
    Record("RequestFrame");
    ++frameRequests;
}

void BareFakeWindowBackend::SendPointerFrame(const PointerInputFrame& frame) { Dispatch(pointerHandler, frame); }
void BareFakeWindowBackend::SendScroll(const ScrollInputEvent& input) { Dispatch(scrollHandler, input); }
void BareFakeWindowBackend::SendNativeGesture(const NativeGestureInputEvent& input)
{
    Dispatch(nativeGestureHandler, input);
}
InputDispatchResult BareFakeWindowBackend::SendKey(const KeyboardInputEvent& input)
{
    return Dispatch(keyboardHandler, input);
}
void BareFakeWindowBackend::SendCloseRequest() { Dispatch(closeRequestedHandler); }
void BareFakeWindowBackend::SendDpiChanged(DpiScale scale)
{
    // As a native window does, the backend reports its new scale from then on.
    dpiScale = scale;
    Dispatch(dpiChangedHandler, scale);
}
void BareFakeWindowBackend::SendInputState(WindowInputState state) { Dispatch(inputStateHandler, state); }
void BareFakeWindowBackend::SendWindowState(WindowState state) { Dispatch(windowStateHandler, state); }
void BareFakeWindowBackend::SendInputDevicesChanged() { Dispatch(inputDevicesChangedHandler); }
void BareFakeWindowBackend::SendNativeWindowDestroyed() { Dispatch(nativeWindowDestroyedHandler); }
void BareFakeWindowBackend::SendUserResizing() { Dispatch(userResizingHandler); }
void BareFakeWindowBackend::SendWindowStateRequestFailed(WindowStateRequestFailure failure)
{
    Dispatch(windowStateRequestFailedHandler, failure);
}

PreparedPresentationFrame BareFakeWindowBackend::SendPrepare(const RenderTargetFrameInfo& info)
{
    if (!renderHandler.prepare)
        return {};
    return renderHandler.prepare(info);
}

PresentationTransaction BareFakeWindowBackend::SendRender(DrawingContext& context, PreparedPresentationFrame& frame)
{
    if (!renderHandler.render)
        return {};
    return renderHandler.render(context, frame);
}

void FakeWindowBackend::SetPosition(const ScreenPoint& value)
{
    Record("SetPosition");
    position = value;
    actualPosition = value;
}

void FakeWindowBackend::SetPositionChangedHandler(std::function<void(ScreenPoint)> handler)
{
    Store("SetPositionChangedHandler", positionChangedHandler, std::move(handler));
}

std::optional<ScreenPoint> FakeWindowBackend::ClientToDisplay(const Point& point)
{
    Record("ClientToDisplay");
    return ScreenPoint{displayId.value_or(std::string()), point.x, point.y};
}

std::optional<Point> FakeWindowBackend::DisplayToClient(const ScreenPoint& position)
{
    Record("DisplayToClient");
    return Point{position.x, position.y};
}

void FakeWindowBackend::SetShowInTaskbar(bool value)
{
    Record("SetShowInTaskbar");
    showInTaskbar = value;
}

void FakeWindowBackend::SetTopmost(bool value)
{
    Record("SetTopmost");
    topmost = value;
}

void FakeWindowBackend::SetDesktopOverlay(bool value)
{
    Record("SetDesktopOverlay");
    desktopOverlay = value;
}

void FakeWindowBackend::SetInputPassthrough(bool value)
{
    Record("SetInputPassthrough");
    inputPassthrough = value;
}

void FakeWindowBackend::SetIcon(std::shared_ptr<DesktopIcon> value)
{
    Record("SetIcon");
    icon = std::move(value);
}

void FakeWindowBackend::SetNativeMenu(std::vector<NativeMenuItem> menu)
{
    Record("SetNativeMenu");
    nativeMenu = std::move(menu);
}

void FakeWindowBackend::SetTransparencyLevels(std::vector<WindowTransparencyLevel> hints)
{
    Record("SetTransparencyLevels");
    transparencyHints = std::move(hints);
}

void FakeWindowBackend::SetTransparencyChangedHandler(std::function<void(WindowTransparencyLevel)> handler)
{
    Store("SetTransparencyChangedHandler", transparencyChangedHandler, std::move(handler));
}

void FakeWindowBackend::SetNonClientHitTestHandler(std::function<WindowChromeHitTest(Point)> handler)
{
    Store("SetNonClientHitTestHandler", nonClientHitTestHandler, std::move(handler));
}

void FakeWindowBackend::SetNonClientPointerPressHandler(std::function<void()> handler)
{
    Store("SetNonClientPointerPressHandler", nonClientPointerPressHandler, std::move(handler));
}

void FakeWindowBackend::SetFrameTheme(FrameTheme theme)
{
    Record("SetFrameTheme");
    frameTheme = theme;
}

void FakeWindowBackend::SetExposureChangedHandler(std::function<void(bool)> handler)
{
    Store("SetExposureChangedHandler", exposureChangedHandler, std::move(handler));
}

void FakeWindowBackend::SetDisplayChangedHandler(std::function<void(std::optional<std::string>)> handler)
{
    Store("SetDisplayChangedHandler", displayChangedHandler, std::move(handler));
}

bool FakeWindowBackend::Activate()
{
    Record("Activate");
    ++activations;
    return activationAccepted;
}

void FakeWindowBackend::Raise()
{
    Record("Raise");
    ++raises;
}

bool FakeWindowBackend::ShowSystemMenu(Point point)
{
    Record("ShowSystemMenu");
    systemMenuPoints.push_back(point);
    return showsSystemMenu;
}

void FakeWindowBackend::SetGpuOptions(const RendererOptions& options)
{
    Record("SetGpuOptions");
    rendererOptions = options;
}

void FakeWindowBackend::PresentHidden()
{
    Record("PresentHidden");
    ++hiddenPresentations;
}

bool FakeWindowBackend::PositionPopup(const PopupPlacementRequest& request)
{
    Record("PositionPopup");
    popupPlacements.push_back(request);
    return positionsPopups;
}

std::unique_ptr<IWindowBackend> FakeWindowBackend::CreatePopupSurface(const PopupSurfaceOptions& options)
{
    Record("CreatePopupSurface");
    popupSurfaceRequests.push_back(options);
    if (popupSurfaceFactory)
        return popupSurfaceFactory(options);
    return std::make_unique<FakeWindowBackend>();
}

void FakeWindowBackend::SetActivatable(bool value)
{
    Record("SetActivatable");
    activatable = value;
}

void FakeWindowBackend::SetPointerActivationObserver(std::function<bool()> handler)
{
    Store("SetPointerActivationObserver", pointerActivationObserver, std::move(handler));
}

void FakeWindowBackend::CapturePointer(const PointerCaptureOwner& owner)
{
    Record("CapturePointer");
    captureRequests.push_back(owner);
}

void FakeWindowBackend::ReleasePointerCapture(std::uint64_t target)
{
    Record("ReleasePointerCapture");
    captureReleases.push_back(target);
}

void FakeWindowBackend::SetFrameTickHandler(std::function<void(const FrameTick&)> handler)
{
    Store("SetFrameTickHandler", frameTickHandler, std::move(handler));
}

std::int32_t FakeWindowBackend::RequestFrameTick()
{
    Record("RequestFrameTick");
    ++frameTickRequests;
    return frameTickStatus;
}

void FakeWindowBackend::StopFrameClock()
{
    Record("StopFrameClock");
    ++frameClockStops;
}

void FakeWindowBackend::SetAutomationRoot(std::shared_ptr<AutomationPeer> root)
{
    Record(root != nullptr ? "SetAutomationRoot" : "SetAutomationRoot:clear");
    automationRoot = std::move(root);
}

void FakeWindowBackend::SetDragHandler(std::function<void(DragInputEvent&)> handler)
{
    Store("SetDragHandler", dragHandler, std::move(handler));
}

NativeFileExportCheck FakeWindowBackend::ExportNativeFiles(const DataTransfer& data)
{
    return data.ExportNativeFiles();
}

NativeDragResult FakeWindowBackend::StartDrag(const DataTransfer&, std::uint32_t allowedEffects)
{
    Record("StartDrag");
    dragStarts.push_back(allowedEffects);
    return dragResult;
}

std::unique_ptr<INativeControlAttachment> FakeWindowBackend::AttachNativeControl(
    std::function<NativeHandleValue(const NativeHandleValue&)>)
{
    return nullptr;
}

std::unique_ptr<INativeControlAttachment> FakeWindowBackend::AttachNativeControl(const NativeHandleValue&)
{
    return nullptr;
}

void FakeWindowBackend::SetOutsidePointerPressHandler(std::function<void()> handler)
{
    Store("SetOutsidePointerPressHandler", outsidePointerPressHandler, std::move(handler));
}

void FakeWindowBackend::SetDecorationStateHandler(std::function<void(PlatformWindowDecorationState)> handler)
{
    Store("SetDecorationStateHandler", decorationStateHandler, std::move(handler));
}

void FakeWindowBackend::SendPositionChanged(ScreenPoint point) { Dispatch(positionChangedHandler, std::move(point)); }
void FakeWindowBackend::SendTransparencyChanged(WindowTransparencyLevel level)
{
    Dispatch(transparencyChangedHandler, level);
}
WindowChromeHitTest FakeWindowBackend::SendNonClientHitTest(Point point)
{
    WindowDispatchScope scope(dispatchObserver);
    return nonClientHitTestHandler ? nonClientHitTestHandler(point) : WindowChromeHitTest::Client;
}
void FakeWindowBackend::SendNonClientPointerPress() { Dispatch(nonClientPointerPressHandler); }
void FakeWindowBackend::SendExposureChanged(bool value) { Dispatch(exposureChangedHandler, value); }
void FakeWindowBackend::SendDisplayChanged(std::optional<std::string> id) { Dispatch(displayChangedHandler, std::move(id)); }
bool FakeWindowBackend::AskPointerActivation() { return Dispatch(pointerActivationObserver); }
void FakeWindowBackend::SendFrameTick(const FrameTick& tick) { Dispatch(frameTickHandler, tick); }
void FakeWindowBackend::SendDrag(DragInputEvent& input) { Dispatch(dragHandler, input); }
void FakeWindowBackend::SendOutsidePointerPress() { Dispatch(outsidePointerPressHandler); }
void FakeWindowBackend::SendDecorationState(PlatformWindowDecorationState state)
{
    Dispatch(decorationStateHandler, std::move(state));
}

void FakeTextInputMethodBackend::SetChangedHandler(std::function<void()> handler)
{
    Store("SetChangedHandler", changedHandler, std::move(handler));
}

void FakeTextInputMethodBackend::SetTextInputHandler(std::function<void(const PlatformTextInputEvent&)> handler)
{
    Store("SetTextInputHandler", textInputHandler, std::move(handler));
}

void FakeTextInputMethodBackend::SetCompositionHandler(
    std::function<void(const PlatformTextCompositionEvent&)> handler)
{
    Store("SetCompositionHandler", compositionHandler, std::move(handler));
}

void FakeTextInputMethodBackend::SetTransactionHandler(
    std::function<void(const PlatformTextInputTransaction&)> handler)
{
    Store("SetTransactionHandler", transactionHandler, std::move(handler));
}

void FakeTextInputMethodBackend::SetCandidateHandler(std::function<void(const TextCandidateEvent&)> handler)
{
    Store("SetCandidateHandler", candidateHandler, std::move(handler));
}

void FakeTextInputMethodBackend::SetReconversionRequestHandler(std::function<bool(TextInputSessionId)> handler)
{
    Store("SetReconversionRequestHandler", reconversionRequestHandler, std::move(handler));
}

void FakeTextInputMethodBackend::SendChanged()
{
    if (changedHandler)
        changedHandler();
}

void FakeTextInputMethodBackend::SendTextInput(const PlatformTextInputEvent& input)
{
    if (textInputHandler)
        textInputHandler(input);
}

void FakeTextInputMethodBackend::SendComposition(const PlatformTextCompositionEvent& input)
{
    if (compositionHandler)
        compositionHandler(input);
}

void FakeTextInputMethodBackend::SendTransaction(const PlatformTextInputTransaction& input)
{
    if (transactionHandler)
        transactionHandler(input);
}

void FakeTextInputMethodBackend::SendCandidates(const TextCandidateEvent& input)
{
    if (candidateHandler)
        candidateHandler(input);
}

std::unique_ptr<IRenderTarget> FakeWindowRenderDevice::CreateRenderTarget(IWindowRenderSurface*)
{
    if (!makesTargets)
        return nullptr;
    ++targetsMade;
    return std::make_unique<FakeWindowRenderTarget>(targetKind);
}

} // namespace Tovalin::Testing
