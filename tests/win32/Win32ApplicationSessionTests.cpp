/*
 * Exercises single-instance launches inside one process: who becomes primary, how later launches
 * hand over their arguments, and what is refused or dropped. A harness usually creates the primary
 * and is pumped on the test thread, while launches and raw pipe writes run on other threads,
 * because a client can only finish while the primary is being served. Activations that arrive
 * before StartActivationDelivery are queued, and afterwards they reach the callback that fills the
 * harness's list. Waits, session id and peer user are overrides for the whole process, so the
 * fixture resets them after each test.
 */
#include "tovalin/win32/Win32ApplicationSession.h"

#include "tests/win32/ApplicationSessionHarness.h"
#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/win32/Win32ActivationMessage.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/KernelObjectsTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Tovalin::PlatformApplicationSessionOptions;
using Tovalin::PlatformApplicationSessionResult;
using Tovalin::PlatformApplicationSessionStatus;
using Tovalin::Platform::Win32::BuildActivationMessage;
using Tovalin::Platform::Win32::CreateWin32ApplicationSession;
using Tovalin::Testing::ActivationList;
using Tovalin::Testing::CurrentTestSessionId;
using Tovalin::Testing::LaunchSecondInstance;
using Tovalin::Testing::SessionPipeName;
using Tovalin::Testing::SessionPrimaryHarness;
using Tovalin::Testing::SessionTestOptions;
using Tovalin::Testing::UniqueSessionTestId;
using Tovalin::Testing::WriteRawPipeMessageAsync;
using Bytes = std::vector<std::uint8_t>;
using ArgumentList = std::vector<std::string>;

// Named objects go to a private folder of each test, removed with it.
class ApplicationSessionTest : public Tovalin::Testing::KernelObjectTest {
protected:
    ApplicationSessionTest()
    {
        Tovalin::Platform::Win32::Internal::SetApplicationSessionWaits({ 3000, 3000 });
    }

    ~ApplicationSessionTest() override
    {
        Tovalin::Platform::Win32::Internal::SetApplicationSessionWaits({});
        Win32Compat::Testing::SetProcessSessionId(std::nullopt);
        Win32Compat::Testing::SetSimulatedPeerUid(std::nullopt);
        // An exception still pending from a callback is rethrown and swallowed here so that it
        // does not surface in a later test. It must not get out: destructors are noexcept by
        // default, and an exception leaving one ends the process.
        try {
            Tovalin::Platform::Win32::RethrowPendingException();
        } catch (...) {
        }
    }

    // Forwards from another thread while the primary serves its pipe.
    static PlatformApplicationSessionResult Forward(SessionPrimaryHarness& primary, ArgumentList arguments)
    {
        // The launch has to run on a thread of its own, since this one must serve the pipe it
        // writes to. If the pump runs out of time the test is marked as failed, but get() still
        // waits until the launch gives up by itself.
        auto pending = LaunchSecondInstance(SessionTestOptions(primary.Id(), std::move(arguments)));
        EXPECT_TRUE(primary.PumpUntilReady(pending));
        return pending.get();
    }

    // Writes bytes straight to the pipe, without the launch code, so that tests can send what a
    // real launch would refuse to build. What the write returned is not checked, since some
    // messages are meant to be turned away. A failed ASSERT leaves only this helper; the calling
    // test goes on.
    static void SendRaw(SessionPrimaryHarness& primary, Bytes bytes)
    {
        auto pending = WriteRawPipeMessageAsync(primary.PipeName(), std::move(bytes));
        ASSERT_TRUE(primary.PumpUntilReady(pending));
        pending.get();
    }

    // value() throws when no message could be built, so this is for arguments within the limits;
    // tests that need a broken message alter the bytes afterwards.
    static Bytes Message(const std::string& id, const ArgumentList& arguments)
    {
        return BuildActivationMessage(id, arguments).value();
    }
};

