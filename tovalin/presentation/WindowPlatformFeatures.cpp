/*
 * Connects a window with its backend in both directions. Setters store the requested value first
 * and then send it to the backend if it implements the matching feature interface, so a request is
 * kept even while there is no backend. The OnPlatform methods carry the backend's reports the
 * other way: where a value is tracked they compare it, store it and then raise the signal, so
 * handlers read the new state. The remaining calls forward popups, overlays, text input and
 * platform services to the presentation services or the current application, with a fallback
 * result when these are absent.
 */
#include "tovalin/presentation/Window.h"

#include "tovalin/platform/IClipboard.h"
#include "tovalin/platform/ILauncher.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/input/ITextInputMethodBackend.h"
#include "tovalin/input/TextInputMethodManager.h"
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
#include "tovalin/input/Pointer.h"
#include "tovalin/presentation/NativePointerCaptureTracker.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/platform/PlatformServiceFallbacks.h"
#include "tovalin/text/TextInputClient.h"
#include "tovalin/text/TextPopupController.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// A feature is looked up on every use: a backend's features never change
// while it lives, and the window may lose its backend between two calls.
template <class Feature>
Feature* WindowFeatureOf(IWindowBackend* backend) noexcept
{
    // A dynamic_cast of a null pointer yields null, so callers can pass the backend without
    // checking it, and one null test covers both a missing backend and a missing feature.
    return dynamic_cast<Feature*>(backend);
}

// Each instantiation has the same plain signature, which lets the probes sit in one table of
// function pointers.
template <class Feature>
bool BackendHasWindowFeature(IWindowBackend& backend) noexcept
{
    return dynamic_cast<Feature*>(&backend) != nullptr;
}

// Presence alone does not say the platform can embed here.
bool BackendSupportsEmbeddedSurface(IWindowBackend& backend)
{
    auto* embedded = dynamic_cast<IWindowEmbeddedSurfaceBackendFeature*>(&backend);
    return embedded != nullptr && embedded->IsEmbeddedSurfaceSupported();
}

using WindowFeatureProbe = bool (*)(IWindowBackend&);

// Indexed by WindowPlatformFeature.
constexpr std::array<WindowFeatureProbe, 29> WindowFeatureProbes = {
    &BackendHasWindowFeature<IWindowPositioningBackendFeature>,
    &BackendHasWindowFeature<IWindowTaskbarBackendFeature>,
    &BackendHasWindowFeature<IWindowTopmostBackendFeature>,
    &BackendHasWindowFeature<IWindowRaiseBackendFeature>,
    &BackendHasWindowFeature<IWindowDesktopOverlayBackendFeature>,
    &BackendHasWindowFeature<IWindowInputPassthroughBackendFeature>,
    &BackendHasWindowFeature<IWindowIconBackendFeature>,
    &BackendHasWindowFeature<IWindowNativeMenuBackendFeature>,
    &BackendHasWindowFeature<IWindowTransparencyBackendFeature>,
    &BackendHasWindowFeature<IWindowDecorationNegotiationBackendFeature>,
    &BackendHasWindowFeature<IWindowNonClientHitTestBackendFeature>,
    &BackendHasWindowFeature<IWindowNonClientPointerPressBackendFeature>,
    &BackendHasWindowFeature<IWindowSystemMenuBackendFeature>,
    &BackendHasWindowFeature<IWindowFrameThemeBackendFeature>,
    &BackendHasWindowFeature<IWindowExposureBackendFeature>,
    &BackendHasWindowFeature<IWindowDisplayAssociationBackendFeature>,
    &BackendHasWindowFeature<IWindowActivationBackendFeature>,
    &BackendHasWindowFeature<IWindowPointerActivationObserverBackendFeature>,
    &BackendHasWindowFeature<IWindowNativeControlHostBackendFeature>,
    &BackendHasWindowFeature<IWindowPointerCaptureBackendFeature>,
    &BackendHasWindowFeature<IWindowFrameClockBackendFeature>,
    &BackendHasWindowFeature<IWindowGpuOptionsBackendFeature>,
    &BackendHasWindowFeature<IWindowAutomationBackendFeature>,
    &BackendHasWindowFeature<IWindowDragDropBackendFeature>,
    &BackendHasWindowFeature<IWindowOutsidePointerPressBackendFeature>,
    &BackendHasWindowFeature<IWindowHiddenPresentationBackendFeature>,
    &BackendHasWindowFeature<IWindowPopupSurfaceBackendFeature>,
    &BackendHasWindowFeature<IWindowPopupPositionerBackendFeature>,
    &BackendSupportsEmbeddedSurface,
};

