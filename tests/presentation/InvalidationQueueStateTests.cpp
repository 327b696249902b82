/*
 * Checks how frame requests from several threads are merged and delivered to a target on its owner
 * thread. A request made on the owner thread is served at once, while one from another thread is
 * noted in the state's flags and posts a drain to the target's dispatcher. Whichever runs first
 * serves the most demanding pending kind, with Measure above Arrange and Arrange above Render. The
 * tests play the owner thread themselves, so a posted drain runs only when they call
 * RunDispatcher.
 */
#include "tovalin/presentation/InvalidationQueueState.h"
#include "tovalin/runtime/Dispatcher.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

// Presentation services on the thread that builds them, recording the frames they are asked for.
class RecordingFrameTarget final : public IFrameRequestTarget {
public:
    // The thread that constructs the target becomes its owner. Passing a handle redirects posts to
    // that dispatcher, and RunDispatcher, which works on the target's own one, then no longer runs
    // them.
    explicit RecordingFrameTarget(std::optional<DispatcherHandle> dispatcher = std::nullopt)
        : m_ownerThreadId(CurrentThreadId())
        , m_dispatcher(dispatcher ? *dispatcher : m_ownDispatcher.GetHandle())
    {
    }

    // The qualified name is needed because this member hides the free function of the same name.
    bool IsOwnerThread() const override { return Tovalin::IsOwnerThread(m_ownerThreadId); }
    DispatcherHandle GetDispatcherHandle() const override { return m_dispatcher; }
    bool IsDisposed() const override { return disposed; }
    void ServeFrameRequest(FrameInvalidationKind kind) override
    {
        // Catches a drain that would call the target on a worker thread, where the unguarded
        // vector below could be written concurrently.
        EXPECT_TRUE(IsOwnerThread());
        // The kind is recorded before the throw, so a failed attempt also counts as an entry in
        // served.
        served.push_back(kind);
        if (throwOnServe)
            throw std::runtime_error("frame request failed");
    }

    void RunDispatcher() { m_ownDispatcher.ProcessQueue(); }

    std::vector<FrameInvalidationKind> served;
    bool disposed = false;
    bool throwOnServe = false;

private:
    std::uint32_t m_ownerThreadId;
    Dispatcher m_ownDispatcher;
    // Declared after m_ownDispatcher because the default handle is taken from it, and members
    // initialise in declaration order.
    DispatcherHandle m_dispatcher;
};

// Issues the request from a thread that is not the owner, so it takes the posting path. Joining
// means the request has returned before the test goes on, which keeps the tests built on it
// deterministic.
void RequestFromWorker(InvalidationQueueState& state, FrameInvalidationKind kind)
{
    std::thread worker([&state, kind] { state.Request(kind); });
    worker.join();
}

TEST(InvalidationQueueState, OwnerThreadServesAtOnceWithTheMostDemandingPendingKind)
{
    struct Case {
        std::optional<FrameInvalidationKind> pendingFromWorker;
        FrameInvalidationKind requested;
        FrameInvalidationKind served;
    };
    // The value 7 names no known kind and is served as Render. In the last two rows the stronger
    // kind wins whichever side it comes from: a pending Measure beats a requested Render, and a
    // requested Arrange beats a pending Render.
    const Case cases[] = {
        { std::nullopt, FrameInvalidationKind::Measure, FrameInvalidationKind::Measure },
        { std::nullopt, FrameInvalidationKind::Arrange, FrameInvalidationKind::Arrange },
        { std::nullopt, static_cast<FrameInvalidationKind>(7), FrameInvalidationKind::Render },
        { FrameInvalidationKind::Measure, FrameInvalidationKind::Render, FrameInvalidationKind::Measure },
        { FrameInvalidationKind::Render, FrameInvalidationKind::Arrange, FrameInvalidationKind::Arrange },
    };
    for (const Case& c : cases) {
        RecordingFrameTarget target;
        auto state = std::make_shared<InvalidationQueueState>(target);
        if (c.pendingFromWorker)
            RequestFromWorker(*state, *c.pendingFromWorker);
        state->Request(c.requested);
        // One call only, even in the rows where a worker had already posted a drain, because the
        // owner's request takes the pending kind along with its own.
        ASSERT_EQ(target.served.size(), 1u);
        EXPECT_EQ(target.served[0], c.served);

        // The queued drain finds nothing left to serve and goes idle.
        target.RunDispatcher();
        EXPECT_EQ(target.served.size(), 1u);
        EXPECT_EQ(state->GetFlags(), 0);
    }
}

TEST(InvalidationQueueState, RequestsFromManyThreadsCoalesceIntoOneDrain)
{
    RecordingFrameTarget target;
    auto state = std::make_shared<InvalidationQueueState>(target);
    std::atomic<bool> start { false };
    std::vector<std::thread> workers;
    for (int thread = 0; thread < 8; ++thread) {
        workers.emplace_back([&, thread] {
            // The workers wait for a common start so that their requests overlap and do not run
            // one thread after the other.
            while (!start.load())
                std::this_thread::yield();
            for (int request = 0; request < 500; ++request) {
                // Exactly one of the 8 x 500 = 4000 requests asks for Measure. It has to survive
                // all the Render requests made around it.
                const bool measure = thread == 3 && request == 250;
                state->Request(measure ? FrameInvalidationKind::Measure : FrameInvalidationKind::Render);
            }
        });
    }
    start = true;
    for (std::thread& worker : workers)
        worker.join();

    // Read after the joins and before any drain, so the value is steady. The drain that follows
    // serves one frame for all 4000 requests.
    EXPECT_EQ(state->GetFlags(), InvalidationQueueState::PostedBit | 3);
    target.RunDispatcher();
    ASSERT_EQ(target.served.size(), 1u);
    EXPECT_EQ(target.served[0], FrameInvalidationKind::Measure);
    EXPECT_EQ(state->GetFlags(), 0);
}