TEST_F(ApplicationSessionTest, WithoutSingleInstanceNothingIsCreatedAndTheProcessIsItsOwnPrimary)
{
    std::function<void()> handler;
    HANDLE wakeHandle = nullptr;
    PlatformApplicationSessionOptions options = SessionTestOptions(UniqueSessionTestId("multi"), {});
    options.singleInstance = false;
    const PlatformApplicationSessionResult result
        = CreateWin32ApplicationSession(std::move(options), nullptr, handler, wakeHandle);
    EXPECT_EQ(result.status, PlatformApplicationSessionStatus::Primary);
    EXPECT_EQ(result.session, nullptr);
    EXPECT_TRUE(result.message.empty());
    // Both are outputs of the call. Left empty, they give the event loop nothing to wait on and
    // nothing to run.
    EXPECT_FALSE(handler);
    EXPECT_EQ(wakeHandle, nullptr);
}

TEST_F(ApplicationSessionTest, RefusesLaunchesItCannotNameOrCarry)
{
    struct Case {
        const char* name;
        std::string id;
        ArgumentList arguments;
        PlatformApplicationSessionStatus status;
        const char* message;
    };
    // Each limit is passed by as little as possible. 4097 is one more than the 4096 arguments that
    // another test delivers. 32768 characters are exactly 32 KiB, so the argument fills the limit
    // alone and whatever else the message holds takes it over.
    const Case cases[] = {
        { "empty id", "", {}, PlatformApplicationSessionStatus::IdentityRequired,
            "ApplicationOptions.identity.id is required for a single-instance application." },
        { "4097 arguments", UniqueSessionTestId("large"), ArgumentList(4097, "a"),
            PlatformApplicationSessionStatus::ArgumentsTooLarge,
            "The launch arguments exceed the 32 KiB single-instance activation limit." },
        { "more than 32 KiB", UniqueSessionTestId("large"), ArgumentList { std::string(32768, 'x') },
            PlatformApplicationSessionStatus::ArgumentsTooLarge,
            "The launch arguments exceed the 32 KiB single-instance activation limit." },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::function<void()> handler;
        HANDLE wakeHandle = nullptr;
        const PlatformApplicationSessionResult result = CreateWin32ApplicationSession(
            SessionTestOptions(testCase.id, testCase.arguments), nullptr, handler, wakeHandle);
        EXPECT_EQ(result.status, testCase.status);
        EXPECT_EQ(result.message, testCase.message);
        EXPECT_EQ(result.session, nullptr);
        EXPECT_FALSE(handler);
    }
}

TEST_F(ApplicationSessionTest, FirstLaunchBecomesPrimaryAtOnceAndPublishesItsWindowTitle)
{
    // With waits of 60 seconds, a first launch that sat through one of them would overrun the 5
    // seconds allowed below. With the fixture's 3 seconds such a wait could pass unnoticed.
    Tovalin::Platform::Win32::Internal::SetApplicationSessionWaits({ 60000, 60000 });
    const auto started = std::chrono::steady_clock::now();
    SessionPrimaryHarness primary(UniqueSessionTestId("first"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    ASSERT_EQ(primary.result.status, PlatformApplicationSessionStatus::Primary);
    ASSERT_NE(primary.result.session, nullptr);
    EXPECT_TRUE(primary.result.message.empty());
    EXPECT_TRUE(primary.handler);
    EXPECT_NE(primary.wakeHandle, nullptr);
    EXPECT_EQ(primary.WindowTitle(), Tovalin::Testing::SessionWindowTitle(primary.Id()));
}

TEST_F(ApplicationSessionTest, DestroyingTheSessionWithdrawsHooksTitleAndOwnership)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("withdraw"));
    ASSERT_NE(primary.result.session, nullptr);
    // Only the session is destroyed. The harness with its window lives on, so what the session had
    // installed there can still be examined.
    primary.result.session.reset();
    EXPECT_FALSE(primary.handler);
    EXPECT_EQ(primary.wakeHandle, nullptr);
    EXPECT_EQ(primary.WindowTitle(), u"");

    // The next launch finds no primary and takes its place.
    SessionPrimaryHarness next(primary.Id());
    EXPECT_EQ(next.result.status, PlatformApplicationSessionStatus::Primary);
    EXPECT_NE(next.result.session, nullptr);
}

