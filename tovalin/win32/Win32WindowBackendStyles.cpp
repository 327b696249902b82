/*
 * Keeps the native window's styles, owner, frame, transparency, topmost state and menu in line
 * with the options stored in the backend. Most setters record a value and then call an apply step,
 * which derives the wanted style bits from a fresh snapshot of those options and writes them if
 * they differ. Many apply steps do nothing without a window handle, so options can be stored
 * before the window exists. The same file answers the frame-size and hit-test messages for windows
 * that do not use the system frame, and it maps native menu commands to click handlers.
 */
#include "tovalin/win32/Win32WindowBackend.h"

#include "tovalin/input/NativeMenuItem.h"
#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32WindowGeometry.h"
#include "tovalin/presentation/WindowPlatformState.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Tovalin::Platform::Win32 {

namespace {

// SWP_FRAMECHANGED makes Windows compute the frame again, and the other flags leave size,
// position, z-order and activation as they are. The zero coordinates passed along with these flags
// are therefore ignored.
constexpr UINT RestyleFlags
    = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER;
constexpr DWORD LegacyImmersiveDarkModeAttribute = 19;
constexpr const char16_t* HiddenOwnerClassName = u"Tovalin.Win32.HiddenOwner";

// Creates a zero-sized window that is never shown here and serves as an owner. Windows gives an
// owned window no taskbar button unless its style asks for one, which is how a window stays off
// the taskbar.
HWND CreateHiddenOwnerWindow()
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW description {};
    description.lpfnWndProc = &DefWindowProcW;
    description.hInstance = module;
    description.lpszClassName = HiddenOwnerClassName;
    // A class left registered by an earlier owner is as good as a new one.
    RegisterClassW(&description);
    return CreateWindowExW(0, HiddenOwnerClassName, u"", 0, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
        module, nullptr);
}

} // namespace

HWND Win32WindowBackend::GetHiddenOwnerWindow()
{
    // The owner is created at the first call and shared by all later callers. A failed creation is
    // remembered as null too, so callers must check the result.
    static const HWND owner = CreateHiddenOwnerWindow();
    return owner;
}

// Gathers options, style state and the presence of a GPU context into one value, built anew at
// each call. Style computations work from this snapshot, so a field must be updated before the
// apply step that depends on it.
Win32WindowStyleFlags Win32WindowBackend::StyleFlags() const
{
    Win32WindowStyleFlags flags;
    flags.canResize = m_options.canResize;
    flags.canMinimize = m_options.canMinimize;
    flags.canMaximize = m_options.canMaximize;
    flags.showInTaskbar = m_options.showInTaskbar;
    flags.inputPassthrough = m_options.inputPassthrough;
    flags.activatable = m_options.activatable;
    flags.kind = m_options.kind;
    flags.decorationMode = m_styles.decorationMode;
    flags.clientDrawn = m_styles.clientDrawn;
    flags.gpu = m_gpuContext != nullptr;
    flags.transparencyLevel = static_cast<std::int32_t>(m_styles.transparencyLevel);
    return flags;
}

DWORD Win32WindowBackend::ComputeWindowStyle() const
{
    // The qualifier picks the free function of the namespace; without it the name would mean this
    // method.
    return Win32::ComputeWindowStyle(StyleFlags());
}

DWORD Win32WindowBackend::ComputeExtendedStyle() const
{
    return Win32::ComputeExtendedStyle(StyleFlags());
}

bool Win32WindowBackend::UsesSystemFrame() const
{
    return StyleFlags().UsesSystemFrame();
}

UINT Win32WindowBackend::WindowDpi() const
{
    return GetWindowDpi(m_hwnd);
}

void Win32WindowBackend::ApplyStyleBits()
{
    const auto current = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
    // The current bits are merged with the wanted ones instead of being overwritten, and the write
    // is skipped when nothing changes.
    const DWORD combined = CombineWindowStyle(current, ComputeWindowStyle());
    if (combined != current)
        SetWindowLongPtrW(m_hwnd, GWL_STYLE, static_cast<LONG_PTR>(combined));
}

