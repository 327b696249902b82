/*
 * Checks how an expression's context carries published values to its target property, on the
 * thread that owns the target and from worker threads, and in what order a group ends its
 * subscriptions. The fixture ties a node to a dispatcher on the test thread and logs each new
 * width. Tests attach a manual expression and publish through its context: on the owner thread the
 * value is applied before the call returns unless a hold is armed, whereas a worker's publication
 * waits as a work item until ProcessQueue runs. The wake counter therefore shows how many items
 * were posted.
 */
#include "tests/properties/ExpressionTestSupport.h"

#include "tovalin/properties/SubscriptionGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace ExpressionTesting;

namespace {

const StyledProperty<double>& Width() { return *Properties::Width(); }

double WidthOf(const PropertyObject& object) { return ValueOf(object, Width()); }

// Runs the action on a fresh thread and answers what it threw, if anything.
std::string OnWorker(const std::function<void()>& action)
{
    std::string message = "<no exception>";
    std::thread worker([&] { message = ExceptionMessageOf(action); });
    // The join puts the worker's write to message before the read below. It also means that the
    // action is over when this function returns, so calls made one after another never overlap.
    worker.join();
    return message;
}

// A dispatcher on the test thread that counts its wakes: one wake per post.
struct OwnerDispatcher {
    // The callback captures this, so the object has to stay where it was built.
    OwnerDispatcher() { dispatcher.SetWakeCallback([this] { ++wakes; }); }

    Dispatcher dispatcher;
    // Atomic because a post can come from a worker thread while the test thread owns the counter.
    std::atomic<int> wakes { 0 };
};

class ExpressionContextTest : public ::testing::Test {
protected:
    ExpressionContextTest()
    {
        // The handle is set here, before a test attaches anything, so that the expression finds a
        // dispatcher on its target from the start. A test that needs another dispatcher replaces
        // it before calling AttachManual.
        node.dispatcher = owner.dispatcher.GetHandle();
        subscription = node.SubscribePropertyChanged(Width(), [this](const PropertyChangedEventArgs& args) {
            changes.push_back(AsDouble(args.newValue));
        });
    }

    // The expression's context after attaching it at the source.
    ExpressionContext AttachManual(ValueSource source = ValueSource::Local, std::optional<ValueBox> first = std::nullopt)
    {
        // A first value is published during the attach, so it is already in the change log when
        // this returns. Tests that care only for later changes clear the log afterwards.
        expression = MakeManual(std::move(first));
        handle = Attach(node, Width(), expression, source);
        return expression->context;
    }

    // Members are destroyed in reverse order: the subscription goes before the log it writes to,
    // the handle before the node, and the node before the dispatcher. Keep this order when adding
    // members.
    OwnerDispatcher owner;
    DispatchedNode node;
    std::shared_ptr<ManualExpression> expression;
    ExpressionHandle handle;
    std::vector<double> changes;
    Subscription subscription;
};

} // namespace

// ---- Owner thread ----

TEST_F(ExpressionContextTest, FirstValueIsInEffectWhenTheAttachReturns)
{
    // A single entry in the log shows that the width goes from its default 0 straight to 4, with
    // no notification in between.
    AttachManual(ValueSource::Local, Box(4.0));
    EXPECT_EQ(WidthOf(node), 4.0);
    EXPECT_EQ(changes, std::vector<double>({ 4.0 }));
}

TEST_F(ExpressionContextTest, ArmedHoldKeepsPublicationsBackUntilReleased)
{
    const ExpressionContext context = AttachManual(ValueSource::Local, Box(4.0));
    ExpressionContext::PublicationHold hold = context.AcquireHold();
    context.PublishValue(Box(7.0));
    EXPECT_EQ(WidthOf(node), 4.0);

    hold.Suspend(); // disarms without applying
    EXPECT_EQ(WidthOf(node), 4.0);
    hold.Resume();
    hold.Flush(); // armed again: still held
    EXPECT_EQ(WidthOf(node), 4.0);

    // Release does both steps at once: it disarms the hold and applies what was kept back, so 7
    // arrives here as the only change since the attach.
    hold.Release();
    EXPECT_FALSE(hold.IsArmed());
    EXPECT_EQ(WidthOf(node), 7.0);
    EXPECT_EQ(changes, std::vector<double>({ 4.0, 7.0 }));
}

