#include "tovalin/win32/Win32WindowBackend.h"

#include "tovalin/win32/FormatHexU64.h"
#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32DisplayService.h"
#include "tovalin/win32/Win32DpiFunctions.h"
#include "tovalin/win32/Win32Error.h"
#include "tovalin/win32/Win32WindowGeometry.h"
#include "tovalin/presentation/WindowPlatformState.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr const char16_t* WindowClassName = u"Tovalin.Win32.Window";
constexpr const char16_t* DefaultWindowText = u"Tovalin";
// CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS.
constexpr UINT WindowClassStyle = 0x0001 | 0x0002 | 0x0008;
// SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER.
constexpr UINT ReapplyFrameFlags = 0x237;

// Registered once per process; a failed registration is tried again by the next window.
ATOM g_windowClassAtom = 0;

void RegisterWindowClass()
{
    if (g_windowClassAtom != 0)
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = WindowClassStyle;
    windowClass.lpfnWndProc = &Win32WindowBackend::StaticWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = WindowClassName;
    g_windowClassAtom = RegisterClassExW(&windowClass);
    if (g_windowClassAtom == 0)
        throw Win32Error("Failed to register Tovalin Win32 window class.");
}

// Halves away from zero, as every DIP-to-pixel conversion of the backend rounds.
int RoundToPixels(double value)
{
    return static_cast<int>(std::round(value));
}

double UsableScale(double scale)
{
    return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

struct InitialPlacement {
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    double scaleX = 1.0;
    double scaleY = 1.0;
};

struct DisplayLookup {
    const std::string* displayId = nullptr;
    HMONITOR monitor = nullptr;
};

BOOL FindDisplayMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& lookup = *reinterpret_cast<DisplayLookup*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info))
        return TRUE;
    if (DisplayIdFromDeviceName(info.szDevice) != *lookup.displayId)
        return TRUE;
    lookup.monitor = monitor;
    return FALSE;
}

// The pixel position of a display position and that display's scale; none
// when the display is not active.
std::optional<InitialPlacement> ResolveDisplayPosition(const ScreenPoint& position)
{
    DisplayLookup lookup;
    lookup.displayId = &position.displayId;
    EnumDisplayMonitors(nullptr, nullptr, &FindDisplayMonitor, reinterpret_cast<LPARAM>(&lookup));
    if (lookup.monitor == nullptr)
        return std::nullopt;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(lookup.monitor, &info))
        return std::nullopt;
    UINT dpiX = USER_DEFAULT_SCREEN_DPI;
    UINT dpiY = USER_DEFAULT_SCREEN_DPI;
    if (GetDpiForMonitor(lookup.monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK) {
        dpiX = USER_DEFAULT_SCREEN_DPI;
        dpiY = USER_DEFAULT_SCREEN_DPI;
    }
    InitialPlacement placement;
    placement.scaleX = static_cast<double>(dpiX) / USER_DEFAULT_SCREEN_DPI;
    placement.scaleY = static_cast<double>(dpiY) / USER_DEFAULT_SCREEN_DPI;
    placement.x = info.rcMonitor.left + RoundToPixels(position.x * placement.scaleX);
    placement.y = info.rcMonitor.top + RoundToPixels(position.y * placement.scaleY);
    return placement;
}

InitialPlacement ComputeInitialPlacement(const Win32WindowOptions& options)
{
    InitialPlacement defaults;
    const double systemScale = static_cast<double>(GetSystemDpi()) / USER_DEFAULT_SCREEN_DPI;
    defaults.scaleX = systemScale;
    defaults.scaleY = systemScale;
    if (options.requestedPosition) {
        if (std::optional<InitialPlacement> resolved = ResolveDisplayPosition(*options.requestedPosition))
            return *resolved;
        // With every output off no display id can be active; the window
        // goes on the screen's bounds rather than failing the program's start.
        if (!NoMonitorIsActive())
            throw std::invalid_argument("The Win32 display id used for initial window positioning is not active.");
        const ScreenPointResult screen = ScreenBoundsPointToScreen(*options.requestedPosition);
        InitialPlacement placement = defaults;
        placement.x = screen.x;
        placement.y = screen.y;
        return placement;
    }
    if (options.fallbackPosition) {
        if (std::optional<InitialPlacement> resolved = ResolveDisplayPosition(*options.fallbackPosition))
            return *resolved;
    }
    return defaults;
}

BOOL AdjustFrameForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi)
{
    const Win32DpiFunctions& functions = GetDpiFunctions();
    if (functions.adjustWindowRectExForDpi != nullptr)
        return functions.adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, dpi);
    return AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

} // namespace