// Brings styles, owner and frame up to date after an option changes. The style bits come first,
// because Windows applies a changed frame style once SetWindowPos is called with SWP_FRAMECHANGED.
void Win32WindowBackend::ApplyWindowStyle()
{
    if (m_hwnd == nullptr)
        return;
    ApplyStyleBits();
    ApplyExtendedStyleAndOwner();
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, RestyleFlags);
    ApplyDwmFrame();
    RequestFrame();
}

// Updates the extended style, the layered alpha and the owner together, since taskbar presence
// depends on both style and owner. A window that leaves the taskbar without an owner of its own
// gets the hidden owner, and one that returns gets m_owner back.
void Win32WindowBackend::ApplyExtendedStyleAndOwner()
{
    if (m_hwnd == nullptr)
        return;
    // The flag ownedByHiddenOwner makes each move happen once. With showInTaskbar false and no
    // owner, the first call attaches the hidden owner and a repeated call finds the flag set and
    // leaves the owner alone.
    const bool toHiddenOwner = !m_options.showInTaskbar && m_owner == nullptr && !m_styles.ownedByHiddenOwner;
    const bool toRealOwner = m_options.showInTaskbar && m_styles.ownedByHiddenOwner;
    const bool wasVisible = IsWindowVisible(m_hwnd) != FALSE;
    const bool wasActive = GetActiveWindow() == m_hwnd;
    // The taskbar updates its buttons when a window is shown or hidden, so a visible window is
    // hidden before the change and shown again at the end.
    if (toRealOwner && wasVisible)
        ShowWindow(m_hwnd, SW_HIDE);

    const auto current = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE));
    const DWORD combined = CombineExtendedStyle(current, ComputeExtendedStyle());
    if (combined != current) {
        SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(combined));
        SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, RestyleFlags);
    }

    const bool transparent = m_styles.transparencyLevel != WindowTransparencyLevel::None;
    const bool gpu = m_gpuContext != nullptr;
    // Before its first show a layered window stays invisible: the first
    // frame makes it visible.
    if (gpu && m_options.inputPassthrough)
        SetLayeredWindowAttributes(m_hwnd, 0, 255, LWA_ALPHA);
    else if (!gpu && (transparent || m_options.inputPassthrough))
        SetLayeredWindowAttributes(m_hwnd, 0, m_shownOnce ? 255 : 0, LWA_ALPHA);

    if (toHiddenOwner) {
        if (HWND hidden = GetHiddenOwnerWindow()) {
            SetWindowLongPtrW(m_hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hidden));
            m_styles.ownedByHiddenOwner = true;
        }
    } else if (toRealOwner) {
        // m_owner may be null here, which leaves the window without any owner.
        SetWindowLongPtrW(m_hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(m_owner));
        m_styles.ownedByHiddenOwner = false;
        // Visibility was recorded before the window was hidden. Showing it with activation only if
        // it was active keeps the change from stealing the focus.
        if (wasVisible)
            ShowWindow(m_hwnd, wasActive ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    }
}

void Win32WindowBackend::ApplyDwmFrame()
{
    if (m_hwnd == nullptr)
        return;
    BOOL composition = FALSE;
    if (FAILED(DwmIsCompositionEnabled(&composition)) || composition == FALSE)
        return;
    // Zero margins undo any earlier extension of the frame into the client area.
    const MARGINS margins {};
    DwmExtendFrameIntoClientArea(m_hwnd, &margins);
    const Win32WindowStyleFlags flags = StyleFlags();
    // Non-client rendering is forced on just for windows with a nonzero decoration mode and no
    // system frame. In the other cases the window style decides.
    const DWORD policy
        = flags.decorationMode == 0 || flags.UsesSystemFrame() ? DWMNCRP_USEWINDOWSTYLE : DWMNCRP_ENABLED;
    DwmSetWindowAttribute(m_hwnd, DWMWA_NCRENDERING_POLICY, &policy, sizeof(policy));
}

