// Single-instance launches across real processes: the test executable starts
// itself again in a child role.

#include "tovalin/win32/Win32ApplicationSession.h"

#include "tests/win32/ApplicationSessionHarness.h"
#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tests/support/ChildTestProcess.h"
#include "tovalin/platform/win32/compat/KernelObjectsTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tovalin::PlatformApplicationSessionResult;
using Tovalin::PlatformApplicationSessionStatus;
using Tovalin::Platform::Win32::CreateWin32ApplicationSession;
using Tovalin::Testing::ActivationList;
using Tovalin::Testing::CurrentTestSessionId;
using Tovalin::Testing::SessionObjectName;
using Tovalin::Testing::SessionPrimaryHarness;
using Tovalin::Testing::SessionTestOptions;
using Tovalin::Testing::ChildTestProcess;
using Tovalin::Testing::ChildTestRole;
using Tovalin::Testing::UniqueSessionTestId;

constexpr const char* SessionChildFilter = "ApplicationSessionChild.Run";
constexpr const char* SessionChildId = "TOVALIN_SESSION_CHILD_ID";
constexpr const char* SessionChildArguments = "TOVALIN_SESSION_CHILD_ARGUMENTS";
constexpr const char* SessionChildSession = "TOVALIN_SESSION_CHILD_SESSION";
constexpr const char* SessionChildPeerUid = "TOVALIN_SESSION_CHILD_PEER_UID";
using SessionChildEnvironment = std::vector<std::pair<std::string, std::string>>;
// Ends each argument instead of standing between two, so that an empty list and a list with one
// empty argument stay apart: {} joins to no characters, { "" } to one separator. An argument that
// holds this character itself would come back as two.
constexpr char SessionArgumentSeparator = '\x1f';

std::string JoinSessionArguments(const std::vector<std::string>& arguments)
{
    std::string joined;
    for (const std::string& argument : arguments)
        joined += argument + SessionArgumentSeparator;
    return joined;
}

// Reverses JoinSessionArguments: "a", separator, separator gives { "a", "" }. An argument is
// stored only when its separator is reached, so text after the last separator is dropped. A null
// pointer, as getenv returns for an unset variable, gives an empty list.
std::vector<std::string> SplitSessionArguments(const char* joined)
{
    std::vector<std::string> arguments;
    std::string current;
    for (const char* at = joined ? joined : ""; *at; ++at) {
        if (*at == SessionArgumentSeparator) {
            arguments.push_back(std::move(current));
            // A moved-from string is valid but its content is unspecified, so it is cleared before
            // the next argument is collected.
            current.clear();
        } else {
            current.push_back(*at);
        }
    }
    return arguments;
}

// An unset variable and an empty one look the same to callers; the session and user overrides are
// then left alone.
std::string SessionEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Roles of the child process; each ends the process with its result.
int RunSessionChildRole(const std::string& role)
{
    using namespace std::chrono_literals;
    const std::string id = SessionEnvironment(SessionChildId);
    // Both overrides have to be in place before either role creates its session, so that the whole
    // launch runs under them.
    if (const std::string session = SessionEnvironment(SessionChildSession); !session.empty())
        Win32Compat::Testing::SetProcessSessionId(static_cast<DWORD>(std::stoul(session)));
    if (const std::string uid = SessionEnvironment(SessionChildPeerUid); !uid.empty())
        Win32Compat::Testing::SetSimulatedPeerUid(static_cast<std::uint32_t>(std::stoul(uid)));
    // Waits set by the parent's fixture live in the parent's memory and do not reach this process,
    // so the child sets its own.
    Tovalin::Platform::Win32::Internal::SetApplicationSessionWaits({ 5000, 5000 });

    if (role == "forward") {
        // The handler and the wake handle are required by the call but not used: a forwarder is
        // finished once it has its status, which becomes the exit code that the parent compares.
        std::function<void()> handler;
        HANDLE wakeHandle = nullptr;
        const PlatformApplicationSessionResult result = CreateWin32ApplicationSession(
            SessionTestOptions(id, SplitSessionArguments(std::getenv(SessionChildArguments))), nullptr, handler,
            wakeHandle);
        return static_cast<int>(result.status);
    }
    if (role == "primary") {
        // Serves until killed or for two seconds; reports how many
        // activations reached it (100 + status when it was not primary).
        SessionPrimaryHarness primary(id);
        if (!primary.result.session)
            return 100 + static_cast<int>(primary.result.status);
        primary.result.session->StartActivationDelivery();
        // The condition is never true, so the pump runs its full time and an activation that comes
        // late in it is still counted.
        primary.PumpUntil([] { return false; }, 2s);
        return static_cast<int>(primary.activations.size());
    }
    // An unknown role ends with 99, just below the range of 100 + status that a failed primary
    // reports.
    return 99;
}