TEST_F(ApplicationSessionTest, SecondLaunchForwardsItsArgumentsToTheReadyPrimary)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("forward"));
    ASSERT_NE(primary.result.session, nullptr);
    primary.result.session->StartActivationDelivery();

    // The space and the empty last argument would not survive if the list were joined and split
    // again like a command line.
    const ArgumentList sent { "--open", "a b.png", "" };
    const PlatformApplicationSessionResult forwarded = Forward(primary, sent);
    EXPECT_EQ(forwarded.status, PlatformApplicationSessionStatus::Forwarded);
    EXPECT_EQ(forwarded.session, nullptr);
    EXPECT_TRUE(forwarded.message.empty());

    ASSERT_TRUE(primary.PumpUntilDelivered(1));
    EXPECT_EQ(primary.activations, ActivationList { sent });
}

// The pipe serves one client at a time: a launch that finds the instance
// taken by another of the burst waits again instead of giving up.
TEST_F(ApplicationSessionTest, EveryLaunchOfABurstOfEightIsForwarded)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("burst"));
    ASSERT_NE(primary.result.session, nullptr);
    primary.result.session->StartActivationDelivery();

    constexpr int burst = 8;
    std::vector<std::future<PlatformApplicationSessionResult>> launches;
    // All eight are started before the primary is pumped for the first time, so that they compete
    // for the pipe.
    for (int index = 0; index < burst; ++index)
        launches.push_back(LaunchSecondInstance(SessionTestOptions(primary.Id(), { std::to_string(index) })));
    for (auto& launch : launches) {
        // Pumping for one launch serves whichever client is connected, so the futures may become
        // ready in any order. The limit is generous because a launch may have to wait behind the
        // seven others.
        ASSERT_TRUE(primary.PumpUntilReady(launch, std::chrono::seconds(30)));
        EXPECT_EQ(launch.get().status, PlatformApplicationSessionStatus::Forwarded);
    }
    ASSERT_TRUE(primary.PumpUntilDelivered(burst));
    std::vector<std::string> received;
    for (const ArgumentList& arguments : primary.activations)
        received.push_back(arguments.empty() ? std::string() : arguments.front());
    // Threads reach the pipe in no fixed order, so only the set of launches is compared. Sorting
    // as text matches the numbers because each has one digit; a larger burst would put "10" before
    // "2".
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string> { "0", "1", "2", "3", "4", "5", "6", "7" }));
}

TEST_F(ApplicationSessionTest, ZeroAndExactlyTheLimitOfArgumentsAreDelivered)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("counts"));
    ASSERT_NE(primary.result.session, nullptr);
    primary.result.session->StartActivationDelivery();

    // A launch without arguments still counts as an activation and must reach the callback with an
    // empty list, not be skipped.
    EXPECT_EQ(Forward(primary, {}).status, PlatformApplicationSessionStatus::Forwarded);
    EXPECT_EQ(Forward(primary, ArgumentList(4096, "a")).status, PlatformApplicationSessionStatus::Forwarded);
    ASSERT_TRUE(primary.PumpUntilDelivered(2));
    EXPECT_TRUE(primary.activations[0].empty());
    EXPECT_EQ(primary.activations[1], ArgumentList(4096, "a"));
}

TEST_F(ApplicationSessionTest, ApplicationsWithDifferentIdsNeverForwardToEachOther)
{
    // The prefix is the same but each call gives another id, so the two primaries can exist side
    // by side in one process.
    SessionPrimaryHarness first(UniqueSessionTestId("apps"));
    SessionPrimaryHarness second(UniqueSessionTestId("apps"));
    EXPECT_EQ(first.result.status, PlatformApplicationSessionStatus::Primary);
    EXPECT_EQ(second.result.status, PlatformApplicationSessionStatus::Primary);
    EXPECT_NE(second.result.session, nullptr);
    EXPECT_NE(first.PipeName(), second.PipeName());
    EXPECT_NE(first.WindowTitle(), second.WindowTitle());
}

