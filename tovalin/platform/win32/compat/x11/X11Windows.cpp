#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/platform/win32/compat/x11/X11Accessibility.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11DragDrop.h"
#include "tovalin/platform/win32/compat/x11/X11ForeignWindows.h"
#include "tovalin/platform/win32/compat/x11/X11Pointer.h"
#include "tovalin/platform/win32/compat/x11/X11Presenter.h"
#include "tovalin/platform/win32/compat/x11/X11WindowIcons.h"

#include <xcb/shape.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace Win32Compat::Internal {

// What the bridge reads of a layer window, taken under the window manager's
// lock and used after it is released.
struct X11Windows::Snapshot {
    bool exists = false;
    bool ownTopLevel = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    // A window up the owner chain is topmost.
    bool ownerTopmost = false;
    RECT rect {};
    // The client area, in window coordinates.
    RECT client {};
    std::u16string title;
    std::u16string className;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // The whole window's opacity (SetLayeredWindowAttributes with LWA_ALPHA).
    BYTE opacity = 255;
    // Cloaked by the program or the shell: shown to nobody, not even to clicks.
    bool cloaked = false;
    bool foreground = false;
};

namespace {

constexpr std::size_t X11WindowsPendingLimit = 16;
// How far below the root a window manager's frames may hold a window.
constexpr int X11WindowsFrameDepthLimit = 8;
constexpr int X11WindowsOwnerDepthLimit = 32;
constexpr std::uint32_t X11WindowsEventMask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE
    | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION
    | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_EXPOSURE
    | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;

// ICCCM WM_STATE values and the WM_NORMAL_HINTS / WM_HINTS flag bits.
constexpr std::uint32_t X11WindowsIconicState = 3;
constexpr std::uint32_t X11WindowsNormalState = 1;
constexpr std::uint32_t X11WindowsUSPosition = 1;
constexpr std::uint32_t X11WindowsUSSize = 2;
constexpr std::uint32_t X11WindowsPMinSize = 16;
constexpr std::uint32_t X11WindowsPMaxSize = 32;
constexpr std::uint32_t X11WindowsInputHint = 1;
constexpr std::uint32_t X11WindowsStateHint = 2;
constexpr std::uint32_t X11WindowsMotifDecorations = 2;

X11Windows::Snapshot X11WindowsTakeSnapshot(HWND handle)
{
    X11Windows::Snapshot snapshot;
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* found = FindWindowLocked(manager, handle);
    if (found == nullptr || found->destroying)
        return snapshot;
    snapshot.exists = true;
    snapshot.ownTopLevel = found->IsTopLevel() && found->processId == GetCurrentProcessId();
    snapshot.style = found->style;
    snapshot.exStyle = found->exStyle;
    snapshot.owner = found->IsTopLevel() ? found->parent : nullptr;
    // Bounded: an owner chain that loops must not hang the bridge.
    Window* owner = snapshot.owner != nullptr ? FindWindowLocked(manager, snapshot.owner) : nullptr;
    for (int depth = 0; owner != nullptr && owner->IsTopLevel() && depth < X11WindowsOwnerDepthLimit; ++depth) {
        if ((owner->exStyle & WS_EX_TOPMOST) != 0) {
            snapshot.ownerTopmost = true;
            break;
        }
        owner = owner->parent != nullptr ? FindWindowLocked(manager, owner->parent) : nullptr;
    }
    snapshot.rect = found->rect;
    snapshot.client = found->hasClientRect
        ? found->clientRect
        : RECT { 0, 0, found->rect.right - found->rect.left, found->rect.bottom - found->rect.top };
    snapshot.cloaked = found->cloakedByApp || found->cloakedByShell;
    snapshot.foreground = StateTablesLocked().foreground == handle;
    snapshot.title = found->title;
    if (found->windowClass)
        snapshot.className = found->windowClass->name;
    snapshot.bigIcon = found->bigIcon;
    snapshot.smallIcon = found->smallIcon;
    // Without icons of its own, a window shows its class's.
    if (snapshot.bigIcon == nullptr && snapshot.smallIcon == nullptr && found->windowClass) {
        snapshot.bigIcon = found->windowClass->icon;
        snapshot.smallIcon = found->windowClass->smallIcon;
    }
    if ((found->exStyle & WS_EX_LAYERED) != 0 && found->layeredAttributesSet && (found->layeredFlags & LWA_ALPHA) != 0)
        snapshot.opacity = found->layeredAlpha;
    return snapshot;
}

bool X11WindowsSameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The client area on the screen: what the X window covers.
RECT X11WindowsShownRect(const X11Windows::Snapshot& snapshot)
{
    return RECT { snapshot.rect.left + snapshot.client.left, snapshot.rect.top + snapshot.client.top,
        snapshot.rect.left + snapshot.client.right, snapshot.rect.top + snapshot.client.bottom };
}

RECT X11WindowsMargins(const X11Windows::Snapshot& snapshot)
{
    return RECT { snapshot.client.left, snapshot.client.top,
        (snapshot.rect.right - snapshot.rect.left) - snapshot.client.right,
        (snapshot.rect.bottom - snapshot.rect.top) - snapshot.client.bottom };
}

std::int16_t X11WindowsCoordinate(LONG value)
{
    return static_cast<std::int16_t>(std::clamp<LONG>(value, INT16_MIN, INT16_MAX));
}

// X has no empty windows; a window of no width is one pixel wide there.
std::uint16_t X11WindowsExtent(LONG value)
{
    return static_cast<std::uint16_t>(std::clamp<LONG>(value, 1, INT16_MAX));
}

xcb_visualid_t X11WindowsFindArgbVisual(const xcb_screen_t& screen)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0; xcb_depth_next(&depths)) {
        if (depths.data->depth != 32)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                return visuals.data->visual_id;
        }
    }
    return 0;
}

// A request longer than the server takes closes the whole connection: text
// properties are cut (at a character boundary) well below any server's limit.
constexpr std::size_t X11WindowsTextLimit = 16 * 1024;

std::string X11WindowsBoundedUtf8(std::u16string_view text)
{
    std::string utf8 = Detail::Utf16ToUtf8Lossy(text.substr(0, std::min(text.size(), X11WindowsTextLimit)));
    if (utf8.size() <= X11WindowsTextLimit)
        return utf8;
    std::size_t end = X11WindowsTextLimit;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    utf8.resize(end);
    return utf8;
}

// What the window manager did reaches a window on its own thread, as the
// window's messages do on Windows: the event thread hands the change over and
// never waits for a window procedure (whose thread may be waiting for X).
struct X11WindowsTask : SentMessage {
    std::function<void()> run;
};

LRESULT X11WindowsRunTask(SentMessage& sent)
{
    static_cast<X11WindowsTask&>(sent).run();
    return 0;
}

