#include "tests/platform/win32/compat/x11/X11FcitxTestSupport.h"
#include "tests/platform/win32/compat/x11/X11KeyboardTestSupport.h"
#include "tests/platform/win32/compat/x11/X11TestClient.h"
#include "tests/support/TemporaryDirectory.h"

#include "tovalin/platform/win32/compat/Imm.h"
#include "tovalin/platform/win32/compat/WinUserKeyboard.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

using namespace std::chrono_literals;

// What the text window saw of the input method and the keyboard, with the
// composition strings as they read at each WM_IME_COMPOSITION.
struct X11ImeMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::u16string composition;
    std::u16string result;
};

std::vector<X11ImeMessage> x11ImeMessages;

std::u16string X11ImeString(HWND window, DWORD index)
{
    HIMC context = ImmGetContext(window);
    const LONG bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    std::u16string text(bytes > 0 ? static_cast<std::size_t>(bytes) / 2 : 0, u'\0');
    if (!text.empty())
        ImmGetCompositionStringW(context, index, text.data(), static_cast<DWORD>(bytes));
    ImmReleaseContext(window, context);
    return text;
}

LRESULT X11ImeTestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEMOVE:
        x11ImeMessages.push_back({ window, message, wParam, lParam, {}, {} });
        break;
    case WM_IME_COMPOSITION:
        x11ImeMessages.push_back({ window, message, wParam, lParam,
            (lParam & GCS_COMPSTR) != 0 ? X11ImeString(window, GCS_COMPSTR) : std::u16string(),
            (lParam & GCS_RESULTSTR) != 0 ? X11ImeString(window, GCS_RESULTSTR) : std::u16string() });
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class X11InputMethodTest : public X11BridgeTest {
protected:
    static void SetUpTestSuite()
    {
        X11BridgeTest::SetUpTestSuite();
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &X11ImeTestProcedure;
        windowClass.lpszClassName = u"X11InputMethodTest";
        RegisterClassW(&windowClass);
        if (X11FcitxInstalled())
            s_fcitx = new X11Fcitx(Server().Display());
    }

    static void TearDownTestSuite()
    {
        delete s_fcitx;
        s_fcitx = nullptr;
        s_hinting = false;
        s_silent = false;
        s_ended = false;
    }

    void SetUp() override
    {
        if (s_fcitx == nullptr)
            GTEST_SKIP() << "fcitx5, the input method server, is not installed";
        if (s_silent)
            GTEST_SKIP() << "fcitx5's keyboard engine gave no pre-edit (its word hints never started)";
        // A test before this one ended the server: the layer finds the new one.
        if (s_ended) {
            delete s_fcitx;
            s_fcitx = new X11Fcitx(Server().Display());
            s_ended = false;
            s_hinting = false;
        }
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        x11ImeMessages.clear();
        s_silent = !s_hinting && !WaitForHints();
        if (s_silent)
            GTEST_SKIP() << "fcitx5's keyboard engine gave no pre-edit (its word hints never started)";
        x11ImeMessages.clear();
    }

    void OpenWindow()
    {
        // A window gone leaves the server's focus a moment later: once it
        // has, the focus the server reports next is this window's.
        ASSERT_TRUE(PumpUntil([] { return !s_fcitx->XimFocused(); })) << s_fcitx->DebugInfo();
        m_window = CreateWindowExW(0, u"X11InputMethodTest", u"text", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
            300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(X11TestClient::XWindowOf(m_window), static_cast<xcb_window_t>(XCB_NONE));
        xcb_set_input_focus(
            m_client.Connection(), XCB_INPUT_FOCUS_PARENT, X11TestClient::XWindowOf(m_window), XCB_CURRENT_TIME);
        m_client.Sync();
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == m_window && GetFocus() == m_window; }));
        ASSERT_TRUE(PumpUntil([&] { return s_fcitx->XimFocused(); })) << s_fcitx->DebugInfo();
    }

    // The engine's word hints (and with them the pre-edit) need its
    // dictionary, which loads a while after the server answers; an input
    // context made before then types its letters straight away for good.
    // Until a letter composes, the test tries again with a new window.
    bool WaitForHints()
    {
        const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            x11ImeMessages.clear();
            Type(X11Keycode::KeyE);
            if (!PumpUntil([] { return Count(WM_IME_COMPOSITION) != 0 || Count(WM_CHAR) != 0; }))
                return false;
            if (Count(WM_IME_COMPOSITION) != 0) {
                Type(X11Keycode::Backspace);
                s_hinting = PumpUntil([] { return Count(WM_IME_ENDCOMPOSITION) != 0; });
                return s_hinting;
            }
            std::this_thread::sleep_for(100ms);
            DestroyWindow(m_window);
            m_window = nullptr;
            OpenWindow();
            if (m_window == nullptr || ::testing::Test::HasFatalFailure())
                return false;
        }
        return false;
    }

    void TearDown() override
    {
        if (m_window != nullptr)
            DestroyWindow(m_window);
        x11ImeMessages.clear();
    }

    static std::size_t Count(UINT message)
    {
        std::size_t count = 0;
        for (const X11ImeMessage& entry : x11ImeMessages)
            count += entry.message == message ? 1 : 0;
        return count;
    }

    static std::string Trace()
    {
        std::string text;
        for (const X11ImeMessage& entry : x11ImeMessages) {
            text += std::to_string(entry.message) + "/" + std::to_string(entry.wParam) + "/"
                + std::to_string(entry.lParam) + " [" + std::string(entry.composition.begin(), entry.composition.end())
                + "|" + std::string(entry.result.begin(), entry.result.end()) + "]\n";
        }
        return text;
    }

    void Type(xcb_keycode_t key) const { m_keyboard.Chord({}, key); }

    // Moves the pointer over `window` and waits until the window saw it: the
    // layer reads its events in turn, so the keys typed before have gone
    // their way by then (to the window, or to the server).
    bool MovePointerOver(HWND window) const
    {
        RECT bounds {};
        GetWindowRect(window, &bounds);
        const std::size_t from = x11ImeMessages.size();
        for (int step = 0; step < 2; ++step)
            xcb_test_fake_input(m_keyboard.Connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_keyboard.Root(),
                static_cast<std::int16_t>((bounds.left + bounds.right) / 2 + step),
                static_cast<std::int16_t>((bounds.top + bounds.bottom) / 2), 0);
        m_keyboard.Sync();
        return PumpUntil([&] {
            for (std::size_t index = from; index < x11ImeMessages.size(); ++index) {
                if (x11ImeMessages[index].message == WM_MOUSEMOVE && x11ImeMessages[index].window == window)
                    return true;
            }
            return false;
        });
    }

    static X11Fcitx* s_fcitx;
    static bool s_hinting;
    // Once the server gave no pre-edit within the patience, the rest of the suite skips at once.
    static bool s_silent;
    static bool s_ended;
    X11TestClient m_client;
    X11KeyboardClient m_keyboard { Server() };
    HWND m_window = nullptr;
};