// The table is read by the enum's number, so its order must follow WindowPlatformFeature. A new
// feature needs its probe at the same index and a larger array size.
bool ProbeWindowFeature(IWindowBackend& backend, WindowPlatformFeature feature)
{
    // The unsigned index lets one comparison reject both ends: 29 is past the last entry, and -1
    // converts to the largest size_t value.
    const auto index = static_cast<std::size_t>(feature);
    return index < WindowFeatureProbes.size() && WindowFeatureProbes[index](backend);
}

// A capture loss that names the native capture it ends; the window's
// capture tracker tells current ones from stale ones.
bool IsTokenedCaptureLoss(const PointerInputPoint& point) noexcept
{
    // A loss with token 0 names no native capture, so it is not checked against the tracker and
    // passes through.
    return point.action == PointerAction::CaptureLost && point.captureToken != 0;
}

// The key the pointer asked for capture under: raw input names the default
// device, handle and pointer as pointers store them.
NativePointerCaptureKey CaptureKeyOfPoint(const PointerInputFrame& frame, const PointerInputPoint& point) noexcept
{
    const PointerKey pointer
        = PointerKey::FromRaw(frame.header.deviceId, frame.header.deviceHandle, point.pointerType, point.pointerId);
    return {static_cast<std::uint64_t>(pointer.deviceId), pointer.deviceHandle, pointer.pointerId, pointer.type};
}

} // namespace

// Capabilities

bool Window::SupportsFeature(WindowPlatformFeature feature) const
{
    VerifyAccess();
    return m_backend != nullptr && ProbeWindowFeature(*m_backend, feature);
}

// Uses the same probes as SupportsFeature, so the two agree for every feature reported here. A new
// field stays false until it is assigned below.
WindowPlatformCapabilities Window::GetPlatformCapabilities() const
{
    VerifyAccess();
    if (m_backend == nullptr)
        return {};
    IWindowBackend& backend = *m_backend;
    const auto has = [&backend](WindowPlatformFeature feature) { return ProbeWindowFeature(backend, feature); };
    WindowPlatformCapabilities capabilities;
    capabilities.positioning = has(WindowPlatformFeature::Positioning);
    capabilities.taskbar = has(WindowPlatformFeature::Taskbar);
    capabilities.topmost = has(WindowPlatformFeature::Topmost);
    capabilities.raise = has(WindowPlatformFeature::Raise);
    capabilities.desktopOverlay = has(WindowPlatformFeature::DesktopOverlay);
    capabilities.inputPassthrough = has(WindowPlatformFeature::InputPassthrough);
    capabilities.icon = has(WindowPlatformFeature::Icon);
    capabilities.nativeMenu = has(WindowPlatformFeature::NativeMenu);
    capabilities.transparency = has(WindowPlatformFeature::Transparency);
    capabilities.systemMenu = has(WindowPlatformFeature::SystemMenu);
    capabilities.activation = has(WindowPlatformFeature::Activation);
    capabilities.pointerActivationObserver = has(WindowPlatformFeature::PointerActivationObserver);
    capabilities.nativeControlHost = has(WindowPlatformFeature::NativeControlHost);
    capabilities.embeddedSurface = has(WindowPlatformFeature::EmbeddedSurface);
    capabilities.dragDrop = has(WindowPlatformFeature::DragDrop);
    capabilities.outsidePointerPress = has(WindowPlatformFeature::OutsidePointerPress);
    return capabilities;
}

std::optional<PlatformDisplay> Window::GetCurrentDisplay() const
{
    VerifyAccess();
    // The id comes from the backend's display reports; until one has named a display, there is
    // nothing to look up.
    if (!m_displayId)
        return std::nullopt;
    ApplicationBase* application = ApplicationBase::Current();
    if (application == nullptr)
        return std::nullopt;
    std::shared_ptr<IDisplayService> displays = application->PlatformServices().GetDisplayService();
    // The id is looked up on each call and no display is cached, so the answer reflects what the
    // service knows now.
    return displays != nullptr ? displays->FindDisplay(*m_displayId) : std::nullopt;
}

// State flags

