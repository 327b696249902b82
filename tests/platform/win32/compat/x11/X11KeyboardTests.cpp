/*
 * Drives a window with real key events and checks the messages it receives. A separate X
 * connection presses keys by XTEST, the window procedure appends the resulting key messages to one
 * shared vector, and the tests pump the queue until that vector holds enough of a kind before they
 * compare fields. Counts run from the last clear, so a step has to drain its messages before the
 * next one clears and counts again. Locks, held keys and the layout live in the server, so they
 * are put back before results are asserted.
 */
#include "tests/platform/win32/compat/x11/X11KeyboardTestSupport.h"
#include "tests/platform/win32/compat/x11/X11TestClient.h"

#include "tovalin/platform/win32/compat/WinUserHotKeys.h"
#include "tovalin/platform/win32/compat/WinUserKeyboard.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

using namespace std::chrono_literals;

struct X11KeyboardMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<X11KeyboardMessage> x11KeyboardMessages;

LRESULT X11KeyboardTestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The range runs from 0x100 to 0x105, so dead characters are recorded too, while WM_SYSCHAR at
    // 0x106 is not.
    if ((message >= WM_KEYDOWN && message <= WM_SYSKEYUP) || message == WM_CHAR)
        x11KeyboardMessages.push_back({ window, message, wParam, lParam });
    return DefWindowProcW(window, message, wParam, lParam);
}

UINT ScanCodeOf(LPARAM lParam)
{
    // Bits 16 to 23: an lParam of 0x011C0001 gives 0x1C. The unsigned cast drops the upper half of
    // a 64-bit LPARAM and avoids shifting a negative value.
    return (static_cast<std::uint32_t>(lParam) >> 16) & 0xFF;
}

bool ExtendedIn(LPARAM lParam)
{
    // Bit 24 tells apart keys that share a scan code: Enter and keypad Enter are both 0x1C, and
    // the keypad's has it set.
    return (static_cast<std::uint32_t>(lParam) & (1u << 24)) != 0;
}

bool RepeatIn(LPARAM lParam)
{
    // Bit 30 is the key's previous state, set on a key down when the key was already down.
    return (static_cast<std::uint32_t>(lParam) & (1u << 30)) != 0;
}

class X11KeyboardTest : public X11BridgeTest {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base's static one, so the base's setup runs only if called here.
        X11BridgeTest::SetUpTestSuite();
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &X11KeyboardTestProcedure;
        windowClass.lpszClassName = u"X11KeyboardTest";
        RegisterClassW(&windowClass);
    }

    void SetUp() override
    {
        m_window = CreateWindowExW(0, u"X11KeyboardTest", u"keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300,
            200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(X11TestClient::XWindowOf(m_window), static_cast<xcb_window_t>(XCB_NONE));
        // Focus is given from the X side; the sync gets the request to the server, and the pump
        // then waits until the program itself has noticed. Keys sent sooner could miss the window.
        xcb_set_input_focus(
            m_client.Connection(), XCB_INPUT_FOCUS_PARENT, X11TestClient::XWindowOf(m_window), XCB_CURRENT_TIME);
        m_client.Sync();
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == m_window && GetFocus() == m_window; }));
        x11KeyboardMessages.clear();
    }

    void TearDown() override
    {
        DestroyWindow(m_window);
        x11KeyboardMessages.clear();
    }

    // Pumps until the window has seen `count` messages of a kind.
    static bool Received(UINT message, std::size_t count)
    {
        // Recounts the whole vector on each check, so `count` is a total since the last clear, not
        // a number of new arrivals. A count of 0 is met by an empty vector.
        return PumpUntil([&] {
            std::size_t seen = 0;
            for (const X11KeyboardMessage& entry : x11KeyboardMessages)
                seen += entry.message == message ? 1 : 0;
            return seen >= count;
        });
    }

    static std::u16string Characters()
    {
        std::u16string text;
        for (const X11KeyboardMessage& entry : x11KeyboardMessages) {
            if (entry.message == WM_CHAR)
                text.push_back(static_cast<char16_t>(entry.wParam));
        }
        return text;
    }

    X11TestClient m_client;
    HWND m_window = nullptr;
};