TEST_F(ApplicationSessionTest, LaunchesDuringStartUpAreQueuedAndDeliveredInOrderOnceStarted)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("queue"));
    ASSERT_NE(primary.result.session, nullptr);
    for (const char* argument : { "one", "two", "three" })
        EXPECT_EQ(Forward(primary, { argument }).status, PlatformApplicationSessionStatus::Forwarded);
    // Pumps for a fixed time so that a delivery made too early has a chance to show; checking at
    // once could pass before the primary had run.
    primary.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(primary.activations.empty());

    primary.result.session->StartActivationDelivery();
    ASSERT_TRUE(primary.PumpUntilDelivered(3));
    EXPECT_EQ(primary.activations, (ActivationList { { "one" }, { "two" }, { "three" } }));
}

// Crowds one core: the thread that makes it moves there, with threads that
// spin and sleep for uneven spells, so that it is preempted at any point of
// its work. Other threads may move to the other cores and run freely. Ended
// with the scope, also when an assertion leaves it.
class CrowdedCore {
public:
    CrowdedCore()
    {
        // The set is saved first, because the destructor gives it back to the thread.
        CPU_ZERO(&m_allowed);
        ::sched_getaffinity(0, sizeof m_allowed, &m_allowed);
        m_others = m_allowed;
        // Takes the first processor that this thread may use and stops there. With processors 2
        // and 5 allowed, 2 becomes the crowded one and m_others keeps 5.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &m_allowed))
                continue;
            cpu_set_t crowded;
            CPU_ZERO(&crowded);
            CPU_SET(cpu, &crowded);
            ::sched_setaffinity(0, sizeof crowded, &crowded);
            // With a single processor m_others keeps it. An empty set would be refused by
            // sched_setaffinity, and LeaveWithCaller then simply changes nothing.
            if (CPU_COUNT(&m_allowed) > 1)
                CPU_CLR(cpu, &m_others);
            break;
        }
        // Threads inherit the core of the thread that starts them.
        for (unsigned seed = 1; seed <= 3; ++seed)
            m_threads.emplace_back([this, seed] { Run(seed); });
    }

    // Stops and joins the threads before their members go away, then gives the calling thread its
    // processors back. Affinity belongs to a thread, so the object has to be destroyed on the
    // thread that made it.
    ~CrowdedCore()
    {
        m_stop.store(true);
        for (std::thread& thread : m_threads)
            thread.join();
        ::sched_setaffinity(0, sizeof m_allowed, &m_allowed);
    }

    // The running threads hold a pointer to this object, so it has to stay where it was made.
    CrowdedCore(const CrowdedCore&) = delete;
    CrowdedCore& operator=(const CrowdedCore&) = delete;

    // Moves the calling thread off the crowded core when there is another.
    void LeaveWithCaller() const { ::sched_setaffinity(0, sizeof m_others, &m_others); }

private:
    void Run(unsigned seed)
    {
        // Each seed starts a different but repeatable sequence. Unsigned arithmetic wraps on
        // overflow, which the generator relies on.
        unsigned state = 2654435761u * seed;
        const auto spell = [&state] {
            state = state * 1664525u + 1013904223u;
            // Gives 1 to 1000 microseconds: a shifted state of 2500 leaves 500 and yields 501. The
            // low 8 bits are dropped because in a generator of this kind they repeat after a few
            // steps.
            return std::chrono::microseconds(1 + (state >> 8) % 1000);
        };
        // Relaxed order is enough, since the flag announces no other data and join() does the rest
        // of the synchronising.
        while (!m_stop.load(std::memory_order_relaxed)) {
            const auto until = std::chrono::steady_clock::now() + spell();
            // Spins on purpose: only a thread that keeps running takes the processor away from the
            // primary, and sleeping would leave it free.
            while (std::chrono::steady_clock::now() < until) {
            }
            std::this_thread::sleep_for(spell());
        }
    }

    cpu_set_t m_allowed {};
    cpu_set_t m_others {};
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