Win32WindowBackend::Win32WindowBackend(const WindowPlatformState& options, const WindowDecorationRequest& decoration,
    std::shared_ptr<void> gpuContext, std::shared_ptr<IPlatformSettings> settings, HWND owner)
    : m_owner(owner)
    , m_options(Win32WindowOptions::FromPlatformState(options))
    , m_settings(std::move(settings))
    , m_gpuContext(std::move(gpuContext))
{
    // The window is made with the frame it will keep: a later change of frame keeps the window rectangle,
    // so a frame given only after creation would turn the old frame into client area.
    StoreDecorationRequest(decoration);
    CreateNativeWindow();
    try {
        ApplyWindowStyle();
        ApplyExtendedStyleAndOwner();
        SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, ReapplyFrameFlags);
        ApplyDwmFrame();
        RequestFrame();
        ApplyFrameThemeAttributes();
        SetIcon(m_options.icon);
        SetTopmost(m_options.topmost);
        // With no suggested rectangle this only reads and stores the window's DPI;
        // no handler is installed yet to hear it.
        OnDpiChanged(0, 0);
        UpdateWindowState();
        SetUpImeState();
        m_metrics.platform = 1;
        m_metrics.generation = 1;
        m_metrics.handles[0] = { 1, reinterpret_cast<std::uintptr_t>(m_hwnd) };
        m_metrics.handleCount = 1;
        StoreClientPixelSize();
        RegisterDropTarget();
        RegisterSessionNotifications();
    } catch (...) {
        // The destructor will not run for a half-built object: the window goes now.
        if (m_hwnd != nullptr)
            DestroyWindow(m_hwnd);
        throw;
    }
}

void Win32WindowBackend::CreateNativeWindow()
{
    RegisterWindowClass();
    MakeProcessPerMonitorDpiAware();

    const DWORD style = ComputeWindowStyle();
    const DWORD exStyle = ComputeExtendedStyle();
    const InitialPlacement placement = ComputeInitialPlacement(m_options);

    const double scaleX = UsableScale(placement.scaleX);
    const double scaleY = UsableScale(placement.scaleY);
    int clientWidth = RoundToPixels(scaleX * m_options.clientSize.width);
    int clientHeight = RoundToPixels(scaleY * m_options.clientSize.height);
    if (clientWidth < 2)
        clientWidth = 1;
    if (clientHeight < 2)
        clientHeight = 1;
    RECT frame{ 0, 0, clientWidth, clientHeight };
    const int frameDpi = RoundToPixels(scaleX * USER_DEFAULT_SCREEN_DPI);
    AdjustFrameForDpi(frame, style, exStyle, frameDpi < 97 ? USER_DEFAULT_SCREEN_DPI : static_cast<UINT>(frameDpi));

    const std::u16string title = m_options.title.empty() ? std::u16string(DefaultWindowText)
                                                         : Utf8ToWideLenient(m_options.title);
    const HWND created = CreateWindowExW(exStyle, WindowClassName, reinterpret_cast<LPCWSTR>(title.c_str()), style,
        placement.x, placement.y, frame.right - frame.left, frame.bottom - frame.top, m_owner, nullptr,
        GetModuleHandleW(nullptr), this);
    if (created == nullptr)
        throw Win32Error("Failed to create Tovalin Win32 window.");
    m_hwnd = created;
}

Win32WindowBackend::~Win32WindowBackend()
{
    ClearHandlers();
    try {
        UpdateOutsidePressHook();
    } catch (...) {
    }
    try {
        ReleaseFrameTimers();
    } catch (...) {
    }
    try {
        // Destroyed directly: replacing it would ask the dying window for a frame.
        m_frameSource.reset();
        m_automationBridge.reset();
    } catch (...) {
    }
    try {
        if (m_hwnd != nullptr) {
            if (m_sessionNotificationRegistered) {
                WTSUnRegisterSessionNotification(m_hwnd);
                m_sessionNotificationRegistered = false;
            }
            RevokeDropTarget();
            DetachImeWindow();
            // The window's menu goes with the window.
            DestroyWindow(m_hwnd);
            m_hwnd = nullptr;
        }
    } catch (...) {
    }
    try {
        DestroyOwnedCursor();
    } catch (...) {
    }
    UninitializeOle();
}

void Win32WindowBackend::ClearHandlers() noexcept
{
    try {
        m_dispatchObserver = nullptr;
        m_nativeWindowDestroyedHandler = nullptr;
        m_windowStateRequestFailedHandler = nullptr;
        m_scrollInputHandler = nullptr;
        m_nativeGestureInputHandler = nullptr;
        m_inputDevicesChangedHandler = nullptr;
        m_userResizingHandler = nullptr;
        m_closeRequestedHandler = nullptr;
        SetRenderHandler({});
        SetPointerInputHandler({});
        SetKeyboardInputHandler({});
        SetOutsidePointerPressHandler({});
        SetDpiChangedHandler({});
        SetInputStateHandler({});
        SetWindowStateHandler({});
        SetExposureChangedHandler({});
        SetTransparencyChangedHandler({});
        SetPositionChangedHandler({});
        SetDisplayChangedHandler({});
        SetNonClientHitTestHandler({});
        SetNonClientPointerPressHandler({});
        SetPointerActivationObserver({});
        SetFrameTickHandler({});
        SetDragHandler({});
        ClearImeHandlers();
    } catch (...) {
    }
}