void Window::SetShowInTaskbar(bool value)
{
    VerifyAccess();
    // Stored whether or not the backend can apply it, so the request outlasts a missing backend.
    m_platformState->showInTaskbar = value;
    if (auto* taskbar = WindowFeatureOf<IWindowTaskbarBackendFeature>(m_backend.get()))
        taskbar->SetShowInTaskbar(value);
}

// A desktop overlay is always top-most, so the two flags move together.
void Window::SetTopmost(bool value)
{
    VerifyAccess();
    m_platformState->topmost = value;
    // Keeps the rule that an overlay is top-most. With both flags set, SetTopmost(false) clears
    // both, while SetTopmost(true) leaves the overlay flag as it was.
    if (!value)
        m_platformState->desktopOverlay = false;
    if (auto* topmost = WindowFeatureOf<IWindowTopmostBackendFeature>(m_backend.get()))
        topmost->SetTopmost(value);
    if (value)
        return;
    // The overlay is switched off whatever its earlier value, so the backend ends up in line with
    // the stored flag.
    if (auto* overlay = WindowFeatureOf<IWindowDesktopOverlayBackendFeature>(m_backend.get()))
        overlay->SetDesktopOverlay(false);
}

// Switching the overlay on also sets top-most, but switching it off leaves top-most on; only
// SetTopmost(false) clears that.
void Window::SetDesktopOverlay(bool value)
{
    VerifyAccess();
    m_platformState->desktopOverlay = value;
    if (value) {
        m_platformState->topmost = true;
        // The backend is told about top-most before the overlay, so it does not get an overlay
        // that is not yet top-most.
        if (auto* topmost = WindowFeatureOf<IWindowTopmostBackendFeature>(m_backend.get()))
            topmost->SetTopmost(true);
    }
    if (auto* overlay = WindowFeatureOf<IWindowDesktopOverlayBackendFeature>(m_backend.get()))
        overlay->SetDesktopOverlay(value);
}

void Window::SetInputPassthrough(bool value)
{
    VerifyAccess();
    m_platformState->inputPassthrough = value;
    if (auto* passthrough = WindowFeatureOf<IWindowInputPassthroughBackendFeature>(m_backend.get()))
        passthrough->SetInputPassthrough(value);
}

void Window::SetActivatable(bool value)
{
    VerifyAccess();
    m_platformState->activatable = value;
    if (auto* activation = WindowFeatureOf<IWindowActivationBackendFeature>(m_backend.get()))
        activation->SetActivatable(value);
}

void Window::SetIcon(std::shared_ptr<DesktopIcon> icon)
{
    VerifyAccess();
    m_platformState->icon = std::move(icon);
    // Passes the stored icon, because the parameter was moved from in the line before.
    if (auto* feature = WindowFeatureOf<IWindowIconBackendFeature>(m_backend.get()))
        feature->SetIcon(m_platformState->icon);
}

// Placement

void Window::SetPosition(std::optional<ScreenPoint> position)
{
    VerifyAccess();
    m_platformState->position = std::move(position);
    // An empty position forgets the request and does not move the native window.
    if (!m_platformState->position)
        return;
    if (auto* positioning = WindowFeatureOf<IWindowPositioningBackendFeature>(m_backend.get()))
        positioning->SetPosition(*m_platformState->position);
}

// Asks the backend and not the stored request, which stays as it was when the native window moves.
// Empty when the backend cannot place windows or has no answer.
std::optional<ScreenPoint> Window::GetActualPosition() const
{
    VerifyAccess();
    auto* positioning = WindowFeatureOf<IWindowPositioningBackendFeature>(m_backend.get());
    return positioning != nullptr ? positioning->GetPosition() : std::nullopt;
}

std::optional<ScreenPoint> Window::ClientToScreen(Point point) const
{
    VerifyAccess();
    auto* positioning = WindowFeatureOf<IWindowPositioningBackendFeature>(m_backend.get());
    return positioning != nullptr ? positioning->ClientToDisplay(point) : std::nullopt;
}

// The backend converts through the point's own display and its scale, so a
// point on another display than the window's still maps.
std::optional<Point> Window::ScreenToClient(const ScreenPoint& point) const
{
    VerifyAccess();
    auto* positioning = WindowFeatureOf<IWindowPositioningBackendFeature>(m_backend.get());
    if (positioning == nullptr)
        return std::nullopt;
    try {
        return positioning->DisplayToClient(point);
    } catch (const std::invalid_argument&) {
        // A display that is no longer active has no client point.
        return std::nullopt;
    }
}

