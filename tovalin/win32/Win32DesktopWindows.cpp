/*
 * Answers questions about the desktop's top-level windows with live Win32 queries and can hand the
 * foreground back to a window captured earlier. Listing and point lookup take the window handles
 * front to back, filter out what a user would not see as a window, and describe the rest by the
 * displays they overlap. Capture checks a window, sets a destroy hook and puts the target in a
 * list belonging to the calling thread. That thread must pump messages, because the hook reports
 * through its queue, and must also be the one that activates the target. The window lists are read
 * afresh on each call; the shared state is the target lists and the mutex around their links.
 */
#include "tovalin/win32/Win32DesktopWindows.h"

#include "tovalin/win32/PixelOffsetToDips.h"
#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32DisplayService.h"
#include "tovalin/win32/WindowIdentity.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr std::int32_t DesktopStatusDone = 0;
// The request made sense but the desktop's present state rules it out: there is no foreground
// window, the target is hidden, minimized or gone, or the caller's own window is not in front.
constexpr std::int32_t DesktopStatusNotNow = 3;
// The identity text did not parse, or names a null handle. Activate also answers this for a window
// that is not a live top-level window of the calling thread.
constexpr std::int32_t DesktopStatusInvalidIdentity = 4;
// Windows itself refused: the destroy hook could not be set, or SetForegroundWindow failed.
constexpr std::int32_t DesktopStatusSystemFailure = 7;

// Windows of the shell and the system that people do not think of as windows.
constexpr std::u16string_view UnlistedWindowClasses[] = {
    u"Progman",
    u"WorkerW",
    u"Shell_TrayWnd",
    u"Shell_SecondaryTrayWnd",
    u"DummyDWMListenerWindow",
    u"ThumbnailDeviceHelperWnd",
    u"PseudoConsoleWindow",
    u"XamlExplorerHostIslandWindow_WASDK",
};

// A cloaked window still passes IsWindowVisible though nothing of it is on screen, as with windows
// on another virtual desktop. A failed query counts as not cloaked, so the window stays eligible.
bool IsDesktopWindowCloaked(HWND window)
{
    DWORD cloaked = 0;
    return DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked)) == S_OK && cloaked != 0;
}

// Prefers the frame DWM draws, since GetWindowRect also counts the invisible resize borders and
// would make neighbouring windows seem to overlap. When both queries fail the result is an empty
// rectangle, which IsListableDesktopWindow turns away.
RECT DesktopWindowBounds(HWND window)
{
    RECT bounds {};
    if (DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof(bounds)) == S_OK
        && !IsRectEmpty(&bounds))
        return bounds;
    RECT rect {};
    if (!GetWindowRect(window, &rect))
        return RECT {};
    return rect;
}

DWORD DesktopWindowExStyle(HWND window)
{
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
}

bool HasUnlistedWindowClass(HWND window)
{
    // 63 characters and a terminator hold every listed class, the longest having 34. A longer name
    // is cut to 63 characters and so cannot match by accident; a failed query gives length 0 and
    // an empty name, which matches nothing.
    WCHAR className[64] {};
    const int length = GetClassNameW(window, className, 64);
    const std::u16string_view name(className, static_cast<std::size_t>(std::max(length, 0)));
    return std::find(std::begin(UnlistedWindowClasses), std::end(UnlistedWindowClasses), name)
        != std::end(UnlistedWindowClasses);
}

// The one test of what counts as a window for both listing and point lookup, so the two agree.
// Handles are collected before they are examined, so one may be dead by now; IsWindow comes first
// for that reason.
bool IsListableDesktopWindow(HWND window)
{
    if (!IsWindow(window) || !IsWindowVisible(window) || IsIconic(window) || IsDesktopWindowCloaked(window))
        return false;
    if (window == GetDesktopWindow() || window == GetShellWindow())
        return false;
    if (HasUnlistedWindowClass(window))
        return false;
    // Overlays with this style are commonly click-through, so they would otherwise hide the window
    // a person is really pointing at.
    if ((DesktopWindowExStyle(window) & WS_EX_TRANSPARENT) != 0)
        return false;
    const RECT bounds = DesktopWindowBounds(window);
    return bounds.left < bounds.right && bounds.top < bounds.bottom;
}