WindowDispatchScope Win32WindowBackend::OpenDispatchScope()
{
    return WindowDispatchScope(m_dispatchObserver);
}

double Win32WindowBackend::QueryWindowScale() const
{
    UINT dpi = 0;
    const Win32DpiFunctions& functions = GetDpiFunctions();
    if (m_hwnd != nullptr && functions.getDpiForWindow != nullptr)
        dpi = functions.getDpiForWindow(m_hwnd);
    if (dpi == 0 && m_hwnd != nullptr) {
        UINT dpiX = 0;
        UINT dpiY = 0;
        const HMONITOR monitor = MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST);
        if (monitor != nullptr && GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) == S_OK)
            dpi = dpiX;
    }
    if (dpi == 0)
        dpi = GetSystemDpi();
    return static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
}

void Win32WindowBackend::RegisterSessionNotifications()
{
    m_sessionNotificationRegistered = WTSRegisterSessionNotification(m_hwnd, NOTIFY_FOR_THIS_SESSION) != FALSE;
}

void Win32WindowBackend::SetDispatchObserver(IWindowDispatchObserver* observer) { m_dispatchObserver = observer; }

void Win32WindowBackend::SetTitle(const WindowPlatformState& state)
{
    m_options.title = state.title;
    if (m_hwnd == nullptr)
        return;
    const std::u16string title = Utf8ToWideLenient(state.title);
    SetWindowTextW(m_hwnd, reinterpret_cast<LPCWSTR>(title.c_str()));
}

void Win32WindowBackend::SetEnabled(bool enabled)
{
    if (m_hwnd == nullptr)
        return;
    EnableWindow(m_hwnd, enabled ? TRUE : FALSE);
}

std::string Win32WindowBackend::GetNativeHandleString() const
{
    if (m_hwnd == nullptr)
        return {};
    return FormatHexU64(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(m_hwnd)));
}

InputCapabilities Win32WindowBackend::GetInputCapabilities() const
{
    InputCapabilities capabilities;
    capabilities.version = 7;
    capabilities.pointerKinds = 1;
    const int digitizer = GetSystemMetrics(SM_DIGITIZER);
    if ((digitizer & NID_READY) != 0) {
        if ((digitizer & (NID_INTEGRATED_TOUCH | NID_EXTERNAL_TOUCH)) != 0)
            capabilities.pointerKinds |= 2;
        if ((digitizer & (NID_INTEGRATED_PEN | NID_EXTERNAL_PEN)) != 0)
            capabilities.pointerKinds |= 4;
    }
    capabilities.reserved = 0;
    capabilities.keyboardKind = 2;
    capabilities.textInput = 0;
    return capabilities;
}

WindowMetrics Win32WindowBackend::GetWindowMetrics() const { return m_metrics; }

void Win32WindowBackend::SetScrollInputHandler(std::function<void(const ScrollInputEvent&)> handler)
{
    m_scrollInputHandler = nullptr;
    m_scrollInputHandler = std::move(handler);
}

void Win32WindowBackend::SetNativeGestureInputHandler(std::function<void(const NativeGestureInputEvent&)> handler)
{
    m_nativeGestureInputHandler = nullptr;
    m_nativeGestureInputHandler = std::move(handler);
}

void Win32WindowBackend::SetCloseRequestedHandler(std::function<void()> handler)
{
    m_closeRequestedHandler = nullptr;
    m_closeRequestedHandler = std::move(handler);
}

void Win32WindowBackend::SetInputDevicesChangedHandler(std::function<void()> handler)
{
    m_inputDevicesChangedHandler = nullptr;
    m_inputDevicesChangedHandler = std::move(handler);
}

void Win32WindowBackend::SetNativeWindowDestroyedHandler(std::function<void()> handler)
{
    m_nativeWindowDestroyedHandler = nullptr;
    m_nativeWindowDestroyedHandler = std::move(handler);
}

void Win32WindowBackend::SetUserResizingHandler(std::function<void()> handler)
{
    m_userResizingHandler = nullptr;
    m_userResizingHandler = std::move(handler);
}

void Win32WindowBackend::SetWindowStateRequestFailedHandler(std::function<void(WindowStateRequestFailure)> handler)
{
    m_windowStateRequestFailedHandler = nullptr;
    m_windowStateRequestFailedHandler = std::move(handler);
}

void Win32WindowBackend::SetAutomationRoot(std::shared_ptr<AutomationPeer> root)
{
    if (m_hwnd == nullptr)
        return;
    if (root && !m_automationBridge)
        m_automationBridge = std::make_unique<Win32AutomationBridge>(m_hwnd);
    if (m_automationBridge)
        m_automationBridge->SetRoot(std::move(root));
}

} // namespace Tovalin::Platform::Win32