void Window::Raise()
{
    VerifyAccess();
    if (auto* raise = WindowFeatureOf<IWindowRaiseBackendFeature>(m_backend.get()))
        raise->Raise();
}

void Window::BeginMoveDrag()
{
    VerifyAccess();
    // Part of the basic backend interface and not an optional feature, so a null check is enough.
    if (m_backend != nullptr)
        m_backend->BeginMoveDrag();
}

bool Window::ShowSystemMenu(Point point)
{
    VerifyAccess();
    auto* menu = WindowFeatureOf<IWindowSystemMenuBackendFeature>(m_backend.get());
    // False covers both a backend without the feature and one that did not show the menu.
    return menu != nullptr && menu->ShowSystemMenu(point);
}

bool Window::TryPositionPopup(const PopupPlacementRequest& request)
{
    VerifyAccess();
    auto* positioner = WindowFeatureOf<IWindowPopupPositionerBackendFeature>(m_backend.get());
    // False tells the caller that the backend did not place the popup.
    return positioner != nullptr && positioner->PositionPopup(request);
}

std::string Window::GetNativeHandleString() const
{
    VerifyAccess();
    return m_backend != nullptr ? m_backend->GetNativeHandleString() : std::string();
}

// Transparency and window state

void Window::SetTransparencyLevels(std::vector<WindowTransparencyLevel> levels)
{
    VerifyAccess();
    m_transparencyLevels = std::move(levels);
    // Runs for a backend without the transparency feature too; the actual level then becomes None.
    if (m_backend != nullptr)
        ApplyTransparencyLevels();
}

void Window::SetTransparencyEffectsEnabled(bool enabled)
{
    VerifyAccess();
    if (enabled == m_transparencyEffectsEnabled)
        return;
    m_transparencyEffectsEnabled = enabled;
    // Unlike a change of levels, this switch matters only to a backend that has the feature, so
    // others are left alone.
    if (WindowFeatureOf<IWindowTransparencyBackendFeature>(m_backend.get()) != nullptr)
        ApplyTransparencyLevels();
}

void Window::ApplyTransparencyLevels()
{
    // None stands when the backend has no transparency feature.
    WindowTransparencyLevel actual = WindowTransparencyLevel::None;
    if (auto* transparency = WindowFeatureOf<IWindowTransparencyBackendFeature>(m_backend.get())) {
        transparency->SetTransparencyLevels(GetTransparencyLevelHints());
        // Read back after the request, because the level in effect may differ from the levels
        // asked for.
        actual = transparency->GetTransparencyLevel();
    }
    // Takes the same path as a report from the backend, so the signal is raised only if the level
    // really changed.
    OnPlatformTransparencyChanged(actual);
}

void Window::OnPlatformTransparencyChanged(WindowTransparencyLevel level)
{
    // A backend may report the level while it is being applied; the second, equal report then ends
    // here.
    if (level == m_actualTransparencyLevel)
        return;
    m_actualTransparencyLevel = level;
    m_transparencyLevelChanged.Emit(*this, level);
}

// A request that repeats both the last request and the actual state would
// change nothing; any other goes down, so the platform can refuse it again.
WindowState Window::SetWindowState(WindowState state)
{
    VerifyAccess();
    // The result is the last requested state, which can differ from the state the window is in.
    const WindowState previous = m_requestedWindowState;
    m_requestedWindowState = state;
    // If a state was requested and refused, the last request equals it but the actual state does
    // not, so asking for it again still reaches the backend.
    if (m_backend != nullptr && !(state == previous && state == m_actualWindowState))
        m_backend->SetWindowState(state);
    return previous;
}

void Window::OnPlatformWindowStateChanged(WindowState state)
{
    if (state == m_actualWindowState)
        return;
    // Only the actual state follows the report; the last request stays, and SetWindowState
    // compares new requests with both.
    m_actualWindowState = state;
    m_windowStateChanged.Emit(*this, state);
}

// The refusal is told even when a state-change handler threw.
void Window::OnPlatformWindowStateRequestFailed(WindowStateRequestFailure failure)
{
    std::exception_ptr firstFailure;
    // The actual state is brought up to date first, so handlers of the refusal already find the
    // state the window is really in.
    Internal::CollectFirstException(firstFailure, [&] { OnPlatformWindowStateChanged(failure.actual); });
    Internal::CollectFirstException(firstFailure, [&] { m_windowStateRequestFailed.Emit(*this, failure); });
    Internal::RethrowIfFailed(firstFailure);
}

