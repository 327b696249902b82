/*
 * Moves, sizes and shows the window, switches it between normal, minimized, maximized and full
 * screen, and reports the resulting changes to handlers. Setters act on the window if it exists;
 * several also keep their value in m_options or a member for the time before creation. The Update
 * methods compare the live window with the last stored value, store the new one and then call the
 * handler, so a nested update sees current data and does not report twice. Handlers run from a
 * copy, which lets a callback replace or clear itself. Many Win32 calls here send messages
 * synchronously, so m_hwnd can change during them and is checked again where that matters.
 */
#include "tovalin/win32/Win32WindowBackend.h"

#include "tovalin/win32/Win32DisplayService.h"
#include "tovalin/win32/Win32DpiFunctions.h"
#include "tovalin/win32/Win32Error.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/win32/Win32WindowGeometry.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace Tovalin::Platform::Win32 {

namespace {

// SWP_FRAMECHANGED makes Windows recalculate the frame although size, position and z-order stay as
// they are.
constexpr UINT PlacementRefreshFrameFlags
    = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER;

// Differences below 0.0001 count as equal, so floating-point noise raises no position callback.
// Equal coordinates on another display are still a different position.
bool SameDisplayPosition(const ScreenPoint& first, const ScreenPoint& second)
{
    return first.displayId == second.displayId && std::abs(first.x - second.x) < 1e-4
        && std::abs(first.y - second.y) < 1e-4;
}

// Infinity, which SetSizeLimits stores for an unlimited side, gives false here, and so does NaN.
bool IsFinitePositive(double value)
{
    return std::isfinite(value) && value > 0.0;
}

} // namespace

void Win32WindowBackend::SetClientSize(const Size& size)
{
    // Written as a negated comparison so that NaN is rejected together with zero and negative
    // sizes.
    if (m_hwnd == nullptr || !(size.width > 0.0) || !(size.height > 0.0))
        return;
    const DpiScale scale = GetDpiScale().Sanitized();
    const auto toPixels = [](double value) {
        const double rounded = RoundHalfAwayFromZero(value);
        // A side is at least one pixel: 0.3 rounds to 0 and becomes 1, while 800 units at a scale
        // of 1.25 give 1000.
        return rounded < 2.0 ? 1 : static_cast<int>(rounded);
    };
    RECT rect { 0, 0, toPixels(scale.x * size.width), toPixels(scale.y * size.height) };
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE));
    AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    SetWindowPos(m_hwnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowBackend::SetSizeLimits(const Size& minimum, const Size& maximum)
{
    m_options.minimumSize = Size { std::max(minimum.width, 0.0), std::max(minimum.height, 0.0) };
    const double infinity = std::numeric_limits<double>::infinity();
    // A maximum of zero or less means no limit and is stored as infinity. A maximum below the
    // minimum is raised to it: minimum 400 with maximum 300 stores 400.
    m_options.maximumSize = Size { maximum.width > 0.0 ? std::max(maximum.width, m_options.minimumSize.width) : infinity,
        maximum.height > 0.0 ? std::max(maximum.height, m_options.minimumSize.height) : infinity };
    if (m_hwnd != nullptr)
        SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, PlacementRefreshFrameFlags);
}

void Win32WindowBackend::SetWindowState(WindowState state)
{
    m_requestedWindowState = state;
    // A hidden window keeps the request until it is shown.
    if (m_hwnd != nullptr && m_shownOnce && IsWindowVisible(m_hwnd))
        ApplyWindowState(state, true, false);
}

WindowState Win32WindowBackend::GetWindowState() const
{
    // The state last seen by UpdateWindowState, which can differ from m_requestedWindowState while
    // the window is hidden.
    return m_windowState;
}

void Win32WindowBackend::SetDpiChangedHandler(std::function<void(DpiScale)> handler)
{
    m_dpiChangedHandler = nullptr;
    m_dpiChangedHandler = std::move(handler);
}