TEST_F(ExpressionContextTest, OnlyTheLatestOfHeldPublicationsIsApplied)
{
    // A style value of 2 is placed beneath the local expression, so that something else can show
    // once the expression has no value.
    node.SetValue(Width(), Box(2.0), ValueSource::Style, ValueKind::Style, {});
    const ExpressionContext context = AttachManual(ValueSource::Local, Box(5.0));
    changes.clear();

    ExpressionContext::PublicationHold hold = context.AcquireHold();
    context.PublishValue(Box(6.0));
    context.PublishValue(Box(8.0));
    hold.Release();
    // The 6 was replaced while it was still held, so no observer sees it.
    EXPECT_EQ(changes, std::vector<double>({ 8.0 }));

    // An unset after a value removes the expression's value: the style shows.
    hold = context.AcquireHold();
    context.PublishValue(Box(9.0));
    context.PublishUnset();
    hold.Release();
    EXPECT_EQ(WidthOf(node), 2.0);
    EXPECT_EQ(node.GetValue(Width()).source, ValueSource::Style);
}

TEST_F(ExpressionContextTest, OwnPublicationsAreNotReportedAsTargetChanges)
{
    const ExpressionContext context = AttachManual(ValueSource::Style, Box(1.0));
    std::vector<double> anyEntry;
    std::vector<double> sameEntry;
    // The flag decides what is reported. With false, the subscriber hears of a new value from
    // another entry too; with true, only of one that belongs to the expression's own entry, here
    // the style.
    Subscription any = context.SubscribeTargetChanged([&](const ValueBox& value) { anyEntry.push_back(AsDouble(value)); }, false);
    Subscription same = context.SubscribeTargetChanged([&](const ValueBox& value) { sameEntry.push_back(AsDouble(value)); }, true);

    context.PublishValue(Box(3.0));
    EXPECT_EQ(WidthOf(node), 3.0); // applied before PublishValue returned
    EXPECT_TRUE(anyEntry.empty());

    SetLocal(node, Width(), Box(9.0));
    EXPECT_EQ(anyEntry, std::vector<double>({ 9.0 }));
    EXPECT_TRUE(sameEntry.empty()); // the new base value is not this expression's

    // Clearing the local 9 uncovers the expression's own 3 again. The expression did not publish
    // at this moment, so the change counts as the target's and reaches the subscriber that asked
    // for its own entry.
    node.ClearValue(Width(), ValueSource::Local);
    EXPECT_EQ(sameEntry, std::vector<double>({ 3.0 }));
}

TEST_F(ExpressionContextTest, FailedApplicationRestoresTheHoldCount)
{
    const ExpressionContext context = AttachManual();
    // The validator refuses -1, so the exception leaves in the middle of applying. If the context
    // still counted itself as held afterwards, the 3 published next would stay pending instead of
    // reaching the node.
    EXPECT_EQ(ExceptionMessageOf([&] { context.PublishValue(Box(-1.0)); }), "Property value failed validation.");
    context.PublishValue(Box(3.0));
    EXPECT_EQ(WidthOf(node), 3.0);
}

TEST_F(ExpressionContextTest, QueriesAnswerTheTarget)
{
    const ExpressionContext context = AttachManual(ValueSource::Local, Box(5.0));
    // Puts 50 above the expression's 5, so that the effective and the base value differ and the
    // query below shows which of them it reads.
    node.SetValue(Width(), Box(50.0), ValueSource::Animation, ValueKind::Animation, {});
    EXPECT_EQ(&context.GetTarget(), &node);
    EXPECT_EQ(&context.GetProperty(), &Width());
    EXPECT_EQ(context.GetValueSource(), ValueSource::Local);
    EXPECT_EQ(AsDouble(context.GetTargetValue()), 5.0); // the animation is left out
    // A null type is accepted and answers null.
    EXPECT_EQ(context.TryGetService(nullptr), nullptr);
}

