/*
 * Exercises global hot keys from registration through key press to the posted WM_HOTKEY message.
 * Tests register combinations for a window or for the calling thread, press keys by calling
 * DeliverHotKey directly, and then drain the thread's queue to see what arrived. Registrations are
 * state shared between tests and threads, so the fixture resets them around each test. The later
 * tests check that a registration ends with its window or thread, and that presses from a second
 * thread stay consistent with registrations that come and go.
 */
#include "tests/platform/win32/compat/TestWindows.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/HotKeyDelivery.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using TestWindows::CreateLoggingWindow;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

constexpr UINT KeyK = 'K';

class HotKeyTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps a combination held by one test from making a registration fail
    // in another.
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override { Win32Compat::Testing::ResetState(); }
};

// The posted WM_HOTKEY messages waiting in the calling thread's queue.
std::vector<MSG> TakeHotKeyMessages()
{
    std::vector<MSG> taken;
    MSG message {};
    // The range from WM_HOTKEY to WM_HOTKEY leaves other messages in the queue, and PM_REMOVE
    // makes the next call start with none of these left over.
    while (PeekMessageW(&message, nullptr, WM_HOTKEY, WM_HOTKEY, PM_REMOVE))
        taken.push_back(message);
    return taken;
}

TEST_F(HotKeyTest, ACombinationIsHeldByOneRegistrationAcrossProcesses)
{
    struct Case {
        const char* name;
        UINT heldModifiers;
        UINT heldKey;
        bool heldByAnotherProcess;
        UINT modifiers;
        UINT key;
        DWORD expectedError; // 0: registered
    };
    // Only the key and the real modifiers decide a clash: Ctrl+Alt+K with MOD_NOREPEAT still
    // collides with plain Ctrl+Alt+K, while Ctrl+K does not.
    const Case cases[] = {
        { "same combination", MOD_CONTROL | MOD_ALT, KeyK, false, MOD_CONTROL | MOD_ALT, KeyK,
            ERROR_HOTKEY_ALREADY_REGISTERED },
        { "no-repeat is not part of the combination", MOD_CONTROL | MOD_ALT, KeyK, false,
            MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, KeyK, ERROR_HOTKEY_ALREADY_REGISTERED },
        { "held by another process", MOD_WIN | MOD_SHIFT, 0x70, true, MOD_WIN | MOD_SHIFT | MOD_NOREPEAT,
            0x70, ERROR_HOTKEY_ALREADY_REGISTERED },
        { "other modifiers", MOD_CONTROL | MOD_ALT, KeyK, true, MOD_CONTROL, KeyK, 0 },
        { "other key", MOD_CONTROL, KeyK, true, MOD_CONTROL, 'L', 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows hold the same combination under id 1, so without a reset here the setup of
        // the second row would already fail.
        Win32Compat::Testing::ResetState();
        if (c.heldByAnotherProcess)
            Win32Compat::Testing::HoldForeignHotKey(c.heldModifiers, c.heldKey);
        else
            ASSERT_TRUE(RegisterHotKey(nullptr, 1, c.heldModifiers, c.heldKey));
        // Clears the code left by earlier calls, so the error checked below was set by this
        // registration.
        SetLastError(0);
        // The id differs from the held one, so a refusal can only be about the combination and not
        // about a reused id.
        const BOOL registered = RegisterHotKey(nullptr, 2, c.modifiers, c.key);
        EXPECT_EQ(registered != FALSE, c.expectedError == 0);
        if (c.expectedError != 0) {
            EXPECT_EQ(GetLastError(), c.expectedError);
        }
    }
}

TEST_F(HotKeyTest, RegistrationAndReleaseReportWindowsOfOtherThreadsAndMissingHotKeys)
{
    TestWindowLog log;
    ScopedWindow mine(CreateLoggingWindow(log));
    HWND theirs = nullptr;
    TestWindowLog otherLog;
    std::thread([&] { theirs = CreateLoggingWindow(otherLog); }).join();
    // The creating thread ended, which took its window with it; make one that stays.
    std::atomic<bool> done { false };
    // Atomic because the keeper thread writes the handle while this thread polls it.
    std::atomic<HWND> living { nullptr };
    std::thread keeper([&] {
        living = CreateLoggingWindow(otherLog);
        // The window lives only as long as its thread, so the thread must stay running until the
        // table has been checked.
        while (!done)
            std::this_thread::yield();
        DestroyWindow(living);
    });
    // The table copies the handle, so it must not be built before the keeper has published it.
    while (living == nullptr)
        std::this_thread::yield();

    struct Case {
        const char* name;
        HWND window;
        DWORD expectedError;
    };
    const Case cases[] = {
        { "no such window", reinterpret_cast<HWND>(0x1234), ERROR_INVALID_WINDOW_HANDLE },
        { "a window that went with its thread", theirs, ERROR_INVALID_WINDOW_HANDLE },
        { "a window of another thread", living, ERROR_WINDOW_OF_OTHER_THREAD },
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(RegisterHotKey(c.window, 1, MOD_ALT, KeyK)) << c.name;
        EXPECT_EQ(GetLastError(), c.expectedError) << c.name;
    }
    // Set before the join; the keeper loops until it sees this, and the join would otherwise not
    // return.
    done = true;
    keeper.join();

    SetLastError(0);
    EXPECT_FALSE(UnregisterHotKey(mine.Get(), 7));
    EXPECT_EQ(GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
    // Ids are kept per owner: id 7 of this window is not id 7 of the thread, so releasing with a
    // null window fails and leaves the window's registration in place for the next line to
    // release.
    ASSERT_TRUE(RegisterHotKey(mine.Get(), 7, MOD_ALT, KeyK));
    EXPECT_FALSE(UnregisterHotKey(nullptr, 7)) << "the thread's hot keys are another set";
    EXPECT_TRUE(UnregisterHotKey(mine.Get(), 7));
    EXPECT_FALSE(UnregisterHotKey(mine.Get(), 7));
    EXPECT_TRUE(RegisterHotKey(mine.Get(), 7, MOD_ALT, KeyK)) << "released combinations are free again";
}

TEST_F(HotKeyTest, APressedHotKeyPostsWmHotKeyToItsWindowOrThread)
{
    TestWindowLog log;
    ScopedWindow window(CreateLoggingWindow(log));
    ASSERT_TRUE(RegisterHotKey(window.Get(), 0x42, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, KeyK));
    ASSERT_TRUE(RegisterHotKey(nullptr, 0x43, MOD_SHIFT | MOD_WIN, 0x70));
    // The foreign key lets the table tell a press that is taken from a press that is posted here.
    Win32Compat::Testing::HoldForeignHotKey(MOD_CONTROL, 'L');

    struct Case {
        const char* name;
        UINT key;
        UINT modifiers;
        bool taken;
        HWND window;
        WPARAM id;
    };
    const Case cases[] = {
        { "window hot key", KeyK, MOD_CONTROL | MOD_ALT, true, window.Get(), 0x42 },
        { "thread hot key", 0x70, MOD_SHIFT | MOD_WIN, true, nullptr, 0x43 },
        { "one modifier more is another combination", KeyK, MOD_CONTROL | MOD_ALT | MOD_SHIFT, false, nullptr, 0 },
        { "one modifier less too", KeyK, MOD_CONTROL, false, nullptr, 0 },
        { "another process's hot key takes the key there", 'L', MOD_CONTROL, true, nullptr, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Win32Compat::Internal::DeliverHotKey(c.key, c.modifiers), c.taken);
        const std::vector<MSG> posted = TakeHotKeyMessages();
        // An id of 0 marks the foreign hot key: the press counts as taken, yet nothing may reach
        // this thread's queue.
        if (!c.taken || c.id == 0) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].hwnd, c.window);
        EXPECT_EQ(posted[0].wParam, c.id);
        // The modifiers fill the low word and the key the high word. For Ctrl+Alt+K that is 3 |
        // (0x4B << 16) = 0x004B0003; MOD_NOREPEAT, though given at registration, does not appear.
        EXPECT_EQ(posted[0].lParam, static_cast<LPARAM>(c.modifiers | (c.key << 16)));
    }
}