void Win32WindowBackend::SetInputStateHandler(std::function<void(WindowInputState)> handler)
{
    WindowInputState state {};
    if (m_hwnd != nullptr) {
        state.isActive = GetActiveWindow() == m_hwnd ? 1 : 0;
        const HWND focus = GetFocus();
        state.focusLocation = focus == m_hwnd   ? WindowInputState::FocusInWindow
            : IsChild(m_hwnd, focus) != FALSE ? WindowInputState::FocusInChildWindow
                                              : WindowInputState::FocusElsewhere;
    }
    // Stored before the handler is called, so the next UpdateInputState reports real differences
    // from what the new handler was told. The handler gets this first state at once, even if
    // nothing changed; without a window it is the default state.
    m_inputState = state;
    m_inputStateHandler = nullptr;
    m_inputStateHandler = std::move(handler);
    if (m_inputStateHandler) {
        auto copy = m_inputStateHandler;
        copy(state);
    }
}

void Win32WindowBackend::SetWindowStateHandler(std::function<void(WindowState)> handler)
{
    m_windowStateHandler = nullptr;
    m_windowStateHandler = std::move(handler);
}

WindowClientPixelSize Win32WindowBackend::GetClientPixelSize() const
{
    if (m_hwnd == nullptr)
        return m_clientPixelSize;
    RECT client {};
    // A minimized window has an empty client area, so this can return zero, unlike
    // m_clientPixelSize, which keeps the last size that was not empty.
    if (!GetClientRect(m_hwnd, &client))
        return m_clientPixelSize;
    return WindowClientPixelSize { std::max<std::int32_t>(client.right - client.left, 0),
        std::max<std::int32_t>(client.bottom - client.top, 0) };
}

DpiScale Win32WindowBackend::GetDpiScale() const
{
    if (m_hwnd == nullptr)
        return m_dpiScale;
    // 96 DPI is a scale of 1, so 144 DPI gives 1.5 on both axes.
    const double scale = GetWindowDpi(m_hwnd) / 96.0;
    return DpiScale { scale, scale };
}

void Win32WindowBackend::SetPosition(const ScreenPoint& position)
{
    // Before the window exists the position is just remembered, and its display id is not checked.
    if (m_hwnd == nullptr) {
        m_position = position;
        return;
    }
    const ScreenPointResult screen = DisplayPointToScreen(position);
    if (!screen.found)
        throw std::invalid_argument("The Win32 display id used for window positioning is not active.");
    // Set after the display check, so a failed call leaves the old position in place, and before
    // the move, so UpdatePosition stays quiet unless the window lands somewhere else.
    m_position = position;
    SetWindowPos(m_hwnd, nullptr, screen.x, screen.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<ScreenPoint> Win32WindowBackend::GetPosition() const
{
    RECT rect {};
    if (m_hwnd != nullptr && GetWindowRect(m_hwnd, &rect))
        return ScreenPointToDisplayPosition(
            POINT { rect.left, rect.top }, MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST));
    return StoredPosition();
}

ScreenPoint Win32WindowBackend::StoredPosition() const
{
    // An explicit SetPosition or an observed move wins over the position requested in the options;
    // with neither, the default point is used.
    if (m_position)
        return *m_position;
    return m_options.requestedPosition.value_or(ScreenPoint {});
}

void Win32WindowBackend::SetPositionChangedHandler(std::function<void(ScreenPoint)> handler)
{
    m_positionChangedHandler = nullptr;
    m_positionChangedHandler = std::move(handler);
}

std::optional<ScreenPoint> Win32WindowBackend::ClientToDisplay(const Point& point)
{
    if (m_hwnd == nullptr)
        return StoredPosition();
    POINT pixels = ClientDipToPixels(m_hwnd, point);
    ClientToScreen(m_hwnd, &pixels);
    return ScreenPointToDisplayPosition(pixels, MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST));
}

