/*
 * Checks global hot keys on the X11 layer from two sides: the WM_HOTKEY messages that reach the
 * calling thread, and whether a second X client can grab the same key. One client types on the
 * server's keyboard while the test thread polls its queue; in the grab tests another client
 * competes for Control+Alt+K. The X server, its lock keys and its layout are shared between tests,
 * so locks, grabs and the layout are put back as the tests go, often before the results are
 * asserted.
 */
#include "tests/platform/win32/compat/x11/X11KeyboardTestSupport.h"

#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserHotKeys.h"
#include "tovalin/platform/win32/compat/WinUserKeyboard.h"

#include <chrono>
#include <optional>
#include <vector>

namespace Tovalin::Testing {
namespace {

using namespace std::chrono_literals;

// An X key grab matches the modifier state exactly, so Control+Alt with NumLock on is a different
// grab from Control+Alt alone. That is why these masks are combined below.
constexpr std::uint16_t ControlAltMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr std::uint16_t NumLockMask = XCB_MOD_MASK_2;

class X11HotKeysTest : public X11BridgeTest {
protected:
    void SetUp() override { DropHotKeys(); }

    // The calling thread's WM_HOTKEY messages that arrive within `wait`.
    static std::vector<MSG> HotKeysWithin(std::chrono::milliseconds wait, std::size_t enough)
    {
        // Returns as soon as `enough` messages are in, otherwise whatever came by the deadline,
        // possibly nothing. A count that will not be reached, such as 100, turns the call into a
        // drain that lasts the whole of `wait`.
        std::vector<MSG> received;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (received.size() < enough && std::chrono::steady_clock::now() < deadline) {
            MSG message {};
            if (PeekMessageW(&message, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE))
                received.push_back(message);
            else
                std::this_thread::sleep_for(1ms);
        }
        return received;
    }

    static std::optional<MSG> NextHotKey()
    {
        // Asks for one message only, so a second one stays queued for a later call.
        std::vector<MSG> received = HotKeysWithin(X11TestPatience, 1);
        return received.empty() ? std::nullopt : std::optional<MSG>(received.front());
    }

    // No hot key from an earlier test waits in the queue.
    static void DropHotKeys()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
        }
    }
};

TEST_F(X11HotKeysTest, GrabbedPressPostsTheRegisteredHotKeyWhateverTheLocks)
{
    X11KeyboardClient keyboard(Server());
    struct Case {
        const char* name;
        UINT modifiers;
        UINT virtualKey;
        std::initializer_list<xcb_keycode_t> held;
        xcb_keycode_t key;
    };
    const Case cases[] = {
        { "Control+Alt+K", MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'K', { X11Keycode::ControlLeft, X11Keycode::AltLeft },
            X11Keycode::KeyK },
        { "Shift+Win+F1", MOD_SHIFT | MOD_WIN, VK_F1, { X11Keycode::ShiftLeft, X11Keycode::MetaLeft },
            X11Keycode::F1 },
        { "F9 alone", 0, VK_F1 + 8, {}, X11Keycode::F9 },
        // Either Control names VK_CONTROL's modifier.
        { "right Control+Up", MOD_CONTROL, VK_UP, { X11Keycode::ControlRight }, X11Keycode::ArrowUp },
    };
    struct Locks {
        const char* name;
        std::initializer_list<xcb_keycode_t> toggled;
    };
    const Locks lockStates[] = {
        { "no lock", {} },
        { "NumLock", { X11Keycode::NumLock } },
        { "Caps Lock", { X11Keycode::CapsLock } },
        { "both", { X11Keycode::NumLock, X11Keycode::CapsLock } },
    };
    // Each case gets its own id, 101 to 104, so a message left over from the case before would
    // fail the wParam check.
    int id = 100;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ++id;
        ASSERT_TRUE(RegisterHotKey(nullptr, id, test.modifiers, test.virtualKey));
        for (const Locks& locks : lockStates) {
            SCOPED_TRACE(locks.name);
            for (xcb_keycode_t lock : locks.toggled)
                keyboard.Toggle(lock);
            keyboard.Chord(test.held, test.key);
            const std::optional<MSG> hotKey = NextHotKey();
            // Toggling a second time switches the locks off again. It comes before the assertions,
            // since a failed ASSERT returns at once and would leave the lock on for later tests.
            for (xcb_keycode_t lock : locks.toggled)
                keyboard.Toggle(lock);
            ASSERT_TRUE(hotKey.has_value());
            EXPECT_EQ(hotKey->hwnd, nullptr);
            EXPECT_EQ(hotKey->wParam, static_cast<WPARAM>(id));
            // MOD_NOREPEAT is not part of what the message reports. The low word of lParam holds
            // the modifiers and the high word the key: Control+Alt+K gives 2 | 1 = 3 and 0x4B, so
            // 0x004B0003.
            const UINT combination = test.modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN);
            EXPECT_EQ(hotKey->lParam, static_cast<LPARAM>(combination | (test.virtualKey << 16)));
        }
        EXPECT_TRUE(UnregisterHotKey(nullptr, id));
    }
}

