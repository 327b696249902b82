/*
 * Drives the IMM emulation with a scripted input method and checks both what the Imm functions
 * return and which messages the window hears. The fixture's window writes its messages to a log,
 * the scripted calls start, update, commit or cancel a composition, and the tests filter that log.
 * Composition messages reach the window directly, but the resulting WM_CHAR messages wait in the
 * queue, so a test must pump before it looks for characters. Other tests cover how contexts are
 * shared between windows and threads, and how candidate lists are laid out.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ImeTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include "TestWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class InputMethodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the reset would undo a foreground window chosen earlier, and the
        // scripted calls name no window, so the fixture's window has to be in the foreground
        // before a test uses them.
        Win32Compat::Testing::ResetState();
        window = TestWindows::CreateLoggingWindow(log);
        Win32Compat::Testing::SetForegroundWindowAsUser(window);
    }

    void TearDown() override
    {
        // The window goes while the log it writes to still exists, and before the state behind it
        // is reset.
        DestroyWindow(window);
        Win32Compat::Testing::ResetState();
    }

    static void Pump()
    {
        MSG message {};
        // Messages posted during dispatch are picked up by the same loop. TranslateMessage is
        // needed for typed keys, which only become WM_CHAR through it.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // The IME and character messages the window heard, in order.
    std::vector<TestWindows::LoggedMessage> ImeMessages()
    {
        std::vector<TestWindows::LoggedMessage> result;
        // The window's procedure fills the same list, so it is read under the log's mutex and
        // handed out as a copy.
        std::lock_guard lock(log.mutex);
        for (const TestWindows::LoggedMessage& logged : log.messages) {
            const UINT m = logged.message;
            // WM_IME_ENDCOMPOSITION lies between the two bounds numerically, so this range covers
            // start, end and composition.
            if ((m >= WM_IME_STARTCOMPOSITION && m <= WM_IME_COMPOSITION) || m == WM_IME_CHAR || m == WM_CHAR
                || m == WM_IME_NOTIFY)
                result.push_back(logged);
        }
        return result;
    }

    TestWindows::TestWindowLog log;
    HWND window = nullptr;
};

// Reads a composition string in two calls: the first, without a buffer, asks for the size and the
// second fills the text. Both an empty string and a negative error code give an empty result, so
// callers that care about the difference must ask Imm directly.
std::u16string CompositionText(HIMC context, DWORD index)
{
    const LONG bytes = ImmGetCompositionStringW(context, index, nullptr, 0);
    if (bytes <= 0)
        return {};
    // The size is in bytes and carries no terminator: two UTF-16 units report 4, which gives a
    // string of length 2.
    std::u16string text(static_cast<std::size_t>(bytes) / 2, u'\0');
    ImmGetCompositionStringW(context, index, text.data(), static_cast<DWORD>(bytes));
    return text;
}

TEST_F(InputMethodTest, WindowsShareTheThreadsDefaultContextUntilAssociatedOtherwise)
{
    TestWindows::TestWindowLog otherLog;
    TestWindows::ScopedWindow other(TestWindows::CreateLoggingWindow(otherLog));
    const HIMC shared = ImmGetContext(window);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(ImmGetContext(other.Get()), shared);
    EXPECT_TRUE(ImmReleaseContext(window, shared));

    // The call returns the context it replaces. Taking it from one window leaves the other window
    // on the shared one.
    EXPECT_EQ(ImmAssociateContext(window, nullptr), shared);
    EXPECT_EQ(ImmGetContext(window), nullptr);
    EXPECT_EQ(ImmGetContext(other.Get()), shared);

    const HIMC own = ImmCreateContext();
    EXPECT_EQ(ImmAssociateContext(window, own), nullptr);
    EXPECT_EQ(ImmGetContext(window), own);
    // IACE_DEFAULT brings back the thread's default context; the null context passed along does
    // not mean "none" here.
    EXPECT_TRUE(ImmAssociateContextEx(window, nullptr, IACE_DEFAULT));
    EXPECT_EQ(ImmGetContext(window), shared);
    // The created context can be destroyed once the window has returned to the default. The
    // default one belongs to the thread and is refused.
    EXPECT_TRUE(ImmDestroyContext(own));
    EXPECT_FALSE(ImmDestroyContext(shared));
    // A handle to a destroyed context must give an error code rather than stale text.
    EXPECT_EQ(ImmGetCompositionStringW(own, GCS_COMPSTR, nullptr, 0), IMM_ERROR_GENERAL);

    HIMC onOtherThread = nullptr;
    // The window is created, queried and destroyed on the one thread, since a context belongs to
    // the thread and a window can only be destroyed by its creator.
    TestWindows::OnFreshThread([&] {
        TestWindows::TestWindowLog threadLog;
        HWND threadWindow = TestWindows::CreateLoggingWindow(threadLog);
        onOtherThread = ImmGetContext(threadWindow);
        DestroyWindow(threadWindow);
    });
    EXPECT_NE(onOtherThread, nullptr);
    EXPECT_NE(onOtherThread, shared);
}

TEST_F(InputMethodTest, ScriptedCompositionSendsWindowsMessagesAndEchoesTheResultAsCharacters)
{
    // One attribute goes with each of the two characters, and the cursor stands after the first.
    ASSERT_TRUE(Win32Compat::Testing::ImeUpdateComposition(u"\u304B\u3093", { ATTR_TARGET_CONVERTED, ATTR_INPUT }, 1));
    const HIMC context = ImmGetContext(window);
    EXPECT_EQ(CompositionText(context, GCS_COMPSTR), u"\u304B\u3093");
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0), 1);
    BYTE attributes[4] {};
    // Attributes take one byte per character, so the result is 2 although the buffer holds 4.
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPATTR, attributes, sizeof(attributes)), 2);
    EXPECT_EQ(attributes[0], ATTR_TARGET_CONVERTED);
    EXPECT_TRUE(Win32Compat::Testing::ImeIsComposing());

    ASSERT_TRUE(Win32Compat::Testing::ImeCommit(u"\u6F22\u5B57"));
    // A commit moves the text: the result string holds it and the composition string is empty
    // afterwards.
    EXPECT_EQ(CompositionText(context, GCS_RESULTSTR), u"\u6F22\u5B57");
    EXPECT_EQ(CompositionText(context, GCS_COMPSTR), u"");
    EXPECT_FALSE(Win32Compat::Testing::ImeIsComposing());
    // The WM_CHAR messages are still in the queue at this point and reach the log only through
    // this pump.
    Pump();

    struct Expected {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The update carries the first composed character in wParam and names the changed parts in
    // lParam. WM_IME_CHAR arrives while the composition is still open, whereas the WM_CHAR echoes
    // follow its end because they were queued.
    const Expected expected[] = {
        { WM_IME_STARTCOMPOSITION, 0, 0 },
        { WM_IME_COMPOSITION, u'\u304B', LPARAM(GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS) },
        { WM_IME_COMPOSITION, 0, LPARAM(GCS_RESULTSTR) },
        { WM_IME_CHAR, u'\u6F22', 1 },
        { WM_IME_CHAR, u'\u5B57', 1 },
        { WM_IME_ENDCOMPOSITION, 0, 0 },
        { WM_CHAR, u'\u6F22', 1 },
        { WM_CHAR, u'\u5B57', 1 },
    };
    const std::vector<TestWindows::LoggedMessage> heard = ImeMessages();
    ASSERT_EQ(heard.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].message, expected[i].message);
        EXPECT_EQ(heard[i].wParam, expected[i].wParam);
        EXPECT_EQ(heard[i].lParam, expected[i].lParam);
    }
}

// An input method on another thread (a desktop's server) commits its result
// and then hands back the key that ended the composition; the window's thread
// serves the sent messages before it reads its queue. The result's
// characters still come before the key's.
TEST_F(InputMethodTest, AResultsCharactersComeBeforeAKeyTypedAfterIt)
{
    ASSERT_TRUE(Win32Compat::Testing::ImeUpdateComposition(u"ea", {}, 2));
    std::atomic<bool> done { false };
    // The commit and the key come from the same thread, one after the other, which fixes the order
    // the characters must keep.
    std::thread server([&] {
        Win32Compat::Testing::ImeCommit(u"ea");
        INPUT key[2] {};
        key[0].type = INPUT_KEYBOARD;
        key[0].ki.wVk = 'X';
        key[1] = key[0];
        key[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, key, sizeof(INPUT));
        done = true;
    });
    // Serves what is sent, takes nothing from the queue.
    MSG message {};
    // Nothing posted in this test matches the filter, but peeking still serves messages sent from
    // other threads. Joining at once instead could leave the commit waiting for a thread that
    // answers nothing.
    while (!done)
        PeekMessageW(&message, nullptr, WM_APP + 1, WM_APP + 1, PM_NOREMOVE);
    server.join();
    Pump();
    std::u16string characters;
    for (const TestWindows::LoggedMessage& heard : ImeMessages()) {
        if (heard.message == WM_CHAR)
            characters.push_back(static_cast<char16_t>(heard.wParam));
    }
    // The committed "ea" comes first and then the X key, which is typed without Shift and so gives
    // a small x.
    EXPECT_EQ(characters, u"eax");
}

TEST_F(InputMethodTest, NotifyingTheImeCompletesOrCancelsTheComposition)
{
    struct Case {
        const char* name;
        DWORD value;
        std::vector<UINT> after;
        std::u16string characters;
    };
    // Both actions send the same two messages; only the characters that follow tell a completed
    // composition from a cancelled one.
    const Case cases[] = {
        { "complete", CPS_COMPLETE, { WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION }, u"ab" },
        { "cancel", CPS_CANCEL, { WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION }, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The block releases the lock before the next calls make the window log again.
            std::lock_guard lock(log.mutex);
            log.messages.clear();
        }
        ASSERT_TRUE(Win32Compat::Testing::ImeUpdateComposition(u"ab", {}, 2));
        const HIMC context = ImmGetContext(window);
        ASSERT_TRUE(ImmNotifyIME(context, NI_COMPOSITIONSTR, c.value, 0));
        EXPECT_FALSE(Win32Compat::Testing::ImeIsComposing());
        Pump();
        std::u16string characters;
        std::vector<UINT> after;
        for (const TestWindows::LoggedMessage& heard : ImeMessages()) {
            if (heard.message == WM_CHAR)
                characters.push_back(static_cast<char16_t>(heard.wParam));
            else if (heard.message == WM_IME_COMPOSITION || heard.message == WM_IME_ENDCOMPOSITION)
                after.push_back(heard.message);
        }
        // The first WM_IME_COMPOSITION is the update itself.
        ASSERT_FALSE(after.empty());
        after.erase(after.begin());
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(characters, c.characters);
        // The second round also expects a single note, so taking the notes must empty the list.
        const std::vector<Win32Compat::Testing::ImeNotification> notes = Win32Compat::Testing::TakeImeNotifications();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].action, NI_COMPOSITIONSTR);
        EXPECT_EQ(notes[0].index, c.value);
    }
}

TEST_F(InputMethodTest, WithoutAContextTypingGivesPlainCharacters)
{
    ImmAssociateContext(window, nullptr);
    EXPECT_FALSE(Win32Compat::Testing::ImeStartComposition());
    // The commit reports false as no context received it, yet the text is not lost: each of its
    // two characters arrives as a plain WM_CHAR.
    EXPECT_FALSE(Win32Compat::Testing::ImeCommit(u"xy"));
    Pump();
    std::vector<UINT> heard;
    for (const TestWindows::LoggedMessage& logged : ImeMessages())
        heard.push_back(logged.message);
    EXPECT_EQ(heard, (std::vector<UINT> { WM_CHAR, WM_CHAR }));
}

TEST_F(InputMethodTest, CandidateWindowsAndListsAreKeptPerContext)
{
    const HIMC context = ImmGetContext(window);
    CANDIDATEFORM form { 0, CFS_EXCLUDE, POINT { 10, 20 }, RECT { 10, 20, 12, 41 } };
    ASSERT_TRUE(ImmSetCandidateWindow(context, &form));
    CANDIDATEFORM read {};
    ASSERT_TRUE(ImmGetCandidateWindow(context, 0, &read));
    EXPECT_EQ(read.dwStyle, CFS_EXCLUDE);
    EXPECT_EQ(read.rcArea.bottom, 41);
    // Only index 0 was set, so index 1 has no position to return; index 4 is refused even for
    // setting.
    EXPECT_FALSE(ImmGetCandidateWindow(context, 1, &read));
    form.dwIndex = 4;
    EXPECT_FALSE(ImmSetCandidateWindow(context, &form));

    EXPECT_EQ(ImmGetCandidateListW(context, 0, nullptr, 0), 0u);
    ASSERT_TRUE(Win32Compat::Testing::ImeShowCandidates({ u"\u6F22", u"\u611F" }, 1));
    // Showing a list while one is open counts as a change, which is why the log later holds one
    // open, one change and one close.
    ASSERT_TRUE(Win32Compat::Testing::ImeShowCandidates({ u"\u6F22", u"\u611F", u"\u9593" }, 2));
    const DWORD size = ImmGetCandidateListW(context, 0, nullptr, 0);
    ASSERT_GT(size, sizeof(CANDIDATELIST));
    // The list is a header followed by offsets and strings in the same block, so the buffer is
    // sized by the query and not by sizeof(CANDIDATELIST).
    std::vector<unsigned char> bytes(size);
    auto* list = reinterpret_cast<CANDIDATELIST*>(bytes.data());
    ASSERT_EQ(ImmGetCandidateListW(context, 0, list, size), size);
    EXPECT_EQ(list->dwCount, 3u);
    EXPECT_EQ(list->dwSelection, 2u);
    DWORD offset = 0;
    // Offsets count bytes from the start of the list. The structure declares room for a single
    // offset, so the entry for candidate 2 is reached by hand, 2 * sizeof(DWORD) beyond the first.
    std::memcpy(&offset, bytes.data() + offsetof(CANDIDATELIST, dwOffset) + 2 * sizeof(DWORD), sizeof(offset));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data() + offset)), u"\u9593");
    // One byte too few must yield 0 and not a partial list.
    EXPECT_EQ(ImmGetCandidateListW(context, 0, list, size - 1), 0u);
    ASSERT_TRUE(Win32Compat::Testing::ImeCloseCandidates());
    std::vector<WPARAM> notifications;
    for (const TestWindows::LoggedMessage& logged : ImeMessages()) {
        if (logged.message == WM_IME_NOTIFY)
            notifications.push_back(logged.wParam);
    }
    EXPECT_EQ(notifications, (std::vector<WPARAM> { IMN_OPENCANDIDATE, IMN_CHANGECANDIDATE, IMN_CLOSECANDIDATE }));
}

} // namespace