X11Fcitx* X11InputMethodTest::s_fcitx = nullptr;
bool X11InputMethodTest::s_hinting = false;
bool X11InputMethodTest::s_silent = false;
bool X11InputMethodTest::s_ended = false;

// The input method messages alone, as "start", "compose:<text>", "result:<text>", "end".
std::vector<std::string> X11ImeSteps()
{
    std::vector<std::string> steps;
    for (const X11ImeMessage& entry : x11ImeMessages) {
        if (entry.message == WM_IME_STARTCOMPOSITION)
            steps.push_back("start");
        else if (entry.message == WM_IME_ENDCOMPOSITION)
            steps.push_back("end");
        else if (entry.message == WM_IME_COMPOSITION && (entry.lParam & GCS_RESULTSTR) != 0)
            steps.push_back("result:" + std::string(entry.result.begin(), entry.result.end()));
        else if (entry.message == WM_IME_COMPOSITION && (entry.lParam & GCS_COMPSTR) != 0)
            steps.push_back("compose:" + std::string(entry.composition.begin(), entry.composition.end()));
        else if (entry.message == WM_IME_COMPOSITION)
            steps.push_back("cancel");
    }
    return steps;
}

// Whether the window took a press of `key` and, after it, its release.
bool X11ImeKeyWentDownAndUp(WPARAM key)
{
    bool down = false;
    for (const X11ImeMessage& entry : x11ImeMessages) {
        if (entry.message == WM_KEYDOWN && entry.wParam == key)
            down = true;
        else if (entry.message == WM_KEYUP && entry.wParam == key && down)
            return true;
    }
    return false;
}

std::u16string X11ImeCharacters()
{
    std::u16string text;
    for (const X11ImeMessage& entry : x11ImeMessages) {
        if (entry.message == WM_CHAR)
            text.push_back(static_cast<char16_t>(entry.wParam));
    }
    return text;
}