TEST(InvalidationQueueState, RequestsWhileTheOwnerDrainsAreNeverLost)
{
    RecordingFrameTarget target;
    auto state = std::make_shared<InvalidationQueueState>(target);
    // Starts at the number of workers, before they exist. Counting up from inside the threads
    // could let the drain loop below end too early.
    std::atomic<int> running { 4 };
    std::vector<std::thread> workers;
    for (int thread = 0; thread < 4; ++thread) {
        workers.emplace_back([&] {
            for (int request = 0; request < 2000; ++request)
                state->Request(FrameInvalidationKind::Render);
            // The last request of each thread must reach a drain.
            state->Request(FrameInvalidationKind::Arrange);
            // Counted down only after the thread's last request has returned, so reaching zero
            // means no further request can arrive.
            --running;
        });
    }
    while (running.load() > 0)
        target.RunDispatcher();
    for (std::thread& worker : workers)
        worker.join();
    // Picks up a drain that was posted after the loop's last run of the dispatcher.
    target.RunDispatcher();

    EXPECT_EQ(state->GetFlags(), 0);
    ASSERT_FALSE(target.served.empty());
    // Each thread ends with Arrange, so the last request overall is an Arrange. It outranks any
    // Render merged with it, which makes the last served kind certain although the number of
    // serves is not.
    EXPECT_EQ(target.served.back(), FrameInvalidationKind::Arrange);
}

TEST(InvalidationQueueState, ClosedStateIgnoresRequestsAndDrains)
{
    RecordingFrameTarget target;
    auto state = std::make_shared<InvalidationQueueState>(target);
    RequestFromWorker(*state, FrameInvalidationKind::Measure);
    // Closing discards the pending Measure and clears the other flags. The drain posted earlier
    // finds the state closed and serves nothing.
    state->Close();
    RequestFromWorker(*state, FrameInvalidationKind::Render);
    state->Request(FrameInvalidationKind::Render);

    EXPECT_EQ(state->GetFlags(), InvalidationQueueState::ClosedBit);
    target.RunDispatcher();
    EXPECT_TRUE(target.served.empty());
    EXPECT_EQ(state->GetFlags(), InvalidationQueueState::ClosedBit);
}

TEST(InvalidationQueueState, RequestWithoutADispatcherIsDroppedWithoutStickingInPosting)
{
    std::optional<DispatcherHandle> gone;
    {
        Dispatcher shutDown;
        // The handle outlives its dispatcher, which is destroyed at the end of this block, so
        // later posts through it cannot succeed.
        gone = shutDown.GetHandle();
    }
    RecordingFrameTarget target(gone);
    auto state = std::make_shared<InvalidationQueueState>(target);
    RequestFromWorker(*state, FrameInvalidationKind::Render);
    RequestFromWorker(*state, FrameInvalidationKind::Arrange);

    // Only the posting flags are tested, since the requested kinds stay recorded in the same
    // value. The stronger of them, Arrange, is what the owner's weaker Render request then serves.
    EXPECT_EQ(state->GetFlags() & (InvalidationQueueState::PostingBit | InvalidationQueueState::WaiterBit
                                      | InvalidationQueueState::PostedBit),
              0);
    // The owner thread still serves what was left in the byte.
    state->Request(FrameInvalidationKind::Render);
    ASSERT_EQ(target.served.size(), 1u);
    EXPECT_EQ(target.served[0], FrameInvalidationKind::Arrange);
}

TEST(InvalidationQueueState, FailedDrainLetsTheNextRequestPostAgain)
{
    RecordingFrameTarget target;
    auto state = std::make_shared<InvalidationQueueState>(target);
    target.throwOnServe = true;
    RequestFromWorker(*state, FrameInvalidationKind::Render);
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { target.RunDispatcher(); }), "frame request failed");
    // If this bit stayed set, the next worker would take a drain to be on its way and post none,
    // and later requests would never be served.
    EXPECT_EQ(state->GetFlags() & InvalidationQueueState::PostedBit, 0);

    target.throwOnServe = false;
    RequestFromWorker(*state, FrameInvalidationKind::Arrange);
    target.RunDispatcher();
    // The failed Render is entry 0 and the Arrange served after it is entry 1.
    ASSERT_EQ(target.served.size(), 2u);
    EXPECT_EQ(target.served[1], FrameInvalidationKind::Arrange);
    EXPECT_EQ(state->GetFlags(), 0);
}

TEST(InvalidationQueueState, DisposedServicesAreNotServed)
{
    RecordingFrameTarget target;
    auto state = std::make_shared<InvalidationQueueState>(target);
    RequestFromWorker(*state, FrameInvalidationKind::Measure);
    // The target is disposed while a drain is already waiting. Neither that drain nor a direct
    // request from the owner reaches it, and the flags still return to zero.
    target.disposed = true;
    target.RunDispatcher();
    state->Request(FrameInvalidationKind::Render);
    EXPECT_TRUE(target.served.empty());
    EXPECT_EQ(state->GetFlags(), 0);
}

} // namespace
} // namespace Tovalin