std::optional<Point> Win32WindowBackend::DisplayToClient(const ScreenPoint& position)
{
    if (m_hwnd == nullptr)
        return Point { position.x, position.y };
    // Goes from display position to screen pixels, then to client pixels, and last to
    // device-independent units. An inactive display id throws before any conversion.
    const ScreenPointResult screen = DisplayPointToScreen(position);
    if (!screen.found)
        throw std::invalid_argument("The Win32 display id used for coordinate conversion is not active.");
    POINT pixels { screen.x, screen.y };
    ScreenToClient(m_hwnd, &pixels);
    return ClientPixelsToDip(m_hwnd, pixels);
}

bool Win32WindowBackend::IsExposed() const
{
    return m_exposed;
}

void Win32WindowBackend::SetExposureChangedHandler(std::function<void(bool)> handler)
{
    m_exposureChangedHandler = nullptr;
    m_exposureChangedHandler = std::move(handler);
}

std::optional<std::string> Win32WindowBackend::GetDisplayId() const
{
    return m_displayId;
}

void Win32WindowBackend::SetDisplayChangedHandler(std::function<void(std::optional<std::string>)> handler)
{
    m_displayChangedHandler = nullptr;
    m_displayChangedHandler = std::move(handler);
    // Brings the id up to date right away. The new handler is called here just when the id differs
    // from the stored one, so registering it does not guarantee a first call.
    UpdateDisplayAssociation();
}

bool Win32WindowBackend::Activate()
{
    if (m_hwnd == nullptr)
        return false;
    SetActiveWindow(m_hwnd);
    // Windows may refuse to bring the window to the foreground, and the return value reports that.
    // The focus step below depends on activation, not on this result.
    const bool foreground = SetForegroundWindow(m_hwnd) != FALSE;
    if (m_hwnd != nullptr && GetActiveWindow() == m_hwnd) {
        const HWND focus = GetFocus();
        // Focus that is already in a child window stays there.
        if (focus != m_hwnd && !IsChild(m_hwnd, focus))
            SetFocus(m_hwnd);
    }
    return foreground;
}

void Win32WindowBackend::SetActivatable(bool value)
{
    m_options.activatable = value;
    ApplyExtendedStyleAndOwner();
}

void Win32WindowBackend::SetPointerActivationObserver(std::function<bool()> handler)
{
    m_pointerActivationObserver = nullptr;
    m_pointerActivationObserver = std::move(handler);
}