TEST_F(X11InputMethodTest, PreeditIsTheCompositionAndTheCommitItsResult)
{
    Type(X11Keycode::KeyE);
    Type(X11Keycode::KeyA);
    // The keyboard engine commits its word on Enter and hands the Enter back.
    Type(X11Keycode::Enter);
    ASSERT_TRUE(PumpUntil([] { return X11ImeCharacters() == u"ea\r"; })) << Trace();
    EXPECT_EQ(X11ImeSteps(), (std::vector<std::string> { "start", "compose:e", "compose:ea", "result:ea", "end" }))
        << Trace();
    EXPECT_EQ(Count(WM_KEYDOWN), 1u) << Trace();

    // A pre-edit the server drops ends the composition without a result.
    x11ImeMessages.clear();
    Type(X11Keycode::KeyE);
    Type(X11Keycode::Backspace);
    ASSERT_TRUE(PumpUntil([] { return Count(WM_IME_ENDCOMPOSITION) == 1; })) << Trace();
    EXPECT_EQ(X11ImeSteps(), (std::vector<std::string> { "start", "compose:e", "cancel", "end" })) << Trace();
    EXPECT_EQ(X11ImeCharacters(), u"") << Trace();
}

TEST_F(X11InputMethodTest, KeysTheServerLeavesReachTheWindowAsKeys)
{
    Type(X11Keycode::ArrowLeft);
    Type(X11Keycode::F1);
    m_keyboard.Chord({ X11Keycode::ShiftLeft }, X11Keycode::Digit1);
    ASSERT_TRUE(PumpUntil([] { return X11ImeCharacters() == u"!"; })) << Trace();
    std::vector<WPARAM> keys;
    for (const X11ImeMessage& entry : x11ImeMessages) {
        if (entry.message == WM_KEYDOWN)
            keys.push_back(entry.wParam);
    }
    EXPECT_EQ(keys, (std::vector<WPARAM> { VK_LEFT, VK_F1, VK_SHIFT, '1' })) << Trace();
    EXPECT_TRUE(X11ImeSteps().empty()) << Trace();
    // The server may still hold the release of Shift: the window stays until
    // it came back, or the next test would type with Shift down.
    EXPECT_TRUE(PumpUntil([] { return X11ImeKeyWentDownAndUp(VK_SHIFT); })) << Trace();
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(X11InputMethodTest, AClosedContextTypesPlainKeysAndReopeningFocusesItAgain)
{
    // What a text control does when the focus leaves it, and comes back.
    const HIMC saved = ImmAssociateContext(m_window, nullptr);
    ASSERT_TRUE(PumpUntil([] { return !s_fcitx->XimFocused(); })) << s_fcitx->DebugInfo();
    Type(X11Keycode::KeyE);
    ASSERT_TRUE(PumpUntil([] { return X11ImeCharacters() == u"e"; })) << Trace();
    EXPECT_TRUE(X11ImeSteps().empty()) << Trace();

    // Reopened, the server's context for the window has the focus again.
    ImmAssociateContext(m_window, saved);
    ASSERT_TRUE(PumpUntil([] { return s_fcitx->XimFocused(); })) << s_fcitx->DebugInfo();
}

// The server hands a release back a while after it saw it; the window may be
// gone by then (a note closed with Ctrl+Enter), and the key is up all the
// same.
// A text control cancels its composition whenever the focus leaves it, as
// the program's text note does when it opens: the server's pre-edit is
// dropped, and the next window to type still gets its own input context,
// whether or not the server was composing.
TEST_F(X11InputMethodTest, AnEndedCompositionLeavesTheNextWindowItsContext)
{
    struct Case {
        const char* name;
        bool composing;
    };
    const Case cases[] = { { "nothing composed", false }, { "a letter composed", true } };
    for (const Case& row : cases) {
        if (row.composing) {
            Type(X11Keycode::KeyE);
            ASSERT_TRUE(PumpUntil([] { return Count(WM_IME_COMPOSITION) != 0; })) << row.name << "\n" << Trace();
        }
        const std::size_t contexts = s_fcitx->XimContexts();
        const HIMC context = ImmGetContext(m_window);
        ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        ImmReleaseContext(m_window, context);
        x11ImeMessages.clear();
        const HWND next = CreateWindowExW(0, u"X11InputMethodTest", u"next", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 450,
            100, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(X11TestClient::XWindowOf(next), static_cast<xcb_window_t>(XCB_NONE));
        xcb_set_input_focus(
            m_client.Connection(), XCB_INPUT_FOCUS_PARENT, X11TestClient::XWindowOf(next), XCB_CURRENT_TIME);
        m_client.Sync();
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == next && GetFocus() == next; })) << row.name;
        // The server unfocuses the old context before it makes the new one.
        ASSERT_TRUE(PumpUntil([&] { return s_fcitx->XimContexts() > contexts && s_fcitx->XimFocused(); }))
            << row.name << "\n" << s_fcitx->DebugInfo();
        Type(X11Keycode::KeyA);
        EXPECT_TRUE(PumpUntil([] { return Count(WM_IME_COMPOSITION) != 0 || Count(WM_CHAR) != 0; }))
            << row.name << "\n" << Trace();
        // Neither the ended letter typed again nor the new one past the server.
        EXPECT_EQ(Count(WM_CHAR), 0u) << row.name << "\n" << Trace();
        DestroyWindow(next);
        DestroyWindow(m_window);
        m_window = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        x11ImeMessages.clear();
    }
}