// One client after another, each writing and closing before the next
// connects, to a primary that shares its core with busy threads: a later
// client must never be read before an earlier one. Several bursts, since a
// swap needs the primary to be preempted at an unlucky moment.
TEST_F(ApplicationSessionTest, ABurstOfLaunchesOnABusyMachineArrivesInTheOrderWritten)
{
    constexpr int rounds = 8;
    // As many as the queue holds before delivery starts. All of them are written before that
    // point, so one more would be dropped and the comparison would fail for a reason other than
    // order.
    constexpr int launches = 128;
    const CrowdedCore crowded;
    ActivationList expected;
    for (int index = 0; index < launches; ++index)
        expected.push_back({ std::to_string(index) });
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        SessionPrimaryHarness primary(UniqueSessionTestId("order"));
        ASSERT_NE(primary.result.session, nullptr);
        // Built beforehand, so that the client does nothing but connect, write and close, and its
        // messages follow each other as closely as possible.
        std::vector<Bytes> messages;
        for (const ArgumentList& arguments : expected)
            messages.push_back(Message(primary.Id(), arguments));
        // The client uses the primary and the messages by reference. Its future is declared after
        // both and so destroyed first, and the destructor of a future from std::async waits for
        // the thread; a failing ASSERT therefore cannot pull them away from under it.
        auto client = std::async(std::launch::async, [&] {
            // A new thread inherits the crowded core from the one that starts it. From another
            // core the client can finish several writes while the primary is preempted, which is
            // the situation under test.
            crowded.LeaveWithCaller();
            for (const Bytes& bytes : messages)
                if (!Tovalin::Testing::WriteRawPipeMessage(primary.PipeName(), bytes))
                    return false;
            return true;
        });
        ASSERT_TRUE(primary.PumpUntilReady(client, std::chrono::seconds(60)));
        ASSERT_TRUE(client.get());
        // Delivery starts only now, so the order checked is the one in which the primary put the
        // messages into its queue.
        primary.result.session->StartActivationDelivery();
        ASSERT_TRUE(primary.PumpUntilDelivered(launches));
        EXPECT_EQ(primary.activations, expected);
    }
}

TEST_F(ApplicationSessionTest, QueueBeforeStartUpKeepsAtMost128LaunchesAnd4096Arguments)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> argumentCounts;
        std::vector<std::size_t> deliveredCounts;
    };
    // In the second case 4000 + 97 would make 4097, one too many, so that launch is dropped. The
    // next brings the sum to 4000 + 96 = 4096 and is kept: a dropped launch neither counts towards
    // the limit nor closes the queue to smaller ones.
    const Case cases[] = {
        { "129th launch dropped", std::vector<std::size_t>(129, 1), std::vector<std::size_t>(128, 1) },
        { "launch above 4096 queued arguments dropped", { 4000, 97, 96 }, { 4000, 96 } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SessionPrimaryHarness primary(UniqueSessionTestId("limits"));
        ASSERT_NE(primary.result.session, nullptr);
        for (const std::size_t count : testCase.argumentCounts)
            SendRaw(primary, Message(primary.Id(), ArgumentList(count, "q")));
        primary.result.session->StartActivationDelivery();
        // Pumps for a fixed time instead of until a number is reached, so that a launch kept in
        // excess would be delivered too and show up below.
        primary.PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        std::vector<std::size_t> delivered;
        for (const ArgumentList& arguments : primary.activations)
            delivered.push_back(arguments.size());
        EXPECT_EQ(delivered, testCase.deliveredCounts);
    }
}

