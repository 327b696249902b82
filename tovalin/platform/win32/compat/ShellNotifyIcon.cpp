/*
 * Keeps a virtual notification area in process: a list of icons, each with at most one balloon,
 * behind one mutex. A Shell_NotifyIconW call is validated, copied to a full-size record and
 * applied under that mutex, while the callback messages it causes are only collected. With the
 * mutex released, the desktop bridge is offered a new balloon and told of the changed icon, and
 * last the collected messages are posted. The bridge's later answers and the user's acts come back
 * through the Internal functions, which look icons up by window and id. The Testing functions
 * drive the same state, playing the user, scripting failures and resetting it.
 */
#include "tovalin/platform/win32/compat/ShellNotifyIcon.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/ShellNotifyIconInternal.h"
#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The caller's cbSize tells which version of the record it passed, so these sizes are part of the
// protocol and not just a matter of packing.
static_assert(sizeof(NOTIFYICONDATAW) == 976, "NOTIFYICONDATAW keeps Windows' 64-bit layout");
static_assert(sizeof(NOTIFYICONIDENTIFIER) == 40, "NOTIFYICONIDENTIFIER keeps Windows' 64-bit layout");

namespace Win32Compat::Internal {
namespace {

using Testing::NotifyBalloonRecord;
using Testing::NotifyIconRecord;

// Everything the virtual shell remembers. Each field below is read and written with `mutex` held,
// and functions whose names end in Locked expect the caller to hold it already.
struct NotifyShellState {
    std::mutex mutex;
    // Kept in the order the icons were added, which DefaultNotifyIconRect turns into positions on
    // the taskbar.
    std::vector<NotifyIconRecord> icons;
    // A log of balloons set on icons, kept apart from the icons so that a balloon since replaced
    // or ended can still be collected by TakeShownBalloons.
    std::vector<NotifyBalloonRecord> shownBalloons;
    // How many coming calls of each message are still to fail. Only positive counts are stored, as
    // an entry is erased when it reaches zero.
    std::map<DWORD, int> failures;
    // Numbers the balloons so that a late answer about an old one cannot be taken for the one that
    // replaced it on the same icon.
    std::uint64_t nextBalloonSerial = 1;
    // Rectangles set by a test, by window and id. They are independent of `icons`: an entry may
    // name an icon that is not there yet, and it outlives the icon's removal.
    std::vector<std::pair<std::pair<HWND, UINT>, RECT>> rects;
    bool rectFails = false;
};

// Never destroyed: the X11 bridge's threads look icons up for tray clicks
// until the process is gone, static destructors included.
NotifyShellState& NotifyShell()
{
    // The local static makes the first call create the state exactly once, even when several
    // threads arrive together.
    static auto* const state = new NotifyShellState();
    return *state;
}

// Reads a fixed text field up to its terminator, never past its end.
template <std::size_t N>
std::u16string NotifyFieldText(const WCHAR (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length] != u'\0')
        ++length;
    return std::u16string(field, length);
}

// With the 64-bit layout these are 976, 968, 952 and 168 bytes. Anything else is refused, which
// also keeps ReadNotifyIconRecord's copy within the full record.
bool IsKnownNotifyIconSize(DWORD size)
{
    return size == sizeof(NOTIFYICONDATAW) || size == NOTIFYICONDATAW_V3_SIZE || size == NOTIFYICONDATAW_V2_SIZE
        || size == NOTIFYICONDATAW_V1_SIZE;
}

// Fields beyond the caller's record size are not read; the record of an
// older size is copied into a zeroed full one first.
NOTIFYICONDATAW ReadNotifyIconRecord(const NOTIFYICONDATAW& data)
{
    // The size must have passed IsKnownNotifyIconSize. Zeroing first means fields an older caller
    // does not have read as zero or empty text.
    NOTIFYICONDATAW copy {};
    std::memcpy(static_cast<void*>(&copy), &data, data.cbSize);
    // The oldest record has room for 64 characters of tip, so the last is forced to be the
    // terminator and at most 63 are kept.
    if (data.cbSize == NOTIFYICONDATAW_V1_SIZE)
        copy.szTip[63] = u'\0';
    return copy;
}

// With NIF_GUID set, window and id are ignored, and an icon added without a GUID never matches.
// Without the flag, an icon that has a GUID can still be found by its window and id.
bool NotifyIconMatches(const NotifyIconRecord& icon, const NOTIFYICONDATAW& data)
{
    if ((data.uFlags & NIF_GUID) != 0)
        return icon.hasGuid && IsEqualGUID(icon.guid, data.guidItem);
    return icon.window == data.hWnd && icon.id == data.uID;
}

// The desktop is told of icons that went, after the shell's lock is
// released: the bridge reads the shell back.
void TellDesktopOfNotifyIcons(const std::vector<std::pair<HWND, UINT>>& icons)
{
    for (const auto& [window, id] : icons)
        DesktopBridge::NotifyIconChanged(window, id);
}

// Drops the icons `drops` names, and tells which.
template <typename Predicate>
std::vector<std::pair<HWND, UINT>> DropNotifyIconsWhereLocked(NotifyShellState& shell, Predicate drops)
{
    std::vector<std::pair<HWND, UINT>> dropped;
    // The window and id are noted before the record is erased, because afterwards nothing is left
    // to tell the desktop which icon went.
    std::erase_if(shell.icons, [&](const NotifyIconRecord& icon) {
        if (!drops(icon))
            return false;
        dropped.emplace_back(icon.window, icon.id);
        return true;
    });
    return dropped;
}

// Every icon of `window`, or every icon without one.
std::vector<std::pair<HWND, UINT>> DropNotifyIconsLocked(NotifyShellState& shell, HWND window)
{
    return DropNotifyIconsWhereLocked(
        shell, [window](const NotifyIconRecord& icon) { return window == nullptr || icon.window == window; });
}

// Runs when a window is destroyed, so icons whose owner never sent NIM_DELETE do not stay behind.
// The list is filled under the lock and reported after it, as the bridge looks the icons up again.
void ForgetWindowNotifyIcons(HWND window, DWORD)
{
    std::vector<std::pair<HWND, UINT>> dropped;
    {
        NotifyShellState& shell = NotifyShell();
        std::lock_guard lock(shell.mutex);
        dropped = DropNotifyIconsLocked(shell, window);
    }
    TellDesktopOfNotifyIcons(dropped);
}

// Called ahead of the first icon's insertion, so there is no icon whose window could be destroyed
// unobserved. The once flag keeps repeated calls from registering the observer again.
void WatchNotifyIconWindowsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { AddWindowDestroyedObserver(&ForgetWindowNotifyIcons); });
}