// Reports of the backend

void Window::OnPlatformDpiChanged(DpiScale scale)
{
    // Cleaned before the comparison, so two raw scales that come out equal cause no new layout.
    const DpiScale sanitized = scale.Sanitized();
    if (sanitized == m_dpiScale)
        return;
    const DpiScale previous = m_dpiScale;
    m_dpiScale = sanitized;
    // Layout depends on the scale, so a measure is requested, and before the handlers run, so one
    // that throws cannot prevent it.
    RequestFrame(FrameInvalidationKind::Measure);
    RaiseDpiScaleChanged(previous, sanitized);
}

void Window::OnPlatformExposureChanged(bool exposed)
{
    if (exposed == m_isPlatformExposed)
        return;
    // The presentation is switched before the exposed state is updated, so whoever reacts to that
    // state finds the presentation already switched.
    if (m_presentation != nullptr && !m_presentation->IsDisposed())
        m_presentation->SetPresentationActive(exposed);
    UpdateIsPlatformExposed(exposed);
}

void Window::OnPlatformDisplayChanged(std::optional<std::string> displayId)
{
    // Going from a display to none counts as a change too, since an empty id differs from a set
    // one.
    if (displayId == m_displayId)
        return;
    // Stored before the signal, so a handler that calls GetCurrentDisplay looks up the new
    // display.
    m_displayId = std::move(displayId);
    m_displayChanged.Emit(*this);
}

void Window::OnPlatformInputDevicesChanged()
{
    InputCapabilities capabilities = m_backend != nullptr ? m_backend->GetInputCapabilities() : InputCapabilities {};
    // Text input has its own backend, so its answer replaces whatever the window backend filled
    // in, and is 0 when there is none.
    capabilities.textInput = m_textInputBackend != nullptr ? m_textInputBackend->GetCapabilities() : 0;
    m_inputCapabilitiesChanged.Emit(*this, capabilities);
}

// The stored explicit position stays: it is what the program asked for.
void Window::OnPlatformPositionChanged(ScreenPoint position)
{
    // Raised for every report, without a comparison, because the window keeps no copy of the
    // actual position.
    m_positionChanged.Emit(*this, position);
}

void Window::OnPlatformNonClientPointerPress()
{
    // A failure while closing the text popups must not keep the other popups open, so both steps
    // run and the first exception is rethrown at the end.
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [this] { DismissTextPopups(); });
    // The popup manager can serve several windows of one domain, so it is told which window was
    // pressed.
    Internal::CollectFirstException(failure, [this] {
        if (m_presentation != nullptr && !m_presentation->IsDisposed())
            m_presentation->GetPopupManager().OnOutsidePointerPress(this);
    });
    Internal::RethrowIfFailed(failure);
}

// A capture loss for a native capture the window has since replaced or
// released must not cancel the pointer's current capture, so such samples
// are dropped; the rest of the batch goes on unchanged.
void Window::OnPlatformPointerInput(const PointerInputFrame& frame)
{
    const PointerInputPoint* end = frame.points + frame.count;
    // Most frames need no filtering; without a tokened loss the frame goes on as it is and nothing
    // is copied.
    if (std::none_of(frame.points, end, IsTokenedCaptureLoss)) {
        m_presentation->ProcessPointerFrame(frame);
        return;
    }
    NativePointerCaptureTracker& tracker = m_platformState->pointerCapture;
    std::vector<PointerInputPoint> kept;
    kept.reserve(frame.count);
    for (const PointerInputPoint* point = frame.points; point != end; ++point) {
        // The tracker is asked only about tokened losses. For a move, a loss with token 3 and
        // another move, a tracker that rejects 3 leaves the two moves in their order.
        if (IsTokenedCaptureLoss(*point) && !tracker.OnCaptureLost(point->captureToken, CaptureKeyOfPoint(frame, *point)))
            continue;
        kept.push_back(*point);
    }
    // When each sample was an outdated loss, no empty frame is passed on.
    if (kept.empty())
        return;
    // The copy keeps the header and the other fields. Its points refer to the local vector, so
    // they are valid only until this method returns.
    PointerInputFrame rebuilt = frame;
    rebuilt.points = kept.data();
    rebuilt.count = kept.size();
    m_presentation->ProcessPointerFrame(rebuilt);
}