TEST_F(X11InputMethodTest, AKeyLetGoAsItsWindowGoesIsUp)
{
    const HWND next = CreateWindowExW(0, u"X11InputMethodTest", u"next", WS_OVERLAPPEDWINDOW, 450, 100, 300, 200,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(next, nullptr);
    m_keyboard.Key(X11Keycode::ShiftLeft, true);
    ASSERT_TRUE(PumpUntil([] { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }));
    m_keyboard.Key(X11Keycode::ShiftLeft, false);
    DestroyWindow(m_window);
    m_window = next;
    ShowWindow(next, SW_SHOW);
    xcb_set_input_focus(m_client.Connection(), XCB_INPUT_FOCUS_PARENT, X11TestClient::XWindowOf(next), XCB_CURRENT_TIME);
    m_client.Sync();
    EXPECT_TRUE(PumpUntil([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }));
    // The thread's own key state follows the key messages it takes, and a
    // release that found no window to go to left it behind: Shift typed once
    // more brings it along for the tests after this one. The server hands
    // both back late: the check waits for the two of them.
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == next; }));
    x11ImeMessages.clear();
    m_keyboard.Key(X11Keycode::ShiftLeft, true);
    m_keyboard.Key(X11Keycode::ShiftLeft, false);
    EXPECT_TRUE(PumpUntil([] { return X11ImeKeyWentDownAndUp(VK_SHIFT); })) << Trace();
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

// A key the server still has when the program activates another window (a
// hot key that brings a window, and a letter typed at once after it) comes
// back and goes where it would have gone without a server: to the thread's
// focus when the thread takes it, the window activated. Where the window
// closed its context while it still had the keyboard (a note ended there),
// the key is dropped, never taken as a key of that window. The server is
// stopped so that it hands the key back only once the other window has the
// keyboard; it reads the key's release only after that, and the focus it
// then gives the first window's context goes back to where the layer has it.
TEST_F(X11InputMethodTest, AKeyTheServerHadWhenAnotherWindowTookTheKeyboardReachesItsOwnWindow)
{
    struct Case {
        const char* name;
        // Whether the window activated has an open context.
        bool nextTypes;
        // Whether the window typed at closes its context before the other is activated.
        bool noteEnds;
    };
    const Case cases[] = { { "the other window types", true, false },
        { "the other window types nothing", false, false },
        { "the note typed in ended before the other window took the keyboard", true, true } };
    for (const Case& row : cases) {
        std::string first;
        ASSERT_TRUE(PumpUntil([&] { return !(first = s_fcitx->FocusedXimContext()).empty(); }))
            << row.name << "\n" << s_fcitx->DebugInfo();
        const HWND next = CreateWindowExW(0, u"X11InputMethodTest", u"next", WS_OVERLAPPEDWINDOW, 450, 100, 300, 200,
            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(next, nullptr) << row.name;
        if (!row.nextTypes)
            ImmAssociateContext(next, nullptr);
        x11ImeMessages.clear();
        s_fcitx->Stop();
        Type(X11Keycode::F1);
        bool moved = MovePointerOver(m_window);
        if (row.noteEnds) {
            ImmAssociateContext(m_window, nullptr);
            // The layer saw the note end before the keyboard went.
            moved = moved && MovePointerOver(m_window);
        }
        ShowWindow(next, SW_SHOW);
        SetForegroundWindow(next);
        const bool activated = GetForegroundWindow() == next;
        s_fcitx->Continue();
        ASSERT_TRUE(moved) << row.name << "\n" << Trace();
        ASSERT_TRUE(activated) << row.name;
        // Once the release came back too, the server has read it.
        if (!row.noteEnds) {
            EXPECT_TRUE(PumpUntil([&] {
                return X11ImeKeyWentDownAndUp(VK_F1)
                    && std::any_of(x11ImeMessages.begin(), x11ImeMessages.end(), [&](const X11ImeMessage& entry) {
                           return entry.message == WM_KEYDOWN && entry.wParam == VK_F1 && entry.window == next;
                       });
            })) << row.name << "\n" << Trace();
        }
        EXPECT_TRUE(PumpUntil([&] {
            if (s_fcitx->DebugInfo().empty())
                return false;
            const std::string now = s_fcitx->FocusedXimContext();
            return row.nextTypes ? !now.empty() && now != first : now.empty();
        })) << row.name << "\n" << s_fcitx->DebugInfo();
        ASSERT_TRUE(MovePointerOver(next)) << row.name << "\n" << Trace();
        // The key reached the activated window once, and the window left took none.
        std::size_t downs = 0;
        for (const X11ImeMessage& entry : x11ImeMessages) {
            EXPECT_FALSE(entry.message == WM_KEYDOWN && entry.window != next) << row.name << "\n" << Trace();
            EXPECT_FALSE(row.noteEnds && entry.message == WM_KEYDOWN) << row.name << "\n" << Trace();
            downs += entry.message == WM_KEYDOWN && entry.wParam == VK_F1 ? 1 : 0;
        }
        EXPECT_EQ(downs, row.noteEnds ? 0u : 1u) << row.name << "\n" << Trace();
        DestroyWindow(next);
        DestroyWindow(m_window);
        m_window = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWindow()) << row.name;
        x11ImeMessages.clear();
    }
}