// A callback message worked out under the shell's lock and held by value, so it can be posted
// after the lock is gone and even after its icon was erased.
struct NotifyIconPost {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Packs x into the low and y into the high 16 bits. Going through the unsigned 16-bit type stops a
// negative x from spreading its sign into y: (-1, 5) gives 0x0005FFFF. Receivers have to read each
// half as signed.
WPARAM NotifyAnchorParam(POINT point)
{
    const auto x = static_cast<std::uint16_t>(static_cast<std::int16_t>(point.x));
    const auto y = static_cast<std::uint16_t>(static_cast<std::int16_t>(point.y));
    return static_cast<WPARAM>(static_cast<DWORD>(x) | (static_cast<DWORD>(y) << 16));
}

// The callback message of one event in the icon's version.
std::optional<NotifyIconPost> NotifyCallbackFor(const NotifyIconRecord& icon, UINT event, POINT point)
{
    // An icon that never set a callback message has nothing to receive, so callers must expect no
    // post.
    if (icon.callbackMessage == 0)
        return std::nullopt;
    if (icon.version >= NOTIFYICON_VERSION_4) {
        // Version 4 moves the id into the high word of lParam and gives wParam to the position: id
        // 7 with NIN_BALLOONSHOW gives 0x00070402. Older versions have the whole id in wParam, the
        // bare event in lParam, and no position at all.
        const auto lParam = static_cast<LPARAM>(static_cast<DWORD>(event & 0xFFFF) | ((icon.id & 0xFFFF) << 16));
        return NotifyIconPost { icon.window, icon.callbackMessage, NotifyAnchorParam(point), lParam };
    }
    return NotifyIconPost { icon.window, icon.callbackMessage, static_cast<WPARAM>(icon.id), static_cast<LPARAM>(event) };
}

// Posting happens with the shell's lock released: a window procedure may
// call back into the shell.
void PostNotifyCallbacks(const std::vector<NotifyIconPost>& posts)
{
    for (const NotifyIconPost& post : posts)
        PostMessageW(post.window, post.message, post.wParam, post.lParam);
}

// Uses up one scripted failure. With a count of 2 the next two calls of that message fail, the
// second erases the entry, and the third goes through.
bool TakeNotifyIconFailure(NotifyShellState& shell, DWORD message)
{
    auto found = shell.failures.find(message);
    if (found == shell.failures.end() || found->second <= 0)
        return false;
    if (--found->second == 0)
        shell.failures.erase(found);
    return true;
}

// Shared by NIM_ADD and NIM_MODIFY: a field whose flag is not set keeps its value, so a caller can
// change the tip without resending the icon.
void ApplyNotifyIconFields(NotifyIconRecord& icon, const NOTIFYICONDATAW& data)
{
    if ((data.uFlags & NIF_MESSAGE) != 0)
        icon.callbackMessage = data.uCallbackMessage;
    if ((data.uFlags & NIF_ICON) != 0)
        icon.icon = data.hIcon;
    if ((data.uFlags & NIF_TIP) != 0)
        icon.tip = NotifyFieldText(data.szTip);
    if ((data.uFlags & NIF_STATE) != 0) {
        // Only bits named in dwStateMask change. With state 3, mask NIS_HIDDEN and dwState 0, the
        // result is 2: the icon is shown again and stays marked as shared.
        const DWORD mask = data.dwStateMask & (NIS_HIDDEN | NIS_SHAREDICON);
        icon.state = (icon.state & ~mask) | (data.dwState & mask);
    }
    if (data.cbSize > NOTIFYICONDATAW_V1_SIZE)
        icon.showTip = icon.showTip || (data.uFlags & NIF_SHOWTIP) != 0;
}

// A balloon with text replaces the one showing; empty text takes it away.
// The new balloon, if any, is handed back for the desktop to show.
std::optional<NotifyBalloonRecord> ApplyNotifyBalloon(
    NotifyShellState& shell, NotifyIconRecord& icon, const NOTIFYICONDATAW& data, std::vector<NotifyIconPost>& posts)
{
    // The oldest record ends before szInfo, so its NIF_INFO flag is ignored instead of being read
    // as a request to remove the balloon.
    if ((data.uFlags & NIF_INFO) == 0 || data.cbSize <= NOTIFYICONDATAW_V1_SIZE)
        return std::nullopt;
    const std::u16string text = NotifyFieldText(data.szInfo);
    if (text.empty()) {
        // The hide is announced only if a balloon was showing. Clearing an icon that has none is
        // allowed and stays silent.
        if (icon.balloon)
            if (auto post = NotifyCallbackFor(icon, NIN_BALLOONHIDE, POINT {}))
                posts.push_back(*post);
        icon.balloon.reset();
        return std::nullopt;
    }
    NotifyBalloonRecord balloon;
    balloon.window = icon.window;
    balloon.id = icon.id;
    balloon.title = NotifyFieldText(data.szInfoTitle);
    balloon.text = text;
    balloon.infoFlags = data.dwInfoFlags;
    balloon.balloonIcon = data.cbSize == sizeof(NOTIFYICONDATAW) ? data.hBalloonIcon : nullptr;
    // Taken under the shell's lock, so no two balloons share a number. The copy stored on the icon
    // and the one returned carry the same serial, which the later checks compare.
    balloon.serial = shell.nextBalloonSerial++;
    icon.balloon = balloon;
    shell.shownBalloons.push_back(balloon);
    // Collected for now; DeferBalloonShow or WithdrawRefusedBalloon may take it out again before
    // anything is posted.
    if (auto post = NotifyCallbackFor(icon, NIN_BALLOONSHOW, POINT {}))
        posts.push_back(*post);
    return balloon;
}

// The picture a desktop notification shows: the balloon's own icon when it
// asks for one, else the notification icon's.
HICON NotifyBalloonPicture(const NotifyIconRecord& icon, const NotifyBalloonRecord& balloon)
{
    // The low four bits of the flags hold one value, not separate bits, so they are compared as a
    // whole after masking off options such as NIIF_NOSOUND.
    if ((balloon.infoFlags & NIIF_ICON_MASK) == NIIF_USER && balloon.balloonIcon != nullptr)
        return balloon.balloonIcon;
    return icon.icon;
}

std::vector<NotifyIconRecord>::iterator FindNotifyIconIn(NotifyShellState& shell, const NOTIFYICONDATAW& data)
{
    return std::find_if(shell.icons.begin(), shell.icons.end(), [&](const NotifyIconRecord& icon) { return NotifyIconMatches(icon, data); });
}

// The returned pointer goes into the icon vector. It is good only while the lock is held and no
// icon is added or erased.
NotifyIconRecord* FindNotifyIconByWindow(NotifyShellState& shell, HWND window, UINT id)
{
    for (NotifyIconRecord& icon : shell.icons)
        if (icon.window == window && icon.id == id)
            return &icon;
    return nullptr;
}

// `target` must be an element of shell.icons itself, not a copy, because its place is found by
// address. Hidden icons take no slot, so the visible ones stay side by side.
RECT DefaultNotifyIconRect(const NotifyShellState& shell, const NotifyIconRecord& target)
{
    int slot = 0;
    for (const NotifyIconRecord& icon : shell.icons) {
        if (&icon == &target)
            break;
        if ((icon.state & NIS_HIDDEN) == 0)
            ++slot;
    }
    MONITORINFO info {};
    info.cbSize = sizeof(info);
    // Used when the primary monitor cannot be queried.
    RECT monitor { 0, 0, 1920, 1080 };
    if (GetMonitorInfoW(MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY), &info))
        monitor = info.rcMonitor;
    // Slots run leftwards, 32 pixels apart. On a 1920 by 1080 monitor the first icon gets left
    // 1768 and top 1044, the second left 1736, each 24 pixels square.
    const LONG left = monitor.right - 120 - 32 * (slot + 1);
    const LONG top = monitor.bottom - 36;
    return RECT { left, top, left + 24, top + 24 };
}