void X11WindowsRunOnWindowThread(HWND window, std::function<void()> run)
{
    auto task = std::make_shared<X11WindowsTask>();
    task->task = &X11WindowsRunTask;
    task->run = std::move(run);
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    // The event thread's handlers may also be called on a window's own
    // thread: the work then waits there too, and runs when the thread looks.
    QueueOnWindowThreadLocked(manager, window, std::move(task), true);
}

// A window of this process (a foreign window stands in the layer for another client's).
bool X11WindowsOwnWindow(HWND window)
{
    DWORD process = 0;
    return window != nullptr && GetWindowThreadProcessId(window, &process) != 0 && process == GetCurrentProcessId();
}

std::string X11WindowsProgramName()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "tovalin";
    std::string_view whole(path, static_cast<std::size_t>(length));
    const auto slash = whole.rfind('/');
    return std::string(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
}

} // namespace

X11Windows::X11Windows(X11Desktop& desktop)
    : m_desktop(desktop)
{
}

X11Windows::~X11Windows() = default;

void X11Windows::Start()
{
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    m_shape = shape != nullptr && shape->present != 0;
    m_argbVisual = X11WindowsFindArgbVisual(m_desktop.Screen());
    // Interned now, on the event thread, so that the first window costs no
    // round trip per atom.
    for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_CHANGE_STATE", "UTF8_STRING",
             "_NET_WM_NAME", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
             "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
             "_NET_WM_ICON", "_MOTIF_WM_HINTS", "WM_CLIENT_MACHINE", "_NET_WM_WINDOW_OPACITY", "_NET_WM_USER_TIME" })
        m_desktop.Atom(name);
    AddWindowDestroyedObserver(&X11Windows::OnWindowDestroyed);
}

X11Windows::Hints X11Windows::HintsFor(DWORD style, DWORD exStyle, const OwnerHints& owner, std::u16string_view className)
{
    Hints hints;
    const bool menu = className == u"#32768";
    const bool toolTip = className == u"tooltips_class32";
    const bool popup = (style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION;
    // A caption-less popup is a flyout, menu or tip: the window manager must
    // neither frame nor place it. One shown in the taskbar is a real window.
    // A window manager keeps every window it manages below the override-
    // redirect ones, so a window owned by one would open beneath its owner:
    // it stays unmanaged too, and this client stacks it above its owner.
    hints.overrideRedirect = menu || toolTip || (popup && (exStyle & WS_EX_APPWINDOW) == 0) || owner.unmanaged;
    if (menu)
        hints.type = "POPUP_MENU";
    else if (toolTip)
        hints.type = "TOOLTIP";
    else if ((exStyle & WS_EX_TOOLWINDOW) != 0)
        hints.type = "UTILITY";
    else if ((exStyle & WS_EX_DLGMODALFRAME) != 0 || className == u"#32770")
        hints.type = "DIALOG";
    hints.above = (exStyle & WS_EX_TOPMOST) != 0 || owner.topmost;
    hints.skipTaskbar
        = (exStyle & WS_EX_APPWINDOW) == 0 && ((exStyle & WS_EX_TOOLWINDOW) != 0 || owner.owned);
    hints.takesFocus = (exStyle & WS_EX_NOACTIVATE) == 0;
    hints.maximized = (style & WS_MAXIMIZE) != 0;
    hints.clickThrough = (exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT);
    return hints;
}

X11Windows::OwnerHints X11Windows::OwnerHintsLocked(const Snapshot& snapshot) const
{
    OwnerHints owner;
    owner.owned = snapshot.owner != nullptr;
    owner.topmost = snapshot.ownerTopmost;
    if (const auto found = m_windows.find(snapshot.owner); owner.owned && found != m_windows.end())
        owner.unmanaged = found->second.overrideRedirect;
    return owner;
}

std::optional<X11Windows::Record> X11Windows::Find(HWND window) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_windows.find(window);
    if (found == m_windows.end())
        return std::nullopt;
    return found->second.record;
}

HWND X11Windows::WindowOf(xcb_window_t xWindow) const
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_byXWindow.find(xWindow); found != m_byXWindow.end())
        return found->second;
    const auto input = m_byInputWindow.find(xWindow);
    return input != m_byInputWindow.end() ? input->second : nullptr;
}

// The layer window behind one of the X windows that show windows: the window
// manager's and other clients' requests are for these, never for input windows.
HWND X11Windows::ShownWindowOf(xcb_window_t xWindow) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_byXWindow.find(xWindow);
    return found != m_byXWindow.end() ? found->second : nullptr;
}

void DesktopBridge::WindowChanged(HWND window)
{
    if (X11Desktop* desktop = X11Desktop::Instance()) {
        desktop->Windows().Changed(window);
        desktop->Accessibility().WindowsChanged();
    }
}