TEST_F(HotKeyTest, HotKeysGoWithTheirWindowOrTheirThread)
{
    TestWindowLog log;
    HWND window = CreateLoggingWindow(log);
    ASSERT_TRUE(RegisterHotKey(window, 1, MOD_ALT, KeyK));
    // No UnregisterHotKey call is made; destroying the window must remove its registration by
    // itself.
    DestroyWindow(window);
    EXPECT_TRUE(Win32Compat::Testing::RegisteredHotKeys().empty());
    EXPECT_FALSE(Win32Compat::Internal::DeliverHotKey(KeyK, MOD_ALT));

    std::thread([] {
        MSG message {};
        // Peeking gives the new thread a message queue before it registers a hot key that posts to
        // a thread rather than to a window.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        EXPECT_TRUE(RegisterHotKey(nullptr, 2, MOD_ALT, KeyK));
    }).join();
    // Pressed after the thread ended, the key is not taken and the combination is free.
    EXPECT_FALSE(Win32Compat::Internal::DeliverHotKey(KeyK, MOD_ALT));
    EXPECT_TRUE(RegisterHotKey(nullptr, 3, MOD_ALT, KeyK));
}

TEST_F(HotKeyTest, KeysPressedOnAnotherThreadWhileHotKeysComeAndGoReachTheRegisteringThread)
{
    TestWindowLog log;
    ScopedWindow window(CreateLoggingWindow(log));
    std::atomic<bool> done { false };
    std::atomic<int> taken { 0 };
    std::thread presser([&] {
        // Presses without pause, so deliveries fall before, during and after each registration;
        // only those reported as taken are counted.
        while (!done) {
            if (Win32Compat::Internal::DeliverHotKey(KeyK, MOD_ALT))
                ++taken;
        }
    });
    // Whether any press hits one of these short registrations is a matter of timing, so nothing is
    // asserted about it here.
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(RegisterHotKey(window.Get(), round, MOD_ALT, KeyK));
        ASSERT_TRUE(UnregisterHotKey(window.Get(), round));
    }
    // This registration stays, which guarantees that the wait below ends even if all 200 rounds
    // were missed.
    ASSERT_TRUE(RegisterHotKey(window.Get(), 999, MOD_ALT, KeyK));
    while (taken == 0)
        std::this_thread::yield();
    done = true;
    // Joining first makes the count final; a press still under way could otherwise be counted
    // after the queue was drained.
    presser.join();
    // Each taken press must have posted exactly one message, including presses whose registration
    // has been released since. A difference would mean a key was swallowed or posted twice.
    const std::vector<MSG> posted = TakeHotKeyMessages();
    ASSERT_EQ(posted.size(), static_cast<std::size_t>(taken.load()));
    for (const MSG& message : posted)
        EXPECT_EQ(message.hwnd, window.Get());
}

} // namespace