// Builds the show message again and removes its match. `posts` holds the messages of a single
// Shell_NotifyIconW call, all for one icon, so window, message and lParam are enough to recognise
// it.
void DropBalloonShowPostLocked(const NotifyIconRecord& icon, std::vector<NotifyIconPost>& posts)
{
    if (auto shown = NotifyCallbackFor(icon, NIN_BALLOONSHOW, POINT {}))
        std::erase_if(posts, [&](const NotifyIconPost& post) {
            return post.window == shown->window && post.message == shown->message && post.lParam == shown->lParam;
        });
}

// The desktop took the balloon to show: its show is announced once the
// desktop has shown it, not now.
void DeferBalloonShow(const NotifyBalloonRecord& balloon, std::vector<NotifyIconPost>& posts)
{
    // The lock was released for the bridge call, so the icon is looked up afresh; an earlier
    // pointer or iterator might no longer be valid.
    NotifyShellState& shell = NotifyShell();
    std::lock_guard lock(shell.mutex);
    if (const NotifyIconRecord* icon = FindNotifyIconByWindow(shell, balloon.window, balloon.id))
        DropBalloonShowPostLocked(*icon, posts);
}

// The desktop refused the balloon: the icon shows it no more, its show is
// not announced, and an icon being added with it is not added.
void WithdrawRefusedBalloon(const NotifyBalloonRecord& balloon, DWORD message, std::vector<NotifyIconPost>& posts)
{
    NotifyShellState& shell = NotifyShell();
    std::lock_guard lock(shell.mutex);
    NotifyIconRecord* icon = FindNotifyIconByWindow(shell, balloon.window, balloon.id);
    if (icon == nullptr)
        return;
    DropBalloonShowPostLocked(*icon, posts);
    if (message == NIM_ADD) {
        // The record is matched by address, so exactly one goes. `icon` dangles after this, hence
        // the return.
        std::erase_if(shell.icons, [&](const NotifyIconRecord& candidate) { return &candidate == icon; });
        return;
    }
    // Another thread may have set a newer balloon while the bridge was asked; the serial keeps
    // that one in place.
    if (icon->balloon && icon->balloon->serial == balloon.serial)
        icon->balloon.reset();
}

