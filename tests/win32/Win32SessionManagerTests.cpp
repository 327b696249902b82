/*
 * These tests drive a session manager through simulated session-end queries and lock or unlock
 * notices, and check what its subscribers see. A test connects handlers, raises an event through
 * the compat layer, and then reads what the handlers recorded and whether the session may end. An
 * exception thrown in a handler does not come out of the raising call; it is parked until
 * RethrowPendingException throws it. That parked exception and the simulated window state lie
 * outside the fixture, so they have to be cleared between tests.
 */
#include "tovalin/win32/Win32SessionManager.h"

#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tovalin::SessionEndingEventArgs;
using Tovalin::Platform::Win32::RethrowPendingException;
using Tovalin::Platform::Win32::Win32SessionManager;
using Tovalin::Testing::ExceptionMessageOf;

class Win32SessionManagerTest : public ::testing::Test {
protected:
    Win32SessionManagerTest() { Win32Compat::Testing::ResetState(); }

    // A test that fails early can leave an exception parked, and the next test would then pick it
    // up. It is thrown and swallowed here because an exception must not leave a destructor.
    ~Win32SessionManagerTest() override
    {
        try {
            RethrowPendingException();
        } catch (...) {
        }
        Win32Compat::Testing::ResetState();
    }
};

TEST_F(Win32SessionManagerTest, AsksHandlersWithTheReasonTheSessionEnds)
{
    Win32SessionManager manager;
    EXPECT_EQ(manager.GetAvailability(), 0);
    // Holds copies, because the handler gets its arguments by reference and they are read only
    // after the queries have returned.
    std::vector<SessionEndingEventArgs> seen;
    Tovalin::Subscription subscription
        = manager.ConnectSessionEnding([&](SessionEndingEventArgs& args) { seen.push_back(args); });

    EXPECT_TRUE(Win32Compat::Testing::EndSession(true));
    EXPECT_TRUE(Win32Compat::Testing::EndSession(false));

    ASSERT_EQ(seen.size(), 2u) << "Windows asks top-level windows only, never message-only ones";
    EXPECT_EQ(seen[0].Reason, 1) << "log-off";
    EXPECT_EQ(seen[1].Reason, 2) << "shut-down or restart";
    for (const SessionEndingEventArgs& args : seen) {
        EXPECT_TRUE(args.CanCancel);
        EXPECT_FALSE(args.Cancel);
    }
}

TEST_F(Win32SessionManagerTest, SessionEndsUnlessAHandlerCancelsAndEveryHandlerIsAsked)
{
    Win32SessionManager manager;
    EXPECT_TRUE(Win32Compat::Testing::EndSession(true)) << "no handler";

    std::vector<std::string> calls;
    // Connected first and therefore asked first. Both handlers receive the same arguments object,
    // which is how the second one can see the cancel set here.
    Tovalin::Subscription canceller = manager.ConnectSessionEnding([&](SessionEndingEventArgs& args) {
        calls.push_back("first");
        args.Cancel = true;
    });
    Tovalin::Subscription bystander = manager.ConnectSessionEnding([&](SessionEndingEventArgs& args) {
        calls.push_back(args.Cancel ? "second saw cancel" : "second");
    });

    EXPECT_FALSE(Win32Compat::Testing::EndSession(true));
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "second saw cancel" }));

    // Disconnects the cancelling handler alone. The bystander is still asked below but never sets
    // Cancel, so the session may end again.
    canceller.Reset();
    EXPECT_TRUE(Win32Compat::Testing::EndSession(false));
}

struct ThrowingSessionHandlerCase {
    const char* name;
    bool laterHandlerCancels;
    bool sessionMayEnd;
};

// The throwing handler is connected first on purpose: the later one can run only if the exception
// was caught between the two calls.
TEST_F(Win32SessionManagerTest, ThrowingHandlerNeitherBlocksTheSessionEndNorSilencesTheOthers)
{
    const ThrowingSessionHandlerCase cases[] = {
        { "nobody cancels", false, true },
        { "a later handler cancels", true, false },
    };
    for (const ThrowingSessionHandlerCase& c : cases) {
        Win32SessionManager manager;
        bool laterHandlerCalled = false;
        Tovalin::Subscription thrower = manager.ConnectSessionEnding(
            [](SessionEndingEventArgs&) { throw std::runtime_error("session handler failed"); });
        Tovalin::Subscription later = manager.ConnectSessionEnding([&](SessionEndingEventArgs& args) {
            laterHandlerCalled = true;
            // Written in both rows. In the first it stores false, so the answer stays "may end"
            // despite the exception.
            args.Cancel = c.laterHandlerCancels;
        });

        EXPECT_EQ(Win32Compat::Testing::EndSession(true), c.sessionMayEnd) << c.name;

        EXPECT_TRUE(laterHandlerCalled) << c.name;
        // Rethrown inside the loop so that the message is tied to the row that caused it.
        EXPECT_EQ(ExceptionMessageOf(RethrowPendingException), "session handler failed")
            << c.name << ": the exception still reaches the event loop";
    }
}