void Win32WindowBackend::ApplyFrameThemeAttributes()
{
    if (m_hwnd == nullptr)
        return;
    const BOOL dark = m_styles.frameTheme == FrameTheme::Dark ? TRUE : FALSE;
    DwmSetWindowAttribute(m_hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
    // Earlier Windows 10 builds knew the dark mode attribute under this number. Both are set and
    // the results ignored, because a system that lacks one of them merely rejects that call.
    DwmSetWindowAttribute(m_hwnd, LegacyImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

bool Win32WindowBackend::SetBlurBehind(bool enable)
{
    DWM_BLURBEHIND blur {};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = enable ? TRUE : FALSE;
    // This region lies outside the client area, so no visible part is blurred while the window's
    // alpha still takes effect in composition. The region remains the caller's and is deleted
    // after the call.
    blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
    const HRESULT result = DwmEnableBlurBehindWindow(m_hwnd, &blur);
    if (blur.hRgnBlur != nullptr)
        DeleteObject(blur.hRgnBlur);
    return SUCCEEDED(result);
}

// Tries one level and tells whether the system took it, which lets the caller fall back to the
// next preference. Level 0 removes the effects and reports success whatever the calls return; 1
// and 2 depend on the blur call; 3 to 5 depend on the backdrop attribute, which older systems
// reject. Each path also switches off the effect it does not use, so traces of an earlier level do
// not remain.
bool Win32WindowBackend::ApplyTransparencyLevel(WindowTransparencyLevel level)
{
    const auto value = static_cast<std::int32_t>(level);
    DWORD backdrop = DWMSBT_NONE;
    switch (value) {
    case 0:
        DwmSetWindowAttribute(m_hwnd, DWMWA_SYSTEMBACKDROP_TYPE, &backdrop, sizeof(backdrop));
        SetBlurBehind(false);
        return true;
    case 1:
    case 2:
        DwmSetWindowAttribute(m_hwnd, DWMWA_SYSTEMBACKDROP_TYPE, &backdrop, sizeof(backdrop));
        return SetBlurBehind(true);
    case 3:
    case 4:
    case 5: {
        SetBlurBehind(false);
        const BOOL hostBackdrop = value == 3 ? TRUE : FALSE;
        DwmSetWindowAttribute(m_hwnd, DWMWA_USE_HOSTBACKDROPBRUSH, &hostBackdrop, sizeof(hostBackdrop));
        // Level 3 gives the transient backdrop, 4 the main window backdrop and 5 the tabbed one.
        backdrop = value == 3 ? DWMSBT_TRANSIENTWINDOW : value == 4 ? DWMSBT_MAINWINDOW : DWMSBT_TABBEDWINDOW;
        return SUCCEEDED(DwmSetWindowAttribute(m_hwnd, DWMWA_SYSTEMBACKDROP_TYPE, &backdrop, sizeof(backdrop)));
    }
    default:
        return false;
    }
}

// Walks the preferences in order and stops at the first level the system accepts. With preferences
// 4 and 1, a rejected backdrop for 4 leads to the blur of level 1. If none is accepted, or the
// list is empty, the effects are removed and None is recorded.
void Win32WindowBackend::ApplyTransparencyLevels()
{
    if (m_hwnd == nullptr)
        return;
    std::optional<WindowTransparencyLevel> applied;
    for (const WindowTransparencyLevel level : m_styles.transparencyPreferences) {
        if (ApplyTransparencyLevel(level)) {
            applied = level;
            break;
        }
    }
    if (!applied) {
        const DWORD none = DWMSBT_NONE;
        DwmSetWindowAttribute(m_hwnd, DWMWA_SYSTEMBACKDROP_TYPE, &none, sizeof(none));
        SetBlurBehind(false);
        applied = WindowTransparencyLevel::None;
    }
    // The effects above are applied again even when the level is unchanged; restyling, the handler
    // and the new frame are left for a real change.
    if (*applied == m_styles.transparencyLevel)
        return;
    // The level must be stored before the restyle, because StyleFlags and the layered alpha read
    // it from m_styles.
    m_styles.transparencyLevel = *applied;
    ApplyExtendedStyleAndOwner();
    if (auto handler = m_transparencyChangedHandler)
        handler(*applied);
    RequestFrame();
}

void Win32WindowBackend::SetCanResize(bool value)
{
    if (m_options.canResize == value)
        return;
    m_options.canResize = value;
    ApplyWindowStyle();
}

void Win32WindowBackend::SetCanMinimize(bool value)
{
    if (m_options.canMinimize == value)
        return;
    m_options.canMinimize = value;
    ApplyWindowStyle();
}

void Win32WindowBackend::SetCanMaximize(bool value)
{
    if (m_options.canMaximize == value)
        return;
    m_options.canMaximize = value;
    ApplyWindowStyle();
}

// Records the request without touching the window, so it needs no handle. SetDecorationState adds
// the restyle.
void Win32WindowBackend::StoreDecorationRequest(const WindowDecorationRequest& request) noexcept
{
    m_styles.decorationMode = static_cast<std::int32_t>(request.mode);
    // Content in the title bar leaves the caption to the application.
    m_styles.clientDrawn = request.extendsContentIntoTitleBar != 0;
}

void Win32WindowBackend::SetDecorationState(const WindowDecorationRequest& request)
{
    StoreDecorationRequest(request);
    ApplyWindowStyle();
}

void Win32WindowBackend::SetShowInTaskbar(bool value)
{
    if (m_options.showInTaskbar == value)
        return;
    m_options.showInTaskbar = value;
    // Taskbar presence rests on the extended style and the owner, so the ordinary style bits need
    // no update.
    ApplyExtendedStyleAndOwner();
}

void Win32WindowBackend::SetInputPassthrough(bool value)
{
    if (m_options.inputPassthrough == value)
        return;
    m_options.inputPassthrough = value;
    ApplyExtendedStyleAndOwner();
}

void Win32WindowBackend::SetDesktopOverlay(bool value)
{
    m_options.desktopOverlay = value;
}

void Win32WindowBackend::SetTopmost(bool value)
{
    m_options.topmost = value;
    if (m_hwnd == nullptr)
        return;
    const bool isTopmost = (static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE)) & WS_EX_TOPMOST) != 0;
    // Turning topmost on is skipped only if it was applied earlier and the style bit is still
    // there, so a bit lost in between is set again. Turning it off is skipped whenever this method
    // has not applied it, which leaves a topmost bit from elsewhere in place.
    if (value == m_styles.topmostApplied && (!value || isTopmost))
        return;
    if (!value && !isTopmost) {
        m_styles.topmostApplied = false;
        return;
    }
    const auto owner = reinterpret_cast<HWND>(GetWindowLongPtrW(m_hwnd, GWLP_HWNDPARENT));
    const UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | (owner != nullptr ? SWP_NOOWNERZORDER : 0u);
    // The state is recorded after a successful call. A failure leaves topmostApplied unchanged, so
    // the next request tries again.
    if (!SetWindowPos(m_hwnd, value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags))
        return;
    m_styles.topmostApplied = value;
    // Windows drags a topmost owner down with its owned window; put it back.
    if (!value && owner != nullptr
        && (static_cast<DWORD>(GetWindowLongPtrW(owner, GWL_EXSTYLE)) & WS_EX_TOPMOST) != 0)
        SetWindowPos(owner, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

namespace {

BOOL CountDesktopWindow(HWND, LPARAM lParam)
{
    ++*reinterpret_cast<std::size_t*>(lParam);
    return TRUE;
}

// A cloaked window counts as visible to IsWindowVisible although the compositor does not show it.
// If the query fails, the window is taken as not cloaked.
bool IsCloakedWindow(HWND window)
{
    DWORD cloaked = 0;
    return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked))) && cloaked != 0;
}

bool IsTopmostOverlayOrOwnedByOne(HWND window)
{
    // Starts with the window itself and climbs through its owners, so a popup owned by an overlay
    // counts as part of that overlay.
    for (HWND current = window; current != nullptr; current = GetWindow(current, GW_OWNER)) {
        const Win32WindowBackend* backend = Win32WindowBackend::BackendFromWindowHandle(current);
        if (backend != nullptr && backend->IsTopmostDesktopOverlay())
            return true;
    }
    return false;
}

} // namespace