// Ends the showing balloon and reports `event` as the reason. With a serial it ends only that very
// balloon; without one, whichever is showing. A second end returns false and posts nothing, so a
// balloon's end is reported once.
bool EndNotifyBalloon(HWND window, UINT id, UINT event, std::optional<std::uint64_t> serial = std::nullopt)
{
    std::vector<NotifyIconPost> posts;
    {
        NotifyShellState& shell = NotifyShell();
        std::lock_guard lock(shell.mutex);
        NotifyIconRecord* icon = FindNotifyIconByWindow(shell, window, id);
        if (icon == nullptr || !icon->balloon || (serial && icon->balloon->serial != *serial))
            return false;
        icon->balloon.reset();
        if (auto post = NotifyCallbackFor(*icon, event, POINT {}))
            posts.push_back(*post);
    }
    PostNotifyCallbacks(posts);
    return true;
}

} // namespace
} // namespace Win32Compat::Internal

namespace Win32Compat::Internal {
namespace {

BOOL ProcessNotifyIconMessage(DWORD message, PNOTIFYICONDATAW data)
{
    // The size has to be checked before the record is read, since it decides how many bytes are
    // copied from the caller.
    if (data == nullptr || !IsKnownNotifyIconSize(data->cbSize) || message > NIM_SETVERSION)
        return FALSE;
    WatchNotifyIconWindowsOnce();
    const NOTIFYICONDATAW record = ReadNotifyIconRecord(*data);
    std::vector<NotifyIconPost> posts;
    // Starts as what the caller named and is replaced by the found icon's own window and id, since
    // a caller using a GUID may leave those two unset.
    std::pair<HWND, UINT> changed { record.hWnd, record.uID };
    std::optional<NotifyBalloonRecord> balloon;
    // Chosen while the lock is held, because the icon record may change or go before the bridge is
    // called.
    HICON picture = nullptr;
    {
        NotifyShellState& shell = NotifyShell();
        std::lock_guard lock(shell.mutex);
        // Comes after validation, so a malformed record does not use up a scripted failure, and
        // before any change, so a failed call leaves the icons as they were.
        if (TakeNotifyIconFailure(shell, message))
            return FALSE;
        auto found = FindNotifyIconIn(shell, record);
        // An icon named by its GUID is shown by its window and id.
        if (found != shell.icons.end())
            changed = { found->window, found->id };
        switch (message) {
        case NIM_ADD: {
            if (found != shell.icons.end() || !IsWindow(record.hWnd))
                return FALSE;
            NotifyIconRecord icon;
            icon.window = record.hWnd;
            icon.id = record.uID;
            icon.hasGuid = (record.uFlags & NIF_GUID) != 0;
            icon.guid = icon.hasGuid ? record.guidItem : GUID {};
            ApplyNotifyIconFields(icon, record);
            shell.icons.push_back(icon);
            // push_back may have moved the vector's storage, which makes `found` unusable, so the
            // new record is reached through back().
            balloon = ApplyNotifyBalloon(shell, shell.icons.back(), record, posts);
            if (balloon)
                picture = NotifyBalloonPicture(shell.icons.back(), *balloon);
            break;
        }
        case NIM_MODIFY:
            if (found == shell.icons.end())
                return FALSE;
            ApplyNotifyIconFields(*found, record);
            balloon = ApplyNotifyBalloon(shell, *found, record, posts);
            if (balloon)
                picture = NotifyBalloonPicture(*found, *balloon);
            break;
        case NIM_DELETE:
            if (found == shell.icons.end())
                return FALSE;
            // The hide message has to be built before the erase, as it reads the icon's callback
            // message and version.
            if (found->balloon)
                if (auto post = NotifyCallbackFor(*found, NIN_BALLOONHIDE, POINT {}))
                    posts.push_back(*post);
            shell.icons.erase(found);
            break;
        // Only checks that the icon exists. No state changes, and the desktop is not told either.
        case NIM_SETFOCUS:
            if (found == shell.icons.end())
                return FALSE;
            break;
        case NIM_SETVERSION:
            // The oldest record is 168 bytes long and uVersion lies beyond it, so such a caller
            // has no way to name a version.
            if (found == shell.icons.end() || record.cbSize <= NOTIFYICONDATAW_V1_SIZE)
                return FALSE;
            if (record.uVersion != 0 && record.uVersion != NOTIFYICON_VERSION && record.uVersion != NOTIFYICON_VERSION_4)
                return FALSE;
            found->version = record.uVersion;
            break;
        default:
            return FALSE;
        }
    }
    // On a real desktop the balloon is the notification server's to show;
    // without one it is refused, as Windows' shell refuses it. The server
    // answers later: its show is announced then.
    BOOL result = TRUE;
    // The shell's lock is already released here, as the bridge may read the shell back. With no
    // bridge connected the balloon stays on its icon and its show is posted right below.
    if (balloon && DesktopBridge::Connected()) {
        if (DesktopBridge::ShowBalloon(balloon->window, balloon->id, *balloon, picture)) {
            DeferBalloonShow(*balloon, posts);
        } else {
            WithdrawRefusedBalloon(*balloon, message, posts);
            result = FALSE;
        }
    }
    // Comes after a refused balloon was withdrawn, so that a lookup by the bridge finds the final
    // state, including an added icon that was taken out again.
    if (message != NIM_SETFOCUS)
        DesktopBridge::NotifyIconChanged(changed.first, changed.second);
    PostNotifyCallbacks(posts);
    return result;
}

// Read-only counterpart of ProcessNotifyIconMessage. iconLocation is written only when S_OK is
// returned.
HRESULT LocateNotifyIcon(const NOTIFYICONIDENTIFIER* identifier, RECT* iconLocation)
{
    if (identifier == nullptr || iconLocation == nullptr || identifier->cbSize != sizeof(NOTIFYICONIDENTIFIER))
        return E_INVALIDARG;
    NotifyShellState& shell = NotifyShell();
    std::lock_guard lock(shell.mutex);
    const GUID noGuid {};
    // The identifier has no flags field, so a non-zero guidItem is what selects the lookup by
    // GUID.
    const bool byGuid = !IsEqualGUID(identifier->guidItem, noGuid);
    const NotifyIconRecord* found = nullptr;
    for (const NotifyIconRecord& icon : shell.icons) {
        const bool same = byGuid ? icon.hasGuid && IsEqualGUID(icon.guid, identifier->guidItem)
                                 : icon.window == identifier->hWnd && icon.id == identifier->uID;
        if (same) {
            found = &icon;
            break;
        }
    }
    // Checked before the rectangles set by tests, so a hidden icon fails even when one was set for
    // it.
    if (found == nullptr || shell.rectFails || (found->state & NIS_HIDDEN) != 0)
        return E_FAIL;
    for (const auto& [key, rect] : shell.rects) {
        if (key.first == found->window && key.second == found->id) {
            *iconLocation = rect;
            return S_OK;
        }
    }
    *iconLocation = DefaultNotifyIconRect(shell, *found);
    return S_OK;
}

} // namespace
} // namespace Win32Compat::Internal

