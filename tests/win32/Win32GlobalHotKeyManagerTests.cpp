/*
 * Tests system-wide hot keys against a simulated Windows: registering them, refusing them,
 * delivering presses to callbacks and giving them up again. A manager owns a hidden window and
 * hands out registration objects; a key stays held until its registration object is destroyed,
 * even when the manager goes first. Presses are posted as messages and reach a callback only when
 * the queue is pumped, which the fixture's Press does. The simulated hot key table and the pending
 * exception outlive a single test, so the fixture clears both.
 */
#include "tovalin/win32/Win32GlobalHotKeyManager.h"

#include "tovalin/input/KeyGesture.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/HotKeyDelivery.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tovalin::Platform::Win32 {
namespace {

class Win32GlobalHotKeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override
    {
        // An exception that a test left pending would otherwise surface in a later one. Rethrowing
        // takes it out of its store, and the catch discards it so that teardown itself does not
        // fail.
        try {
            RethrowPendingException();
        } catch (...) {
        }
        Win32Compat::Testing::ResetState();
    }

    // As the cases below show, the modifier bits are 1 for Shift, 2 for Control, 4 for Alt and 8
    // for Meta.
    static GlobalHotKeyRequest Request(Key key, std::uint8_t modifiers, bool allowRepeat = false)
    {
        GlobalHotKeyRequest request;
        request.Key = static_cast<std::uint32_t>(key);
        request.Modifiers = modifiers;
        request.AllowRepeat = allowRepeat;
        return request;
    }

    // Presses a combination as the keyboard would and runs what it posted.
    static void Press(UINT virtualKey, UINT modifiers)
    {
        Win32Compat::Internal::DeliverHotKey(virtualKey, modifiers);
        MSG message {};
        // PeekMessageW returns at once when the queue is empty, so pressing a combination that
        // nobody holds simply ends the loop instead of blocking the test.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    static std::vector<Win32Compat::Testing::RegisteredHotKey> HeldBy(HWND window)
    {
        std::vector<Win32Compat::Testing::RegisteredHotKey> held;
        // The simulated table covers the whole system, including keys held by other windows, so
        // entries are picked by window before a test counts them.
        for (const auto& entry : Win32Compat::Testing::RegisteredHotKeys()) {
            if (entry.window == window)
                held.push_back(entry);
        }
        return held;
    }
};

TEST_F(Win32GlobalHotKeyManagerTest, RegistersKeyGestureModifiersAsWindowsModifierFlags)
{
    struct Case {
        const char* name;
        GlobalHotKeyRequest request;
        UINT flags;
        UINT virtualKey;
    };
    // MOD_NOREPEAT is present unless the request allows repeats. Modifier bits above the low four
    // are dropped: 0xF0 | 4 registers as plain Alt. Keypad Enter registers as 0x0D, the code of
    // the main Enter key.
    const Case cases[] = {
        { "Control + Alt + K", Request(Key::K, 2 | 4), MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'K' },
        { "Shift + Meta + F1", Request(Key::F1, 1 | 8), MOD_SHIFT | MOD_WIN | MOD_NOREPEAT, 0x70 },
        { "repeating", Request(Key::D5, 2, true), MOD_CONTROL, '5' },
        { "other bits are ignored", Request(Key::A, 0xF0 | 4), MOD_ALT | MOD_NOREPEAT, 'A' },
        { "keypad Enter", Request(Key::NumpadEnter, 2), MOD_CONTROL | MOD_NOREPEAT, 0x0D },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case starts its ids over, which is why id 1 is expected every
        // time.
        Win32GlobalHotKeyManager manager;
        ASSERT_EQ(manager.GetAvailability(), 0);
        GlobalHotKeyRegistrationResult result = manager.Register(c.request, [] {});
        ASSERT_EQ(result.Status, 0);
        ASSERT_NE(result.Registration, nullptr);
        EXPECT_TRUE(result.Registration->IsRegistered());
        const auto held = HeldBy(manager.GetWindow());
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].id, 1);
        EXPECT_EQ(held[0].modifiers, c.flags);
        EXPECT_EQ(held[0].virtualKey, c.virtualKey);
    }
}