void X11Windows::Changed(HWND window)
{
    if (window == nullptr)
        return;
    std::lock_guard changing(m_changeMutex);
    const Snapshot snapshot = X11WindowsTakeSnapshot(window);
    // A window is mapped only once it may take the clicks the server sends
    // to it: a framework window stays cloaked until its first frame is drawn.
    const bool visible = (snapshot.style & WS_VISIBLE) != 0 && !snapshot.cloaked;
    // Icons are read through GDI, which is not called under this area's lock.
    std::optional<std::vector<std::uint32_t>> icons;
    if (snapshot.exists && snapshot.ownTopLevel) {
        bool iconsChanged = false;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_windows.find(window);
            // A new X window (first shown, or remade for another depth) needs them too.
            iconsChanged = found == m_windows.end() ? visible
                                                    : !found->second.iconsWritten
                    || found->second.bigIcon != snapshot.bigIcon || found->second.smallIcon != snapshot.smallIcon
                    || found->second.record.layered != ((snapshot.exStyle & WS_EX_LAYERED) != 0);
        }
        if (iconsChanged)
            icons = X11WindowIconData({ snapshot.smallIcon, snapshot.bigIcon });
    }
    std::unique_lock lock(m_mutex);
    auto found = m_windows.find(window);
    if (!snapshot.exists || !snapshot.ownTopLevel) {
        if (found != m_windows.end())
            DestroyLocked(window);
        m_desktop.Flush();
        return;
    }
    // The depth of an X window is fixed: a window that gains or loses
    // WS_EX_LAYERED gets a new one.
    if (found != m_windows.end() && m_argbVisual != 0
        && found->second.record.layered != ((snapshot.exStyle & WS_EX_LAYERED) != 0)) {
        DestroyLocked(window);
        found = m_windows.end();
    }
    if (found == m_windows.end()) {
        if (!visible)
            return;
        Tracked created;
        CreateLocked(window, created, snapshot);
        m_byXWindow.emplace(created.record.xWindow, window);
        found = m_windows.emplace(window, std::move(created)).first;
        // Windows it owns that were shown first name it now.
        for (auto& [handle, other] : m_windows) {
            if (other.owner == window && other.ownerX != found->second.record.xWindow) {
                other.ownerX = found->second.record.xWindow;
                xcb_change_property(m_desktop.Connection(), XCB_PROP_MODE_REPLACE, other.record.xWindow,
                    XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &other.ownerX);
            }
        }
    }
    Tracked& tracked = found->second;
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_window_t xWindow = tracked.record.xWindow;

    HWND owner = snapshot.owner;
    xcb_window_t ownerX = XCB_NONE;
    if (owner != nullptr) {
        if (auto ownerFound = m_windows.find(owner); ownerFound != m_windows.end())
            ownerX = ownerFound->second.record.xWindow;
    }
    const Hints hints = HintsFor(snapshot.style, snapshot.exStyle, OwnerHintsLocked(snapshot), snapshot.className);
    // Override-redirect is read when the window is mapped: a change takes an
    // unmap and a map.
    if (hints.overrideRedirect != tracked.overrideRedirect) {
        if (tracked.mapped) {
            UnmapLocked(tracked);
            tracked.mapped = false;
        }
        const std::uint32_t value = hints.overrideRedirect ? 1 : 0;
        xcb_change_window_attributes(connection, xWindow, XCB_CW_OVERRIDE_REDIRECT, &value);
        tracked.overrideRedirect = hints.overrideRedirect;
        tracked.hintsWritten = false;
    }
    // Showing and hiding alone change no hint.
    if (!tracked.hintsWritten || ((tracked.style ^ snapshot.style) & ~WS_VISIBLE) != 0
        || tracked.exStyle != snapshot.exStyle
        || tracked.owner != owner || tracked.ownerX != ownerX) {
        tracked.owner = owner;
        tracked.ownerX = ownerX;
        WriteHintsLocked(tracked, snapshot, hints);
    }
    if (!tracked.titleWritten || tracked.title != snapshot.title)
        WriteTitleLocked(tracked, snapshot);
    if (icons)
        WriteIconsLocked(tracked, snapshot, *icons);
    if (hints.clickThrough != tracked.clickThrough)
        SetClickThroughLocked(tracked, hints.clickThrough);
    if (snapshot.opacity != tracked.opacity)
        WriteOpacityLocked(tracked, snapshot.opacity);

    const bool minimized = (snapshot.style & WS_MINIMIZE) != 0;
    // A minimized window sits off every monitor in the layer; on X it keeps
    // its place and is iconified.
    if (!minimized) {
        const RECT shown = X11WindowsShownRect(snapshot);
        tracked.margins = X11WindowsMargins(snapshot);
        tracked.record.shown = snapshot.client;
        // A window of fixed size that the layer resizes keeps the new size.
        if (tracked.fixedSize
            && (tracked.hintedWidth != X11WindowsExtent(shown.right - shown.left)
                || tracked.hintedHeight != X11WindowsExtent(shown.bottom - shown.top)))
            WriteSizeHintsLocked(tracked, snapshot);
        PlaceLocked(tracked, shown);
    }
    ShowLocked(tracked, visible, minimized, snapshot.foreground || m_focusWanted == window);
    UpdateInputWindowLocked(tracked);
    bool askWindowManager = false;
    if (m_focusWanted == window && tracked.xMapped && !tracked.iconic) {
        m_focusWanted = nullptr;
        if (!OursToFocusLocked(tracked))
            askWindowManager = true;
        else if (snapshot.foreground)
            FocusLocked(tracked.record.xWindow);
    }
    m_desktop.Flush();
    if (!askWindowManager)
        return;
    // A window manager drops an activation asked for before the window was
    // mapped: asked again now, after the map request. Nothing was activated
    // since; the window manager's fallback focus meanwhile (the focused menu
    // closing) is no reason to give up, and its focus-stealing rules turn the
    // request down if the user has clicked elsewhere since.
    lock.unlock();
    m_desktop.ForeignWindows().Activate(window);
}

void X11Windows::NoteActivation()
{
    std::lock_guard lock(m_mutex);
    NoteProgramActivationLocked();
}

bool X11Windows::TakeFocus(HWND window, bool managed)
{
    std::lock_guard lock(m_mutex);
    NoteProgramActivationLocked();
    m_managed = managed;
    m_focusWanted = nullptr;
    const auto found = m_windows.find(window);
    // Not shown yet (a framework window stays cloaked until its first frame).
    if (found == m_windows.end() || !found->second.xMapped || found->second.iconic) {
        m_focusWanted = window;
        return found != m_windows.end() && OursToFocusLocked(found->second);
    }
    if (!OursToFocusLocked(found->second)) {
        ReturnFocusLocked();
        return false;
    }
    FocusLocked(found->second.record.xWindow);
    m_desktop.Flush();
    return true;
}

void X11Windows::ReturnFocus()
{
    std::lock_guard lock(m_mutex);
    m_focusWanted = nullptr;
    ReturnFocusLocked();
    m_desktop.Flush();
}

bool X11Windows::WindowManagerRunning()
{
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_atom_t check = m_desktop.Atom("_NET_SUPPORTING_WM_CHECK");
    const auto checkWindow = [&](xcb_window_t on) -> xcb_window_t {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t named = XCB_NONE;
        if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32
            && xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&named, xcb_get_property_value(reply), sizeof(named));
        std::free(reply);
        return named;
    };
    // A window manager that ended leaves the root's property naming a window
    // that is gone (or another client's that does not name itself).
    const xcb_window_t named = checkWindow(m_desktop.Root());
    return named != XCB_NONE && checkWindow(named) == named;
}

// Whether this client gives the window the focus itself: no window manager
// does for an override-redirect window, nor for any while none runs.
bool X11Windows::OursToFocusLocked(const Tracked& tracked) const
{
    return tracked.overrideRedirect || !m_managed;
}

// Whether the focus is on one of this client's windows that it focused itself.
bool X11Windows::HoldsFocusLocked(xcb_window_t focus) const
{
    const auto byX = m_byXWindow.find(focus);
    if (byX == m_byXWindow.end())
        return false;
    const auto found = m_windows.find(byX->second);
    return found != m_windows.end() && OursToFocusLocked(found->second);
}

void X11Windows::FocusLocked(xcb_window_t xWindow)
{
    const std::optional<xcb_get_input_focus_reply_t> focus = InputFocusLocked();
    // Moving between this client's own windows keeps the first place.
    if (focus && !HoldsFocusLocked(focus->focus)) {
        m_focusBefore = focus->focus;
        m_focusBeforeRevert = focus->revert_to;
    }
    xcb_connection_t* connection = m_desktop.Connection();
    // The request comes from the program, not from an event of its own, and
    // must not lose to an older focus change: CurrentTime.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xWindow, XCB_CURRENT_TIME);
}