namespace Win32Compat::Internal {

// Hands back a copy, so the caller can use it without the lock, though the icon may have changed
// meanwhile.
std::optional<Testing::NotifyIconRecord> FindShellNotifyIcon(HWND window, UINT id)
{
    NotifyShellState& shell = NotifyShell();
    std::lock_guard lock(shell.mutex);
    const NotifyIconRecord* icon = FindNotifyIconByWindow(shell, window, id);
    if (icon == nullptr)
        return std::nullopt;
    return *icon;
}

bool EndShellNotifyBalloon(HWND window, UINT id, UINT event, std::optional<std::uint64_t> serial)
{
    return EndNotifyBalloon(window, id, event, serial);
}

// The other half of DeferBalloonShow: posts the show message that was held back. The balloon stays
// on the icon. Returns false if it was ended or replaced in the meantime, and true for an icon
// without a callback message, though nothing is posted then.
bool AnnounceShellNotifyBalloon(HWND window, UINT id, std::uint64_t serial)
{
    std::optional<NotifyIconPost> post;
    {
        NotifyShellState& shell = NotifyShell();
        std::lock_guard lock(shell.mutex);
        const NotifyIconRecord* icon = FindNotifyIconByWindow(shell, window, id);
        if (icon == nullptr || !icon->balloon || icon->balloon->serial != serial)
            return false;
        post = NotifyCallbackFor(*icon, NIN_BALLOONSHOW, POINT {});
    }
    if (post)
        PostNotifyCallbacks({ *post });
    return true;
}

// Sends several events at one position, in the order given. The position reaches the window only
// if the icon uses version 4.
bool PostNotifyIconEvents(HWND window, UINT id, std::span<const UINT> events, POINT point)
{
    std::vector<NotifyIconPost> posts;
    {
        NotifyShellState& shell = NotifyShell();
        std::lock_guard lock(shell.mutex);
        const NotifyIconRecord* icon = FindNotifyIconByWindow(shell, window, id);
        if (icon == nullptr || icon->callbackMessage == 0)
            return false;
        for (UINT event : events)
            if (auto post = NotifyCallbackFor(*icon, event, point))
                posts.push_back(*post);
    }
    if (!posts.empty()) {
        // As Windows' notification area does, the user acting on an icon lets
        // its owner take the foreground: the menu or window it opens gets the
        // keys even while another program had them.
        WindowManager& manager = Manager();
        // The shell's lock was released above, so the two locks are not held together here, and
        // this one ends with the block, before the messages are posted.
        std::lock_guard lock(manager.mutex);
        NoteInputReceiverLocked(manager, window);
    }
    PostNotifyCallbacks(posts);
    return true;
}

// Icons are dropped before the broadcast. An owner that answers TaskbarCreated by adding its icon
// again would otherwise be refused, as the old one would still be there.
void RecreateNotifyArea()
{
    std::vector<std::pair<HWND, UINT>> dropped;
    {
        NotifyShellState& shell = NotifyShell();
        std::lock_guard lock(shell.mutex);
        dropped = DropNotifyIconsLocked(shell, nullptr);
    }
    TellDesktopOfNotifyIcons(dropped);
    AnnounceNotifyArea();
}

// Pairs in `held` that match no icon are passed over, and only icons really dropped are reported.
// The caller's array must stay alive during the call, as the span does not copy it.
void DropNotifyIcons(std::span<const std::pair<HWND, UINT>> held)
{
    std::vector<std::pair<HWND, UINT>> dropped;
    {
        NotifyShellState& shell = NotifyShell();
        std::lock_guard lock(shell.mutex);
        dropped = DropNotifyIconsWhereLocked(shell, [held](const NotifyIconRecord& icon) {
            return std::find(held.begin(), held.end(), std::pair { icon.window, icon.id }) != held.end();
        });
    }
    TellDesktopOfNotifyIcons(dropped);
}

// RegisterWindowMessageW gives the same number for the same text, so programs that registered
// TaskbarCreated themselves recognise the broadcast.
void AnnounceNotifyArea()
{
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(u"TaskbarCreated"), 0, 0);
}

} // namespace Win32Compat::Internal

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data)
{
    return Win32Compat::Internal::ProcessNotifyIconMessage(message, data);
}