TEST_F(X11KeyboardTest, KeysArriveWithVirtualKeyScanCodeAndText)
{
    X11KeyboardClient keyboard(Server());
    // `held` keys stay down around `key`; `toggled` locks are switched before it and back
    // afterwards. Aggregate initialization keeps the lists' backing arrays alive as long as the
    // cases; a constructor taking the lists would leave them dangling.
    struct Case {
        const char* name;
        std::initializer_list<xcb_keycode_t> held;
        xcb_keycode_t key;
        std::initializer_list<xcb_keycode_t> toggled;
        UINT virtualKey;
        UINT scanCode;
        bool extended;
        const char16_t* text;
    };
    const Case cases[] = {
        { "a", {}, X11Keycode::KeyA, {}, 'A', 0x1E, false, u"a" },
        { "Shift+a", { X11Keycode::ShiftLeft }, X11Keycode::KeyA, {}, 'A', 0x1E, false, u"A" },
        { "Caps Lock a", {}, X11Keycode::KeyA, { X11Keycode::CapsLock }, 'A', 0x1E, false, u"A" },
        { "Shift+1", { X11Keycode::ShiftLeft }, X11Keycode::Digit1, {}, '1', 0x02, false, u"!" },
        { "bracket", {}, X11Keycode::BracketLeft, {}, VK_OEM_4, 0x1A, false, u"[" },
        { "Enter", {}, X11Keycode::Enter, {}, VK_RETURN, 0x1C, false, u"\r" },
        { "keypad Enter", {}, X11Keycode::NumpadEnter, {}, VK_RETURN, 0x1C, true, u"\r" },
        { "Left", {}, X11Keycode::ArrowLeft, {}, VK_LEFT, 0x4B, true, u"" },
        { "Delete", {}, X11Keycode::Delete, {}, VK_DELETE, 0x53, true, u"" },
        { "F1", {}, X11Keycode::F1, {}, VK_F1, 0x3B, false, u"" },
        { "keypad 7, NumLock on", {}, X11Keycode::Numpad7, { X11Keycode::NumLock }, VK_NUMPAD0 + 7, 0x47, false,
            u"7" },
        { "keypad 7, NumLock off", {}, X11Keycode::Numpad7, {}, VK_HOME, 0x47, false, u"" },
        { "right Control", {}, X11Keycode::ControlRight, {}, VK_CONTROL, 0x1D, true, u"" },
        { "Control+a", { X11Keycode::ControlLeft }, X11Keycode::KeyA, {}, 'A', 0x1E, false, u"\x01" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        x11KeyboardMessages.clear();
        for (xcb_keycode_t lock : test.toggled)
            keyboard.Toggle(lock);
        // The locks' own key-ups must arrive before the clear, or a late one would be counted as
        // the chord's.
        ASSERT_TRUE(Received(WM_KEYUP, test.toggled.size()));
        x11KeyboardMessages.clear();
        keyboard.Chord(test.held, test.key);
        // One key-up for each held key and one for the key itself: Shift+a makes 2.
        const std::size_t keyUps = test.held.size() + 1;
        // Kept rather than asserted here, because a failed ASSERT returns at once and would leave
        // Caps Lock or NumLock on for later tests.
        const bool complete = Received(WM_KEYUP, keyUps);
        for (xcb_keycode_t lock : test.toggled)
            keyboard.Toggle(lock);
        // Drains the locks' second toggle so it cannot spill into the next case. The total
        // includes the chord: keypad 7 with NumLock waits for 1 + 1 = 2.
        Received(WM_KEYUP, keyUps + test.toggled.size());
        ASSERT_TRUE(complete);
        // The key's own press follows the held keys' presses.
        const auto down = std::find_if(x11KeyboardMessages.begin(), x11KeyboardMessages.end(),
            [&](const X11KeyboardMessage& entry) {
                // Matched by scan code and extended bit, not by virtual key, so that a wrong
                // virtual key shows up as a mismatch below.
                return entry.message == WM_KEYDOWN && ScanCodeOf(entry.lParam) == test.scanCode
                    && ExtendedIn(entry.lParam) == test.extended;
            });
        ASSERT_NE(down, x11KeyboardMessages.end());
        EXPECT_EQ(down->wParam, WPARAM { test.virtualKey });
        EXPECT_FALSE(RepeatIn(down->lParam));
        EXPECT_EQ(Characters(), std::u16string(test.text));
    }
}

TEST_F(X11KeyboardTest, HeldKeyRepeatsAsKeyDownsMarkedRepeated)
{
    X11KeyboardClient keyboard(Server());
    keyboard.Key(X11Keycode::KeyA, true);
    // Held until the server's autorepeat has pressed it again, however long
    // a loaded server takes to begin.
    const bool repeated = Received(WM_KEYDOWN, 3);
    // Released before the assertion, so a failure does not leave the key repeating in the server.
    keyboard.Key(X11Keycode::KeyA, false);
    ASSERT_TRUE(repeated);
    ASSERT_TRUE(Received(WM_KEYUP, 1));
    std::vector<X11KeyboardMessage> downs;
    std::size_t ups = 0;
    for (const X11KeyboardMessage& entry : x11KeyboardMessages) {
        if (entry.message == WM_KEYDOWN)
            downs.push_back(entry);
        ups += entry.message == WM_KEYUP ? 1 : 0;
    }
    // Three were awaited, but more may arrive before the release takes effect, so the checks below
    // use the actual number.
    ASSERT_GT(downs.size(), 1u);
    // X autorepeat by default reports a release before each repeated press; those must not reach
    // the window as key-ups.
    EXPECT_EQ(ups, 1u);
    EXPECT_FALSE(RepeatIn(downs.front().lParam));
    for (std::size_t i = 1; i < downs.size(); ++i)
        EXPECT_TRUE(RepeatIn(downs[i].lParam)) << "key down " << i;
    // Each key down, repeated or not, types once: three downs give "aaa".
    EXPECT_EQ(Characters(), std::u16string(downs.size(), u'a'));
}

TEST_F(X11KeyboardTest, KeysHeldWhenTheFocusLeavesGoUp)
{
    X11KeyboardClient keyboard(Server());
    keyboard.Key(X11Keycode::ShiftLeft, true);
    ASSERT_TRUE(Received(WM_KEYDOWN, 1));
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    const xcb_window_t other = m_client.CreateWindow(1000, 100, 50, 50, 0);
    xcb_set_input_focus(m_client.Connection(), XCB_INPUT_FOCUS_PARENT, other, XCB_CURRENT_TIME);
    m_client.Sync();
    // Shift is still down in the server here, so its state can clear only because the focus left.
    // EXPECT lets the release below run even on failure.
    EXPECT_TRUE(PumpUntil([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }));
    keyboard.Key(X11Keycode::ShiftLeft, false);
}

TEST_F(X11KeyboardTest, AltGrTypesTheLayoutsThirdLevel)
{
    X11KeyboardClient keyboard(Server());
    if (!SetServerLayout(Server(), "de"))
        GTEST_SKIP() << "setxkbmap cannot run";
    // The layout is taken over some time after setxkbmap ends, so this polls for it. A German Z
    // sits on keycode 29, and 29 - 8 = 21 = 0x15; the US one on 52 gives 0x2C.
    const bool german = PumpUntil([] { return MapVirtualKeyW('Z', MAPVK_VK_TO_VSC) == 0x15; });
    x11KeyboardMessages.clear();
    keyboard.Chord({ X11Keycode::AltRight }, X11Keycode::KeyE);
    const bool typed = PumpUntil([] { return !Characters().empty(); }) && Received(WM_KEYUP, 2);
    const std::u16string text = Characters();
    // The keymap belongs to the whole server, so it is restored before the outcomes are asserted;
    // an earlier failure would leave later tests on the German layout.
    ASSERT_TRUE(SetServerLayout(Server(), "us"));
    ASSERT_TRUE(PumpUntil([] { return MapVirtualKeyW('Z', MAPVK_VK_TO_VSC) == 0x2C; }));
    ASSERT_TRUE(german);
    ASSERT_TRUE(typed);
    EXPECT_EQ(text, u"\u20AC");
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0) << "AltGr's Control went up with it";
}

