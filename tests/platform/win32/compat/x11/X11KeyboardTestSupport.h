#pragma once

// Keys for the keyboard and hot-key tests: a raw client of the test server
// that presses keys by XTEST, grabs keys as another program would, and sets
// the server's keymap. Keycodes are the test server's (evdev code + 8).

#include "tests/platform/win32/compat/x11/X11BridgeTest.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

extern char** environ;

namespace Tovalin::Testing {

namespace X11Keycode {
constexpr xcb_keycode_t Escape = 9;
constexpr xcb_keycode_t Digit1 = 10;
constexpr xcb_keycode_t Digit2 = 11;
constexpr xcb_keycode_t Minus = 20;
constexpr xcb_keycode_t Equal = 21;
constexpr xcb_keycode_t Backspace = 22;
constexpr xcb_keycode_t KeyQ = 24;
constexpr xcb_keycode_t KeyE = 26;
constexpr xcb_keycode_t KeyY = 29; // Z on a German keymap
constexpr xcb_keycode_t BracketLeft = 34;
constexpr xcb_keycode_t Enter = 36;
constexpr xcb_keycode_t ControlLeft = 37;
constexpr xcb_keycode_t KeyA = 38;
constexpr xcb_keycode_t KeyK = 45;
constexpr xcb_keycode_t Semicolon = 47;
constexpr xcb_keycode_t Backquote = 49;
constexpr xcb_keycode_t ShiftLeft = 50;
constexpr xcb_keycode_t KeyZ = 52; // Y on a German keymap
constexpr xcb_keycode_t AltLeft = 64;
constexpr xcb_keycode_t CapsLock = 66;
constexpr xcb_keycode_t F1 = 67;
constexpr xcb_keycode_t F9 = 75;
constexpr xcb_keycode_t NumLock = 77;
constexpr xcb_keycode_t Numpad7 = 79;
constexpr xcb_keycode_t NumpadEnter = 104;
constexpr xcb_keycode_t ControlRight = 105;
constexpr xcb_keycode_t AltRight = 108;
constexpr xcb_keycode_t Home = 110;
constexpr xcb_keycode_t ArrowUp = 111;
constexpr xcb_keycode_t ArrowLeft = 113;
constexpr xcb_keycode_t Delete = 119;
constexpr xcb_keycode_t MetaLeft = 133;
} // namespace X11Keycode

// Another client of the test server, as another program would be.
class X11KeyboardClient {
public:
    explicit X11KeyboardClient(const XvfbServer& server)
        : m_connection(server.Connect())
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
    {
    }
    ~X11KeyboardClient() { xcb_disconnect(m_connection); }
    X11KeyboardClient(const X11KeyboardClient&) = delete;
    X11KeyboardClient& operator=(const X11KeyboardClient&) = delete;

    xcb_connection_t* Connection() const { return m_connection; }
    xcb_window_t Root() const { return m_root; }

    // Presses or releases a key as the keyboard would; the server has taken
    // it when this returns.
    void Key(xcb_keycode_t keycode, bool down) const
    {
        xcb_test_fake_input(m_connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
            XCB_NONE, 0, 0, 0);
        Sync();
    }

    // Holds `modifiers`, presses and releases `keycode`, lets the modifiers go.
    void Chord(std::initializer_list<xcb_keycode_t> modifiers, xcb_keycode_t keycode) const
    {
        for (xcb_keycode_t modifier : modifiers)
            Key(modifier, true);
        Key(keycode, true);
        Key(keycode, false);
        for (xcb_keycode_t modifier : modifiers)
            Key(modifier, false);
    }

    // A lock key pressed and released: Caps Lock or NumLock toggles.
    void Toggle(xcb_keycode_t keycode) const
    {
        Key(keycode, true);
        Key(keycode, false);
    }

    // A checked passive grab on the root, as another program's hot key; true when the server granted it.
    bool GrabKey(xcb_keycode_t keycode, std::uint16_t modifiers) const
    {
        xcb_generic_error_t* error = xcb_request_check(m_connection,
            xcb_grab_key_checked(
                m_connection, 0, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool granted = error == nullptr;
        std::free(error);
        return granted;
    }

    void UngrabKey(xcb_keycode_t keycode, std::uint16_t modifiers) const
    {
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        Sync();
    }

    void Sync() const { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};

// Sets the test server's keymap by its layout name ("us", "de") with
// setxkbmap; false when that cannot run.
inline bool SetServerLayout(const XvfbServer& server, const std::string& layout)
{
    std::string program = "setxkbmap";
    std::string displayOption = "-display";
    std::string display = server.Display();
    std::string name = layout;
    char* arguments[] = { program.data(), displayOption.data(), display.data(), name.data(), nullptr };
    pid_t child = 0;
    if (posix_spawnp(&child, "setxkbmap", nullptr, nullptr, arguments, environ) != 0)
        return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace Tovalin::Testing