// Cursor and pointer capture

void Window::SetCursor(const Cursor& cursor)
{
    VerifyAccess();
    // An unset cursor differs from every given one, so the first call after a reset reaches the
    // backend even for the default cursor.
    if (m_elementCursor && *m_elementCursor == cursor)
        return;
    m_elementCursor = cursor;
    ApplyCursor();
}

// Without an element cursor the process-wide default, the standard arrow.
void Window::ApplyCursor()
{
    if (m_backend == nullptr)
        return;
    m_backend->SetCursor(m_elementCursor.value_or(Cursor {}));
}

// Forgets the element's cursor without telling the backend, whereas ResetInputCursor also sends
// the default.
void Window::DiscardCursorOverride()
{
    m_elementCursor.reset();
}

void Window::ResetInputCursor()
{
    m_elementCursor.reset();
    ApplyCursor();
}

// The key built here must match the one CaptureKeyOfPoint makes from raw input, or a later loss
// could not be matched to this capture.
void Window::SetPlatformPointerCapture(
    InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type, bool capture, std::uint64_t deviceId)
{
    VerifyAccess();
    auto* feature = WindowFeatureOf<IWindowPointerCaptureBackendFeature>(m_backend.get());
    // The tracker is not told either, so it records no capture that the backend never took.
    if (feature == nullptr)
        return;
    m_platformState->pointerCapture.RequestCapture(
        *feature, NativePointerCaptureKey {deviceId, deviceHandle, pointerId, type}, capture);
}

// Outside presses

// The window keeps the handler, so a backend attached later gets it too.
void Window::SetOutsidePointerPressHandler(std::function<void()> handler)
{
    VerifyAccess();
    m_outsidePointerPressHandler = std::move(handler);
    // An empty handler is sent as well, which replaces the one the backend holds.
    ApplyOutsidePointerPressHandler();
}

void Window::ApplyOutsidePointerPressHandler()
{
    if (auto* outside = WindowFeatureOf<IWindowOutsidePointerPressBackendFeature>(m_backend.get()))
        outside->SetOutsidePointerPressHandler(m_outsidePointerPressHandler);
}

// IOverlayHost: popups go to the domain's popup manager, overlays to the
// window's overlay manager.

// Null once the services are disposed: a popup root's services reach its
// owner's popup manager, which may be gone by then.
PopupManager* Window::GetLivePopupManager() const noexcept
{
    if (m_presentation == nullptr || m_presentation->IsDisposed())
        return nullptr;
    return &m_presentation->GetPopupManager();
}

bool Window::OpenPopup(std::shared_ptr<Popup>&& popup, LogicalObject* owner)
{
    VerifyAccess();
    PopupManager* popups = GetLivePopupManager();
    // The popup is moved from only when there is a manager; otherwise the caller's pointer is left
    // as it was.
    return popups != nullptr && popups->OpenPopup(std::move(popup), owner);
}

void Window::ClosePopup(Popup& popup, bool ask)
{
    VerifyAccess();
    // Nothing is returned, and a popup that is asked can refuse, so a caller that needs the
    // outcome checks GetIsOpen afterwards, as CloseFlyout does.
    if (PopupManager* popups = GetLivePopupManager())
        popups->ClosePopup(&popup, ask);
}

void Window::DismissPopup(Popup& popup)
{
    VerifyAccess();
    // Text popups go first and regardless of the answer, since the popup itself is asked and may
    // stay open.
    DismissTextPopups();
    if (PopupManager* popups = GetLivePopupManager())
        popups->ClosePopup(&popup, true);
}

void Window::InvalidatePopupPlacement(Popup& popup)
{
    VerifyAccess();
    if (PopupManager* popups = GetLivePopupManager())
        popups->InvalidatePopupPlacement(&popup);
}

void Window::InvalidatePopupTarget(Popup& popup)
{
    VerifyAccess();
    if (PopupManager* popups = GetLivePopupManager())
        popups->InvalidatePopupTarget(&popup);
}

// The popup given makes no difference: light dismiss is refreshed for the manager as a whole.
void Window::InvalidatePopups(Popup& /*popup*/)
{
    VerifyAccess();
    if (PopupManager* popups = GetLivePopupManager())
        popups->RefreshLightDismiss();
}