void Win32WindowBackend::Raise()
{
    // HWND_TOP raises the window within its own group, so a window that is not topmost stays below
    // the topmost ones.
    if (m_hwnd != nullptr)
        SetWindowPos(m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void Win32WindowBackend::UpdatePosition()
{
    if (m_hwnd == nullptr)
        return;
    const std::optional<ScreenPoint> current = GetPosition();
    if (!current || SameDisplayPosition(StoredPosition(), *current))
        return;
    m_position = current;
    if (m_positionChangedHandler) {
        auto copy = m_positionChangedHandler;
        copy(*current);
    }
}

void Win32WindowBackend::UpdateExposure(bool notify)
{
    const bool exposed = m_hwnd != nullptr && IsWindowVisible(m_hwnd) && !IsIconic(m_hwnd);
    if (exposed == m_exposed)
        return;
    // Recorded even when no callback follows. A change made silently is therefore not reported
    // later as if it were new.
    m_exposed = exposed;
    // Showing and hiding through the backend change exposure silently.
    if (notify && !m_insideShowOrHide && m_exposureChangedHandler) {
        auto copy = m_exposureChangedHandler;
        copy(exposed);
    }
}

void Win32WindowBackend::UpdateDisplayAssociation()
{
    std::optional<std::string> displayId;
    if (m_hwnd != nullptr) {
        MONITORINFOEXW info {};
        info.cbSize = sizeof(info);
        // DEFAULTTONULL gives no monitor for a window outside all displays, and the id then
        // becomes empty. GetPosition uses the nearest monitor instead and still returns a
        // position.
        HMONITOR monitor = MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONULL);
        if (monitor != nullptr && GetMonitorInfoW(monitor, &info))
            displayId = DisplayIdFromDeviceName(info.szDevice);
    }
    if (displayId == m_displayId)
        return;
    m_displayId = displayId;
    if (m_displayChangedHandler) {
        auto copy = m_displayChangedHandler;
        copy(displayId);
    }
}

void Win32WindowBackend::UpdateWindowState()
{
    // Full screen is tested first because it is the backend's own state, which Windows does not
    // know; the flag wins over whatever IsIconic and IsZoomed say.
    const WindowState state = m_fullScreen     ? WindowState::FullScreen
        : m_hwnd != nullptr && IsIconic(m_hwnd) ? WindowState::Minimized
        : m_hwnd != nullptr && IsZoomed(m_hwnd) ? WindowState::Maximized
                                                : WindowState::Normal;
    if (state == m_windowState)
        return;
    m_windowState = state;
    if (m_windowStateHandler) {
        auto copy = m_windowStateHandler;
        copy(state);
    }
}

void Win32WindowBackend::UpdateInputState()
{
    if (m_hwnd == nullptr)
        return;
    WindowInputState state {};
    state.isActive = GetActiveWindow() == m_hwnd ? 1 : 0;
    const HWND focus = GetFocus();
    state.focusLocation = focus == m_hwnd     ? WindowInputState::FocusInWindow
        : IsChild(m_hwnd, focus) != FALSE ? WindowInputState::FocusInChildWindow
                                          : WindowInputState::FocusElsewhere;
    if (state == m_inputState)
        return;
    m_inputState = state;
    if (m_inputStateHandler) {
        auto copy = m_inputStateHandler;
        copy(state);
    }
}

bool Win32WindowBackend::ActivationConditionsHold() const
{
    return m_hwnd != nullptr && !m_options.inputPassthrough && m_options.activatable && IsWindow(m_hwnd) && IsWindowEnabled(m_hwnd)
        && IsWindowVisible(m_hwnd);
}

// Asks the observer whether a pointer press may activate the window. The conditions are tested
// before the call, to spare the observer a pointless question, and again after it.
bool Win32WindowBackend::CanActivateOnPointer()
{
    if (!ActivationConditionsHold())
        return false;
    const HWND window = m_hwnd;
    if (m_pointerActivationObserver) {
        auto copy = m_pointerActivationObserver;
        try {
            if (!copy())
                return false;
        } catch (...) {
            // The exception is kept for later instead of leaving this method, and the press does
            // not activate the window.
            StorePendingException(std::current_exception());
            return false;
        }
    }
    // The observer may have changed or closed the window.
    return m_hwnd == window && ActivationConditionsHold();
}

// Fills in the maximized bounds first, then tightens the tracking limits to the configured sizes,
// and last fits the maximized size into those limits. The order matters, because the last step
// reads the results of the first two.
LRESULT Win32WindowBackend::OnGetMinMaxInfo(LPARAM lParam)
{
    if (lParam == 0 || m_hwnd == nullptr)
        return 0;
    auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE));
    // A full-screen window covers the whole monitor, so bounds based on the work area are not
    // applied to it.
    if (!m_fullScreen) {
        RECT rect {};
        const bool systemFrame = UsesSystemFrame();
        // Frames the application draws keep no insets outside the work area.
        const bool insets = systemFrame ? AdjustWindowRectForDpi(&rect, style, false, extendedStyle, GetWindowDpi(m_hwnd))
                                        : true;
        MONITORINFO monitor {};
        monitor.cbSize = sizeof(monitor);
        if (insets && GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            // The caption stays inside the work area; only a border hangs above it.
            const LONG topInset = systemFrame ? -rect.bottom : rect.top;
            // ptMaxPosition is relative to the monitor. With frame insets of -8, -31, 8 and 8, a
            // 1920x1080 monitor at 0,0 and a work area 1040 high, topInset is -8, the position
            // -8,-8 and the size 1936x1056. The borders hang over the work area by 8 pixels on
            // each side.
            info.ptMaxPosition.x = rect.left - monitor.rcMonitor.left + monitor.rcWork.left;
            info.ptMaxPosition.y = monitor.rcWork.top - monitor.rcMonitor.top + topInset;
            info.ptMaxSize.x = rect.right - rect.left - monitor.rcWork.left + monitor.rcWork.right;
            info.ptMaxSize.y = monitor.rcWork.bottom - monitor.rcWork.top - topInset + rect.bottom;
        }
    }
    const DpiScale scale = GetDpiScale();
    if (m_options.minimumSize.width > 0.0 || m_options.minimumSize.height > 0.0) {
        // The configured limits are client sizes, while Windows expects outer sizes. Taking the
        // larger value keeps the system's own minimum if that is stricter.
        const OuterSize outer = OuterSizeForClientSize(m_options.minimumSize, scale, style, extendedStyle);
        info.ptMinTrackSize.x = std::max<LONG>(info.ptMinTrackSize.x, outer.width);
        info.ptMinTrackSize.y = std::max<LONG>(info.ptMinTrackSize.y, outer.height);
    }
    const bool widthLimited = IsFinitePositive(m_options.maximumSize.width);
    const bool heightLimited = IsFinitePositive(m_options.maximumSize.height);
    if (widthLimited || heightLimited) {
        const DpiScale safe = scale.Sanitized();
        // The conversion needs both sides, so an unlimited one borrows the current tracking size,
        // for example 3000 pixels / 1.5 = 2000 units. Its result is not used below.
        const Size limit { widthLimited ? m_options.maximumSize.width : info.ptMaxTrackSize.x / safe.x,
            heightLimited ? m_options.maximumSize.height : info.ptMaxTrackSize.y / safe.y };
        const OuterSize outer = OuterSizeForClientSize(limit, scale, style, extendedStyle);
        if (widthLimited)
            info.ptMaxTrackSize.x = std::min<LONG>(info.ptMaxTrackSize.x, outer.width);
        if (heightLimited)
            info.ptMaxTrackSize.y = std::min<LONG>(info.ptMaxTrackSize.y, outer.height);
    }
    // The maximum is applied before the minimum, so the minimum wins a conflict. A width of 1936
    // with a maximum of 1200 becomes 1200; if the minimum were 1300, it would become 1300.
    if (!m_fullScreen && info.ptMaxSize.x > 0 && info.ptMaxSize.y > 0) {
        info.ptMaxSize.x = std::max(info.ptMinTrackSize.x, std::min(info.ptMaxSize.x, info.ptMaxTrackSize.x));
        info.ptMaxSize.y = std::max(info.ptMinTrackSize.y, std::min(info.ptMaxSize.y, info.ptMaxTrackSize.y));
    }
    return 0;
}

