/*
 * Keeps one icon in the Windows notification area and turns the shell's messages about it into
 * click callbacks, context menu events or a native popup menu. Each object owns a window that the
 * shell sends its callbacks to; the window's user data points back to the object, and
 * WindowProcedure passes messages on from there. Setters change the stored state and Update brings
 * the shell in line with it, adding, modifying or removing the icon. The owed flags link the
 * messages of one click so that it is handled once. Handlers may destroy the object, so they run
 * from local copies and no member is touched after them.
 */
#include "tovalin/win32/Win32TrayIcon.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32IconConversion.h"
#include "tovalin/win32/Win32DisplayService.h"
#include "tovalin/win32/Win32PendingException.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr const WCHAR* TrayIconClassName = u"Tovalin.Win32.TrayIcon";
// Together with the window handle this identifies the icon to the shell, so adding, modifying,
// deleting and locating it must use the same pair.
constexpr UINT TrayIconId = 1;
// Lies in the WM_APP range, which Windows leaves to applications, so it cannot clash with a system
// message.
constexpr UINT TrayIconCallbackMessage = WM_APP + 301;
constexpr DWORD TrayIconDataSize = 976;
// How far from the icon a pointer still counts as being on it, in pixels.
constexpr int TrayAnchorSlack = 64;

// A class that already exists counts as success, as each further icon in the process registers the
// same name again.
bool RegisterTrayIconClass(WNDPROC procedure)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = TrayIconClassName;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Copies with truncation, always terminated.
template <std::size_t N>
void CopyTrayText(WCHAR (&field)[N], const std::u16string& text)
{
    // One unit is kept for the terminator: a field of 128 takes at most 127 UTF-16 units.
    const std::size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.data(), length, field);
    field[length] = u'\0';
}

// The 16 bits are read as signed because screen coordinates are negative left of or above the
// primary monitor: 0xFF38 gives -200, not 65336.
std::int32_t SignedLowWord(WPARAM value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)); }

std::int32_t SignedHighWord(WPARAM value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((value >> 16) & 0xFFFF));
}

// The rectangle is a by-value copy, so inflating it leaves the caller's alone. PtInRect excludes
// the right and bottom edges: an icon spanning 100 to 124 accepts x from 36 to 187.
bool IsNearTrayIcon(POINT point, RECT icon)
{
    InflateRect(&icon, TrayAnchorSlack, TrayAnchorSlack);
    return PtInRect(&icon, point) != FALSE;
}

// A point relative to its monitor's top-left corner, divided by that monitor's scale. An empty
// displayId means that no monitor could be described; the other fields then keep their defaults.
struct TrayPointDescription {
    std::string displayId;
    double x = 0;
    double y = 0;
    double scaleX = 1;
    double scaleY = 1;
};

// 144 dpi gives 1.5. A dpi of 0 would give 0 and break the divisions in DescribeTrayPoint, so it
// becomes 1.
double UsableTrayScale(UINT dpi)
{
    const double scale = static_cast<double>(dpi) / 96.0;
    return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

// Converts physical screen pixels to scaled monitor coordinates: x 2220 on a monitor that starts
// at 1920 with scale 1.5 becomes (2220 - 1920) / 1.5 = 200.
TrayPointDescription DescribeTrayPoint(POINT point)
{
    TrayPointDescription description;
    const HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXW info {};
    info.cbSize = sizeof(MONITORINFOEXW);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info))
        return description;
    UINT dpiX = 0;
    UINT dpiY = 0;
    // If the query fails both scales stay 1 and the result is in physical pixels.
    if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) {
        description.scaleX = UsableTrayScale(dpiX);
        description.scaleY = UsableTrayScale(dpiY);
    }
    description.displayId = DisplayIdFromDeviceName(info.szDevice);
    description.x = (point.x - info.rcMonitor.left) / description.scaleX;
    description.y = (point.y - info.rcMonitor.top) / description.scaleY;
    return description;
}

} // namespace