bool Window::HasOpenPopupPlacedAt(const Visual& element) const
{
    VerifyAccess();
    // Without a live manager no popup can be open, so the answer is false.
    const PopupManager* popups = GetLivePopupManager();
    return popups != nullptr && popups->HasOpenPopupPlacedAt(element);
}

bool Window::OpenOverlay(std::shared_ptr<Overlay>&& overlay, LogicalObject* owner)
{
    VerifyAccess();
    // As for popups: the overlays of a closing or closed window would stay
    // open under a pipeline that is shutting down.
    if (m_presentation == nullptr || m_presentation->IsDisposed() || IsClosing() || IsClosed())
        return false;
    return m_presentation->GetOverlayManager().OpenOverlay(std::move(overlay), owner);
}

void Window::CloseOverlay(Overlay& overlay, bool ask)
{
    VerifyAccess();
    m_presentation->GetOverlayManager().CloseOverlay(overlay, ask);
}

void Window::DismissOverlay(Overlay& overlay)
{
    VerifyAccess();
    DismissTextPopups();
    m_presentation->GetOverlayManager().CloseOverlay(overlay, true);
}

// ITextInputHost and the platform services a window hands out

std::shared_ptr<IClipboard> Window::GetClipboard()
{
    VerifyAccess();
    ApplicationBase* application = ApplicationBase::Current();
    if (application == nullptr)
        return EmptyClipboard::Instance();
    // The backend is passed on when there is one, so the services can choose a clipboard that
    // belongs to this window.
    if (m_backend == nullptr)
        return application->PlatformServices().GetClipboard();
    return application->PlatformServices().GetClipboardForWindow(m_backend.get());
}

std::shared_ptr<IPlatformSettings> Window::GetPlatformSettings()
{
    VerifyAccess();
    ApplicationBase* application = ApplicationBase::Current();
    return application != nullptr ? application->PlatformServices().GetPlatformSettings() : nullptr;
}

std::shared_ptr<IStorageProvider> Window::GetStorageProvider() const
{
    VerifyAccess();
    ApplicationBase* application = ApplicationBase::Current();
    if (application == nullptr)
        return nullptr;
    // As for the clipboard, the provider is tied to the window only while it has a backend.
    if (m_backend == nullptr)
        return application->PlatformServices().GetStorageProvider();
    return application->PlatformServices().GetStorageProviderFor(m_backend.get());
}

// The context menu serves the client it opened for; another one closes it.
void Window::SetFocusedTextInputClient(TextInputClient* client)
{
    VerifyAccess();
    // Compared before the manager takes the new client; afterwards the two would be equal and the
    // menu would stay open for the wrong client.
    if (m_presentation != nullptr && client != GetFocusedTextInputClient()) {
        if (TextPopupController* popups = m_presentation->GetTextPopups())
            popups->CloseContextMenu();
    }
    // Called for an unchanged client too, which leaves it to the manager to decide whether
    // anything is to be done.
    if (TextInputMethodManager* manager = GetDomainTextInputMethodManager())
        manager->SetFocusedClient(client);
}

TextInputClient* Window::GetFocusedTextInputClient() const
{
    TextInputMethodManager* manager = GetDomainTextInputMethodManager();
    // The focused client belongs to the domain's manager, so windows that share the manager get
    // the same answer.
    return manager != nullptr ? manager->GetFocusedClient() : nullptr;
}

bool Window::ShowTextContextMenu(TextInputClient& client, Point point)
{
    VerifyAccess();
    TextPopupController* popups = m_presentation != nullptr ? m_presentation->GetTextPopups() : nullptr;
    // False when there is no popup controller or when it did not open the menu.
    return popups != nullptr && popups->OpenContextMenu(&client, point);
}

// ILauncherHost

std::int32_t Window::Launch(const std::string& uri)
{
    // Returned both without an application and without a launcher, so a caller cannot tell the two
    // apart; any other result comes from OpenUri.
    constexpr std::int32_t NoLauncher = 1;
    VerifyAccess();
    ApplicationBase* application = ApplicationBase::Current();
    if (application == nullptr)
        return NoLauncher;
    std::shared_ptr<ILauncher> launcher = application->PlatformServices().GetLauncher();
    return launcher != nullptr ? launcher->OpenUri(uri) : NoLauncher;
}

} // namespace Tovalin