// Puts the topmost overlays, and windows they own, back above other programs' windows. It first
// walks the desktop from top to bottom to collect them and see whether anything is wrong, and
// moves windows only if so.
void Win32WindowBackend::ReassertOverlayTopmost()
{
    // Moving windows sends messages that may deactivate again.
    static thread_local bool reasserting = false;
    // The guard is per thread and stops a nested call that the moves below may cause.
    if (reasserting || m_hwnd == nullptr || !IsTopmostDesktopOverlay())
        return;
    reasserting = true;
    struct Reset {
        // The destructor clears the guard on every way out, including the early returns.
        ~Reset() { reasserting = false; }
    } reset;

    std::size_t count = 0;
    // The number of windows limits the walk below. The z-order can change during the walk, and
    // following GW_HWNDNEXT without a limit might then go round in circles.
    if (!EnumDesktopWindows(nullptr, CountDesktopWindow, reinterpret_cast<LPARAM>(&count)))
        return;
    std::vector<HWND> overlays;
    bool foreignAbove = false;
    bool mustReassert = false;
    HWND current = GetTopWindow(nullptr);
    for (std::size_t step = 0; current != nullptr && step < count; ++step, current = GetWindow(current, GW_HWNDNEXT)) {
        if (!IsWindowVisible(current) || IsIconic(current))
            continue;
        if (BackendFromWindowHandle(current) == nullptr) {
            // One visible window without a backend is enough to mark every overlay found further
            // down as covered, so later ones need no cloak query.
            if (!foreignAbove && !IsCloakedWindow(current))
                foreignAbove = true;
            continue;
        }
        if (!IsTopmostOverlayOrOwnedByOne(current)
            || std::find(overlays.begin(), overlays.end(), current) != overlays.end())
            continue;
        overlays.push_back(current);
        const bool topmost = (static_cast<DWORD>(GetWindowLongPtrW(current, GWL_EXSTYLE)) & WS_EX_TOPMOST) != 0;
        // In the order foreign, A, B both overlays lie below a foreign window and must be raised.
        // In the order A, B, foreign nothing moves, provided A and B still have the topmost bit.
        if (foreignAbove || !topmost)
            mustReassert = true;
    }
    if (!mustReassert || overlays.empty())
        return;
    HDWP positions = BeginDeferWindowPos(static_cast<int>(overlays.size()));
    // The windows are raised from the lowest to the highest, so their own order survives: for A
    // above B, B goes to the top first and A then lands above it. A failed DeferWindowPos returns
    // null, which ends the loop and skips the final call.
    for (auto window = overlays.rbegin(); window != overlays.rend() && positions != nullptr; ++window)
        positions = DeferWindowPos(positions, *window, HWND_TOPMOST, 0, 0, 0, 0,
            SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    if (positions != nullptr)
        EndDeferWindowPos(positions);
}

void Win32WindowBackend::SetTransparencyLevels(std::vector<WindowTransparencyLevel> hints)
{
    m_styles.transparencyPreferences = std::move(hints);
    ApplyTransparencyLevels();
}

WindowTransparencyLevel Win32WindowBackend::GetTransparencyLevel() const
{
    return m_styles.transparencyLevel;
}

void Win32WindowBackend::SetTransparencyChangedHandler(std::function<void(WindowTransparencyLevel)> handler)
{
    // The old handler and its captures are released before the new one is stored.
    m_transparencyChangedHandler = nullptr;
    m_transparencyChangedHandler = std::move(handler);
}

void Win32WindowBackend::SetNonClientHitTestHandler(std::function<WindowChromeHitTest(Point)> handler)
{
    m_nonClientHitTestHandler = nullptr;
    m_nonClientHitTestHandler = std::move(handler);
}

void Win32WindowBackend::SetNonClientPointerPressHandler(std::function<void()> handler)
{
    m_nonClientPointerPressHandler = nullptr;
    m_nonClientPointerPressHandler = std::move(handler);
}

void Win32WindowBackend::RaiseNonClientPointerPress()
{
    if (auto handler = m_nonClientPointerPressHandler)
        handler();
}

void Win32WindowBackend::SetFrameTheme(FrameTheme theme)
{
    m_styles.frameTheme = theme;
    ApplyFrameThemeAttributes();
    ApplyTransparencyLevels();
}

// Sets the client area for a window that draws its own frame. True means result holds the answer;
// false sends the message to the default procedure, as for system frames, minimized windows and
// missing insets.
bool Win32WindowBackend::OnNcCalcSize(WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (m_hwnd == nullptr || UsesSystemFrame() || wParam == FALSE || IsIconic(m_hwnd))
        return false;
    if (lParam == 0) {
        result = 0;
        return true;
    }
    const bool maximized = IsZoomed(m_hwnd) != FALSE;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE));
    const std::optional<Win32FrameInsets> insets = ComputeClientFrameInsets(style, exStyle, WindowDpi(), maximized);
    if (!insets)
        return false;
    // With wParam true, the first rectangle comes in as the proposed window and goes out as the
    // client area. Insets of 8 on the left and right turn 100 to 900 into 108 to 892.
    RECT& target = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
    target.left += insets->left;
    target.top += insets->top;
    target.right -= insets->right;
    target.bottom -= insets->bottom;
    result = 0;
    return true;
}