TEST_F(Win32GlobalHotKeyManagerTest, RefusalsAreStatusesAndOnlyAttemptsThatReachTheSystemUseAnId)
{
    Win32GlobalHotKeyManager manager;
    Win32Compat::Testing::HoldForeignHotKey(MOD_CONTROL | MOD_ALT, 'K');

    // Status 3 answers a missing callback, 4 a key that has no virtual key, and 5 a combination
    // already held elsewhere. The first two are decided before the system is asked.
    EXPECT_EQ(manager.Register(Request(Key::A, 2), nullptr).Status, 3);
    EXPECT_EQ(manager.Register(Request(Key::None, 2), [] {}).Status, 4);
    GlobalHotKeyRegistrationResult taken = manager.Register(Request(Key::K, 2 | 4), [] {});
    EXPECT_EQ(taken.Status, 5);
    EXPECT_EQ(taken.Registration, nullptr);

    // The conflict used id 1; the refusals before it used none.
    GlobalHotKeyRegistrationResult next = manager.Register(Request(Key::L, 2), [] {});
    ASSERT_EQ(next.Status, 0);
    const auto held = HeldBy(manager.GetWindow());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].id, 2);
}

TEST_F(Win32GlobalHotKeyManagerTest, EachHotKeyCallsItsOwnCallbackUntilItsRegistrationGoes)
{
    Win32GlobalHotKeyManager manager;
    int first = 0;
    int second = 0;
    GlobalHotKeyRegistrationResult one = manager.Register(Request(Key::K, 2 | 4), [&] { ++first; });
    GlobalHotKeyRegistrationResult two = manager.Register(Request(Key::F1, 1 | 8), [&] { ++second; });
    ASSERT_EQ(one.Status, 0);
    ASSERT_EQ(two.Status, 0);
    const auto held = HeldBy(manager.GetWindow());
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].id, 1);
    EXPECT_EQ(held[1].id, 2);

    Press('K', MOD_CONTROL | MOD_ALT);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    // Destroying the registration object is what releases the key. The next Control + Alt + K
    // therefore reaches nobody and first stays at 1, while the other hot key keeps working.
    one.Registration.reset();
    Press('K', MOD_CONTROL | MOD_ALT);
    Press(0x70, MOD_SHIFT | MOD_WIN);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(HeldBy(manager.GetWindow()).size(), 1u);
}

TEST_F(Win32GlobalHotKeyManagerTest, ALiveRegistrationKeepsWorkingAfterTheManagerIsGone)
{
    int pressed = 0;
    std::unique_ptr<IGlobalHotKeyRegistration> registration;
    HWND window = nullptr;
    {
        Win32GlobalHotKeyManager manager;
        window = manager.GetWindow();
        registration = manager.Register(Request(Key::K, 2), [&] { ++pressed; }).Registration;
        ASSERT_NE(registration, nullptr);
    }
    // The window is shared by the manager and its registrations, so it has to last until the last
    // of them is gone. Destroying it with the manager would leave a held key with nowhere to
    // deliver its message.
    EXPECT_TRUE(IsWindow(window));
    Press('K', MOD_CONTROL);
    EXPECT_EQ(pressed, 1);

    registration.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(Win32Compat::Testing::RegisteredHotKeys().empty());
}

TEST_F(Win32GlobalHotKeyManagerTest, ACallbackMayEndItsOwnRegistrationAndItsExceptionReachesTheLoop)
{
    Win32GlobalHotKeyManager manager;
    std::unique_ptr<IGlobalHotKeyRegistration> registration;
    int calls = 0;
    // The callback destroys the registration that holds it while it is still running, so the
    // dispatching code must keep the callable alive until it returns. The 64-character capture is
    // read afterwards to exercise exactly that.
    registration = manager.Register(Request(Key::K, 2), [&, marker = std::string(64, 'x')] {
        ++calls;
        registration.reset();
        // Still usable after its registration went.
        EXPECT_EQ(marker.size(), 64u);
        throw std::runtime_error("hot key handler failed");
    }).Registration;
    ASSERT_NE(registration, nullptr);
    // Press returns normally although the callback throws: the exception is held back during
    // dispatch and comes out only at RethrowPendingException, in the code that runs the loop.
    Press('K', MOD_CONTROL);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(registration, nullptr);
    EXPECT_THROW(RethrowPendingException(), std::runtime_error);
    Press('K', MOD_CONTROL);
    EXPECT_EQ(calls, 1);
}

TEST_F(Win32GlobalHotKeyManagerTest, TheHotKeyWindowIsAMessageOnlyWindowOfItsOwnClass)
{
    Win32GlobalHotKeyManager manager;
    // Message-only windows do not turn up in a search of top-level windows, so HWND_MESSAGE has to
    // be given as the parent.
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, u"Tovalin_GlobalHotKeyWindow", u"Tovalin Global HotKey Window");
    EXPECT_EQ(window, manager.GetWindow());
    // A second manager registers the class again, which fails harmlessly.
    Win32GlobalHotKeyManager second;
    EXPECT_EQ(second.GetAvailability(), 0);
    EXPECT_NE(second.GetWindow(), window);
}

} // namespace
} // namespace Tovalin::Platform::Win32