void Win32WindowBackend::OnDpiChanged(WPARAM, LPARAM lParam)
{
    if (m_hwnd == nullptr)
        return;
    if (lParam != 0) {
        const auto& suggested = *reinterpret_cast<const RECT*>(lParam);
        // Takes the rectangle Windows proposes for the new DPI. The move sends messages that may
        // close the window, hence the second null check after it.
        SetWindowPos(m_hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
            suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_hwnd == nullptr)
        return;
    // The window's own DPI counts, whatever wParam says.
    const DpiScale scale = GetDpiScale();
    if (std::abs(scale.x - m_dpiScale.x) >= 1e-4 || std::abs(scale.y - m_dpiScale.y) >= 1e-4) {
        m_dpiScale = scale;
        if (m_dpiChangedHandler) {
            auto copy = m_dpiChangedHandler;
            copy(scale);
        }
    }
    // These steps run even if the scale stayed the same, because the move alone can change the
    // display and the client size.
    UpdateDisplayAssociation();
    StoreClientPixelSize();
    UpdateCaretAndCandidateWindow();
    RequestFrame();
}

void Win32WindowBackend::StoreClientPixelSize()
{
    RECT client {};
    if (m_hwnd == nullptr || !GetClientRect(m_hwnd, &client))
        return;
    const WindowClientPixelSize size { client.right - client.left, client.bottom - client.top };
    // An empty client area, as when minimized, does not overwrite the last usable size.
    if (size.width > 0 && size.height > 0)
        m_clientPixelSize = size;
}

// Brings the window into the given state. With activate false it avoids taking activation; show
// matters for minimizing and for entering full screen. Full screen has its own path, which reports
// the state itself, and the other states share the report at the end.
void Win32WindowBackend::ApplyWindowState(WindowState state, bool activate, bool show)
{
    if (m_hwnd == nullptr)
        return;
    if (state == WindowState::FullScreen) {
        if (m_options.topmost && m_options.desktopOverlay && (!IsWindowVisible(m_hwnd) || IsIconic(m_hwnd)))
            SetTopmost(true);
        EnterFullScreen(activate, show);
        return;
    }
    // A topmost overlay coming back from hiding or minimizing takes its place again.
    if (state != WindowState::Minimized && m_options.topmost && m_options.desktopOverlay
        && (!IsWindowVisible(m_hwnd) || IsIconic(m_hwnd)))
        SetTopmost(true);
    // The saved style and placement must be back before another state is applied, so even
    // minimizing a full-screen window ends full screen first.
    if (m_fullScreen)
        LeaveFullScreen();
    switch (state) {
    case WindowState::Minimized:
        // SW_MINIMIZE activates the next window, whereas SW_SHOWMINNOACTIVE leaves activation
        // alone when the window is shown minimized without being activated.
        ShowWindow(m_hwnd, show && !activate ? SW_SHOWMINNOACTIVE : SW_MINIMIZE);
        break;
    case WindowState::Maximized:
        if (activate)
            ShowWindow(m_hwnd, SW_SHOWMAXIMIZED);
        else
            MaximizeWithoutActivation();
        break;
    default:
        if (IsIconic(m_hwnd)) {
            WINDOWPLACEMENT placement {};
            placement.length = sizeof(placement);
            if (!GetWindowPlacement(m_hwnd, &placement))
                throw Win32Error("Could not read the window's restore placement.");
            // With this flag set, a window that was maximized before it was minimized would come
            // back maximized instead of normal.
            placement.flags &= ~WPF_RESTORETOMAXIMIZED;
            placement.showCmd = activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
            if (!SetWindowPlacement(m_hwnd, &placement))
                throw Win32Error("Could not restore the window's normal state.");
        } else {
            ShowWindow(m_hwnd, activate ? SW_RESTORE : SW_SHOWNOACTIVATE);
        }
        break;
    }
    UpdateWindowState();
}

// Puts back the style and placement that EnterFullScreen saved, so it may run only while
// m_fullScreen is set. It does not report the new state; ApplyWindowState does so after applying
// the target state.
void Win32WindowBackend::LeaveFullScreen()
{
    // The window may have been maximized when the style was saved. Without these bits it returns
    // as a normal window, and the caller applies the target state afterwards.
    SetWindowLongPtrW(m_hwnd, GWL_STYLE, m_savedStyle & ~static_cast<LONG_PTR>(WS_MINIMIZE | WS_MAXIMIZE));
    WINDOWPLACEMENT placement = m_savedPlacement;
    placement.flags &= ~WPF_RESTORETOMAXIMIZED;
    placement.showCmd = SW_SHOWNOACTIVATE;
    SetWindowPlacement(m_hwnd, &placement);
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, PlacementRefreshFrameFlags);
    // Cleared last, so an UpdateWindowState during the calls above still sees full screen and does
    // not report a passing normal state.
    m_fullScreen = false;
}