// Asks in a fixed order: the desktop compositor for its caption buttons, then the resize borders,
// then the application's handler. The first definite answer wins, so a resize edge beats
// application content drawn under it.
LRESULT Win32WindowBackend::NonClientHitTest(LPARAM lParam)
{
    LRESULT dwmResult = 0;
    if (DwmDefWindowProc(m_hwnd, WM_NCHITTEST, 0, lParam, &dwmResult) && dwmResult != 0)
        return dwmResult;
    // The halves of lParam are signed, because a monitor left of or above the primary one has
    // negative coordinates: 0xFFF6 must be read as -10, not 65526.
    const POINT point { static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF) };
    const bool systemFrame = UsesSystemFrame();
    // Resize edges are computed here just for windows without a system frame, and not while
    // maximized or full screen, where the edge belongs to the content.
    if (!systemFrame && m_options.canResize && GetWindowState() != WindowState::FullScreen && !IsZoomed(m_hwnd)) {
        const UINT dpi = WindowDpi();
        const int border = GetSystemMetricForDpi(SM_CXPADDEDBORDER, dpi) + GetSystemMetricForDpi(SM_CXFRAME, dpi);
        RECT window {};
        if (GetWindowRect(m_hwnd, &window)) {
            const LRESULT edge = ResizeBorderHitTest(window, point, border);
            if (edge != HTNOWHERE)
                return edge;
        }
    }
    if (auto handler = m_nonClientHitTestHandler) {
        POINT client = point;
        ScreenToClient(m_hwnd, &client);
        // The handler expects client coordinates in device-independent units, so the screen point
        // is converted twice. HTNOWHERE from the mapping means the handler has no opinion.
        const LRESULT code = HitCodeFromChromeHitTest(handler(ClientPixelsToDip(m_hwnd, client)));
        if (code != HTNOWHERE)
            return code;
    }
    if (!systemFrame)
        return HTCLIENT;
    return DefWindowProcW(m_hwnd, WM_NCHITTEST, 0, lParam);
}