// A server that stops answering (SIGSTOP) while the window types: once a
// request waits (the caret moved), the keys typed are held, at most 256 key
// events; one more starts the connection over at once, and fewer wait until
// it starts over after 3 s. Either way every key reaches the window once and
// in order, and the server that goes on gets the window again and types none
// of them a second time.
TEST_F(X11InputMethodTest, KeysHeldForAStoppedServerReachTheWindowOnceAndInOrder)
{
    struct Case {
        const char* name;
        std::size_t keys;
    };
    const Case cases[] = { { "past the held keys' limit", 200 }, { "a few keys, held until the connection starts over", 6 } };
    LONG spot = 20;
    for (const Case& row : cases) {
        std::string focused;
        ASSERT_TRUE(PumpUntil([&] { return !(focused = s_fcitx->FocusedXimContext()).empty(); }))
            << row.name << "\n" << s_fcitx->DebugInfo();
        x11ImeMessages.clear();
        s_fcitx->Stop();
        // The caret moves: the server is told where, and its answer never comes.
        spot += 40;
        CANDIDATEFORM form { 0, CFS_EXCLUDE, { spot, 20 }, { spot, 20, spot + 2, 40 } };
        const HIMC context = ImmGetContext(m_window);
        ImmSetCandidateWindow(context, &form);
        ImmReleaseContext(m_window, context);
        std::u16string expected;
        // The last quarter differs from the rest, so that keys typed out of turn show.
        for (std::size_t key = 0; key < row.keys; ++key) {
            const bool last = key >= row.keys * 3 / 4;
            Type(last ? X11Keycode::KeyA : X11Keycode::KeyQ);
            expected.push_back(last ? u'a' : u'q');
        }
        EXPECT_TRUE(PumpUntil([&] { return X11ImeCharacters().size() >= expected.size(); })) << row.name;
        EXPECT_EQ(X11ImeCharacters(), expected) << row.name;
        s_fcitx->Continue();
        // The connection started over: the window's context is a new one.
        ASSERT_TRUE(PumpUntil([&] {
            const std::string now = s_fcitx->FocusedXimContext();
            return !now.empty() && now != focused;
        })) << row.name << "\n" << s_fcitx->DebugInfo();
        // Once the server answers again, nothing it was sent comes back typed.
        Type(X11Keycode::KeyE);
        EXPECT_TRUE(PumpUntil([] { return Count(WM_IME_COMPOSITION) != 0; })) << row.name << "\n" << Trace();
        EXPECT_EQ(X11ImeCharacters(), expected) << row.name;
        Type(X11Keycode::Backspace);
        ASSERT_TRUE(PumpUntil([] { return Count(WM_IME_ENDCOMPOSITION) != 0; })) << row.name << "\n" << Trace();
    }
}

