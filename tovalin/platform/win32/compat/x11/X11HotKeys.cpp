#include "tovalin/platform/win32/compat/x11/X11HotKeys.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserHotKeys.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Keyboard.h"
#include "tovalin/platform/win32/compat/x11/X11Keymap.h"
#include "tovalin/platform/win32/compat/x11/X11Pointer.h"

#include <algorithm>
#include <cstdlib>

namespace Win32Compat::Internal {

namespace {

constexpr UINT HotKeyCombinationMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
constexpr std::uint8_t HotKeyBadAccess = 10;

bool SameHotKey(UINT modifiers, UINT virtualKey, UINT otherModifiers, UINT otherVirtualKey)
{
    return virtualKey == otherVirtualKey
        && (modifiers & HotKeyCombinationMask) == (otherModifiers & HotKeyCombinationMask);
}

} // namespace

X11HotKeys::X11HotKeys(X11Desktop& desktop)
    : m_desktop(desktop)
{
}

X11HotKeys::~X11HotKeys() = default;

void X11HotKeys::Start()
{
    std::lock_guard lock(m_mutex);
    if (m_keymap == nullptr)
        m_keymap = m_desktop.Keyboard().Keymap();
}

std::vector<X11HotKeys::GrabKey> X11HotKeys::GrabKeysLocked(UINT modifiers, UINT virtualKey) const
{
    std::vector<GrabKey> grabs;
    if (m_keymap == nullptr)
        return grabs;
    const std::uint16_t base = m_keymap->ModifierMask(modifiers);
    // The press must match whatever Caps Lock and NumLock are.
    const std::uint16_t lockMasks[] = { 0, XCB_MOD_MASK_LOCK, m_keymap->NumLockMask(),
        static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | m_keymap->NumLockMask()) };
    for (xcb_keycode_t keycode : m_keymap->KeycodesOf(virtualKey)) {
        for (std::uint16_t locks : lockMasks) {
            const GrabKey grab { keycode, static_cast<std::uint16_t>(base | locks) };
            if (std::find(grabs.begin(), grabs.end(), grab) == grabs.end())
                grabs.push_back(grab);
        }
    }
    return grabs;
}

bool X11HotKeys::TakeGrabsLocked(const std::vector<GrabKey>& grabs)
{
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_window_t root = m_desktop.Root();
    struct Pending {
        GrabKey grab;
        xcb_void_cookie_t cookie;
    };
    std::vector<Pending> pending;
    for (const GrabKey& grab : grabs) {
        if (m_grabCounts.contains(grab))
            continue;
        pending.push_back({ grab,
            xcb_grab_key_checked(connection, 0, root, grab.second, grab.first, XCB_GRAB_MODE_ASYNC,
                XCB_GRAB_MODE_ASYNC) });
    }
    // All requests go out before the first answer is awaited: one round trip.
    bool refused = false;
    std::vector<GrabKey> taken;
    for (const Pending& request : pending) {
        xcb_generic_error_t* error = xcb_request_check(connection, request.cookie);
        if (error == nullptr)
            taken.push_back(request.grab);
        else if (error->error_code == HotKeyBadAccess)
            refused = true;
        std::free(error);
    }
    if (refused) {
        for (const GrabKey& grab : taken)
            xcb_ungrab_key(connection, grab.first, root, grab.second);
        m_desktop.Flush();
        return false;
    }
    for (const GrabKey& grab : grabs)
        ++m_grabCounts[grab];
    return true;
}

void X11HotKeys::DropGrabsLocked(const std::vector<GrabKey>& grabs)
{
    xcb_connection_t* connection = m_desktop.Connection();
    for (const GrabKey& grab : grabs) {
        auto found = m_grabCounts.find(grab);
        if (found == m_grabCounts.end())
            continue;
        if (--found->second > 0)
            continue;
        m_grabCounts.erase(found);
        xcb_ungrab_key(connection, grab.first, m_desktop.Root(), grab.second);
    }
    m_desktop.Flush();
}

DWORD X11HotKeys::Grab(UINT modifiers, UINT virtualKey)
{
    std::lock_guard lock(m_mutex);
    std::vector<GrabKey> grabs = GrabKeysLocked(modifiers, virtualKey);
    if (!TakeGrabsLocked(grabs))
        return ERROR_HOTKEY_ALREADY_REGISTERED;
    m_registrations.push_back({ modifiers, virtualKey, std::move(grabs) });
    return ERROR_SUCCESS;
}

void X11HotKeys::Release(UINT modifiers, UINT virtualKey)
{
    std::lock_guard lock(m_mutex);
    auto found = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration& entry) {
        return SameHotKey(entry.modifiers, entry.virtualKey, modifiers, virtualKey);
    });
    if (found == m_registrations.end())
        return;
    const std::vector<GrabKey> grabs = std::move(found->grabs);
    m_registrations.erase(found);
    DropGrabsLocked(grabs);
}

void X11HotKeys::KeymapChanged(std::shared_ptr<const X11Keymap> keymap)
{
    std::lock_guard lock(m_mutex);
    xcb_connection_t* connection = m_desktop.Connection();
    for (const auto& [grab, count] : m_grabCounts)
        xcb_ungrab_key(connection, grab.first, m_desktop.Root(), grab.second);
    m_grabCounts.clear();
    m_keymap = std::move(keymap);
    // A key another client took meanwhile is lost to its hot key, as a
    // registration refused now would be.
    for (Registration& registration : m_registrations) {
        registration.grabs = GrabKeysLocked(registration.modifiers, registration.virtualKey);
        if (!TakeGrabsLocked(registration.grabs))
            registration.grabs.clear();
    }
    m_desktop.Flush();
}

bool X11HotKeys::HandleEvent(const xcb_generic_event_t* event)
{
    const std::uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto& key = *reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Key events reach the root only through this area's grabs (and while
    // one is active, the whole keyboard's do).
    if (key.event != m_desktop.Root())
        return false;
    if (type == XCB_KEY_RELEASE) {
        m_pressed[key.detail] = false;
        return true;
    }
    const GrabKey pressed { key.detail, static_cast<std::uint16_t>(key.state & 0xFF) };
    UINT modifiers = 0;
    UINT virtualKey = 0;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration& entry) {
            return std::find(entry.grabs.begin(), entry.grabs.end(), pressed) != entry.grabs.end();
        });
        if (found == m_registrations.end())
            return true;
        modifiers = found->modifiers & HotKeyCombinationMask;
        virtualKey = found->virtualKey;
    }
    const bool repeat = m_pressed[key.detail];
    m_pressed[key.detail] = true;
    m_desktop.Pointer().QueueHotKey(virtualKey, modifiers, repeat);
    return true;
}

DWORD DesktopBridge::GrabHotKey(UINT modifiers, UINT virtualKey)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return ERROR_SUCCESS;
    return desktop->HotKeys().Grab(modifiers, virtualKey);
}

void DesktopBridge::ReleaseHotKey(UINT modifiers, UINT virtualKey)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return;
    desktop->HotKeys().Release(modifiers, virtualKey);
}

} // namespace Win32Compat::Internal