// Fills a menu from the visible items and calls itself for submenus. Command numbers are handed
// out across all levels from one counter: an item, a submenu with one entry and a last item get
// 1000, 1001 and 1002, as the submenu itself uses its handle instead of a number.
void Win32WindowBackend::BuildNativeMenu(HMENU menu, const std::vector<NativeMenuItem>& items)
{
    for (const NativeMenuItem& item : items) {
        if (!item.IsVisible)
            continue;
        if (item.IsSeparator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        std::u16string wide = Utf8ToWide(item.Text);
        if (!item.Accelerator.IsEmpty()) {
            // In a menu text, the part after a tab is shown in a separate column for the shortcut.
            wide.push_back(u'\t');
            wide.append(Utf8ToWide(item.Accelerator.ToPlatformString(WindowsKeyModifierRoles)));
        }
        UINT flags = MF_STRING | (item.IsEnabled ? 0u : MF_GRAYED) | (item.IsChecked ? MF_CHECKED : 0u);
        if (!item.Items.empty()) {
            HMENU popup = CreatePopupMenu();
            if (popup == nullptr)
                continue;
            BuildNativeMenu(popup, item.Items);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(popup), wide.c_str());
            continue;
        }
        const std::uint32_t id = m_styles.nextMenuCommand++;
        AppendMenuW(menu, flags, id, wide.c_str());
        // Disabled items and those without a click handler get a number but no entry, so
        // RunMenuCommand reports them as unknown.
        if (item.IsEnabled && item.Click)
            m_styles.menuCommands.emplace(id, item.Click);
    }
}