TEST_F(X11HotKeysTest, HeldKeyRepeatsOnlyWithoutNoRepeat)
{
    X11KeyboardClient keyboard(Server());
    for (const UINT modifiers : { MOD_CONTROL | MOD_NOREPEAT, MOD_CONTROL }) {
        SCOPED_TRACE(modifiers);
        ASSERT_TRUE(RegisterHotKey(nullptr, 7, modifiers, 'K'));
        keyboard.Key(X11Keycode::ControlLeft, true);
        keyboard.Key(X11Keycode::KeyK, true);
        const bool repeats = (modifiers & MOD_NOREPEAT) == 0;
        // Repeats are waited for, however long a loaded server takes to
        // begin them; without them the key is held past the server's
        // autorepeat delay.
        std::size_t received = HotKeysWithin(X11TestPatience, repeats ? 2 : 1).size();
        if (!repeats)
            std::this_thread::sleep_for(1200ms);
        keyboard.Key(X11Keycode::KeyK, false);
        keyboard.Key(X11Keycode::ControlLeft, false);
        // Collects what was still on its way after the release, which also keeps late repeats out
        // of the next round. Without repeats the total must stay at the 1 counted above; with them
        // it is at least the 2 waited for.
        received += HotKeysWithin(500ms, 100).size();
        if (!repeats)
            EXPECT_EQ(received, 1u);
        else
            EXPECT_GT(received, 1u);
        EXPECT_TRUE(UnregisterHotKey(nullptr, 7));
    }
}

TEST_F(X11HotKeysTest, KeyAnotherClientGrabbedFailsAtOnceAndLeavesNothingGrabbed)
{
    X11KeyboardClient other(Server());
    // Another program holds Control+Alt+K, or only its NumLock form: either
    // way the combination is not wholly free.
    for (const std::uint16_t held : { ControlAltMask, static_cast<std::uint16_t>(ControlAltMask | NumLockMask) }) {
        SCOPED_TRACE(held);
        ASSERT_TRUE(other.GrabKey(X11Keycode::KeyK, held));
        const auto started = std::chrono::steady_clock::now();
        // Clears the error first, so the code checked below can only come from this call.
        SetLastError(0);
        EXPECT_FALSE(RegisterHotKey(nullptr, 3, MOD_CONTROL | MOD_ALT, 'K'));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
        // The refusal has to come promptly, not after some long wait.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        other.UngrabKey(X11Keycode::KeyK, held);
        // The forms the layer took before the refusal were let go again.
        for (const std::uint16_t form : { std::uint16_t { 0 }, std::uint16_t { XCB_MOD_MASK_LOCK }, NumLockMask,
                 static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | NumLockMask) }) {
            // With Control 4, Alt 8, Lock 2 and NumLock 16, the four masks tried are 0x0C, 0x0E,
            // 0x1C and 0x1E.
            const std::uint16_t mask = ControlAltMask | form;
            EXPECT_TRUE(other.GrabKey(X11Keycode::KeyK, mask)) << "form " << form;
            other.UngrabKey(X11Keycode::KeyK, mask);
        }
        // A refused registration must not leave its id behind either.
        EXPECT_FALSE(UnregisterHotKey(nullptr, 3));
    }
}