// A server gone (crashed, here) takes its contexts along, and the keys come
// straight to the window again. It dies holding the release of Shift, which
// the layer had down: the key is up all the same, as the X server has it.
// The test after this one starts another server.
TEST_F(X11InputMethodTest, KeysComeStraightToTheWindowOnceTheServerIsGone)
{
    m_keyboard.Key(X11Keycode::ShiftLeft, true);
    ASSERT_TRUE(PumpUntil([] { return Count(WM_KEYDOWN) != 0; })) << Trace();
    s_ended = true;
    s_fcitx->Stop();
    m_keyboard.Key(X11Keycode::ShiftLeft, false);
    // Once the pointer's move reached the window, the release went to the stopped server.
    ASSERT_TRUE(MovePointerOver(m_window)) << Trace();
    ASSERT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    s_fcitx->Kill(SIGKILL);
    // The layer has let Shift go once it heard the server is gone; the keys
    // after that come straight.
    ASSERT_TRUE(PumpUntil([] { return X11ImeKeyWentDownAndUp(VK_SHIFT); })) << Trace();
    x11ImeMessages.clear();
    Type(X11Keycode::KeyE);
    Type(X11Keycode::KeyA);
    EXPECT_TRUE(PumpUntil([] { return X11ImeCharacters() == u"ea"; })) << Trace();
    EXPECT_TRUE(X11ImeSteps().empty()) << Trace();
}

// A server that starts after the program (an input method started late at
// sign-in, or started again after a crash) still gets the window that types.
class X11InputMethodLateServerTest : public X11BridgeTest {
protected:
    void SetUp() override
    {
        if (!X11FcitxInstalled())
            GTEST_SKIP() << "fcitx5, the input method server, is not installed";
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &X11ImeTestProcedure;
        windowClass.lpszClassName = u"X11InputMethodLateServerTest";
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, u"X11InputMethodLateServerTest", u"text", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
            100, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(X11TestClient::XWindowOf(m_window), static_cast<xcb_window_t>(XCB_NONE));
        xcb_set_input_focus(
            m_client.Connection(), XCB_INPUT_FOCUS_PARENT, X11TestClient::XWindowOf(m_window), XCB_CURRENT_TIME);
        m_client.Sync();
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == m_window && GetFocus() == m_window; }));
    }

    void TearDown() override
    {
        if (m_window != nullptr)
            DestroyWindow(m_window);
        x11ImeMessages.clear();
    }

    X11TestClient m_client;
    HWND m_window = nullptr;
};

TEST_F(X11InputMethodLateServerTest, AServerStartedAfterTheWindowGetsItsContext)
{
    X11Fcitx fcitx(Server().Display());
    EXPECT_TRUE(PumpUntil([&] { return fcitx.XimFocused(); })) << fcitx.DebugInfo();
}

// A server announced on the root that never answers (one that reads its
// connection only once more arrives, or hangs) is not waited for for good:
// the layer asks again, and finds the server that took the name since.
TEST_F(X11InputMethodLateServerTest, AServerThatNeverAnswersIsAskedAgain)
{
    const xcb_atom_t name = m_client.Atom("@server=fcitx");
    const xcb_window_t silent = m_client.CreateWindow(-10, -10, 1, 1, 0);
    xcb_set_selection_owner(m_client.Connection(), silent, name, XCB_CURRENT_TIME);
    xcb_change_property(m_client.Connection(), XCB_PROP_MODE_REPLACE, m_client.Root(), m_client.Atom("XIM_SERVERS"),
        XCB_ATOM_ATOM, 32, 1, &name);
    m_client.Sync();
    ASSERT_TRUE(m_client.WaitForEvent(XCB_SELECTION_REQUEST, [&](const xcb_generic_event_t& event) {
        return reinterpret_cast<const xcb_selection_request_event_t&>(event).selection == name;
    })) << "the layer never asked the announced server";

    // The name is free again, and the real server takes it.
    xcb_destroy_window(m_client.Connection(), silent);
    m_client.Sync();
    X11Fcitx fcitx(Server().Display());
    EXPECT_TRUE(PumpUntil([&] { return fcitx.XimFocused(); })) << fcitx.DebugInfo();
}

} // namespace
} // namespace Tovalin::Testing