// Stricter than being listable in some ways and looser in others: the window must be enabled, be
// its own root rather than a child, and accept activation, but its class and size do not matter.
// Run at capture and again at activation, because any of this can change in between.
bool IsValidActivationTargetWindow(HWND window)
{
    if (window == nullptr || !IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window))
        return false;
    if (IsIconic(window) || IsDesktopWindowCloaked(window))
        return false;
    return GetAncestor(window, GA_ROOT) == window && (DesktopWindowExStyle(window) & WS_EX_NOACTIVATE) == 0;
}

std::string DesktopWindowTitle(HWND window)
{
    // Room for 511 characters and the terminator; longer titles are cut. An untitled window and a
    // failed query both give an empty string, and the window is still listed.
    WCHAR title[512] {};
    const int length = GetWindowTextW(window, title, 512);
    if (length <= 0)
        return {};
    return WideToUtf8Lenient(std::u16string_view(title, static_cast<std::size_t>(std::min(length, 511))));
}

std::vector<HMONITOR> DesktopWindowMonitors()
{
    std::vector<HMONITOR> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM context) -> BOOL {
            reinterpret_cast<std::vector<HMONITOR>*>(context)->push_back(monitor);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

std::optional<MONITORINFOEXW> DesktopMonitorInfo(HMONITOR monitor)
{
    MONITORINFOEXW info {};
    // The size tells GetMonitorInfoW that the larger structure was passed; with the plain
    // MONITORINFO size it would not fill in szDevice, which FindWindowAt needs to match a display.
    info.cbSize = sizeof(MONITORINFOEXW);
    if (!GetMonitorInfoW(monitor, reinterpret_cast<MONITORINFO*>(&info)))
        return std::nullopt;
    return info;
}

// Cuts the window's rectangle along the monitors and reports each piece relative to its own
// display, in pixels and in device-independent units. A window spanning x 1800 to 2400 over
// monitors starting at 0 and 1920 gives two parts: PixelX 1800 with width 120, and PixelX 0 with
// width 480. At scale 1.5 the second part is 320 units wide.
std::optional<DesktopWindowInfo> DescribeDesktopWindow(HWND window)
{
    if (!IsListableDesktopWindow(window))
        return std::nullopt;
    DesktopWindowInfo description;
    description.Id = FormatWindowIdentity(window);
    description.Title = DesktopWindowTitle(window);
    const RECT bounds = DesktopWindowBounds(window);
    for (HMONITOR monitor : DesktopWindowMonitors()) {
        const std::optional<MONITORINFOEXW> info = DesktopMonitorInfo(monitor);
        if (!info)
            continue;
        RECT overlap {};
        // Rectangles that merely share an edge do not intersect, so a window flush against a
        // monitor's border gets no zero-width part there.
        if (!IntersectRect(&overlap, &bounds, &info->rcMonitor))
            continue;
        const std::optional<PlatformDisplay> display = DescribeDisplayMonitor(monitor);
        if (!display)
            continue;
        const double scaleX = UsableDisplayScale(display->Scale.x);
        const double scaleY = UsableDisplayScale(display->Scale.y);
        DesktopWindowDisplayPart part;
        part.DisplayId = display->Id;
        part.PixelX = overlap.left - info->rcMonitor.left;
        part.PixelY = overlap.top - info->rcMonitor.top;
        part.PixelWidth = overlap.right - overlap.left;
        part.PixelHeight = overlap.bottom - overlap.top;
        part.X = part.PixelX / scaleX;
        part.Y = part.PixelY / scaleY;
        part.Width = part.PixelWidth / scaleX;
        part.Height = part.PixelHeight / scaleY;
        description.Displays.push_back(std::move(part));
    }
    // A window lying wholly outside the monitors, or only on ones that could not be described, is
    // left out rather than reported without a place.
    if (description.Displays.empty())
        return std::nullopt;
    return description;
}

// EnumWindows hands over top-level windows from the front backwards. FindWindowAt depends on this
// order to take the first hit as the topmost window.
std::vector<HWND> DesktopWindowsInZOrder()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// One device-independent coordinate on a display as a desktop pixel; none
// when it lies beyond any pixel the desktop can have.
std::optional<LONG> DesktopPixelOf(double dips, double scale, LONG origin)
{
    const double pixels = scale * dips;
    // Besides NaN and infinity this stops values that lround could not return, as long has 32 bits
    // on Windows.
    if (!std::isfinite(pixels) || std::fabs(pixels) > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    // Added in 64 bits so that a large origin cannot overflow before the range check. For 100.5
    // units at scale 1.5, 150.75 rounds to 151; with origin 1920 the pixel is 2071, and on a
    // monitor left of the primary with origin -1920 it is -1769.
    const std::int64_t pixel = static_cast<std::int64_t>(std::lround(pixels)) + origin;
    if (pixel < std::numeric_limits<LONG>::min() || pixel > std::numeric_limits<LONG>::max())
        return std::nullopt;
    return static_cast<LONG>(pixel);
}

class ActivationTarget;

// Each capturing thread's live targets. The links are only touched under
// this lock, so a target released on another thread unlinks itself safely.
std::mutex g_activationTargetListMutex;
thread_local ActivationTarget* t_activationTargets = nullptr;

void OnActivationTargetDestroyed(
    HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId, DWORD, DWORD);

// A remembered window plus the means to notice that it has gone. Each target owns one destroy hook
// and is a node in its capturing thread's intrusive list, which does not own it: the shared
// pointer given to the caller keeps it alive, and the destructor takes it out of the list.
class ActivationTarget final : public IDesktopActivationTarget,
                               public std::enable_shared_from_this<ActivationTarget> {
public:
    ActivationTarget(HWND window, std::string id, DWORD processId, DWORD threadId)
        : m_window(window)
        , m_id(std::move(id))
        , m_processId(processId)
        , m_threadId(threadId)
        , m_capturingThreadId(GetCurrentThreadId())
    {
    }

    ~ActivationTarget() override { Release(); }

    ActivationTarget(const ActivationTarget&) = delete;
    ActivationTarget& operator=(const ActivationTarget&) = delete;

    // Watches the window's destruction and joins the thread's list; false
    // when the hook cannot be set.
    bool Watch()
    {
        // Narrowed to the window's own process and thread. Out-of-context events wait in this
        // thread's message queue, so the callback cannot run between setting the hook and joining
        // the list below.
        m_hook = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_DESTROY, nullptr, &OnActivationTargetDestroyed,
            m_processId, m_threadId, WINEVENT_OUTOFCONTEXT);
        if (m_hook == nullptr)
            return false;
        std::lock_guard lock(g_activationTargetListMutex);
        m_listHead = &t_activationTargets;
        m_next = t_activationTargets;
        if (m_next != nullptr)
            m_next->m_previous = this;
        t_activationTargets = this;
        return true;
    }

    // Windows reuses handle values, so a live handle alone proves little. Comparing the owning
    // thread and process catches a handle that has passed to another thread, and a null m_window
    // means the destroy event has already arrived.
    bool StillNamesTheSameWindow() const
    {
        if (m_window == nullptr || !IsWindow(m_window))
            return false;
        DWORD processId = 0;
        const DWORD threadId = GetWindowThreadProcessId(m_window, &processId);
        return threadId == m_threadId && processId == m_processId;
    }

    const std::string& GetId() override { return m_id; }

    // Hands the foreground from the caller's window, named by foregroundWindowId, to the captured
    // one. The wrong thread is a programming error and throws; everything else comes back as a
    // status.
    std::int32_t Activate(const std::string& foregroundWindowId) override
    {
        if (GetCurrentThreadId() != m_capturingThreadId)
            throw std::logic_error("Desktop activation targets require their capturing UI thread.");
        const ParsedWindowIdentity own = ParseWindowIdentity(foregroundWindowId);
        if (!own.parsed || own.handle == nullptr || !IsWindow(own.handle))
            return DesktopStatusInvalidIdentity;
        if (GetWindowThreadProcessId(own.handle, nullptr) != m_capturingThreadId
            || GetAncestor(own.handle, GA_ROOT) != own.handle)
            return DesktopStatusInvalidIdentity;
        // Windows generally lets only the process in the foreground pass it on, so the attempt is
        // made only while the caller's window still holds it. If the user has already moved
        // elsewhere, this also avoids pulling them away.
        if (GetForegroundWindow() != own.handle)
            return DesktopStatusNotNow;
        if (!StillNamesTheSameWindow() || !IsValidActivationTargetWindow(m_window))
            return DesktopStatusNotNow;
        const bool activated = SetForegroundWindow(m_window) != FALSE;
        // GetActiveWindow sees only windows of the calling thread's queue, so this normally
        // applies when the target belongs to this same thread. Focus already on the target or one
        // of its children is kept; otherwise, including when nothing has focus, it goes to the
        // target itself.
        if (activated && GetActiveWindow() == m_window) {
            const HWND focus = GetFocus();
            if (focus != m_window && !IsChild(m_window, focus))
                SetFocus(m_window);
        }
        return activated ? DesktopStatusDone : DesktopStatusSystemFailure;
    }

    // The destroy hook's answer, on the capturing thread: the target's
    // window is gone.
    static void ForgetDestroyedWindow(HWINEVENTHOOK hook, HWND window)
    {
        HWINEVENTHOOK removed = nullptr;
        {
            std::lock_guard lock(g_activationTargetListMutex);
            for (ActivationTarget* target = t_activationTargets; target != nullptr; target = target->m_next) {
                // Both must match. Two targets for one window each have their own hook and each
                // get their own event, so one call forgets exactly one of them; a hook also
                // reports other windows of the watched thread.
                if (target->m_hook != hook || target->m_window != window)
                    continue;
                target->m_window = nullptr;
                removed = target->m_hook;
                // Clearing the hook here keeps Release from unhooking it a second time when the
                // target is destroyed later.
                target->m_hook = nullptr;
                target->UnlinkLocked();
                break;
            }
        }
        if (removed != nullptr)
            UnhookWinEvent(removed);
    }

private:
    // The caller must hold g_activationTargetListMutex. With A before B, removing B clears A's
    // next link, and removing A moves the list head to B. A target that never joined, or has
    // already left, has null links and head, so the call changes nothing; Release relies on that
    // after a failed Watch or a destroyed window.
    void UnlinkLocked()
    {
        if (m_previous != nullptr)
            m_previous->m_next = m_next;
        else if (m_listHead != nullptr && *m_listHead == this)
            *m_listHead = m_next;
        if (m_next != nullptr)
            m_next->m_previous = m_previous;
        m_previous = nullptr;
        m_next = nullptr;
        m_listHead = nullptr;
    }

    // Released on another thread (which the service does not support), the
    // target still leaves the capturing thread's list; the hook, which only
    // its own thread may remove, then finds no target and does nothing.
    void Release()
    {
        HWINEVENTHOOK hook = nullptr;
        {
            std::lock_guard lock(g_activationTargetListMutex);
            hook = m_hook;
            m_hook = nullptr;
            UnlinkLocked();
        }
        if (hook != nullptr)
            UnhookWinEvent(hook);
    }

    HWND m_window = nullptr;
    std::string m_id;
    DWORD m_processId = 0;
    DWORD m_threadId = 0;
    DWORD m_capturingThreadId = 0;
    HWINEVENTHOOK m_hook = nullptr;
    ActivationTarget* m_previous = nullptr;
    ActivationTarget* m_next = nullptr;
    // The capturing thread's list head, for unlinking from any thread.
    ActivationTarget** m_listHead = nullptr;
};

void OnActivationTargetDestroyed(
    HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId, DWORD, DWORD)
{
    // Destroy events also arrive for parts of a window, such as its caret; only the one for the
    // window itself means that the target has gone.
    if (event != EVENT_OBJECT_DESTROY || objectId != OBJID_WINDOW || childId != CHILDID_SELF)
        return;
    ActivationTarget::ForgetDestroyedWindow(hook, window);
}

} // namespace