void X11Windows::ReturnFocusLocked()
{
    if (!m_focusBefore)
        return;
    xcb_window_t before = *m_focusBefore;
    std::uint8_t revert = m_focusBeforeRevert;
    m_focusBefore.reset();
    xcb_connection_t* connection = m_desktop.Connection();
    const std::optional<xcb_get_input_focus_reply_t> focus = InputFocusLocked();
    // The user (or the window manager) moved the focus on since: it stays.
    const bool held = focus && HoldsFocusLocked(focus->focus);
    if (!held)
        return;
    if (before != XCB_NONE && before != XCB_INPUT_FOCUS_POINTER_ROOT) {
        // A window no longer shown cannot take the focus: the keys go where
        // the pointer is, as where nobody gives out the focus.
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, before), nullptr);
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) {
            before = XCB_INPUT_FOCUS_POINTER_ROOT;
            revert = XCB_INPUT_FOCUS_POINTER_ROOT;
        }
    }
    xcb_set_input_focus(connection, revert, before, XCB_CURRENT_TIME);
}

void X11Windows::FollowCompositor()
{
    std::lock_guard lock(m_mutex);
    for (auto& [window, tracked] : m_windows)
        UpdateInputWindowLocked(tracked);
    m_desktop.Flush();
}

// Hidden: withdrawn. Minimized: iconic, asked of the window manager. Shown:
// mapped, which also restores an iconified window (ICCCM).
void X11Windows::ShowLocked(Tracked& tracked, bool visible, bool minimized, bool activated)
{
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_window_t xWindow = tracked.record.xWindow;
    if (!visible) {
        if (tracked.mapped) {
            tracked.refocusOnMap = OursToFocusLocked(tracked) && [&] {
                const std::optional<xcb_get_input_focus_reply_t> focus = InputFocusLocked();
                return focus && focus->focus == xWindow;
            }();
            UnmapLocked(tracked);
            // ICCCM: a synthetic UnmapNotify to the root withdraws the window
            // also where the window manager had iconified it.
            xcb_unmap_notify_event_t withdraw {};
            withdraw.response_type = XCB_UNMAP_NOTIFY;
            withdraw.event = m_desktop.Root();
            withdraw.window = xWindow;
            xcb_send_event(connection, 0, m_desktop.Root(),
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&withdraw));
        }
        tracked.mapped = false;
        tracked.iconic = false;
    } else if (minimized) {
        if (!tracked.mapped) {
            // Mapped in the iconic state: WM_HINTS said so when written.
            MapLocked(tracked);
            tracked.mapped = true;
            tracked.iconic = true;
        } else if (!tracked.iconic) {
            xcb_client_message_event_t change {};
            change.response_type = XCB_CLIENT_MESSAGE;
            change.format = 32;
            change.window = xWindow;
            change.type = m_desktop.Atom("WM_CHANGE_STATE");
            change.data.data32[0] = X11WindowsIconicState;
            xcb_send_event(connection, 0, m_desktop.Root(),
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&change));
            tracked.iconic = true;
        }
    } else if (!tracked.mapped || tracked.iconic) {
        // A window shown without activation must not take the keys from the window in front: a window
        // manager focuses a new window unless its user time says no input made it (EWMH). One the program
        // activates, also just before its map, was asked for by the user's latest input: that input's time
        // lets the window manager's focus-stealing rules weigh it against the focused window's. Before any
        // input it is left to the window manager's own rules and the activation request that follows.
        if (!tracked.overrideRedirect) {
            const xcb_atom_t userTime = m_desktop.Atom("_NET_WM_USER_TIME");
            const std::uint32_t inputTime = activated ? m_desktop.ForeignWindows().LastInputTime() : 0;
            if (activated && inputTime == XCB_CURRENT_TIME) {
                xcb_delete_property(connection, xWindow, userTime);
            } else {
                xcb_change_property(
                    connection, XCB_PROP_MODE_REPLACE, xWindow, userTime, XCB_ATOM_CARDINAL, 32, 1, &inputTime);
            }
        }
        // Windows puts a window it shows above its owner. A window manager
        // keeps that order for the windows it manages; an unmanaged one is
        // this client's to stack, and nothing else would lift it above the
        // owner and the other unmanaged windows shown since it was made.
        if (tracked.overrideRedirect && tracked.ownerX != XCB_NONE)
            RaiseLocked(tracked);
        // Mapping an iconified window is how a client restores it.
        MapLocked(tracked);
        tracked.mapped = true;
        tracked.iconic = false;
        // Nobody else gives the focus to a window this client focuses itself (a menu): shown as the foreground,
        // it takes the keys as it maps, from another program too, as a menu does while it shows.
        if (activated && OursToFocusLocked(tracked)) {
            tracked.refocusOnMap = false;
            NoteProgramActivationLocked();
            FocusLocked(xWindow);
        }
        // Hiding the focused window reverted the server's focus to the root, and keys typed until the program
        // activates the window again would be lost: with nobody else focused meanwhile, it takes the focus back
        // with its map.
        if (std::exchange(tracked.refocusOnMap, false) && OursToFocusLocked(tracked)) {
            const std::optional<xcb_get_input_focus_reply_t> reply = InputFocusLocked();
            const xcb_window_t focus = reply ? reply->focus : static_cast<xcb_window_t>(XCB_NONE);
            if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == m_desktop.Root())
                FocusLocked(xWindow);
        }
    }
}

std::optional<xcb_get_input_focus_reply_t> X11Windows::InputFocusLocked() const
{
    xcb_connection_t* connection = m_desktop.Connection();
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (reply == nullptr)
        return std::nullopt;
    const xcb_get_input_focus_reply_t focus = *reply;
    std::free(reply);
    return focus;
}

void X11Windows::CreateLocked(HWND window, Tracked& tracked, const Snapshot& snapshot)
{
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_screen_t& screen = m_desktop.Screen();
    tracked.record.window = window;
    tracked.record.layered = (snapshot.exStyle & WS_EX_LAYERED) != 0 && m_argbVisual != 0;
    tracked.record.visual = tracked.record.layered ? m_argbVisual : screen.root_visual;
    tracked.record.depth = tracked.record.layered ? 32 : screen.root_depth;
    tracked.colormap = screen.default_colormap;
    if (tracked.record.layered) {
        // A visual other than the root's needs a colormap of its own.
        tracked.colormap = xcb_generate_id(connection);
        xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, tracked.colormap, m_desktop.Root(), m_argbVisual);
    }
    tracked.record.xWindow = xcb_generate_id(connection);
    tracked.parent = m_desktop.Root();
    const Hints hints = HintsFor(snapshot.style, snapshot.exStyle, OwnerHintsLocked(snapshot), snapshot.className);
    tracked.overrideRedirect = hints.overrideRedirect;
    // In value order: back pixel, border pixel, override-redirect, event mask, colormap.
    const std::uint32_t values[] = { 0, 0, hints.overrideRedirect ? 1u : 0u, X11WindowsEventMask, tracked.colormap };
    const RECT rect = X11WindowsShownRect(snapshot);
    tracked.margins = X11WindowsMargins(snapshot);
    tracked.record.shown = snapshot.client;
    xcb_create_window(connection, tracked.record.depth, tracked.record.xWindow, m_desktop.Root(),
        X11WindowsCoordinate(rect.left), X11WindowsCoordinate(rect.top), X11WindowsExtent(rect.right - rect.left),
        X11WindowsExtent(rect.bottom - rect.top), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, tracked.record.visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
        values);
    m_desktop.Pointer().SelectWindowInput(tracked.record.xWindow);
    tracked.xRect = rect;

    static const std::string program = X11WindowsProgramName();
    std::string className = X11WindowsBoundedUtf8(snapshot.className);
    // WM_CLASS: the instance name (the window class) and the class (the
    // program), which desktops group windows and launchers by.
    std::string wmClass = className;
    wmClass.push_back('\0');
    wmClass += program;
    wmClass.push_back('\0');
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tracked.record.xWindow, XCB_ATOM_WM_CLASS,
        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tracked.record.xWindow, m_desktop.Atom("_NET_WM_PID"),
        XCB_ATOM_CARDINAL, 32, 1, &pid);
    char host[256] {};
    if (gethostname(host, sizeof(host) - 1) == 0) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tracked.record.xWindow,
            m_desktop.Atom("WM_CLIENT_MACHINE"), XCB_ATOM_STRING, 8,
            static_cast<std::uint32_t>(std::strlen(host)), host);
    }
    const xcb_atom_t protocols[] = { m_desktop.Atom("WM_DELETE_WINDOW"), m_desktop.Atom("WM_TAKE_FOCUS") };
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tracked.record.xWindow, m_desktop.Atom("WM_PROTOCOLS"),
        XCB_ATOM_ATOM, 32, hints.takesFocus ? 2 : 1, protocols);
    m_desktop.DragDrop().MarkAware(tracked.record.xWindow);
}

