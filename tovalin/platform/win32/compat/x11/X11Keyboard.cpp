#include "tovalin/platform/win32/compat/x11/X11Keyboard.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/KeyboardState.h"
#include "tovalin/platform/win32/compat/WinUserKeyboard.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11HotKeys.h"
#include "tovalin/platform/win32/compat/x11/X11Keymap.h"
#include "tovalin/platform/win32/compat/x11/X11Pointer.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

// The XKB protocol header names a field `explicit`, which C++ reserves.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace Win32Compat::Internal {

namespace {

// Windows sends AltGr as the left Control's scan code and the right Alt.
constexpr UINT KeyboardLeftControlScanCode = 0x1D;

} // namespace

X11Keyboard::X11Keyboard(X11Desktop& desktop)
    : m_desktop(desktop)
{
}

X11Keyboard::~X11Keyboard()
{
    xkb_keymap_unref(m_xkbKeymap);
    xkb_context_unref(m_context);
}

void X11Keyboard::Start()
{
    xcb_connection_t* connection = m_desktop.Connection();
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    m_xkb = m_context != nullptr
        && xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
               XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_xkbEventBase, nullptr)
            == 1;
    if (m_xkb)
        m_deviceId = xkb_x11_get_core_keyboard_device_id(connection);
    if (m_deviceId < 0) {
        m_xkb = false;
        std::lock_guard lock(m_mutex);
        m_keymap = std::make_shared<X11Keymap>(nullptr, 0);
        return;
    }
    const auto device = static_cast<xcb_xkb_device_spec_t>(m_deviceId);
    // Autorepeat as repeated presses without releases between them, as
    // Windows repeats a key.
    xcb_discard_reply(connection,
        xcb_xkb_per_client_flags(connection, device, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
            XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0)
            .sequence);
    constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
        | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
        | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
        | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // Only the group matters between keymaps: it picks the layout's characters.
    constexpr std::uint16_t stateParts
        = XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH
        | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details {};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    xcb_xkb_select_events_aux(connection, device, events, 0, 0, mapParts, mapParts, &details);
    ReadKeymap();
}

std::shared_ptr<const X11Keymap> X11Keyboard::Keymap() const
{
    std::lock_guard lock(m_mutex);
    return m_keymap;
}

void X11Keyboard::ReadKeymap()
{
    xcb_connection_t* connection = m_desktop.Connection();
    xkb_keymap* keymap
        = xkb_x11_keymap_new_from_device(m_context, connection, m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr)
        return;
    std::uint32_t group = 0;
    if (xkb_state* state = xkb_x11_state_new_from_device(keymap, connection, m_deviceId)) {
        group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_unref(state);
    }
    xkb_keymap_unref(m_xkbKeymap);
    m_xkbKeymap = keymap;
    RebuildKeymap(group);
}

void X11Keyboard::RebuildKeymap(std::uint32_t group)
{
    m_group = group;
    auto keymap = std::make_shared<const X11Keymap>(m_xkbKeymap, group);
    // Hot keys move to their new keys (a round trip) before the layer sees
    // the new layout: one who reads the new layout finds them grabbed there.
    m_desktop.HotKeys().KeymapChanged(keymap);
    std::lock_guard lock(m_mutex);
    m_keymap = std::move(keymap);
}

bool X11Keyboard::HandleEvent(const xcb_generic_event_t* event)
{
    const std::uint8_t type = event->response_type & 0x7F;
    if (m_xkb && type == m_xkbEventBase) {
        HandleXkbEvent(event);
        return false;
    }
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto& key = *reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (m_desktop.Windows().WindowOf(key.event) == nullptr) {
            // A key let go as its window went is up all the same: a modifier
            // kept down would change every key typed after it.
            if (type == XCB_KEY_RELEASE)
                HandleKey(key, false);
            return false;
        }
        HandleKey(key, type == XCB_KEY_PRESS);
        return true;
    }
    case XCB_FOCUS_OUT: {
        const auto& focus = *reinterpret_cast<const xcb_focus_out_event_t*>(event);
        // Focus moving within the window or to the pointer's window is no loss.
        if (focus.detail == XCB_NOTIFY_DETAIL_INFERIOR || focus.detail == XCB_NOTIFY_DETAIL_POINTER)
            return false;
        // The keys go up where they went down, though the layer may hear of
        // the focus leaving before they reach it.
        if (const HWND window = m_desktop.Windows().WindowOf(focus.event))
            ReleaseKeysDown(window);
        // The windows area turns focus into the layer's activation too.
        return false;
    }
    default:
        return false;
    }
}