HRESULT Shell_NotifyIconGetRect(const NOTIFYICONIDENTIFIER* identifier, RECT* iconLocation)
{
    return Win32Compat::Internal::LocateNotifyIcon(identifier, iconLocation);
}

namespace Win32Compat::Testing {

std::vector<NotifyIconRecord> GetNotifyIcons()
{
    Internal::NotifyShellState& shell = Internal::NotifyShell();
    std::lock_guard lock(shell.mutex);
    return shell.icons;
}

std::optional<NotifyIconRecord> FindNotifyIcon(HWND window, UINT id)
{
    Internal::NotifyShellState& shell = Internal::NotifyShell();
    std::lock_guard lock(shell.mutex);
    const NotifyIconRecord* icon = Internal::FindNotifyIconByWindow(shell, window, id);
    if (icon == nullptr)
        return std::nullopt;
    return *icon;
}

// Empties the log as it reads it, so each call returns only the balloons set since the last one.
std::vector<NotifyBalloonRecord> TakeShownBalloons()
{
    Internal::NotifyShellState& shell = Internal::NotifyShell();
    std::lock_guard lock(shell.mutex);
    return std::exchange(shell.shownBalloons, {});
}

// Plays the user: translates one act into the messages the icon's version expects. Unlike
// PostNotifyIconEvents it does not note the window as input receiver.
bool ActOnNotifyIcon(HWND window, UINT id, NotifyIconAction action, POINT point)
{
    std::vector<Internal::NotifyIconPost> posts;
    {
        Internal::NotifyShellState& shell = Internal::NotifyShell();
        std::lock_guard lock(shell.mutex);
        const NotifyIconRecord* icon = Internal::FindNotifyIconByWindow(shell, window, id);
        if (icon == nullptr || icon->callbackMessage == 0)
            return false;
        const bool modern = icon->version >= NOTIFYICON_VERSION;
        const bool version4 = icon->version >= NOTIFYICON_VERSION_4;
        std::vector<UINT> events;
        switch (action) {
        case NotifyIconAction::LeftClick:
            events = { WM_LBUTTONDOWN, WM_LBUTTONUP };
            if (version4)
                events.push_back(NIN_SELECT);
            break;
        // Version 4 gets six messages here, NIN_SELECT following each button release; older
        // versions get the four mouse messages alone.
        case NotifyIconAction::DoubleClick:
            events = { WM_LBUTTONDOWN, WM_LBUTTONUP };
            if (version4)
                events.push_back(NIN_SELECT);
            events.push_back(WM_LBUTTONDBLCLK);
            events.push_back(WM_LBUTTONUP);
            if (version4)
                events.push_back(NIN_SELECT);
            break;
        case NotifyIconAction::RightClick:
            events = { WM_RBUTTONDOWN, WM_RBUTTONUP };
            if (modern)
                events.push_back(WM_CONTEXTMENU);
            break;
        case NotifyIconAction::KeySelect:
            // Versions 3 and 4 have a message of their own for the keyboard. Version 0 does not,
            // so the key is presented as a mouse click.
            events = modern ? std::vector<UINT> { NIN_KEYSELECT } : std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONUP };
            break;
        case NotifyIconAction::KeyContextMenu:
            events = modern ? std::vector<UINT> { WM_CONTEXTMENU } : std::vector<UINT> { WM_RBUTTONDOWN, WM_RBUTTONUP };
            break;
        }
        for (UINT event : events)
            if (auto post = Internal::NotifyCallbackFor(*icon, event, point))
                posts.push_back(*post);
    }
    Internal::PostNotifyCallbacks(posts);
    return true;
}