void X11Windows::WriteHintsLocked(Tracked& tracked, const Snapshot& snapshot, const Hints& hints)
{
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_window_t xWindow = tracked.record.xWindow;
    tracked.style = snapshot.style;
    tracked.exStyle = snapshot.exStyle;
    tracked.hintsWritten = true;

    const xcb_atom_t type = m_desktop.Atom(std::string("_NET_WM_WINDOW_TYPE_") + hints.type);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, m_desktop.Atom("_NET_WM_WINDOW_TYPE"),
        XCB_ATOM_ATOM, 32, 1, &type);
    if (tracked.ownerX != XCB_NONE) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
            32, 1, &tracked.ownerX);
    } else {
        xcb_delete_property(connection, xWindow, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    const xcb_atom_t protocols[] = { m_desktop.Atom("WM_DELETE_WINDOW"), m_desktop.Atom("WM_TAKE_FOCUS") };
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, m_desktop.Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM,
        32, hints.takesFocus ? 2 : 1, protocols);

    // WM_HINTS: input, and the state the window maps in.
    std::uint32_t wmHints[9] {};
    wmHints[0] = X11WindowsInputHint | X11WindowsStateHint;
    wmHints[1] = hints.takesFocus ? 1 : 0;
    wmHints[2] = (snapshot.style & WS_MINIMIZE) != 0 ? X11WindowsIconicState : X11WindowsNormalState;
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, xWindow, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);

    WriteSizeHintsLocked(tracked, snapshot);

    // The layer draws every frame (or the program draws its own): the window
    // manager adds none.
    const std::uint32_t motif[5] = { X11WindowsMotifDecorations, 0, 0, 0, 0 };
    const xcb_atom_t motifAtom = m_desktop.Atom("_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, motifAtom, motifAtom, 32, 5, motif);

    if (!tracked.mapped) {
        std::vector<xcb_atom_t> states;
        if (hints.above)
            states.push_back(m_desktop.Atom("_NET_WM_STATE_ABOVE"));
        if (hints.skipTaskbar)
            states.push_back(m_desktop.Atom("_NET_WM_STATE_SKIP_TASKBAR"));
        if (hints.maximized) {
            states.push_back(m_desktop.Atom("_NET_WM_STATE_MAXIMIZED_VERT"));
            states.push_back(m_desktop.Atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, m_desktop.Atom("_NET_WM_STATE"),
            XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(states.size()), states.data());
    } else {
        // Once mapped, the window manager owns _NET_WM_STATE: ask it for
        // what changed.
        if (hints.above != tracked.states.above)
            SetStateLocked(tracked, "_NET_WM_STATE_ABOVE", hints.above);
        if (hints.skipTaskbar != tracked.states.skipTaskbar)
            SetStateLocked(tracked, "_NET_WM_STATE_SKIP_TASKBAR", hints.skipTaskbar);
        if (hints.maximized != tracked.states.maximized) {
            SetStateLocked(tracked, "_NET_WM_STATE_MAXIMIZED_VERT", hints.maximized);
            SetStateLocked(tracked, "_NET_WM_STATE_MAXIMIZED_HORZ", hints.maximized);
        }
    }
    tracked.states = hints;
}

void X11Windows::WriteSizeHintsLocked(Tracked& tracked, const Snapshot& snapshot)
{
    // WM_NORMAL_HINTS: the layer places its windows itself; one without a
    // sizing border keeps its size.
    const RECT shown = X11WindowsShownRect(snapshot);
    const std::uint32_t width = X11WindowsExtent(shown.right - shown.left);
    const std::uint32_t height = X11WindowsExtent(shown.bottom - shown.top);
    std::uint32_t sizeHints[18] {};
    sizeHints[0] = X11WindowsUSPosition | X11WindowsUSSize;
    tracked.fixedSize = (snapshot.style & WS_THICKFRAME) == 0;
    if (tracked.fixedSize) {
        sizeHints[0] |= X11WindowsPMinSize | X11WindowsPMaxSize;
        sizeHints[5] = width;
        sizeHints[6] = height;
        sizeHints[7] = width;
        sizeHints[8] = height;
    }
    tracked.hintedWidth = width;
    tracked.hintedHeight = height;
    xcb_change_property(m_desktop.Connection(), XCB_PROP_MODE_REPLACE, tracked.record.xWindow,
        XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
}

void X11Windows::SetStateLocked(Tracked& tracked, const char* state, bool on)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = tracked.record.xWindow;
    message.type = m_desktop.Atom("_NET_WM_STATE");
    message.data.data32[0] = on ? 1 : 0;
    message.data.data32[1] = m_desktop.Atom(state);
    message.data.data32[3] = 1; // from an application
    xcb_send_event(m_desktop.Connection(), 0, m_desktop.Root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
}

void X11Windows::WriteTitleLocked(Tracked& tracked, const Snapshot& snapshot)
{
    xcb_connection_t* connection = m_desktop.Connection();
    tracked.title = snapshot.title;
    tracked.titleWritten = true;
    const std::string title = X11WindowsBoundedUtf8(snapshot.title);
    const xcb_atom_t utf8 = m_desktop.Atom("UTF8_STRING");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tracked.record.xWindow, m_desktop.Atom("_NET_WM_NAME"),
        utf8, 8, static_cast<std::uint32_t>(title.size()), title.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tracked.record.xWindow, XCB_ATOM_WM_NAME, utf8, 8,
        static_cast<std::uint32_t>(title.size()), title.data());
}

void X11Windows::WriteIconsLocked(Tracked& tracked, const Snapshot& snapshot, const std::vector<std::uint32_t>& data)
{
    tracked.bigIcon = snapshot.bigIcon;
    tracked.smallIcon = snapshot.smallIcon;
    tracked.iconsWritten = true;
    const xcb_atom_t atom = m_desktop.Atom("_NET_WM_ICON");
    // Icons are at most 256 pixels a side, yet two of them may pass what a
    // server without BIG-REQUESTS takes in one request (which would close the
    // connection): whole icons are left out from the end until the rest fits.
    const std::size_t limit = xcb_get_maximum_request_length(m_desktop.Connection()) - 8;
    std::size_t fits = 0;
    for (std::size_t at = 0; at + 2 <= data.size();) {
        const std::size_t next = at + 2 + static_cast<std::size_t>(data[at]) * data[at + 1];
        if (next > limit || next > data.size())
            break;
        fits = next;
        at = next;
    }
    if (fits == 0) {
        xcb_delete_property(m_desktop.Connection(), tracked.record.xWindow, atom);
        return;
    }
    xcb_change_property(m_desktop.Connection(), XCB_PROP_MODE_REPLACE, tracked.record.xWindow, atom,
        XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(fits), data.data());
}

void X11Windows::MapLocked(Tracked& tracked)
{
    xcb_map_window(m_desktop.Connection(), tracked.record.xWindow);
    // Mapping a mapped window makes no MapNotify.
    if (!tracked.xMapped)
        ++tracked.pendingMaps;
    tracked.xMapped = true;
}

void X11Windows::UnmapLocked(Tracked& tracked)
{
    xcb_unmap_window(m_desktop.Connection(), tracked.record.xWindow);
    if (tracked.xMapped)
        ++tracked.pendingUnmaps;
    tracked.xMapped = false;
}

void X11Windows::PlaceLocked(Tracked& tracked, const RECT& rect)
{
    if (X11WindowsSameRect(rect, tracked.xRect))
        return;
    const std::uint32_t values[] = {
        static_cast<std::uint32_t>(static_cast<std::int32_t>(X11WindowsCoordinate(rect.left))),
        static_cast<std::uint32_t>(static_cast<std::int32_t>(X11WindowsCoordinate(rect.top))),
        X11WindowsExtent(rect.right - rect.left),
        X11WindowsExtent(rect.bottom - rect.top),
    };
    xcb_configure_window(m_desktop.Connection(), tracked.record.xWindow,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    tracked.xRect = rect;
    if (tracked.pendingRects.size() >= X11WindowsPendingLimit)
        tracked.pendingRects.pop_front();
    tracked.pendingRects.push_back(rect);
    PlaceInputWindowLocked(tracked);
}

// The window where X gives it input: mapped, not click-through, and shaped
// to what it shows (no compositing manager), which X would clip input to.
void X11Windows::UpdateInputWindowLocked(Tracked& tracked)
{
    const bool wanted = tracked.record.layered && tracked.xMapped && !tracked.iconic && !tracked.clickThrough
        && !m_desktop.Presenter().CompositorRunning();
    if (wanted == tracked.inputMapped)
        return;
    xcb_connection_t* connection = m_desktop.Connection();
    tracked.inputMapped = wanted;
    if (!wanted) {
        xcb_unmap_window(connection, tracked.record.inputWindow);
        return;
    }
    if (tracked.record.inputWindow == XCB_NONE) {
        const xcb_window_t input = xcb_generate_id(connection);
        // Override-redirect: no window manager frames, places or lists it.
        // Keys: where nobody gives out the focus (PointerRoot) they go to the
        // window under the pointer, which is this one.
        const std::uint32_t values[] = { 1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE };
        const RECT& rect = tracked.xRect;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, input, m_desktop.Root(), X11WindowsCoordinate(rect.left),
            X11WindowsCoordinate(rect.top), X11WindowsExtent(rect.right - rect.left),
            X11WindowsExtent(rect.bottom - rect.top), 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
            XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        m_desktop.Pointer().SelectWindowInput(input);
        tracked.record.inputWindow = input;
        m_byInputWindow.emplace(input, tracked.record.window);
    }
    // Stacked before it is mapped, so that it never covers another window.
    StackInputWindowLocked(tracked);
    xcb_map_window(connection, tracked.record.inputWindow);
}

void X11Windows::PlaceInputWindowLocked(const Tracked& tracked)
{
    if (tracked.record.inputWindow == XCB_NONE)
        return;
    const RECT& rect = tracked.xRect;
    const std::uint32_t values[] = {
        static_cast<std::uint32_t>(static_cast<std::int32_t>(X11WindowsCoordinate(rect.left))),
        static_cast<std::uint32_t>(static_cast<std::int32_t>(X11WindowsCoordinate(rect.top))),
        X11WindowsExtent(rect.right - rect.left),
        X11WindowsExtent(rect.bottom - rect.top),
    };
    xcb_configure_window(m_desktop.Connection(), tracked.record.inputWindow,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
}

void X11Windows::StackInputWindowLocked(const Tracked& tracked)
{
    // Only a sibling can be stacked against: the window itself while the
    // root holds it, else the frame holding it, once known.
    const xcb_window_t anchor = tracked.parent == m_desktop.Root() ? tracked.record.xWindow : tracked.frame;
    if (tracked.record.inputWindow == XCB_NONE || anchor == XCB_NONE)
        return;
    const std::uint32_t values[] = { anchor, XCB_STACK_MODE_ABOVE };
    xcb_configure_window(m_desktop.Connection(), tracked.record.inputWindow,
        XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
}

void X11Windows::RaiseLocked(const Tracked& tracked)
{
    const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_desktop.Connection(), tracked.record.xWindow, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    StackInputWindowLocked(tracked);
}

void X11Windows::WriteOpacityLocked(Tracked& tracked, BYTE opacity)
{
    // A compositing manager applies _NET_WM_WINDOW_OPACITY (0xFFFFFFFF opaque);
    // without one the window shows opaque.
    tracked.opacity = opacity;
    const xcb_atom_t atom = m_desktop.Atom("_NET_WM_WINDOW_OPACITY");
    if (opacity == 255) {
        xcb_delete_property(m_desktop.Connection(), tracked.record.xWindow, atom);
        return;
    }
    const std::uint32_t value = static_cast<std::uint32_t>(opacity) * 0x01010101u;
    xcb_change_property(m_desktop.Connection(), XCB_PROP_MODE_REPLACE, tracked.record.xWindow, atom,
        XCB_ATOM_CARDINAL, 32, 1, &value);
}

void X11Windows::SetClickThroughLocked(Tracked& tracked, bool clickThrough)
{
    tracked.clickThrough = clickThrough;
    if (!m_shape)
        return;
    if (clickThrough) {
        xcb_shape_rectangles(m_desktop.Connection(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
            XCB_CLIP_ORDERING_UNSORTED, tracked.record.xWindow, 0, 0, 0, nullptr);
    } else {
        // No mask: the input region is the whole window again.
        xcb_shape_mask(m_desktop.Connection(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, tracked.record.xWindow, 0, 0,
            XCB_NONE);
    }
}

void X11Windows::DestroyLocked(HWND window)
{
    const auto found = m_windows.find(window);
    if (found == m_windows.end())
        return;
    xcb_connection_t* connection = m_desktop.Connection();
    xcb_destroy_window(connection, found->second.record.xWindow);
    if (found->second.record.inputWindow != XCB_NONE) {
        xcb_destroy_window(connection, found->second.record.inputWindow);
        m_byInputWindow.erase(found->second.record.inputWindow);
    }
    if (found->second.colormap != m_desktop.Screen().default_colormap)
        xcb_free_colormap(connection, found->second.colormap);
    m_byXWindow.erase(found->second.record.xWindow);
    m_windows.erase(found);
    if (m_focusWanted == window)
        m_focusWanted = nullptr;
}

bool X11Windows::ActivatedSince(std::uint32_t sequence) const
{
    std::lock_guard lock(m_activation->mutex);
    return m_activation->Older(sequence);
}

HWND X11Windows::Activating() const
{
    std::lock_guard lock(m_activation->mutex);
    return m_activation->window;
}

void X11Windows::NoteProgramActivationLocked()
{
    // A request that does nothing: its number places the activation among
    // the server's events. Sent at once, so that a focus change the user
    // makes from now on is not taken for an older one.
    const std::uint32_t sequence = xcb_no_operation(m_desktop.Connection()).sequence;
    m_desktop.Flush();
    std::lock_guard lock(m_activation->mutex);
    m_activation->activatedAt = sequence;
    m_activation->window = nullptr;
    ++m_activation->serial;
}

bool X11Windows::PendingActivation::Older(std::uint32_t sequence) const
{
    // Sequence numbers wrap: they compare by their distance.
    return activatedAt && static_cast<std::int32_t>(sequence - *activatedAt) < 0;
}

bool X11Windows::EndActivation(HWND window)
{
    std::lock_guard lock(m_activation->mutex);
    if (m_activation->window != window)
        return false;
    m_activation->window = nullptr;
    ++m_activation->serial;
    return true;
}

void X11Windows::Forget(HWND window)
{
    EndActivation(window);
    std::lock_guard lock(m_mutex);
    if (m_windows.find(window) == m_windows.end())
        return;
    DestroyLocked(window);
    m_desktop.Flush();
}

void X11Windows::OnWindowDestroyed(HWND window, DWORD)
{
    if (X11Desktop* desktop = X11Desktop::Instance()) {
        desktop->Windows().Forget(window);
        desktop->Accessibility().WindowsChanged();
    }
}

bool X11Windows::HandleEvent(const xcb_generic_event_t* event)
{
    const auto type = static_cast<std::uint8_t>(event->response_type & 0x7F);
    switch (type) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = *reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // The copy the root's substructure selection delivers is left to the
        // other areas too (stacking); the window's own copy is this area's.
        if (configure.event == m_desktop.Root()) {
            OnRootRestack(configure.window, configure.above_sibling);
            return false;
        }
        if (configure.event != configure.window || ShownWindowOf(configure.window) == nullptr)
            return false;
        OnConfigure(configure);
        return true;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto& circulate = *reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        if (circulate.event == m_desktop.Root())
            OnRootRestack(circulate.window, XCB_NONE);
        return false;
    }
    case XCB_MAP_NOTIFY: {
        const auto& map = *reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (map.event != map.window || ShownWindowOf(map.window) == nullptr)
            return false;
        OnMapChange(map.window, true);
        // Back after a hiding that took the pointer's grab from it, maybe.
        m_desktop.Pointer().WindowMapped();
        return true;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto& unmap = *reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        if (unmap.event != unmap.window || ShownWindowOf(unmap.window) == nullptr)
            return false;
        OnMapChange(unmap.window, false);
        return true;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto& reparent = *reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (reparent.event != reparent.window || ShownWindowOf(reparent.window) == nullptr)
            return false;
        OnReparent(reparent);
        return true;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
        const auto& focus = *reinterpret_cast<const xcb_focus_in_event_t*>(event);
        if (ShownWindowOf(focus.event) == nullptr)
            return false;
        OnFocus(focus, type == XCB_FOCUS_IN, event->full_sequence);
        // The keyboard area may want focus changes too.
        return false;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto& message = *reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message.type != m_desktop.Atom("WM_PROTOCOLS") || ShownWindowOf(message.window) == nullptr)
            return false;
        OnClientMessage(message);
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& destroy = *reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        return destroy.event == destroy.window && ShownWindowOf(destroy.window) != nullptr;
    }
    default:
        return false;
    }
}

void X11Windows::OnConfigure(const xcb_configure_notify_event_t& event)
{
    HWND window = nullptr;
    RECT rect {};
    {
        std::lock_guard lock(m_mutex);
        const auto byX = m_byXWindow.find(event.window);
        if (byX == m_byXWindow.end())
            return;
        window = byX->second;
        Tracked& tracked = m_windows[window];
        LONG x = event.x;
        LONG y = event.y;
        // A real event from inside a window manager's frame is relative to
        // the frame; a synthetic one (ICCCM) and one on the root are not.
        if ((event.response_type & 0x80) == 0 && tracked.parent != m_desktop.Root()) {
            xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(m_desktop.Connection(),
                xcb_translate_coordinates(m_desktop.Connection(), event.window, m_desktop.Root(), 0, 0), nullptr);
            if (reply == nullptr)
                return;
            x = reply->dst_x;
            y = reply->dst_y;
            std::free(reply);
        }
        rect = RECT { x, y, x + event.width, y + event.height };
        auto pending = std::find_if(tracked.pendingRects.begin(), tracked.pendingRects.end(),
            [&](const RECT& asked) { return X11WindowsSameRect(asked, rect); });
        if (pending != tracked.pendingRects.end()) {
            // The answer to a request of this client: no news for the layer.
            tracked.pendingRects.erase(tracked.pendingRects.begin(), pending + 1);
            return;
        }
        tracked.pendingRects.clear();
        if (X11WindowsSameRect(rect, tracked.xRect))
            return;
        // Recorded first, so that the layer's WindowChanged does not send it back.
        tracked.xRect = rect;
        // X placed the client area: the window rectangle lies around it.
        rect = RECT { rect.left - tracked.margins.left, rect.top - tracked.margins.top,
            rect.right + tracked.margins.right, rect.bottom + tracked.margins.bottom };
        PlaceInputWindowLocked(tracked);
        m_desktop.Flush();
    }
    X11WindowsRunOnWindowThread(window, [window, rect] {
        if ((GetWindowLongW(window, GWL_STYLE) & WS_MINIMIZE) != 0)
            return;
        SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
            SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void X11Windows::OnMapChange(xcb_window_t xWindow, bool mapped)
{
    HWND window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const auto byX = m_byXWindow.find(xWindow);
        if (byX == m_byXWindow.end())
            return;
        window = byX->second;
        Tracked& tracked = m_windows[window];
        // Only the window manager's doing is news: this client's own maps and
        // unmaps are already the layer's state.
        int& pending = mapped ? tracked.pendingMaps : tracked.pendingUnmaps;
        if (pending > 0) {
            --pending;
            return;
        }
        tracked.xMapped = mapped;
        bool news = false;
        if (mapped && tracked.iconic && tracked.mapped) {
            tracked.iconic = false;
            news = true;
        } else if (!mapped && tracked.mapped && !tracked.iconic && !tracked.overrideRedirect) {
            tracked.iconic = true;
            news = true;
        }
        UpdateInputWindowLocked(tracked);
        m_desktop.Flush();
        if (!news)
            return;
    }
    X11WindowsRunOnWindowThread(window, [window, mapped] {
        const bool minimized = (GetWindowLongW(window, GWL_STYLE) & WS_MINIMIZE) != 0;
        if (mapped && minimized)
            ShowWindow(window, SW_SHOWNOACTIVATE);
        else if (!mapped && !minimized)
            ShowWindow(window, SW_SHOWMINNOACTIVE);
    });
}

void X11Windows::OnReparent(const xcb_reparent_notify_event_t& event)
{
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_window_t root = m_desktop.Root();
    // The root's child holding the window is what the window manager stacks.
    xcb_window_t frame = XCB_NONE;
    xcb_window_t holder = event.parent;
    for (int depth = 0; holder != root && depth < X11WindowsFrameDepthLimit; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, holder), nullptr);
        if (tree == nullptr)
            break;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root) {
            frame = holder;
            break;
        }
        holder = parent;
    }
    std::lock_guard lock(m_mutex);
    const auto byX = m_byXWindow.find(event.window);
    if (byX == m_byXWindow.end())
        return;
    Tracked& tracked = m_windows[byX->second];
    tracked.parent = event.parent;
    tracked.frame = frame;
    if (tracked.inputMapped) {
        StackInputWindowLocked(tracked);
        m_desktop.Flush();
    }
}

// A window of the root's changed its place in the stack: an input window
// goes back directly above its window when that window (or its frame) moved,
// or when another window came between them.
void X11Windows::OnRootRestack(xcb_window_t window, xcb_window_t below)
{
    std::lock_guard lock(m_mutex);
    // An input window's own restacking is the answer to this client's request.
    if (m_byInputWindow.contains(window))
        return;
    bool restacked = false;
    for (const auto& [handle, tracked] : m_windows) {
        if (!tracked.inputMapped)
            continue;
        const xcb_window_t anchor = tracked.parent == m_desktop.Root() ? tracked.record.xWindow : tracked.frame;
        if (anchor == XCB_NONE || (window != anchor && below != anchor))
            continue;
        StackInputWindowLocked(tracked);
        restacked = true;
    }
    if (restacked)
        m_desktop.Flush();
}

void X11Windows::OnFocus(const xcb_focus_in_event_t& event, bool in, std::uint32_t sequence)
{
    // Focus moving inside the window, or the pointer's share of it, changes
    // nothing the layer sees; nor do the grabs of a window manager's key
    // bindings.
    if (event.detail == XCB_NOTIFY_DETAIL_INFERIOR || event.detail == XCB_NOTIFY_DETAIL_POINTER
        || event.mode == XCB_NOTIFY_MODE_GRAB || event.mode == XCB_NOTIFY_MODE_UNGRAB)
        return;
    const HWND window = ShownWindowOf(event.event);
    if (window == nullptr)
        return;
    {
        // The server made this change before the program activated a window
        // (the event thread may read it well after, on a loaded machine):
        // the program's choice stands, a menu it opened stays open.
        std::lock_guard lock(m_activation->mutex);
        if (m_activation->Older(sequence))
            return;
    }
    if (in) {
        // Keys typed from now on are the window's, though its thread may
        // take a while to activate it: they wait in its queue behind the
        // activation rather than go to the window in front before.
        std::uint64_t serial = 0;
        {
            std::lock_guard lock(m_activation->mutex);
            m_activation->window = window;
            serial = ++m_activation->serial;
        }
        const HWND before = GetForegroundWindow();
        X11WindowsRunOnWindowThread(window, [window, activation = m_activation, serial, before] {
            // The focus moved on before the thread looked (another FocusIn
            // activates where it went), the program activated a window since,
            // or the thread has hidden the window since: either way it is not
            // activated any more.
            {
                std::lock_guard lock(activation->mutex);
                if (activation->serial != serial)
                    return;
            }
            // Nor when the process activated another window of its own since
            // (a menu it opened): taking that back would close it.
            const HWND foreground = GetForegroundWindow();
            const bool ownSince = foreground != before && X11WindowsOwnWindow(foreground);
            if (foreground != window && !ownSince && IsWindowVisible(window))
                Testing::SetForegroundWindowAsUser(window);
            std::lock_guard lock(activation->mutex);
            if (activation->serial == serial)
                activation->window = nullptr;
        });
        return;
    }
    // Its activation, when still to come, will not be carried out: the
    // window in front before it is the one to deactivate.
    const bool activationDropped = EndActivation(window);
    // Focus passing to another window of this process arrives as FocusIn
    // there: the layer then moves activation in one step, without the
    // application seeming to lose it in between.
    xcb_connection_t* connection = m_desktop.Connection();
    xcb_get_input_focus_reply_t* focus
        = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focused = focus != nullptr ? focus->focus : static_cast<xcb_window_t>(XCB_NONE);
    std::free(focus);
    if (focused != event.event && ShownWindowOf(focused) != nullptr)
        return;
    X11WindowsRunOnWindowThread(window, [window, activationDropped, activation = m_activation, sequence] {
        // Nor when the program activated a window since the focus left.
        {
            std::lock_guard lock(activation->mutex);
            if (activation->Older(sequence))
                return;
        }
        const HWND foreground = GetForegroundWindow();
        if (foreground == window || (activationDropped && X11WindowsOwnWindow(foreground)))
            Testing::SetForegroundWindowAsUser(nullptr);
    });
}

void X11Windows::OnClientMessage(const xcb_client_message_event_t& event)
{
    if (event.format != 32)
        return;
    const HWND window = ShownWindowOf(event.window);
    if (window == nullptr)
        return;
    const xcb_atom_t protocol = event.data.data32[0];
    if (protocol == m_desktop.Atom("WM_DELETE_WINDOW")) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    if (protocol == m_desktop.Atom("WM_TAKE_FOCUS")) {
        if ((GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0 || !IsWindowEnabled(window))
            return;
        xcb_set_input_focus(m_desktop.Connection(), XCB_INPUT_FOCUS_PARENT, event.window, event.data.data32[1]);
        m_desktop.Flush();
    }
}

} // namespace Win32Compat::Internal