void Win32WindowBackend::EnterFullScreen(bool activate, bool show)
{
    // A repeated request must not save again, or the full-screen style and bounds would replace
    // the ones to return to.
    if (!m_fullScreen) {
        // Restored first, so that the style and placement saved next are not those of a minimized
        // window.
        if (IsIconic(m_hwnd))
            ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
        m_savedStyle = GetWindowLongPtrW(m_hwnd, GWL_STYLE);
        m_savedPlacement = WINDOWPLACEMENT {};
        m_savedPlacement.length = sizeof(m_savedPlacement);
        GetWindowPlacement(m_hwnd, &m_savedPlacement);
        // Set before the style and size change, so that OnGetMinMaxInfo already leaves out the
        // work-area bounds while the window is being resized.
        m_fullScreen = true;
        SetWindowLongPtrW(m_hwnd, GWL_STYLE, m_savedStyle & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
        MONITORINFO monitor {};
        monitor.cbSize = sizeof(monitor);
        if (GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            // The whole monitor, the taskbar covered.
            SetWindowPos(m_hwnd, nullptr, monitor.rcMonitor.left, monitor.rcMonitor.top,
                monitor.rcMonitor.right - monitor.rcMonitor.left, monitor.rcMonitor.bottom - monitor.rcMonitor.top,
                SWP_FRAMECHANGED | SWP_NOOWNERZORDER | (activate ? 0u : SWP_NOACTIVATE));
        }
    }
    if (m_hwnd != nullptr && show && !IsWindowVisible(m_hwnd))
        ShowWindow(m_hwnd, activate ? SW_SHOW : SW_SHOWNA);
    UpdateWindowState();
}

// SW_SHOWMAXIMIZED activates the window, so this does the maximizing by hand: it asks the window
// for its maximized bounds, sets WS_MAXIMIZE, resizes without activation and writes the placement
// back. After a failed call, a window that was destroyed meanwhile means a quiet return, and one
// that still exists means an exception.
void Win32WindowBackend::MaximizeWithoutActivation()
{
    const HWND window = m_hwnd;
    if (IsIconic(window))
        ShowWindow(window, SW_SHOWNOACTIVATE);
    WINDOWPLACEMENT placement {};
    placement.length = sizeof(placement);
    // Must be read before the resize below, while it still holds the normal rectangle to restore
    // to.
    if (!GetWindowPlacement(window, &placement)) {
        if (!IsWindow(window))
            return;
        throw Win32Error("Could not read the window's restore placement.");
    }
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        if (!IsWindow(window))
            return;
        throw Win32Error("Could not locate the window's maximization monitor.");
    }
    const UINT dpi = GetWindowDpi(window);
    MINMAXINFO info {};
    // OnGetMinMaxInfo narrows the limits it is given, so they need real starting values. With
    // zeros and no configured minimum, its last step would cut a width of 1936 down to 0.
    info.ptMinTrackSize = POINT { GetSystemMetricForDpi(SM_CXMINTRACK, dpi), GetSystemMetricForDpi(SM_CYMINTRACK, dpi) };
    info.ptMaxTrackSize = POINT { GetSystemMetricForDpi(SM_CXMAXTRACK, dpi), GetSystemMetricForDpi(SM_CYMAXTRACK, dpi) };
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!IsWindow(window))
        return;
    if (info.ptMaxSize.x <= 0 || info.ptMaxSize.y <= 0)
        throw Win32Error("Could not determine the window's maximized bounds.");
    // SetWindowLongPtrW returns the previous value, and 0 can be a valid one. Clearing the error
    // first lets GetLastError tell a failure from that case.
    SetLastError(0);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if (SetWindowLongPtrW(window, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_MINIMIZE)) | WS_MAXIMIZE) == 0
        && GetLastError() != 0) {
        if (!IsWindow(window))
            return;
        throw Win32Error("Could not set the window's maximized style.");
    }
    // ptMaxPosition counts from the monitor's corner, so the origin is added back: a monitor
    // starting at 1920 with an offset of -8 gives 1912.
    if (!SetWindowPos(window, nullptr, monitor.rcMonitor.left + info.ptMaxPosition.x,
            monitor.rcMonitor.top + info.ptMaxPosition.y, info.ptMaxSize.x, info.ptMaxSize.y,
            SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_NOOWNERZORDER)) {
        if (!IsWindow(window))
            return;
        throw Win32Error("Could not maximize the window without activation.");
    }
    // Written back with SW_SHOWNA, the placement keeps the restore rectangle.
    placement.showCmd = SW_SHOWNA;
    if (!SetWindowPlacement(window, &placement)) {
        if (!IsWindow(window))
            return;
        throw Win32Error("Could not retain the window's restore placement.");
    }
}

} // namespace Tovalin::Platform::Win32