TEST_F(ExpressionContextTest, EmptyAndDetachedContextsIgnoreEverything)
{
    const ExpressionContext detached = AttachManual(ValueSource::Local, Box(5.0));
    // The context was copied before this detach. The loop below shows that the copy is cut off as
    // well, so holding a copy does not prolong the attachment.
    ASSERT_TRUE(handle.Detach());
    changes.clear();

    for (const ExpressionContext& context : { ExpressionContext(), detached }) {
        int updates = 0;
        context.PublishValue(Box(1.0));
        context.PublishUnset();
        context.RequestUpdate([&] { ++updates; });
        context.CompleteEvaluation();
        EXPECT_EQ(updates, 0);
        EXPECT_TRUE(changes.empty());
        // A query that returns a reference has no empty answer to give, so it throws. The others
        // answer with an empty value, null, an empty subscription or a hold that is not armed.
        EXPECT_EQ(ExceptionMessageOf([&] { context.GetProperty(); }), "ExpressionContext property is no longer available.");
        EXPECT_EQ(ExceptionMessageOf([&] { context.GetTarget(); }), "ExpressionContext target is no longer available.");
        EXPECT_TRUE(context.GetTargetValue().IsEmpty());
        EXPECT_EQ(context.TryGetService(&typeid(int)), nullptr);
        EXPECT_TRUE(context.SubscribeTargetChanged([](const ValueBox&) { }, false).IsEmpty());
        EXPECT_FALSE(context.AcquireHold().IsArmed());
    }
}

TEST_F(ExpressionContextTest, TargetGoneAfterDestruction)
{
    auto target = std::make_unique<DispatchedNode>();
    auto manual = MakeManual(Box(2.0));
    ExpressionHandle kept = Attach(*target, Width(), manual);
    const ExpressionContext context = manual->context;
    // The node dies with the expression still attached. Neither the context nor the handle keeps
    // it alive, and both have to notice that it is gone.
    target.reset();

    context.PublishValue(Box(3.0)); // nothing to write
    EXPECT_EQ(ExceptionMessageOf([&] { context.GetTarget(); }), "ExpressionContext target is no longer available.");
    EXPECT_TRUE(context.GetTargetValue().IsEmpty());
    EXPECT_FALSE(kept.HasAttachedExpression());
    // False says that there was nothing left to detach.
    EXPECT_FALSE(kept.Detach());
}