TEST_F(X11HotKeysTest, UnregisteringLetsAnotherClientGrabTheKey)
{
    X11KeyboardClient other(Server());
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"X11HotKeysTestWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(
        0, u"X11HotKeysTestWindow", u"hot keys", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RegisterHotKey(window, 1, MOD_CONTROL | MOD_ALT, 'K'));
    // The server refuses a grab that another client holds, so this failure shows the layer's grab
    // is in place.
    EXPECT_FALSE(other.GrabKey(X11Keycode::KeyK, ControlAltMask));
    ASSERT_TRUE(UnregisterHotKey(window, 1));
    EXPECT_TRUE(other.GrabKey(X11Keycode::KeyK, ControlAltMask));
    other.UngrabKey(X11Keycode::KeyK, ControlAltMask);

    // A window's hot keys go with it, and so do their grabs.
    ASSERT_TRUE(RegisterHotKey(window, 2, MOD_CONTROL | MOD_ALT, 'K'));
    // No UnregisterHotKey comes first: destroying the window alone has to free the key.
    DestroyWindow(window);
    EXPECT_TRUE(other.GrabKey(X11Keycode::KeyK, ControlAltMask));
    other.UngrabKey(X11Keycode::KeyK, ControlAltMask);
}

TEST_F(X11HotKeysTest, KeymapChangeGrabsTheKeyAtItsNewPlace)
{
    X11KeyboardClient keyboard(Server());
    // Registered under the layout in force before the switch, so the grab has to move with Z.
    ASSERT_TRUE(RegisterHotKey(nullptr, 9, MOD_CONTROL | MOD_ALT, 'Z'));
    if (!SetServerLayout(Server(), "de"))
        GTEST_SKIP() << "setxkbmap cannot run";
    // German keyboards have Z where US ones have Y.
    const bool german = PumpUntil([] { return MapVirtualKeyW('Z', MAPVK_VK_TO_VSC) == 0x15; });
    // Once the layer reads the new layout, the key is grabbed at its new place.
    keyboard.Chord({ X11Keycode::ControlLeft, X11Keycode::AltLeft }, X11Keycode::KeyY);
    // If the layout never arrived there is nothing to wait for. The outcome is only stored, so
    // that the US layout is restored before any assertion can end the test.
    const std::optional<MSG> hotKey = german ? NextHotKey() : std::nullopt;
    // Empties the queue, so a late message from the first chord is not taken for one from the old
    // place.
    HotKeysWithin(300ms, 100);
    keyboard.Chord({ X11Keycode::ControlLeft, X11Keycode::AltLeft }, X11Keycode::KeyZ);
    const bool oldPlaceFired = !HotKeysWithin(300ms, 1).empty();
    EXPECT_TRUE(UnregisterHotKey(nullptr, 9));
    ASSERT_TRUE(SetServerLayout(Server(), "us"));
    // Scan code 0x2C is Z's place on a US keyboard. Waiting for it means the layer has read the
    // restored layout before the next test types.
    ASSERT_TRUE(PumpUntil([] { return MapVirtualKeyW('Z', MAPVK_VK_TO_VSC) == 0x2C; }));
    ASSERT_TRUE(german);
    ASSERT_TRUE(hotKey.has_value());
    EXPECT_EQ(hotKey->wParam, WPARAM { 9 });
    EXPECT_FALSE(oldPlaceFired);
}

} // namespace
} // namespace Tovalin::Testing