// The entry point of the child: the parent starts the executable with a filter for this test alone
// and names a role. In an ordinary run there is no role and the test is skipped.
TEST(ApplicationSessionChild, Run)
{
    const std::optional<std::string> role = ChildTestRole();
    if (!role)
        GTEST_SKIP() << "Runs only as the child of the two-process session tests.";
    // Ends the process at once, without destructors, exit handlers or the test framework's own
    // summary, so that the exit code is exactly the role's result.
    std::_Exit(RunSessionChildRole(*role));
}

// Named objects go to a private folder of each test, which the children inherit.
class ApplicationSessionProcessTest : public Tovalin::Testing::KernelObjectTest {
protected:
    ApplicationSessionProcessTest()
    {
        Tovalin::Platform::Win32::Internal::SetApplicationSessionWaits({ 5000, 5000 });
    }

    // The overrides hold for the whole process, so they are taken back for the tests that follow.
    // The session id needs no reset here, since only child processes override it in these tests.
    ~ApplicationSessionProcessTest() override
    {
        Tovalin::Platform::Win32::Internal::SetApplicationSessionWaits({});
        Win32Compat::Testing::SetSimulatedPeerUid(std::nullopt);
    }

    static std::unique_ptr<ChildTestProcess> StartForwarder(
        const std::string& id, const std::vector<std::string>& arguments)
    {
        return std::make_unique<ChildTestProcess>(SessionChildFilter, "forward",
            SessionChildEnvironment { { SessionChildId, id },
                { SessionChildArguments, JoinSessionArguments(arguments) } });
    }

    // Serves the primary's pipe until the child has ended; its exit code.
    static std::optional<int> ServeUntilExit(SessionPrimaryHarness& primary, ChildTestProcess& child)
    {
        // Waiting for the child blocks, so it is done on another thread while this one pumps;
        // otherwise the forwarder would be waiting for a primary that nobody runs. The pump may
        // take 25 seconds against 20 for the wait, so the wait gives up first and get() does not
        // block for long.
        auto exit = std::async(std::launch::async, [&child] { return child.Wait(std::chrono::seconds(20)); });
        primary.PumpUntilReady(exit, std::chrono::seconds(25));
        return exit.get();
    }

    // Waits until the primary that a child started has signalled ready.
    static bool WaitForChildPrimary(const std::string& id)
    {
        // Creating a named event that exists opens it, so it does not matter whether this process
        // or the child comes first. The event is manual-reset: waiting here does not use up the
        // signal that a later launch looks for.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE,
            SessionObjectName(u"Local\\Tovalin.Application.Ready.", id, CurrentTestSessionId()).c_str());
        const bool signalled = ready && WaitForSingleObject(ready, 10000) == WAIT_OBJECT_0;
        CloseHandle(ready);
        return signalled;
    }
};

TEST_F(ApplicationSessionProcessTest, SecondProcessForwardsItsArgumentsToTheRunningPrimary)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("process-forward"));
    ASSERT_NE(primary.result.session, nullptr);
    primary.result.session->StartActivationDelivery();

    // The second argument is "été.png" in UTF-8, so a conversion that loses anything but ASCII on
    // the way would show in the comparison.
    const auto child = StartForwarder(primary.Id(), { "--open", "\xc3\xa9t\xc3\xa9.png" });
    EXPECT_EQ(ServeUntilExit(primary, *child), static_cast<int>(PlatformApplicationSessionStatus::Forwarded));
    // The end of the child says that the launch was forwarded, not that the callback has already
    // run here, so the primary is pumped again until the activation is counted.
    ASSERT_TRUE(primary.PumpUntilDelivered(1));
    EXPECT_EQ(primary.activations, (ActivationList { { "--open", "\xc3\xa9t\xc3\xa9.png" } }));
}

TEST_F(ApplicationSessionProcessTest, LaunchesDuringThePrimarysStartUpArriveInOrderAfterIt)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("process-queue"));
    ASSERT_NE(primary.result.session, nullptr);
    for (const char* argument : { "first", "second", "third" }) {
        // Each forwarder has ended before the next one starts, which fixes the order expected
        // below. All of them report success although the primary has not started delivery.
        const auto child = StartForwarder(primary.Id(), { argument });
        EXPECT_EQ(ServeUntilExit(primary, *child), static_cast<int>(PlatformApplicationSessionStatus::Forwarded));
    }
    EXPECT_TRUE(primary.activations.empty());

    primary.result.session->StartActivationDelivery();
    ASSERT_TRUE(primary.PumpUntilDelivered(3));
    EXPECT_EQ(primary.activations, (ActivationList { { "first" }, { "second" }, { "third" } }));
}