void X11Keyboard::HandleForwardedKey(const xcb_key_press_event_t& event, HWND typedAt)
{
    HandleKey(event, (event.response_type & 0x7F) == XCB_KEY_PRESS, typedAt);
}

void X11Keyboard::ReleaseKeysLetGo()
{
    xcb_connection_t* connection = m_desktop.Connection();
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (reply == nullptr)
        return;
    const HWND focus = m_desktop.Windows().Activating();
    for (std::size_t keycode = 0; keycode < m_down.size(); ++keycode) {
        PressedKey& pressed = m_down[keycode];
        if (pressed.virtualKey == 0 || (reply->keys[keycode / 8] & (1u << (keycode % 8))) != 0)
            continue;
        const PressedKey released = pressed;
        pressed = {};
        InjectKey(released, false, focus);
    }
    std::free(reply);
}

void X11Keyboard::HandleXkbEvent(const xcb_generic_event_t* event)
{
    // The XKB event's own type is the generic event's second byte.
    const auto xkbType = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event)->xkbType;
    const auto deviceId = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event)->deviceID;
    switch (xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t*>(event);
        if ((notify->changed & XCB_XKB_NKN_DETAIL_KEYCODES) != 0)
            ReadKeymap();
        break;
    }
    case XCB_XKB_MAP_NOTIFY:
        if (deviceId == m_deviceId)
            ReadKeymap();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        if (deviceId == m_deviceId && m_xkbKeymap != nullptr && notify->group != m_group)
            RebuildKeymap(notify->group);
        break;
    }
    default:
        break;
    }
}

void X11Keyboard::HandleKey(const xcb_key_press_event_t& event, bool down, HWND typedAt)
{
    if (!down) {
        // A release of a key pressed elsewhere, or already released when the
        // focus left, is not this window's.
        const PressedKey pressed = m_down[event.detail];
        if (pressed.virtualKey == 0)
            return;
        m_down[event.detail] = {};
        InjectKey(pressed, false, m_desktop.Windows().Activating());
        return;
    }
    const std::shared_ptr<const X11Keymap> keymap = Keymap();
    const X11Keymap::Key& key = keymap->KeyOf(event.detail);
    if (key.virtualKey == 0)
        return;
    PressedKey pressed { key.virtualKey, key.scanCode, key.extended, key.altGr };
    if ((event.state & keymap->NumLockMask()) == 0)
        pressed.virtualKey = X11Keymap::KeypadNavigationKey(pressed.virtualKey);
    // An autorepeat keeps the key it began with.
    if (m_down[event.detail].virtualKey != 0)
        pressed = m_down[event.detail];
    m_down[event.detail] = pressed;
    InjectKey(pressed, true, typedAt != nullptr ? typedAt : m_desktop.Windows().Activating());
}

void X11Keyboard::InjectKey(const PressedKey& key, bool down, HWND focus)
{
    X11Pointer& input = m_desktop.Pointer();
    if (key.altGr && down)
        input.QueueKey(VK_LCONTROL, KeyboardLeftControlScanCode, false, true, focus);
    input.QueueKey(key.virtualKey, key.scanCode, key.extended, down, focus);
    if (key.altGr && !down)
        input.QueueKey(VK_LCONTROL, KeyboardLeftControlScanCode, false, false, focus);
}

void X11Keyboard::ReleaseKeysDown(HWND focus)
{
    for (PressedKey& pressed : m_down) {
        if (pressed.virtualKey == 0)
            continue;
        const PressedKey released = pressed;
        pressed = {};
        InjectKey(released, false, focus);
    }
}

std::shared_ptr<const DesktopBridge::DesktopLayoutKeys> DesktopBridge::KeyboardLayout()
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return nullptr;
    return desktop->Keyboard().Keymap()->Layout();
}

} // namespace Win32Compat::Internal