TEST_F(ApplicationSessionTest, MalformedForeignOrOversizedMessagesAreDroppedAndThePipeKeepsServing)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("malformed"));
    ASSERT_NE(primary.result.session, nullptr);
    primary.result.session->StartActivationDelivery();

    // Starts from a valid message and adds one byte; the next one loses its last byte. Both show
    // that the length has to match exactly, not merely be sufficient.
    Bytes trailing = Message(primary.Id(), { "x" });
    trailing.push_back(0);
    Bytes truncated = Message(primary.Id(), { "x" });
    truncated.pop_back();
    // Valid until the zeros are added: 32000 characters plus 2000 bytes make at least 34000, above
    // the limit of 32768.
    Bytes oversized = Message(primary.Id(), { std::string(32000, 'x') });
    oversized.insert(oversized.end(), 2000, 0);
    const Bytes dropped[] = {
        Message("com.tovalin.other", { "x" }),
        trailing,
        truncated,
        oversized,
        Bytes {},
    };
    for (const Bytes& bytes : dropped)
        SendRaw(primary, bytes);
    // A proper message at the end shows that the primary still listens after all the bad ones.
    SendRaw(primary, Message(primary.Id(), { "after" }));

    ASSERT_TRUE(primary.PumpUntilDelivered(1));
    // One activation has arrived; the extra time lets a wrongly accepted message appear before the
    // list is compared.
    primary.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(primary.activations, ActivationList { { "after" } });
}

TEST_F(ApplicationSessionTest, ExceptionFromTheActivationCallbackLeavesStartActivationDelivery)
{
    const std::string id = UniqueSessionTestId("throws");
    // The return type is written out because a body that only throws would otherwise be deduced to
    // return void.
    SessionPrimaryHarness primary(id, {}, [](Tovalin::PlatformApplicationActivation) -> bool {
        throw std::runtime_error("activation failed");
    });
    ASSERT_NE(primary.result.session, nullptr);
    // Sent before delivery starts, so the message waits in the queue. The callback then runs
    // inside StartActivationDelivery, and its exception can reach that caller directly.
    SendRaw(primary, Message(id, { "boom" }));
    EXPECT_THROW(primary.result.session->StartActivationDelivery(), std::runtime_error);
}

TEST_F(ApplicationSessionTest, TheHandlerOutlivingItsSessionDoesNothing)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("stale"));
    ASSERT_NE(primary.result.session, nullptr);
    // A copy, because destroying the session empties the harness's own handler. The copy can still
    // be called, and must not touch the session that is gone.
    const std::function<void()> kept = primary.handler;
    primary.result.session.reset();
    kept();
    EXPECT_TRUE(primary.activations.empty());
}

// Anyone could make the pipe first; a primary must then fail rather than
// serve from a pipe it does not own.
TEST_F(ApplicationSessionTest, PipeNameTakenBeforeThePrimaryFailsThePublication)
{
    const std::string id = UniqueSessionTestId("squat");
    // Allows unlimited instances, so it is not the instance count that keeps the primary from
    // adding a pipe of its own under this name.
    HANDLE squatter = CreateNamedPipeW(SessionPipeName(id).c_str(), PIPE_ACCESS_INBOUND,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 32768, 32768, 0, nullptr);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);

    SessionPrimaryHarness primary(id);
    EXPECT_EQ(primary.result.status, PlatformApplicationSessionStatus::SystemError);
    EXPECT_EQ(primary.result.message, "Could not publish the primary application activation endpoint.");
    EXPECT_EQ(primary.result.session, nullptr);
    EXPECT_FALSE(primary.handler);
    EXPECT_EQ(primary.wakeHandle, nullptr);
    // The name has to be free again, or the later launch would fail in the same way. The failed
    // primary is still in scope at that point, so ownership must have been given up when
    // publishing failed and not by the harness's destructor.
    CloseHandle(squatter);

    // Ownership was given back: a later launch can be primary.
    SessionPrimaryHarness later(id);
    EXPECT_EQ(later.result.status, PlatformApplicationSessionStatus::Primary);
}