TEST_F(ApplicationSessionProcessTest, KilledPrimaryLeavesItsMutexAbandonedAndTheNextLaunchBecomesPrimary)
{
    const std::string id = UniqueSessionTestId("process-killed");
    ChildTestProcess child(SessionChildFilter, "primary", { { SessionChildId, id } });
    // The child must be a complete primary before it is killed. Killed sooner, it might never have
    // owned the mutex, and the test would show no more than an ordinary first launch.
    ASSERT_TRUE(WaitForChildPrimary(id));
    child.Kill();

    SessionPrimaryHarness next(id);
    EXPECT_EQ(next.result.status, PlatformApplicationSessionStatus::Primary);
    ASSERT_NE(next.result.session, nullptr);
    next.result.session->StartActivationDelivery();
    // The status alone would not prove that the successor works, so a third process forwards to
    // it.
    const auto forwarder = StartForwarder(id, { "after" });
    EXPECT_EQ(ServeUntilExit(next, *forwarder), static_cast<int>(PlatformApplicationSessionStatus::Forwarded));
    ASSERT_TRUE(next.PumpUntilDelivered(1));
}

TEST_F(ApplicationSessionProcessTest, LaunchInAnotherSessionBecomesAPrimaryOfItsOwn)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("process-session"));
    ASSERT_NE(primary.result.session, nullptr);
    primary.result.session->StartActivationDelivery();

    // The child reports 0 activations as a primary, 100 + status otherwise.
    ChildTestProcess child(SessionChildFilter, "primary",
        { { SessionChildId, primary.Id() }, { SessionChildSession, std::to_string(CurrentTestSessionId() + 5) } });
    // An exit code of 0 shows two things at once: the child did become a primary, and this primary
    // sent it nothing.
    EXPECT_EQ(ServeUntilExit(primary, child), 0);
    EXPECT_TRUE(primary.activations.empty());
}

// The layer refuses peers of another user on both ends: the primary never
// hears such a client, and a forwarder never writes to such a server.
TEST_F(ApplicationSessionProcessTest, PrimaryOfAnotherUserReceivesNothing)
{
    const std::string id = UniqueSessionTestId("process-user-primary");
    // The simulated user is set in the child only, so it is the serving side that takes its client
    // for somebody else's.
    ChildTestProcess child(SessionChildFilter, "primary", { { SessionChildId, id }, { SessionChildPeerUid, "54321" } });
    ASSERT_TRUE(WaitForChildPrimary(id));

    std::function<void()> handler;
    HANDLE wakeHandle = nullptr;
    // Called directly on the test thread: the primary runs in the child, which pumps itself, so
    // nothing here has to be served meanwhile.
    const PlatformApplicationSessionResult result
        = CreateWin32ApplicationSession(SessionTestOptions(id, { "secret" }), nullptr, handler, wakeHandle);
    // How the launch fails is left open here; the child's exit code of 0 below is what shows that
    // no arguments arrived.
    EXPECT_NE(result.status, PlatformApplicationSessionStatus::Primary);
    EXPECT_EQ(child.Wait(std::chrono::seconds(20)), 0);
}

TEST_F(ApplicationSessionProcessTest, ForwarderRefusesAPrimaryOfAnotherUser)
{
    const std::string id = UniqueSessionTestId("process-user-forwarder");
    ChildTestProcess child(SessionChildFilter, "primary", { { SessionChildId, id } });
    ASSERT_TRUE(WaitForChildPrimary(id));

    // Set in this process after the child is running, so the child is unaffected and the refusal
    // must come from the forwarding side.
    Win32Compat::Testing::SetSimulatedPeerUid(54321);
    std::function<void()> handler;
    HANDLE wakeHandle = nullptr;
    const PlatformApplicationSessionResult result
        = CreateWin32ApplicationSession(SessionTestOptions(id, { "secret" }), nullptr, handler, wakeHandle);
    EXPECT_EQ(result.status, PlatformApplicationSessionStatus::PrimaryUnresponsive);
    EXPECT_EQ(child.Wait(std::chrono::seconds(20)), 0);
}

} // namespace