std::int32_t Win32DesktopWindows::GetAvailability()
{
    return DesktopStatusDone;
}

PlatformValueResult<std::string> Win32DesktopWindows::GetForegroundWindowId()
{
    // Windows can have no foreground window for a moment, for instance while activation is passing
    // from one window to another.
    const HWND foreground = GetForegroundWindow();
    if (foreground == nullptr)
        return { DesktopStatusNotNow, std::nullopt };
    return { DesktopStatusDone, FormatWindowIdentity(foreground) };
}

PlatformValueResult<std::shared_ptr<IDesktopActivationTarget>> Win32DesktopWindows::CaptureActivationTarget(
    const std::string& windowId)
{
    const ParsedWindowIdentity identity = ParseWindowIdentity(windowId);
    if (!identity.parsed || identity.handle == nullptr)
        return { DesktopStatusInvalidIdentity, std::nullopt };
    const HWND window = identity.handle;
    if (!IsValidActivationTargetWindow(window))
        return { DesktopStatusNotNow, std::nullopt };
    DWORD processId = 0;
    // A thread id of 0 means the window vanished after the check above.
    const DWORD threadId = GetWindowThreadProcessId(window, &processId);
    if (threadId == 0 || processId == 0)
        return { DesktopStatusNotNow, std::nullopt };
    auto target = std::make_shared<ActivationTarget>(window, FormatWindowIdentity(window), processId, threadId);
    if (!target->Watch())
        return { DesktopStatusSystemFailure, std::nullopt };
    // The window may have gone, or its handle been reused, before the hook was set.
    if (!target->StillNamesTheSameWindow() || !IsValidActivationTargetWindow(window))
        return { DesktopStatusNotNow, std::nullopt };
    return { DesktopStatusDone, std::shared_ptr<IDesktopActivationTarget>(std::move(target)) };
}