// This and the next two pass no serial, so they act on whichever balloon is showing. They differ
// only in the reason the window is told.
bool ClickNotifyBalloon(HWND window, UINT id) { return Internal::EndNotifyBalloon(window, id, NIN_BALLOONUSERCLICK); }

bool TimeOutNotifyBalloon(HWND window, UINT id) { return Internal::EndNotifyBalloon(window, id, NIN_BALLOONTIMEOUT); }

bool HideNotifyBalloon(HWND window, UINT id) { return Internal::EndNotifyBalloon(window, id, NIN_BALLOONHIDE); }

void RestartShell()
{
    Internal::RecreateNotifyArea();
}

// Sets the count rather than adding to it, so a second call replaces the first. Zero or less
// cancels the failures still due.
void FailNotifyIconMessages(DWORD message, int count)
{
    Internal::NotifyShellState& shell = Internal::NotifyShell();
    std::lock_guard lock(shell.mutex);
    if (count <= 0)
        shell.failures.erase(message);
    else
        shell.failures[message] = count;
}

void SetNotifyIconRect(HWND window, UINT id, std::optional<RECT> rect)
{
    Internal::NotifyShellState& shell = Internal::NotifyShell();
    std::lock_guard lock(shell.mutex);
    // Removing the old entry first keeps at most one per icon, which matters because
    // LocateNotifyIcon stops at the first match. Passing no rectangle returns the icon to its
    // computed position.
    std::erase_if(shell.rects, [&](const auto& entry) { return entry.first.first == window && entry.first.second == id; });
    if (rect)
        shell.rects.push_back({ { window, id }, *rect });
}

// While set, LocateNotifyIcon gives E_FAIL for every icon, until it is switched off here or by
// ResetShell.
void SetNotifyIconRectFails(bool fails)
{
    Internal::NotifyShellState& shell = Internal::NotifyShell();
    std::lock_guard lock(shell.mutex);
    shell.rectFails = fails;
}

// Drops icons without the TaskbarCreated broadcast that RestartShell makes. The balloon serial is
// not reset, so an answer still on its way for an old balloon cannot match a new one.
void ResetShell()
{
    std::vector<std::pair<HWND, UINT>> dropped;
    {
        Internal::NotifyShellState& shell = Internal::NotifyShell();
        std::lock_guard lock(shell.mutex);
        dropped = Internal::DropNotifyIconsLocked(shell, nullptr);
        shell.shownBalloons.clear();
        shell.failures.clear();
        shell.rects.clear();
        shell.rectFails = false;
    }
    Internal::TellDesktopOfNotifyIcons(dropped);
    ResetPopupMenus();
}

} // namespace Win32Compat::Testing
