#pragma once

// The server's keymap (libxkbcommon-x11): key events as the layer's keyboard input, with scan codes, virtual keys and characters from the server's layout.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

struct xkb_context;
struct xkb_keymap;

namespace Win32Compat::Internal {

class X11Desktop;
class X11Keymap;

class X11Keyboard {
public:
    explicit X11Keyboard(X11Desktop& desktop);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's.
    bool HandleEvent(const xcb_generic_event_t* event);

    // Called on the event thread: a key the input method server handed back
    // untaken, typed as any other; a press given `typedAt` goes to that
    // window, which had the keyboard when it was typed.
    void HandleForwardedKey(const xcb_key_press_event_t& event, HWND typedAt = nullptr);
    // Called on the event thread once the input method server is gone: the
    // releases it still held never come, so the keys the layer has down
    // and the X server has up go up.
    void ReleaseKeysLetGo();

    // The keymap as last read; never null once started (empty when the
    // server has no XKB).
    std::shared_ptr<const X11Keymap> Keymap() const;

private:
    void HandleXkbEvent(const xcb_generic_event_t* event);
    void ReadKeymap();
    void RebuildKeymap(std::uint32_t group);
    struct PressedKey {
        unsigned virtualKey = 0;
        unsigned scanCode = 0;
        bool extended = false;
        bool altGr = false;
    };
    void HandleKey(const xcb_key_press_event_t& event, bool down, HWND typedAt = nullptr);
    // `focus`: the window that had the keyboard (X11Windows::Activating
    // while the layer has yet to activate it), or null for the foreground.
    void InjectKey(const PressedKey& key, bool down, HWND focus);
    void ReleaseKeysDown(HWND focus);

    X11Desktop& m_desktop;
    xkb_context* m_context = nullptr;
    std::int32_t m_deviceId = -1;
    std::uint8_t m_xkbEventBase = 0;
    bool m_xkb = false;

    // Event thread only.
    xkb_keymap* m_xkbKeymap = nullptr;
    std::uint32_t m_group = 0;
    // Keys pressed on the layer's windows and not yet released there, by
    // keycode, as they were sent.
    std::array<PressedKey, 256> m_down {};

    mutable std::mutex m_mutex;
    std::shared_ptr<const X11Keymap> m_keymap;
};

} // namespace Win32Compat::Internal