TEST_F(ExpressionContextTest, UpdateRequestedOnTheOwnerThreadRunsBeforeReturning)
{
    const ExpressionContext context = AttachManual();
    int runs = 0;
    context.RequestUpdate([&] {
        ++runs;
        context.PublishValue(Box(6.0)); // runs without the context's lock
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(WidthOf(node), 6.0);
    // No wake means that the update was called directly and did not go through the queue.
    EXPECT_EQ(owner.wakes, 0);
}

// ---- Other threads ----

TEST_F(ExpressionContextTest, PublicationsFromSeveralThreadsCoalesceIntoOneWorkItem)
{
    const ExpressionContext context = AttachManual(ValueSource::Local, Box(1.0));
    changes.clear();

    EXPECT_EQ(OnWorker([&] { context.PublishValue(Box(2.0)); }), "<no exception>");
    EXPECT_EQ(OnWorker([&] { context.PublishValue(Box(3.0)); }), "<no exception>");
    EXPECT_EQ(WidthOf(node), 1.0); // nothing reaches the target off the owner thread
    // The second publication finds the first work item still queued and only replaces the pending
    // 2 with 3, so there is one wake for two calls.
    EXPECT_EQ(owner.wakes, 1);
    owner.dispatcher.ProcessQueue();
    EXPECT_EQ(changes, std::vector<double>({ 3.0 }));

    // A burst from several threads at once still costs one work item.
    constexpr int kThreads = 4;
    // Thread t publishes 250 * t + 1 up to 250 * t + 200, which gives 1-200, 251-450, 501-700 and
    // 751-950. The ranges do not overlap, so the final value tells which thread published last.
    constexpr int kPublishes = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable is captured by value because it changes while the threads run; the
        // context can be captured by reference because the threads are joined within its scope.
        workers.emplace_back([&context, t] {
            for (int i = 1; i <= kPublishes; ++i)
                context.PublishValue(Box(double(250 * t + i))); // below the normalising cap
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // The count goes on from the first part: one wake there and one for the whole burst.
    EXPECT_EQ(owner.wakes, 2);
    owner.dispatcher.ProcessQueue();
    ASSERT_EQ(changes.size(), 2u);
    const double last = changes.back();
    // Each thread publishes in rising order, so whichever publication came last overall must be
    // the last one of its thread.
    EXPECT_TRUE(last == 200 || last == 450 || last == 700 || last == 950) << "not a thread's last value: " << last;
    EXPECT_EQ(WidthOf(node), last);
}

TEST_F(ExpressionContextTest, UpdatesRequestedFromAWorkerRunOnlyTheLastOnTheOwnerThread)
{
    const ExpressionContext context = AttachManual();
    std::vector<int> ran;
    std::uint32_t ranOn = 0;
    EXPECT_EQ(OnWorker([&] {
        // The inner lambdas refer to the test's own locals and not to the worker's frame, so they
        // can run after the worker has ended.
        context.RequestUpdate([&] { ran.push_back(1); });
        context.RequestUpdate([&] {
            ran.push_back(2);
            ranOn = CurrentThreadId();
        });
    }),
        "<no exception>");
    // The worker has finished by now, so an empty list shows that it did not run the updates
    // itself.
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(owner.wakes, 1);
    owner.dispatcher.ProcessQueue();
    EXPECT_EQ(ran, std::vector<int>({ 2 }));
    EXPECT_EQ(ranOn, CurrentThreadId());
}

TEST_F(ExpressionContextTest, DetachingWhileAWorkItemIsQueuedChangesNothing)
{
    const ExpressionContext context = AttachManual();
    OnWorker([&] { context.PublishValue(Box(3.0)); });
    // Without a queued item the rest would prove nothing, so the test stops here if none was
    // posted.
    ASSERT_EQ(owner.wakes, 1);
    // The item stays in the queue. When it runs it meets a detached context, and the pending 3 is
    // not written: the width keeps its default 0.
    handle.Detach();
    owner.dispatcher.ProcessQueue();
    EXPECT_EQ(WidthOf(node), 0.0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(ExpressionContextTest, BackgroundPublishToADestroyedTargetNeitherThrowsNorPosts)
{
    auto target = std::make_unique<DispatchedNode>();
    // The node shares the fixture's dispatcher, so a wrongly posted item would raise the wake
    // count checked at the end.
    target->dispatcher = owner.dispatcher.GetHandle();
    auto manual = MakeManual();
    ExpressionHandle kept = Attach(*target, Width(), manual);
    target.reset();
    EXPECT_EQ(OnWorker([&] {
        manual->context.PublishValue(Box(3.0));
        manual->context.RequestUpdate([] { });
    }),
        "<no exception>");
    EXPECT_EQ(owner.wakes, 0);
}

TEST(ExpressionContextWithoutDispatcher, BackgroundPublishAndUpdateThrowAndTheValueStaysPending)
{
    // Unlike DispatchedNode, a plain Node does not override GetDispatcher, so a worker has nowhere
    // to post to.
    Node node;
    auto manual = MakeManual();
    ExpressionHandle handle = Attach(node, *Properties::Width(), manual);
    const ExpressionContext context = manual->context;
    EXPECT_EQ(OnWorker([&] { context.PublishValue(Box(3.0)); }),
        "A background expression publish requires the target to belong to a Dispatcher-backed tree.");
    EXPECT_EQ(OnWorker([&] { context.RequestUpdate([] { }); }),
        "A background expression update requires the target to belong to a Dispatcher-backed tree.");

    // The failed publication had stored its 3 before it threw. Acquiring and releasing a hold on
    // this thread applies it without a new publication.
    context.AcquireHold().Release(); // a flush on the owner thread
    EXPECT_EQ(WidthOf(node), 3.0);
}

TEST_F(ExpressionContextTest, RefusedWorkItemLeavesTheContextFreeToPostAgain)
{
    auto gone = std::make_unique<Dispatcher>();
    // Replaces the fixture's handle before the attach, so that worker publications go to a
    // dispatcher that the test can destroy.
    node.dispatcher = gone->GetHandle();
    const ExpressionContext context = AttachManual();
    gone.reset();
    OnWorker([&] { context.PublishValue(Box(3.0)); }); // refused: the dispatcher is gone
    EXPECT_EQ(WidthOf(node), 0.0);

    const DispatcherHandle next = owner.dispatcher.GetHandle();
    // Gives the attached expression a live dispatcher in place of the one that is gone.
    node.SetExpressionTargetRoot(&next);
    OnWorker([&] { context.PublishValue(Box(4.0)); });
    // If the context still believed that an item was on its way, the 4 would wait without a post
    // and this count would be 0.
    EXPECT_EQ(owner.wakes, 1);
    owner.dispatcher.ProcessQueue();
    EXPECT_EQ(WidthOf(node), 4.0);
}

TEST_F(ExpressionContextTest, WorkDroppedWithItsDispatcherLeavesTheContextFreeToPostAgain)
{
    auto gone = std::make_unique<Dispatcher>();
    node.dispatcher = gone->GetHandle();
    const ExpressionContext context = AttachManual();
    int updates = 0;
    OnWorker([&] {
        context.PublishValue(Box(3.0));
        context.RequestUpdate([&] { ++updates; });
    });
    gone.reset(); // both work items are dropped unrun

    const DispatcherHandle next = owner.dispatcher.GetHandle();
    node.SetExpressionTargetRoot(&next);
    OnWorker([&] {
        context.PublishValue(Box(4.0));
        context.RequestUpdate([&] { ++updates; });
    });
    // A publication and an update take a work item each, hence two wakes.
    EXPECT_EQ(owner.wakes, 2);
    owner.dispatcher.ProcessQueue();
    EXPECT_EQ(WidthOf(node), 4.0);
    // Two updates were requested but one runs: the request dropped with the old dispatcher does
    // not come back along with the new one.
    EXPECT_EQ(updates, 1);
}

// ---- Subscription groups ----

namespace {

// Writes its id to a list when its subscription ends, so the list shows the order of ending. With
// addWhenEnded set, it also adds a follow-up with ten times its id from inside Release: 1 brings
// 10. The follow-up has no group of its own to add to, so the chain stops there.
struct RecordingPayload {
    // Not owned. Tests declare the list before the group, so that it still exists when the group
    // ends its subscriptions.
    std::vector<int>* ended;
    int id;
    SubscriptionGroup* addWhenEnded = nullptr;

    void Release() noexcept
    {
        ended->push_back(id);
        if (addWhenEnded != nullptr)
            addWhenEnded->Add(Subscription::Create(RecordingPayload { ended, id * 10 }));
    }
};

} // namespace

TEST(SubscriptionGroup, EndsSubscriptionsLastAddedFirst)
{
    std::vector<int> ended;
    SubscriptionGroup group;
    for (int id = 1; id <= 3; ++id)
        group.Add(Subscription::Create(RecordingPayload { &ended, id }));
    group.Clear();
    EXPECT_EQ(ended, std::vector<int>({ 3, 2, 1 }));
    EXPECT_TRUE(group.IsEmpty());
}

TEST(SubscriptionGroup, SubscriptionAddedWhileTheGroupIsDestroyedEndsAtOnce)
{
    std::vector<int> ended;
    {
        auto group = std::make_unique<SubscriptionGroup>();
        // The payload reaches the group through a raw pointer and calls Add while the group's
        // destructor runs. No later Clear could end the new subscription 10, so it has to end
        // within Add.
        group->Add(Subscription::Create(RecordingPayload { &ended, 1, group.get() }));
    }
    EXPECT_EQ(ended, std::vector<int>({ 1, 10 }));
}

// Clear ends what the group held and leaves it open: a subscription added
// while Clear runs stays until the next Clear.
TEST(SubscriptionGroup, StaysUsableAfterClear)
{
    std::vector<int> ended;
    SubscriptionGroup group;
    group.Add(Subscription::Create(RecordingPayload { &ended, 1, &group }));
    // An empty subscription is accepted and leaves no mark in the list.
    group.Add(Subscription());
    group.Clear();
    EXPECT_EQ(ended, std::vector<int>({ 1 }));
    // Subscription 1 added 10 while Clear was running, and that one is still held.
    EXPECT_FALSE(group.IsEmpty());

    group.Add(Subscription::Create(RecordingPayload { &ended, 2 }));
    group.Clear();
    // The order is last added first here too: 2 was added after 10 and therefore ends before it.
    EXPECT_EQ(ended, std::vector<int>({ 1, 2, 10 }));
    EXPECT_TRUE(group.IsEmpty());
}