// Replaces the whole menu bar. The old commands are dropped first, since numbering starts again at
// 1000 and a stale entry would meet a new item with the same number. An empty list removes the
// bar.
void Win32WindowBackend::SetNativeMenu(std::vector<NativeMenuItem> menu)
{
    if (m_hwnd == nullptr)
        return;
    HMENU previous = std::exchange(m_styles.nativeMenu, nullptr);
    m_styles.menuCommands.clear();
    HMENU created = nullptr;
    if (!menu.empty()) {
        m_styles.nextMenuCommand = 1000;
        created = CreateMenu();
        if (created != nullptr) {
            BuildNativeMenu(created, menu);
            // If no item was added, for instance because all are invisible, the bar is dropped
            // rather than shown empty.
            if (GetMenuItemCount(created) <= 0) {
                DestroyMenu(created);
                created = nullptr;
                m_styles.menuCommands.clear();
            }
        }
    }
    m_styles.nativeMenu = created;
    SetMenu(m_hwnd, created);
    // SetMenu detaches the previous menu without destroying it, so it is freed here, once the
    // window no longer uses it.
    if (previous != nullptr)
        DestroyMenu(previous);
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, RestyleFlags);
    DrawMenuBar(m_hwnd);
    // Adding or removing the bar changes the height of the client area, so the stored size is read
    // again before the next frame is requested.
    StoreClientPixelSize();
    RequestFrame();
}

bool Win32WindowBackend::RunMenuCommand(WORD id)
{
    const auto found = m_styles.menuCommands.find(id);
    if (found == m_styles.menuCommands.end())
        return false;
    // The handler may call SetNativeMenu, which clears the map. The copy keeps the function alive
    // while it runs.
    const std::function<void()> handler = found->second;
    if (handler)
        handler();
    return true;
}

// Drops the handle without DestroyMenu, because Windows destroys the attached menu together with
// its window. OnNcDestroy calls this after default cleanup.
void Win32WindowBackend::ForgetNativeMenu()
{
    m_styles.nativeMenu = nullptr;
    m_styles.menuCommands.clear();
}

// Opens the window's system menu at a client point and waits for a choice. True means the menu was
// available, even if the user dismissed it without choosing.
bool Win32WindowBackend::ShowSystemMenu(Point point)
{
    if (m_hwnd == nullptr)
        return false;
    HMENU menu = GetSystemMenu(m_hwnd, FALSE);
    if (menu == nullptr)
        return false;
    POINT screen = ClientDipToPixels(m_hwnd, point);
    ClientToScreen(m_hwnd, &screen);
    // TPM_RETURNCMD returns the chosen command instead of sending it to the window, and 0 means
    // nothing was chosen.
    const BOOL command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hwnd, nullptr);
    if (command != 0) {
        // WM_SYSCOMMAND expects x in the low word and y in the high word: x 300 and y 200 give
        // 0x00C8012C. The casts to WORD keep a negative x from spilling into the half for y.
        const LPARAM position = static_cast<LPARAM>(
            (static_cast<DWORD>(static_cast<WORD>(screen.y)) << 16) | static_cast<WORD>(screen.x));
        // Posting lets this method return before the command runs, so closing or moving the window
        // does not start inside this call.
        PostMessageW(m_hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(command), position);
    }
    return true;
}

} // namespace Tovalin::Platform::Win32