struct SessionManagerChangeCase {
    WPARAM code;
    int locked;
    int unlocked;
};

TEST_F(Win32SessionManagerTest, LockAndUnlockAreRaisedOnceEachAndOtherChangesNotAtAll)
{
    const SessionManagerChangeCase cases[] = {
        { WTS_SESSION_LOCK, 1, 0 },
        { WTS_SESSION_UNLOCK, 0, 1 },
        { WTS_REMOTE_CONNECT, 0, 0 },
        { WTS_REMOTE_DISCONNECT, 0, 0 },
        { WTS_CONSOLE_CONNECT, 0, 0 },
        { WTS_SESSION_LOGOFF, 0, 0 },
        { 0x7FFF, 0, 0 },
    };
    // One manager serves all rows, while the counters and subscriptions are new in each pass. The
    // subscriptions are declared after the counters they refer to, so they are destroyed before
    // them.
    Win32SessionManager manager;
    for (const SessionManagerChangeCase& c : cases) {
        int locked = 0;
        int unlocked = 0;
        Tovalin::Subscription lockSubscription = manager.ConnectSessionLocked([&] { ++locked; });
        Tovalin::Subscription unlockSubscription = manager.ConnectSessionUnlocked([&] { ++unlocked; });

        Win32Compat::Testing::RaiseSessionChange(c.code);

        EXPECT_EQ(locked, c.locked) << "code " << c.code;
        EXPECT_EQ(unlocked, c.unlocked) << "code " << c.code;
    }
}

TEST_F(Win32SessionManagerTest, ThrowingLockHandlerBecomesThePendingException)
{
    Win32SessionManager manager;
    Tovalin::Subscription subscription = manager.ConnectSessionLocked([] { throw std::runtime_error("lock handler failed"); });

    // Has to return normally. The exception shows up only when it is asked for below.
    Win32Compat::Testing::RaiseSessionChange(WTS_SESSION_LOCK);

    EXPECT_EQ(ExceptionMessageOf(RethrowPendingException), "lock handler failed");
}

TEST_F(Win32SessionManagerTest, DestroyedManagerLeavesNoWindowAndNoRegistration)
{
    int locked = 0;
    {
        Win32SessionManager manager;
        Tovalin::Subscription subscription = manager.ConnectSessionLocked([&] { ++locked; });
        // Proves that the window can be found under this class and title while the manager lives.
        // Without it, the null result after the block would also pass for a misspelt name.
        ASSERT_NE(FindWindowW(u"Tovalin.Win32.SessionManager", u"Tovalin Session Manager"), nullptr);
    }
    EXPECT_EQ(FindWindowW(u"Tovalin.Win32.SessionManager", nullptr), nullptr);
    // With the window and the registration gone, the notice has no receiver and the counter stays
    // at 0. The query after it gets the default answer, true.
    Win32Compat::Testing::RaiseSessionChange(WTS_SESSION_LOCK);
    EXPECT_TRUE(Win32Compat::Testing::EndSession(true));
    EXPECT_EQ(locked, 0);
}

TEST_F(Win32SessionManagerTest, HandlerMayDestroyTheManagerWhileItIsAsked)
{
    auto manager = std::make_unique<Win32SessionManager>();
    // The handler resets the very manager that is calling it, so the manager has to finish the
    // query without touching its destroyed members. The subscription outlives the manager as well
    // and must cope with that when it is destroyed.
    Tovalin::Subscription destroyer = manager->ConnectSessionEnding([&](SessionEndingEventArgs&) { manager.reset(); });

    EXPECT_TRUE(Win32Compat::Testing::EndSession(true));

    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(FindWindowW(u"Tovalin.Win32.SessionManager", nullptr), nullptr);
}

TEST_F(Win32SessionManagerTest, EmptyHandlersConnectNothing)
{
    Win32SessionManager manager;
    // An empty std::function would throw if it were called, so it is turned away at connect time
    // and the returned subscription tests false.
    EXPECT_FALSE(static_cast<bool>(manager.ConnectSessionEnding({})));
    EXPECT_FALSE(static_cast<bool>(manager.ConnectSessionLocked({})));
    EXPECT_FALSE(static_cast<bool>(manager.ConnectSessionUnlocked({})));
}

} // namespace