// A client of another Windows session is dropped unread.
TEST_F(ApplicationSessionTest, ClientOfAnotherSessionIsDroppedWithoutReadingItsMessage)
{
    SessionPrimaryHarness primary(UniqueSessionTestId("foreign-session"));
    ASSERT_NE(primary.result.session, nullptr);
    primary.result.session->StartActivationDelivery();
    const DWORD ownSession = CurrentTestSessionId();

    // Changed only after the primary exists, which therefore belongs to the original session while
    // the client appears to come from another.
    Win32Compat::Testing::SetProcessSessionId(ownSession + 7);
    SendRaw(primary, Message(primary.Id(), { "foreign" }));
    // The primary has to deal with the foreign client while the override is still in force, so it
    // is pumped before the session id is put back.
    primary.PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    Win32Compat::Testing::SetProcessSessionId(std::nullopt);
    SendRaw(primary, Message(primary.Id(), { "own" }));

    ASSERT_TRUE(primary.PumpUntilDelivered(1));
    primary.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(primary.activations, ActivationList { { "own" } });
}

// A server at our pipe name that the layer lets us reach, but in another
// Windows session: the launch arguments are not handed to it.
TEST_F(ApplicationSessionTest, ForwarderRefusesAServerOfAnotherSession)
{
    const std::string id = UniqueSessionTestId("foreign-server");
    const DWORD ownSession = CurrentTestSessionId();
    // Plays a primary by hand: the mutex is created already owned, so the launch finds its place
    // taken, and the event is left unsignalled, so the launch stops there until the test lets it
    // go on.
    HANDLE mutex = CreateMutexW(nullptr, TRUE,
        Tovalin::Testing::SessionObjectName(u"Local\\Tovalin.Application.Mutex.", id, ownSession).c_str());
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE,
        Tovalin::Testing::SessionObjectName(u"Local\\Tovalin.Application.Ready.", id, ownSession).c_str());
    HANDLE server = CreateNamedPipeW(SessionPipeName(id).c_str(), PIPE_ACCESS_INBOUND,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 32768, 32768, 0, nullptr);
    ASSERT_NE(mutex, nullptr);
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);

    auto launch = LaunchSecondInstance(SessionTestOptions(id, { "secret" }));
    // The launch has named its objects for this session and waits for ready;
    // the server it then meets reports another session.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The order matters. Set sooner, the override would send the launch to the names of the other
    // session, where it finds no primary; set after the event, it could come too late for the
    // check of the server.
    Win32Compat::Testing::SetProcessSessionId(ownSession + 3);
    SetEvent(ready);
    ASSERT_EQ(launch.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(launch.get().status, PlatformApplicationSessionStatus::PrimaryUnresponsive);

    CloseHandle(server);
    // A mutex can be released only by the thread that owns it, which is this one since it asked
    // for ownership on creation.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    CloseHandle(ready);
}