// Keeps the front-to-back order of the enumeration. A window that closes or hides along the way is
// simply missing from the result.
std::vector<DesktopWindowInfo> Win32DesktopWindows::ListWindows()
{
    std::vector<DesktopWindowInfo> listed;
    for (HWND window : DesktopWindowsInZOrder()) {
        if (std::optional<DesktopWindowInfo> description = DescribeDesktopWindow(window))
            listed.push_back(std::move(*description));
    }
    return listed;
}

// Turns the display-relative point into a desktop pixel, then walks the windows from the front and
// describes the first one containing it. An unknown display or a pixel out of range gives no
// result.
std::optional<DesktopWindowInfo> Win32DesktopWindows::FindWindowAt(
    DisplayPosition position, const std::vector<std::string>& skippedWindowIds)
{
    if (position.DisplayId.empty())
        return std::nullopt;
    std::optional<POINT> point;
    for (HMONITOR monitor : DesktopWindowMonitors()) {
        const std::optional<MONITORINFOEXW> info = DesktopMonitorInfo(monitor);
        if (!info)
            continue;
        if (DisplayIdFromDeviceName(info->szDevice) != position.DisplayId)
            continue;
        const std::optional<PlatformDisplay> display = DescribeDisplayMonitor(monitor);
        // When the display cannot be described, the default scale pair goes through
        // UsableDisplayScale instead, so the lookup continues.
        const PlatformDisplay::ScalePair scale = display ? display->Scale : PlatformDisplay::ScalePair {};
        const std::optional<LONG> x
            = DesktopPixelOf(position.Point.x, UsableDisplayScale(scale.x), info->rcMonitor.left);
        const std::optional<LONG> y = DesktopPixelOf(position.Point.y, UsableDisplayScale(scale.y), info->rcMonitor.top);
        if (!x || !y)
            return std::nullopt;
        point = POINT { *x, *y };
        break;
    }
    if (!point)
        return std::nullopt;
    for (HWND window : DesktopWindowsInZOrder()) {
        // Skipping compares text, so the caller must pass ids as FormatWindowIdentity writes them,
        // like those in a DesktopWindowInfo. Skipped windows are treated as if absent, and what
        // lies behind them can be found.
        const std::string id = FormatWindowIdentity(window);
        if (std::find(skippedWindowIds.begin(), skippedWindowIds.end(), id) != skippedWindowIds.end())
            continue;
        if (!IsListableDesktopWindow(window))
            continue;
        const RECT bounds = DesktopWindowBounds(window);
        // The right and bottom edges are outside: a window from 0 to 100 contains pixel 99 but not
        // 100, so windows side by side never both claim a pixel.
        if (!PtInRect(&bounds, *point))
            continue;
        // The description checks the window again, so one that closes at this moment gives no
        // result; the search does not go on to the window behind it.
        return DescribeDesktopWindow(window);
    }
    return std::nullopt;
}

} // namespace Tovalin::Platform::Win32
