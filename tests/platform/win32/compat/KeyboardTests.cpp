#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/KeyboardTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include "TestWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const HKL UsLayout = reinterpret_cast<HKL>(static_cast<ULONG_PTR>(0x04090409));
const HKL GermanLayout = reinterpret_cast<HKL>(static_cast<ULONG_PTR>(0x04070407));

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override { Win32Compat::Testing::ResetState(); }

    // Dispatches what is queued, translating keys as a message loop does.
    static void PumpTranslating()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
};

std::vector<BYTE> StateWith(std::initializer_list<UINT> down, bool capsLock = false)
{
    std::vector<BYTE> state(256, 0);
    for (UINT key : down)
        state[key] = 0x80;
    if (capsLock)
        state[VK_CAPITAL] = 0x01;
    return state;
}

TEST_F(KeyboardTest, ToUnicodeExGivesEachLayoutsCharactersForTheShiftState)
{
    struct Case {
        const char* name;
        HKL layout;
        UINT key;
        std::initializer_list<UINT> down;
        bool capsLock;
        int count;
        std::u16string text;
    };
    const Case cases[] = {
        { "US letter", UsLayout, 'A', {}, false, 1, u"a" },
        { "US shifted letter", UsLayout, 'A', { VK_SHIFT }, false, 1, u"A" },
        { "US Caps Lock letter", UsLayout, 'A', {}, true, 1, u"A" },
        { "US Caps Lock with Shift", UsLayout, 'A', { VK_SHIFT }, true, 1, u"a" },
        { "US Caps Lock leaves digits", UsLayout, '2', {}, true, 1, u"2" },
        { "US shifted digit", UsLayout, '2', { VK_SHIFT }, false, 1, u"@" },
        { "US Control letter", UsLayout, 'A', { VK_CONTROL }, false, 1, u"\x01" },
        { "US Control bracket", UsLayout, VK_OEM_4, { VK_CONTROL }, false, 1, u"\x1B" },
        { "US Alt letter is the letter", UsLayout, 'A', { VK_MENU }, false, 1, u"a" },
        { "US Control Alt gives nothing", UsLayout, 'E', { VK_CONTROL, VK_MENU }, false, 0, u"" },
        { "US Enter", UsLayout, VK_RETURN, {}, false, 1, u"\r" },
        { "US arrow gives nothing", UsLayout, VK_LEFT, {}, false, 0, u"" },
        { "German Z and Y swap", GermanLayout, 'Z', {}, false, 1, u"z" },
        { "German shifted digit", GermanLayout, '3', { VK_SHIFT }, false, 1, u"\u00A7" },
        { "German AltGr E", GermanLayout, 'E', { VK_CONTROL, VK_MENU, VK_RMENU }, false, 1, u"\u20AC" },
        { "German AltGr Q", GermanLayout, 'Q', { VK_CONTROL, VK_MENU }, false, 1, u"@" },
        { "German umlaut with Caps Lock", GermanLayout, VK_OEM_7, {}, true, 1, u"\u00C4" },
        { "German sharp s", GermanLayout, VK_OEM_4, {}, false, 1, u"\u00DF" },
        { "German dead circumflex", GermanLayout, VK_OEM_5, {}, false, -1, u"^" },
        { "German dead acute", GermanLayout, VK_OEM_6, {}, false, -1, u"\u00B4" },
        { "German dead grave", GermanLayout, VK_OEM_6, { VK_SHIFT }, false, -1, u"`" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> state = StateWith(c.down, c.capsLock);
        WCHAR buffer[8] {};
        // Flag 4 leaves the layout's dead-key state alone, so the cases stay independent.
        const int count = ToUnicodeEx(c.key, MapVirtualKeyExW(c.key, MAPVK_VK_TO_VSC, c.layout), state.data(), buffer,
            8, 4, c.layout);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(std::u16string(buffer, static_cast<std::size_t>(count < 0 ? -count : count)), c.text);
    }
}

TEST_F(KeyboardTest, DeadKeysComposeWithTheNextKeyOrGiveBoth)
{
    struct Step {
        UINT key;
        bool shift;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int lastCount;
        std::u16string lastText;
    };
    const Case cases[] = {
        { "circumflex and e", { { VK_OEM_5, false }, { 'E', false } }, 1, u"\u00EA" },
        { "acute and shifted e", { { VK_OEM_6, false }, { 'E', true } }, 1, u"\u00C9" },
        { "grave and a", { { VK_OEM_6, true }, { 'A', false } }, 1, u"\u00E0" },
        { "circumflex and space", { { VK_OEM_5, false }, { VK_SPACE, false } }, 1, u"^" },
        { "circumflex and a consonant", { { VK_OEM_5, false }, { 'T', false } }, 2, u"^t" },
        { "circumflex twice", { { VK_OEM_5, false }, { VK_OEM_5, false } }, 2, u"^^" },
        { "the dead key is used up", { { VK_OEM_5, false }, { 'E', false }, { 'E', false } }, 1, u"e" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Compat::Testing::ResetKeyboard();
        int count = 0;
        WCHAR buffer[8] {};
        for (const Step& step : c.steps) {
            const std::vector<BYTE> state = step.shift ? StateWith({ VK_SHIFT }) : StateWith({});
            count = ToUnicodeEx(step.key, 0, state.data(), buffer, 8, 0, GermanLayout);
        }
        EXPECT_EQ(count, c.lastCount);
        EXPECT_EQ(std::u16string(buffer, static_cast<std::size_t>(count < 0 ? -count : count)), c.lastText);
    }
}

TEST_F(KeyboardTest, MapVirtualKeyTranslatesBetweenKeysScanCodesAndCharacters)
{
    struct Case {
        const char* name;
        HKL layout;
        UINT code;
        UINT mapType;
        UINT expected;
    };
    const Case cases[] = {
        { "letter to scan code", UsLayout, 'A', MAPVK_VK_TO_VSC, 0x1E },
        { "German Z to scan code", GermanLayout, 'Z', MAPVK_VK_TO_VSC, 0x15 },
        { "generic shift is the left one", UsLayout, VK_SHIFT, MAPVK_VK_TO_VSC, 0x2A },
        { "right control keeps its prefix", UsLayout, VK_RCONTROL, MAPVK_VK_TO_VSC_EX, 0xE01D },
        { "right control without prefix", UsLayout, VK_RCONTROL, MAPVK_VK_TO_VSC, 0x1D },
        { "scan code to generic shift", UsLayout, 0x36, MAPVK_VSC_TO_VK, VK_SHIFT },
        { "scan code to right shift", UsLayout, 0x36, MAPVK_VSC_TO_VK_EX, VK_RSHIFT },
        { "extended scan code to right alt", UsLayout, 0xE038, MAPVK_VSC_TO_VK_EX, VK_RMENU },
        { "plain scan code to left alt", UsLayout, 0x38, MAPVK_VSC_TO_VK_EX, VK_LMENU },
        { "letter to its capital", UsLayout, 'A', MAPVK_VK_TO_CHAR, 'A' },
        { "German dead key has the top bit", GermanLayout, VK_OEM_5, MAPVK_VK_TO_CHAR, 0x8000005Eu },
        { "unknown key", UsLayout, 0xFF, MAPVK_VK_TO_VSC, 0 },
        { "unknown translation", UsLayout, 'A', 9, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapVirtualKeyExW(c.code, c.mapType, c.layout), c.expected);
    }
    EXPECT_EQ(VkKeyScanExW(u'@', UsLayout), static_cast<SHORT>(0x0100 | '2'));
    EXPECT_EQ(VkKeyScanExW(u'@', GermanLayout), static_cast<SHORT>(0x0600 | 'Q'));
    EXPECT_EQ(VkKeyScanExW(u'\u00E4', UsLayout), -1);
}

TEST_F(KeyboardTest, LayoutsLoadAndActivatePerThread)
{
    EXPECT_EQ(GetKeyboardLayout(0), UsLayout);
    EXPECT_EQ(GetKeyboardLayoutList(0, nullptr), 2);
    EXPECT_EQ(LoadKeyboardLayoutW(u"00000411", KLF_ACTIVATE), nullptr);
    EXPECT_EQ(LoadKeyboardLayoutW(u"00000407", KLF_ACTIVATE), GermanLayout);
    EXPECT_EQ(GetKeyboardLayout(0), GermanLayout);
    WCHAR name[KL_NAMELENGTH] {};
    ASSERT_TRUE(GetKeyboardLayoutNameW(name));
    EXPECT_EQ(std::u16string(name), u"00000407");
    // Another thread keeps its own layout.
    HKL other = nullptr;
    TestWindows::OnFreshThread([&] { other = GetKeyboardLayout(0); });
    EXPECT_EQ(other, UsLayout);
    EXPECT_EQ(ActivateKeyboardLayout(HKL_NEXT, 0), GermanLayout);
    EXPECT_EQ(GetKeyboardLayout(0), UsLayout);
    SetLastError(0);
    EXPECT_EQ(ActivateKeyboardLayout(reinterpret_cast<HKL>(static_cast<ULONG_PTR>(0x04110411)), 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(KeyboardTest, TranslateMessagePostsCharactersOfTheKeyAheadOfLaterInput)
{
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
    Win32Compat::Testing::SetForegroundWindowAsUser(window.Get());
    Win32Compat::Testing::SetInputClock(5000);
    ASSERT_TRUE(Win32Compat::Testing::InjectKeyPress('A'));
    Win32Compat::Testing::SetInputClock(5007);
    ASSERT_TRUE(Win32Compat::Testing::InjectKeyPress('B'));
    PumpTranslating();

    struct Expected {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Expected expected[] = {
        { WM_KEYDOWN, 'A', 0x001E0001 },
        { WM_CHAR, u'a', 0x001E0001 },
        { WM_KEYUP, 'A', LPARAM(0xC01E0001) },
        { WM_KEYDOWN, 'B', 0x00300001 },
        { WM_CHAR, u'b', 0x00300001 },
        { WM_KEYUP, 'B', LPARAM(0xC0300001) },
    };
    const std::vector<TestWindows::LoggedMessage> logged = log.Between(WM_KEYFIRST, WM_KEYLAST);
    ASSERT_EQ(logged.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(logged[i].message, expected[i].message);
        EXPECT_EQ(logged[i].wParam, expected[i].wParam);
        EXPECT_EQ(logged[i].lParam, expected[i].lParam);
    }
}

TEST_F(KeyboardTest, TranslatedCharactersCarryTheKeysTimeAndSystemAndDeadKinds)
{
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
    Win32Compat::Testing::SetForegroundWindowAsUser(window.Get());
    ASSERT_NE(LoadKeyboardLayoutW(u"00000407", KLF_ACTIVATE), nullptr);
    Win32Compat::Testing::SetInputClock(1234);
    Win32Compat::Testing::InjectKeyPress(VK_OEM_5); // dead circumflex
    Win32Compat::Testing::InjectKeyPress('E');
    Win32Compat::Testing::InjectKeyWithScanCode(VK_LMENU, 0, false, true);
    Win32Compat::Testing::InjectKeyPress('F');
    Win32Compat::Testing::InjectKeyWithScanCode(VK_LMENU, 0, false, false);

    std::vector<MSG> characters;
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        if (message.message == WM_CHAR || message.message == WM_DEADCHAR || message.message == WM_SYSCHAR)
            characters.push_back(message);
        DispatchMessageW(&message);
    }
    ASSERT_EQ(characters.size(), 3u);
    EXPECT_EQ(characters[0].message, WM_DEADCHAR);
    EXPECT_EQ(characters[0].wParam, WPARAM(u'^'));
    EXPECT_EQ(characters[1].message, WM_CHAR);
    EXPECT_EQ(characters[1].wParam, WPARAM(u'\u00EA'));
    EXPECT_EQ(characters[2].message, WM_SYSCHAR);
    EXPECT_EQ(characters[2].wParam, WPARAM(u'f'));
    for (const MSG& character : characters)
        EXPECT_EQ(character.time, 1234u);
}

TEST_F(KeyboardTest, AltGrKeysAreNoSystemKeysAndTypeTheirCharacter)
{
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
    Win32Compat::Testing::SetForegroundWindowAsUser(window.Get());
    ASSERT_NE(LoadKeyboardLayoutW(u"00000407", KLF_ACTIVATE), nullptr);
    // AltGr arrives as left Control and right Alt.
    Win32Compat::Testing::InjectKeyWithScanCode(VK_LCONTROL, 0, false, true);
    Win32Compat::Testing::InjectKeyWithScanCode(VK_RMENU, 0, false, true);
    Win32Compat::Testing::InjectKeyPress('E');
    Win32Compat::Testing::InjectKeyWithScanCode(VK_RMENU, 0, false, false);
    Win32Compat::Testing::InjectKeyWithScanCode(VK_LCONTROL, 0, false, false);
    PumpTranslating();
    const std::vector<TestWindows::LoggedMessage> keys = log.Between(WM_KEYFIRST, WM_KEYLAST);
    std::u16string typed;
    for (const TestWindows::LoggedMessage& key : keys) {
        EXPECT_NE(key.message, WM_SYSKEYDOWN);
        EXPECT_NE(key.message, WM_SYSCHAR);
        if (key.message == WM_CHAR)
            typed.push_back(static_cast<char16_t>(key.wParam));
    }
    EXPECT_EQ(typed, u"\u20AC");
}

TEST_F(KeyboardTest, KeysGoToTheFocusWindowOfTheForegroundThread)
{
    TestWindows::TestWindowLog parentLog;
    TestWindows::TestWindowLog childLog;
    TestWindows::ScopedWindow parent(TestWindows::CreateLoggingWindow(parentLog));
    HWND child = TestWindows::CreateLoggingWindow(childLog, parent.Get(), u"", WS_CHILD | WS_VISIBLE);
    Win32Compat::Testing::SetForegroundWindowAsUser(parent.Get());
    SetFocus(child);
    ASSERT_EQ(GetFocus(), child);
    Win32Compat::Testing::InjectKeyPress('K');
    PumpTranslating();
    EXPECT_TRUE(parentLog.Between(WM_KEYFIRST, WM_KEYLAST).empty());
    const std::vector<TestWindows::LoggedMessage> keys = childLog.Between(WM_KEYFIRST, WM_KEYLAST);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(keys[1].message, WM_CHAR);
    EXPECT_EQ(keys[2].message, WM_KEYUP);
}

TEST_F(KeyboardTest, KeyStateOfTheThreadFollowsTheKeyMessagesItTook)
{
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
    Win32Compat::Testing::SetForegroundWindowAsUser(window.Get());
    std::vector<std::pair<SHORT, SHORT>> seenAtKey; // GetKeyState(VK_CONTROL), GetKeyState(VK_RCONTROL)
    log.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_KEYDOWN && wParam == 'C')
            seenAtKey.emplace_back(GetKeyState(VK_CONTROL), GetKeyState(VK_RCONTROL));
        return std::nullopt;
    };
    // All of it is queued before the window looks: each key sees the state of its own time.
    Win32Compat::Testing::InjectKeyWithScanCode(VK_RCONTROL, 0, false, true);
    Win32Compat::Testing::InjectKeyPress('C');
    Win32Compat::Testing::InjectKeyWithScanCode(VK_RCONTROL, 0, false, false);
    Win32Compat::Testing::InjectKeyPress('C');
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
    PumpTranslating();
    ASSERT_EQ(seenAtKey.size(), 2u);
    EXPECT_NE(seenAtKey[0].first & 0x8000, 0);
    EXPECT_NE(seenAtKey[0].second & 0x8000, 0);
    EXPECT_EQ(seenAtKey[1].first & 0x8000, 0);
    EXPECT_EQ(seenAtKey[1].second & 0x8000, 0);
    // The message names the generic key; its scan code and extended bit name the side.
    const std::vector<TestWindows::LoggedMessage> keys = log.Between(WM_KEYDOWN, WM_KEYDOWN);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys[0].wParam, WPARAM(VK_CONTROL));
    EXPECT_EQ(keys[0].lParam, LPARAM(0x011D0001));
    BYTE state[256] {};
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state['C'] & 0x80, 0);
    EXPECT_EQ(state['C'] & 0x01, 0); // pressed twice
}

TEST_F(KeyboardTest, HeldHotKeyWithoutRepeatFiresOnce)
{
    struct Case {
        const char* name;
        UINT modifiers;
        std::size_t hotKeys;
    };
    const Case cases[] = {
        { "repeating hot key", MOD_CONTROL, 3 },
        { "MOD_NOREPEAT", MOD_CONTROL | MOD_NOREPEAT, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Compat::Testing::ResetInput();
        TestWindows::TestWindowLog log;
        TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
        Win32Compat::Testing::SetForegroundWindowAsUser(window.Get());
        ASSERT_TRUE(RegisterHotKey(window.Get(), 3, c.modifiers, 'H'));
        Win32Compat::Testing::InjectKey(VK_CONTROL, true);
        for (int i = 0; i < 3; ++i)
            Win32Compat::Testing::InjectKey('H', true);
        Win32Compat::Testing::InjectKey('H', false);
        Win32Compat::Testing::InjectKey(VK_CONTROL, false);
        PumpTranslating();
        UnregisterHotKey(window.Get(), 3);
        EXPECT_EQ(log.Between(WM_HOTKEY, WM_HOTKEY).size(), c.hotKeys);
        // The repeats of a MOD_NOREPEAT hot key stay with it.
        for (const TestWindows::LoggedMessage& key : log.Between(WM_KEYDOWN, WM_KEYDOWN))
            EXPECT_NE(key.wParam, WPARAM('H'));
    }
}

// Keys typed right after a hot key wait in the queue behind it. When the hot key activates another window, or
// disables or hides the window the keys were typed in (it opens a modal window, which takes the focus), they go
// where keys go once the thread takes them: to the focus, not to a window left inactive, disabled or hidden.
TEST_F(KeyboardTest, KeysTypedAfterAHotKeyFollowTheFocusItsHandlerMoves)
{
    struct Case {
        const char* name;
        // What the hot key's handler does to the window in front and to the other window.
        void (*handler)(HWND front, HWND other);
        bool keysToOther;
    };
    const Case cases[] = {
        // Still in front and able to take keys: the keys stay where they were typed.
        { "the other window shows without activation", [](HWND, HWND other) { ShowWindow(other, SW_SHOWNA); },
            false },
        { "the other window is activated", [](HWND, HWND other) { ShowWindow(other, SW_SHOW); }, true },
        { "a modal window disables it",
            [](HWND front, HWND other) {
                EnableWindow(front, FALSE);
                ShowWindow(other, SW_SHOW);
            },
            true },
        { "it hides",
            [](HWND front, HWND other) {
                ShowWindow(front, SW_HIDE);
                ShowWindow(other, SW_SHOW);
            },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Compat::Testing::ResetInput();
        TestWindows::TestWindowLog frontLog;
        TestWindows::TestWindowLog otherLog;
        TestWindows::ScopedWindow front(TestWindows::CreateLoggingWindow(frontLog, nullptr, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        TestWindows::ScopedWindow other(TestWindows::CreateLoggingWindow(otherLog, nullptr, u"", WS_POPUP));
        Win32Compat::Testing::SetForegroundWindowAsUser(front.Get());
        frontLog.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_HOTKEY)
                return std::nullopt;
            c.handler(front.Get(), other.Get());
            return 0;
        };
        ASSERT_TRUE(RegisterHotKey(front.Get(), 5, MOD_ALT | MOD_NOREPEAT, '5'));
        // All typed before the thread looks, as on a busy desktop.
        Win32Compat::Testing::InjectKey(VK_MENU, true);
        Win32Compat::Testing::InjectKeyPress('5');
        Win32Compat::Testing::InjectKey(VK_MENU, false);
        Win32Compat::Testing::InjectKeyPress(VK_ESCAPE);
        PumpTranslating();
        UnregisterHotKey(front.Get(), 5);
        EXPECT_EQ(frontLog.Between(WM_HOTKEY, WM_HOTKEY).size(), 1u);
        const auto escapes = [](TestWindows::TestWindowLog& log) {
            std::size_t count = 0;
            for (const TestWindows::LoggedMessage& key : log.Between(WM_KEYDOWN, WM_KEYUP))
                count += key.wParam == WPARAM(VK_ESCAPE) ? 1 : 0;
            return count;
        };
        EXPECT_EQ(escapes(otherLog), c.keysToOther ? 2u : 0u);
        EXPECT_EQ(escapes(frontLog), c.keysToOther ? 0u : 2u);
    }
}

TEST_F(KeyboardTest, DefWindowProcOpensTheMenuForAloneAltAndClosesForAltF4)
{
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, bool>> keys;
        std::vector<std::pair<WPARAM, LPARAM>> commands;
    };
    const Case cases[] = {
        { "Alt alone", { { VK_LMENU, true }, { VK_LMENU, false } }, { { 0xF100, 0 } } },
        { "F10 alone", { { VK_F10, true }, { VK_F10, false } }, { { 0xF100, 0 } } },
        { "Alt with a letter", { { VK_LMENU, true }, { 'F', true }, { 'F', false }, { VK_LMENU, false } },
            { { 0xF100, LPARAM(u'f') } } },
        { "Alt F4", { { VK_LMENU, true }, { VK_F4, true }, { VK_F4, false }, { VK_LMENU, false } },
            { { 0xF060, 0 } } },
        { "a plain key", { { 'F', true }, { 'F', false } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Compat::Testing::ResetInput();
        TestWindows::TestWindowLog log;
        // Commands are only logged; closing is not the point here.
        log.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == 0x0112)
                return 0;
            return std::nullopt;
        };
        TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
        Win32Compat::Testing::SetForegroundWindowAsUser(window.Get());
        for (const auto& [key, down] : c.keys)
            Win32Compat::Testing::InjectKeyWithScanCode(key, 0, false, down);
        PumpTranslating();
        const std::vector<TestWindows::LoggedMessage> commands = log.Between(0x0112, 0x0112);
        ASSERT_EQ(commands.size(), c.commands.size());
        for (std::size_t i = 0; i < commands.size(); ++i) {
            EXPECT_EQ(commands[i].wParam, c.commands[i].first);
            EXPECT_EQ(commands[i].lParam, c.commands[i].second);
        }
    }
}

TEST_F(KeyboardTest, TheCaretBelongsToOneWindowOfTheThread)
{
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow first(TestWindows::CreateLoggingWindow(log));
    TestWindows::ScopedWindow second(TestWindows::CreateLoggingWindow(log));
    EXPECT_FALSE(SetCaretPos(1, 1));
    EXPECT_FALSE(DestroyCaret());
    ASSERT_TRUE(CreateCaret(first.Get(), nullptr, 2, 2));
    ASSERT_TRUE(SetCaretPos(40, 50));
    POINT position {};
    ASSERT_TRUE(GetCaretPos(&position));
    EXPECT_EQ(position.x, 40);
    EXPECT_EQ(position.y, 50);
    // A second caret replaces the first; it starts hidden at the origin.
    ASSERT_TRUE(CreateCaret(second.Get(), nullptr, 1, 20));
    Win32Compat::Testing::CaretState caret = Win32Compat::Testing::GetThreadCaret();
    EXPECT_EQ(caret.owner, second.Get());
    EXPECT_EQ(caret.size.cy, 20);
    EXPECT_EQ(caret.position.x, 0);
    EXPECT_EQ(caret.showCount, 0);
    EXPECT_FALSE(ShowCaret(first.Get()));
    EXPECT_TRUE(ShowCaret(second.Get()));
    // Another thread has no caret of its own and may not take this one.
    bool otherCreated = true;
    bool otherDestroyed = true;
    TestWindows::OnFreshThread([&] {
        otherCreated = CreateCaret(first.Get(), nullptr, 2, 2) != FALSE;
        otherDestroyed = DestroyCaret() != FALSE;
    });
    EXPECT_FALSE(otherCreated);
    EXPECT_FALSE(otherDestroyed);
    // The caret goes with its window.
    DestroyWindow(second.Get());
    EXPECT_EQ(Win32Compat::Testing::GetThreadCaret().owner, nullptr);
    EXPECT_FALSE(DestroyCaret());
}

} // namespace