// A local client that connects and says nothing must not hold the pipe: it
// is dropped after its deadline, and the launch waiting behind it is served.
// The primary is run only when its wake handle is signalled, as the event
// loop runs it, so the deadline must wake it.
TEST_F(ApplicationSessionTest, SilentClientHoldsThePipeOnlyUntilItsDeadline)
{
    Tovalin::Platform::Win32::Internal::SetApplicationSessionWaits({ 3000, 20000, 1000 });
    SessionPrimaryHarness primary(UniqueSessionTestId("silent"));
    ASSERT_NE(primary.result.session, nullptr);
    primary.result.session->StartActivationDelivery();

    HANDLE silent = Tovalin::Testing::ConnectSilentPipeClient(primary.PipeName());
    // The helper reports a failed connection as null, which the second attempt below relies on.
    ASSERT_NE(silent, nullptr);
    // One client at a time: the next finds the pipe taken.
    EXPECT_EQ(Tovalin::Testing::ConnectSilentPipeClient(primary.PipeName()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);

    auto launch = LaunchSecondInstance(SessionTestOptions(primary.Id(), { "late" }));
    // The last argument makes the pump run the primary on its wake handle alone. If it ran on
    // every turn, it would notice the expired deadline by itself and a missing wake-up would stay
    // hidden.
    const bool done = primary.PumpUntil(
        [&] { return launch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(30), true);
    ASSERT_TRUE(done);
    EXPECT_EQ(launch.get().status, PlatformApplicationSessionStatus::Forwarded);
    EXPECT_TRUE(primary.PumpUntilDelivered(1));
    EXPECT_EQ(primary.activations, ActivationList { { "late" } });
    // Kept open until the launch has been delivered, so that nothing but the deadline can have
    // freed the pipe.
    CloseHandle(silent);
}

// An object folder that is not private is refused; the message says which
// folder and why, after the designed sentence.
TEST_F(ApplicationSessionTest, UnsafeObjectFolderIsNamedWithTheReasonItIsRefused)
{
    using Path = std::filesystem::path;
    struct Case {
        const char* what;
        // A plain function pointer is enough, since none of the lambdas in the table captures
        // anything. Each makes the folder, or what takes its place, before the primary looks at
        // it.
        void (*prepare)(const Path& folder, const Path& elsewhere);
        const char* reason;
        bool needsRoot;
    };
    // Each row is built to meet one particular refusal. Mode 0750 lets the group read but not
    // write, so it is reported as open; 0777 is both open and writable and is expected to be
    // reported as writable.
    const Case cases[] = {
        { "writable by everyone",
            [](const Path& folder, const Path&) {
                // The mode given to a new directory is cut down by the umask, so it is set
                // afterwards with chmod, which the umask does not affect.
                std::filesystem::create_directory(folder);
                ::chmod(folder.c_str(), 0777);
            },
            "is writable by others", false },
        { "readable by the group",
            [](const Path& folder, const Path&) {
                std::filesystem::create_directory(folder);
                ::chmod(folder.c_str(), 0750);
            },
            "is open to others", false },
        { "a link to a private folder",
            [](const Path& folder, const Path& elsewhere) {
                // The target is private itself, so being a link is the only thing left to object
                // to.
                std::filesystem::create_directory(elsewhere);
                ::chmod(elsewhere.c_str(), 0700);
                std::filesystem::create_directory_symlink(elsewhere, folder);
            },
            "is a link", false },
        { "a FIFO",
            [](const Path& folder, const Path&) { ::mkfifo(folder.c_str(), 0600); },
            "is not a folder", false },
        { "another user's",
            [](const Path& folder, const Path&) {
                std::filesystem::create_directory(folder);
                ::chmod(folder.c_str(), 0700);
                // Without this report a failed chown would leave a perfectly acceptable folder,
                // and the row would fail further down with a misleading result.
                if (::chown(folder.c_str(), 65534, 65534) != 0)
                    ADD_FAILURE() << "chown failed";
            },
            "belongs to another user", true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        if (row.needsRoot && ::geteuid() != 0)
            continue; // only root can give a folder to another user
        // Each row gets a fresh directory. The variable is declared after it and so is restored
        // before the directory is removed.
        Tovalin::Testing::TemporaryDirectory runtime;
        Tovalin::Testing::ScopedEnvironmentVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.Path().string());
        const Path folder = runtime.Path() / "tovalin-objects";
        row.prepare(folder, runtime.Path() / "elsewhere");

        SessionPrimaryHarness primary(UniqueSessionTestId("unsafe-folder"));
        EXPECT_EQ(primary.result.status, PlatformApplicationSessionStatus::SystemError);
        // The whole text is compared: the fixed sentence, then the folder's path, the reason from
        // the table and a full stop.
        EXPECT_EQ(primary.result.message,
            "Could not create the single-instance readiness event: the folder " + folder.string() + " " + row.reason
                + ".");
        EXPECT_EQ(primary.result.session, nullptr);
    }

    // A private folder clears the reason: the next failure for another cause
    // is not blamed on the folder.
    Tovalin::Testing::TemporaryDirectory runtime;
    // No object folder is prepared this time, so it has to be made on demand, and with a mode that
    // passes the checks above.
    Tovalin::Testing::ScopedEnvironmentVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.Path().string());
    SessionPrimaryHarness primary(UniqueSessionTestId("private-folder"));
    EXPECT_EQ(primary.result.status, PlatformApplicationSessionStatus::Primary);
    EXPECT_EQ(Win32Compat::PrivateObjectFolderProblem(), "");
}

} // namespace