// Returns null if the class or the window cannot be made. A shell that refuses the icon is no
// failure here: the object is returned and a later Update tries again.
std::unique_ptr<Win32TrayIcon> Win32TrayIcon::Create(const TrayIconOptions& options)
{
    std::unique_ptr<Win32TrayIcon> icon(new Win32TrayIcon(options));
    if (!RegisterTrayIconClass(&Win32TrayIcon::WindowProcedure))
        return nullptr;
    // A hidden top-level window rather than a message-only one, because the "TaskbarCreated"
    // broadcast reaches only top-level windows. The tool window style keeps it off the taskbar
    // when ShowNativeMenu shows it.
    icon->m_window = CreateWindowExW(WS_EX_TOOLWINDOW, TrayIconClassName, u"Tovalin Tray Icon", WS_POPUP, 0, 0, 0, 0,
        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (icon->m_window == nullptr)
        return nullptr;
    // Messages sent during CreateWindowExW come before this and find a null pointer, so they get
    // default handling.
    SetWindowLongPtrW(icon->m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(icon.get()));
    icon->Update();
    return icon;
}

Win32TrayIcon::Win32TrayIcon(const TrayIconOptions& options)
    : m_toolTip(options.ToolTip)
    , m_menu(options.Menu)
    , m_visible(options.Visible)
    , m_taskbarCreatedMessage(RegisterWindowMessageW(u"TaskbarCreated"))
{
    // There is no window yet, so the Update inside only leaves the handles ready; Create adds the
    // icon later.
    ApplyIcon(options.Icon);
}

// Clearing the shared flag tells a ShowNativeMenu still on the stack that the object is gone. The
// icon leaves the shell while its window, half of its identity, still exists.
Win32TrayIcon::~Win32TrayIcon()
{
    *m_alive = false;
    Remove();
    if (m_ownedIcon != nullptr)
        DestroyIcon(m_ownedIcon);
    if (m_window != nullptr) {
        // Detached first, so the messages DestroyWindow sends do not reach a half-destroyed
        // object.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

void Win32TrayIcon::SetIcon(std::shared_ptr<DesktopIcon> icon) { ApplyIcon(icon); }

void Win32TrayIcon::SetToolTip(const std::string& toolTip)
{
    m_toolTip = toolTip;
    Update();
}

// Needs no Update: the native menu is built anew from these items each time it opens.
void Win32TrayIcon::SetMenu(std::vector<NativeMenuItem> items) { m_menu = std::move(items); }

void Win32TrayIcon::SetVisible(bool visible)
{
    m_visible = visible;
    Update();
}

void Win32TrayIcon::SetClickHandler(std::function<void()> handler) { m_clickHandler = std::move(handler); }

void Win32TrayIcon::SetContextMenuHandler(std::function<void(const TrayIconContextMenuEvent&)> handler)
{
    m_contextMenuHandler = std::move(handler);
}

// A failed conversion shows the stock icon, which is shared and never destroyed.
void Win32TrayIcon::ApplyIcon(const std::shared_ptr<DesktopIcon>& icon)
{
    HICON converted = CreateIconFromImage(icon, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    HICON previous = m_ownedIcon;
    m_ownedIcon = converted;
    m_shellIcon = converted != nullptr ? converted : LoadIconW(nullptr, IDI_APPLICATION);
    // The shell gets the new handle before the old one is destroyed, so it is not left with a dead
    // handle in between.
    Update();
    if (previous != nullptr)
        DestroyIcon(previous);
}

// Safe to call repeatedly: m_added decides between adding and modifying. A failed add leaves it
// false, so the next call tries again.
void Win32TrayIcon::Update()
{
    if (m_window == nullptr)
        return;
    if (!m_visible) {
        Remove();
        return;
    }
    NOTIFYICONDATAW data = ShellData();
    if (m_added) {
        Shell_NotifyIconW(NIM_MODIFY, &data);
        return;
    }
    if (!Shell_NotifyIconW(NIM_ADD, &data))
        return;
    m_added = true;
    // The version is set after every add, as it belongs to the added icon. Whether the shell
    // accepted it decides how wParam is read and which follow-up messages are expected.
    data.uVersion = NOTIFYICON_VERSION_4;
    m_version4 = Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
}

NOTIFYICONDATAW Win32TrayIcon::ShellData() const
{
    NOTIFYICONDATAW data {};
    data.cbSize = TrayIconDataSize;
    data.hWnd = m_window;
    data.uID = TrayIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = TrayIconCallbackMessage;
    data.hIcon = m_shellIcon;
    CopyTrayText(data.szTip, Utf8ToWide(m_toolTip));
    return data;
}

void Win32TrayIcon::Remove()
{
    // Makes a second removal a no-op, as when a hidden icon is destroyed.
    if (!m_added || m_window == nullptr)
        return;
    NOTIFYICONDATAW data {};
    data.cbSize = TrayIconDataSize;
    data.hWnd = m_window;
    data.uID = TrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    m_added = false;
}

LRESULT Win32TrayIcon::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* icon = reinterpret_cast<Win32TrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (icon == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    // An exception must not unwind through the system code that calls a window procedure, so it is
    // stored and the message counts as handled.
    try {
        if (message == TrayIconCallbackMessage) {
            icon->OnShellCallback(wParam, lParam);
            return 0;
        }
        if (icon->m_taskbarCreatedMessage != 0 && message == icon->m_taskbarCreatedMessage) {
            icon->OnTaskbarCreated();
            return 0;
        }
    } catch (...) {
        StorePendingException(std::current_exception());
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// With version 4 the shell follows a click's button-up with NIN_SELECT and
// a right click's with WM_CONTEXTMENU, and a double click's second press
// comes with a button-up of its own: each click reacts once, at its first
// message, and the messages still owed for it are let pass. The flags are
// set before the reaction runs, as the native menu's loop dispatches the
// messages that follow, and a handler may destroy the icon.
void Win32TrayIcon::OnShellCallback(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the event in both protocols; version 4 puts the icon id in the high word.
    const UINT event = static_cast<UINT>(lParam & 0xFFFF);
    switch (event) {
    case WM_LBUTTONDOWN:
        // A new press drops whatever an earlier click still owed, so a message that never came
        // cannot swallow this click.
        m_leftUpOwed = false;
        m_selectOwed = false;
        break;
    case WM_LBUTTONDBLCLK:
        // With version 4 a double click runs as down, up (handler), select (let pass), double
        // click (handler), up and select (both let pass): two presses, two calls.
        m_leftUpOwed = true;
        m_selectOwed = m_version4;
        CallClickHandler();
        break;
    case WM_LBUTTONUP:
        if (std::exchange(m_leftUpOwed, false))
            break;
        m_selectOwed = m_version4;
        CallClickHandler();
        break;
    case NIN_SELECT:
        // A select that no handled button message announced is a click in its own right.
        if (std::exchange(m_selectOwed, false))
            break;
        CallClickHandler();
        break;
    case NIN_KEYSELECT:
        CallClickHandler();
        break;
    case WM_RBUTTONDOWN:
        m_contextMenuOwed = false;
        break;
    case WM_RBUTTONUP:
        // Without version 4 no WM_CONTEXTMENU follows the button-up, so nothing is owed.
        m_contextMenuOwed = m_version4;
        OnContextMenuRequest(GetAnchorPoint(wParam));
        break;
    case WM_CONTEXTMENU:
        // One that is not owed, such as from the keyboard, opens the menu itself.
        if (std::exchange(m_contextMenuOwed, false))
            break;
        OnContextMenuRequest(GetAnchorPoint(wParam));
        break;
    default:
        break;
    }
}

void Win32TrayIcon::OnContextMenuRequest(POINT anchor)
{
    // An installed handler takes precedence over the native menu. With neither a handler nor a
    // menu to show, the request counts as a click.
    if (m_contextMenuHandler) {
        auto handler = m_contextMenuHandler;
        handler(DescribeContextMenu(anchor));
        return;
    }
    if (!ShowNativeMenu(anchor))
        CallClickHandler();
}

// Explorer restarted and made a new taskbar without our icon: add it again
// with the tool tip, visibility and version it had.
void Win32TrayIcon::OnTaskbarCreated()
{
    // Update would otherwise try to modify an icon the new taskbar does not have. Messages owed by
    // the old shell will not come either.
    m_added = false;
    m_version4 = false;
    m_leftUpOwed = false;
    m_selectOwed = false;
    m_contextMenuOwed = false;
    Update();
    if (m_added || !m_visible || m_window == nullptr)
        return;
    // A shell that still holds the icon (a second "TaskbarCreated" in a row)
    // refuses to add it again: it is changed in place and counts as added.
    NOTIFYICONDATAW data = ShellData();
    if (!Shell_NotifyIconW(NIM_MODIFY, &data))
        return;
    m_added = true;
    data.uVersion = NOTIFYICON_VERSION_4;
    m_version4 = Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
}

void Win32TrayIcon::CallClickHandler()
{
    if (!m_clickHandler)
        return;
    // The copy keeps the callable alive if it replaces the handler or destroys the icon.
    auto handler = m_clickHandler;
    handler();
}

std::optional<RECT> Win32TrayIcon::GetIconRect() const
{
    if (m_window == nullptr)
        return std::nullopt;
    NOTIFYICONIDENTIFIER identifier {};
    identifier.cbSize = sizeof(NOTIFYICONIDENTIFIER);
    identifier.hWnd = m_window;
    identifier.uID = TrayIconId;
    RECT rect {};
    // A negative HRESULT means that the shell cannot locate the icon; callers then do without its
    // rectangle.
    if (Shell_NotifyIconGetRect(&identifier, &rect) < 0)
        return std::nullopt;
    return rect;
}

// The cursor when it is on or near the icon, else the shell's anchor, else
// the icon's centre.
POINT Win32TrayIcon::GetAnchorPoint(WPARAM wParam) const
{
    POINT cursor {};
    // The point (0, 0) is treated as unknown, here and for the shell's anchor below.
    const bool cursorKnown = GetCursorPos(&cursor) != FALSE && (cursor.x != 0 || cursor.y != 0);
    POINT shellAnchor {};
    if (m_version4)
        shellAnchor = POINT { SignedLowWord(wParam), SignedHighWord(wParam) };
    const bool shellAnchorKnown = m_version4 && (shellAnchor.x != 0 || shellAnchor.y != 0);
    const std::optional<RECT> icon = GetIconRect();
    // Without a rectangle there is nothing to compare with, so a known cursor is taken as it is.
    // With one, a distant cursor gives way to a shell anchor near the icon, as when the menu is
    // opened by keyboard.
    if (cursorKnown && (!icon || IsNearTrayIcon(cursor, *icon)))
        return cursor;
    if (shellAnchorKnown && (!icon || IsNearTrayIcon(shellAnchor, *icon)))
        return shellAnchor;
    // Neither point is near the icon: the cursor still goes before the shell's anchor, and the
    // icon's centre comes last.
    if (cursorKnown)
        return cursor;
    if (shellAnchorKnown)
        return shellAnchor;
    if (icon)
        return POINT { icon->left + (icon->right - icon->left) / 2, icon->top + (icon->bottom - icon->top) / 2 };
    return cursor;
}

// The position is filled from the anchor; IconBounds stays unset when the icon or its monitor
// cannot be determined.
TrayIconContextMenuEvent Win32TrayIcon::DescribeContextMenu(POINT anchor) const
{
    TrayIconContextMenuEvent event;
    const TrayPointDescription position = DescribeTrayPoint(anchor);
    event.Position.DisplayId = position.displayId;
    event.Position.Point = { position.x, position.y };
    const std::optional<RECT> icon = GetIconRect();
    if (!icon)
        return event;
    const TrayPointDescription topLeft = DescribeTrayPoint(POINT { icon->left, icon->top });
    if (topLeft.displayId.empty())
        return event;
    const TrayPointDescription bottomRight = DescribeTrayPoint(POINT { icon->right, icon->bottom });
    // Used when the bottom-right corner falls on another monitor, whose coordinates have a
    // different origin. An icon from 1896 to 1920 at scale 1.5, beside a monitor starting at 1920,
    // is 24 / 1.5 = 16 wide; subtracting the two x values would give 0 - 1264.
    double width = (icon->right - icon->left) / topLeft.scaleX;
    double height = (icon->bottom - icon->top) / topLeft.scaleY;
    if (bottomRight.displayId == topLeft.displayId) {
        width = bottomRight.x - topLeft.x;
        height = bottomRight.y - topLeft.y;
    }
    event.IconBounds = TrayIconBounds { topLeft.displayId, Rect { topLeft.x, topLeft.y, width, height } };
    return event;
}

// Builds the menu recursively, with ids running on through submenus so that each command is unique
// within the whole tree. A hidden item takes its children with it.
void Win32TrayIcon::FillMenu(HMENU menu, const std::vector<NativeMenuItem>& items)
{
    for (const NativeMenuItem& item : items) {
        if (!item.IsVisible)
            continue;
        if (item.IsSeparator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING;
        if (!item.IsEnabled)
            flags |= MF_GRAYED;
        if (item.IsChecked)
            flags |= MF_CHECKED;
        const std::u16string text = Utf8ToWide(item.Text);
        if (item.Items.empty()) {
            const std::uint32_t id = m_nextCommandId++;
            AppendMenuW(menu, flags, id, text.c_str());
            // Disabled items and those without a callback use up an id but get no table entry, so
            // choosing one does nothing.
            if (item.IsEnabled && item.Click)
                m_commands[id] = item.Click;
            continue;
        }
        HMENU submenu = CreatePopupMenu();
        if (submenu == nullptr)
            continue;
        FillMenu(submenu, item.Items);
        // Once attached, the submenu belongs to its parent and goes with the parent's DestroyMenu.
        AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), text.c_str());
    }
}

// Windows shows a popup menu for a notification icon only for the
// foreground window, and closes it properly only when that window then gets
// a message.
bool Win32TrayIcon::ShowNativeMenu(POINT anchor)
{
    if (m_menu.empty())
        return false;
    m_commands.clear();
    // Ids start at 1 because TrackPopupMenu returns 0 when nothing is chosen.
    m_nextCommandId = 1;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return false;
    FillMenu(menu, m_menu);
    // Happens when all items are hidden; false lets the caller fall back to the click handler.
    if (GetMenuItemCount(menu) <= 0) {
        DestroyMenu(menu);
        m_commands.clear();
        return false;
    }
    POINT position = anchor;
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
    if (const std::optional<RECT> icon = GetIconRect()) {
        // With bottom alignment the menu's lower left corner sits on the icon's upper left corner,
        // so it opens upwards from the icon.
        position = POINT { icon->left, icon->top };
        flags |= TPM_BOTTOMALIGN;
    }
    SetWindowPos(m_window, HWND_TOPMOST, position.x, position.y, 1, 1, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    BringWindowToForeground();
    // This copy of the flag outlives the object, so it can be read after the menu's loop returns.
    const std::shared_ptr<bool> alive = m_alive;
    const auto chosen = static_cast<std::uint32_t>(TrackPopupMenu(menu, flags, position.x, position.y, 0, m_window, nullptr));
    if (!*alive) {
        // Destroyed by a message the menu's loop dispatched: nothing of it is left to touch.
        DestroyMenu(menu);
        // True keeps the caller from running CallClickHandler on the destroyed object.
        return true;
    }
    ShowWindow(m_window, SW_HIDE);
    PostMessageW(m_window, WM_NULL, 0, 0);
    // The table goes before the callback runs: the callback may replace the menu or destroy the icon.
    std::function<void()> callback;
    // A dismissed menu yields 0, which is not in the table, so the callback stays empty.
    if (auto found = m_commands.find(chosen); found != m_commands.end())
        callback = found->second;
    DestroyMenu(menu);
    m_commands.clear();
    if (callback)
        callback();
    return true;
}

// Windows restricts which threads may change the foreground window. Sharing input state with the
// thread that owns it lets the request through, and the threads are detached again right after.
void Win32TrayIcon::BringWindowToForeground()
{
    const HWND foreground = GetForegroundWindow();
    const DWORD foregroundThread = foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    const DWORD thisThread = GetCurrentThreadId();
    if (foregroundThread != 0 && foregroundThread != thisThread) {
        AttachThreadInput(foregroundThread, thisThread, TRUE);
        BringWindowToTop(m_window);
        SetForegroundWindow(m_window);
        AttachThreadInput(foregroundThread, thisThread, FALSE);
        return;
    }
    BringWindowToTop(m_window);
    SetForegroundWindow(m_window);
}

} // namespace Tovalin::Platform::Win32