// A key typed right after a hot key whose handler activates another window
// of the program (Alt+3 turns drawing on and activates the canvas, "h" picks
// the highlighter) waits in the queue addressed to the window in front when
// it was typed; it reaches the window that has the keyboard once the thread
// takes it, not the one left inactive.
TEST_F(X11KeyboardTest, AKeyTypedBehindAHotKeyReachesTheWindowItsHandlerActivates)
{
    // Created without WS_VISIBLE, so m_window stays in front while the keys are typed.
    const HWND next = CreateWindowExW(0, u"X11KeyboardTest", u"next", WS_OVERLAPPEDWINDOW, 450, 100, 300, 200,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(RegisterHotKey(m_window, 7, MOD_ALT | MOD_NOREPEAT, '1'));
    X11KeyboardClient keyboard(Server());
    keyboard.Chord({ X11Keycode::AltLeft }, X11Keycode::Digit1);
    keyboard.Key(X11Keycode::Escape, true);
    // The thread looks only once the key waits behind the hot key, as a busy
    // thread does; nothing is dispatched meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
    bool hotKey = false;
    bool escapeQueued = false;
    while (!escapeQueued && std::chrono::steady_clock::now() < deadline) {
        MSG message {};
        // The filter takes the hot key out and leaves other messages queued; once it is found, the
        // short circuit stops further removal.
        hotKey = hotKey || PeekMessageW(&message, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE);
        // PM_NOREMOVE leaves Escape in the queue, still undispatched when the other window is
        // activated.
        escapeQueued = hotKey && PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)
            && message.wParam == VK_ESCAPE;
        if (!escapeQueued)
            std::this_thread::sleep_for(1ms);
    }
    // What the hot key's handler does.
    ShowWindow(next, SW_SHOW);
    SetForegroundWindow(next);
    // Outcomes are stored and asserted after the key is released, the hot key unregistered and the
    // second window destroyed, so a failure leaves none of them behind.
    const bool activated = GetForegroundWindow() == next;
    const bool typed = Received(WM_KEYDOWN, 1);
    keyboard.Key(X11Keycode::Escape, false);
    Received(WM_KEYUP, 1);
    UnregisterHotKey(m_window, 7);
    DestroyWindow(next);
    // The hot key flag tells which wait ran out: 0 means the hot key never came, 1 that Escape did
    // not follow it.
    ASSERT_TRUE(escapeQueued) << "hot key " << hotKey;
    ASSERT_TRUE(activated);
    ASSERT_TRUE(typed);
    const auto escape = std::find_if(x11KeyboardMessages.begin(), x11KeyboardMessages.end(),
        [](const X11KeyboardMessage& entry) { return entry.message == WM_KEYDOWN && entry.wParam == VK_ESCAPE; });
    ASSERT_NE(escape, x11KeyboardMessages.end());
    EXPECT_EQ(escape->window, next);
}

} // namespace
} // namespace Tovalin::Testing
