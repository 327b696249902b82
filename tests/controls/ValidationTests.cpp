/*
 * Exercises validation on a control: registered sources each hold one result, the control's own
 * attached result adds another, and a summary of the results that are not valid is built from them
 * and passed to listeners. The tests move from the value types to sources, then listeners, then
 * releases made on worker threads. Most of them create a bare Control, change results through
 * subscriptions and read back with SummaryOf or Validation::GetResult. The dispatch fixture adds a
 * visual root whose dispatcher counts what is posted, and posted work waits until a test calls
 * ProcessQueue.
 */
#include "ControlStateTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/controls/ValidationState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::LifecycleVisualRoot;

// Reduces a summary to its texts in order, so that a whole summary can be compared with a literal
// list. Kinds are lost here, so tests that care about them check GetState as well.
std::vector<std::string> Messages(const ValidationSummary& summary)
{
    std::vector<std::string> messages;
    for (const ValidationResult& result : summary.GetResults())
        messages.push_back(result.Message());
    return messages;
}

// Looks the state up without creating one, so reading has no side effect. A control without state
// gives the same empty summary as one whose sources hold nothing; tests that must tell the two
// apart call TryGetState themselves.
ValidationSummary SummaryOf(Control& control)
{
    const ValidationStorage::StatePointer state = ValidationStorage::TryGetState(control);
    return state ? state->GetSummary() : ValidationSummary();
}

// Gives pending results the short form that ValidationResult::Error gives invalid ones.
ValidationResult Pending(std::string message)
{
    return ValidationResult(ValidationKind::Pending, std::move(message));
}

// Records every summary its control's listeners hear.
struct SummaryLog {
    // Declared before the subscription, so it exists before the first callback can arrive and is
    // destroyed only after the subscription is gone.
    std::vector<ValidationSummary> heard;
    Subscription subscription;

    // The callback captures this, so a log has to stay where it was constructed: a copy or a
    // moved-to log would leave the callback writing to the old object.
    explicit SummaryLog(Control& control)
        : subscription(Validation::SubscribeSummaryChanged(control, [this](const ValidationSummary& summary) { heard.push_back(summary); }))
    {
    }
};

// Values

TEST(ValidationValues, ResultsAreEqualBySharedDataOrByKindAndMessage)
{
    // Both sides of the first row are copies of this one object, while the second row builds an
    // equal result from scratch, so equality has to hold with and without a common origin.
    const ValidationResult error = ValidationResult::Error("bad");
    struct Case {
        const char* name;
        ValidationResult a;
        ValidationResult b;
        bool equal;
    };
    // Messages compare by exact case, so "bad" and "Bad" differ. A default result equals a Valid
    // one with an empty message, but a Valid one that carries text is a different value.
    const Case cases[] = {
        { "shared data", error, error, true },
        { "same kind and message", error, ValidationResult::Error("bad"), true },
        { "other message", error, ValidationResult::Error("Bad"), false },
        { "other kind", error, Pending("bad"), false },
        { "empty and valid without message", ValidationResult(), ValidationResult(ValidationKind::Valid, ""), true },
        { "empty and valid with message", ValidationResult(), ValidationResult(ValidationKind::Valid, "fine"), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Compared in both directions, since one side may be an empty result and the answer must
        // not depend on which.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
    }

    EXPECT_EQ(ValidationResult().GetKind(), ValidationKind::Valid);
    EXPECT_EQ(ValidationResult().Message(), "");
    // An error without text is refused when it is made, and MakeValidationError below keeps the
    // same rule with the same message.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { ValidationResult::Error(""); }),
        "Validation errors require a message.");
    EXPECT_EQ(MakeValidationError("taken"), ValidationResult::Error("taken"));
    EXPECT_EQ(MakeValidationError("taken").GetKind(), ValidationKind::Invalid);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { MakeValidationError(""); }),
        "Validation errors require a message.");
}

// The state is Invalid if one result is invalid, otherwise Pending if one is pending, otherwise
// Valid. Valid results are dropped even when they carry a message, and the others keep their input
// order.
TEST(ValidationValues, SummaryLeavesValidResultsOutAndPicksTheFirstInvalidAsPrimary)
{
    struct Case {
        const char* name;
        std::vector<ValidationResult> results;
        ValidationKind state;
        std::vector<std::string> messages;
        // Index into the filtered messages, not into the input. In the last case "e1" is at input
        // position 2 but has index 1 once "ok" is dropped.
        std::uint64_t primary;
    };
    const Case cases[] = {
        { "nothing", {}, ValidationKind::Valid, {}, 0 },
        { "only valid", { ValidationResult(), ValidationResult(ValidationKind::Valid, "ok") }, ValidationKind::Valid, {}, 0 },
        { "pending then invalid", { Pending("p"), ValidationResult::Error("e") }, ValidationKind::Invalid, { "p", "e" }, 1 },
        { "only pending", { ValidationResult(), Pending("p1"), Pending("p2") }, ValidationKind::Pending, { "p1", "p2" }, 0 },
        { "valid skipped before invalid", { ValidationResult(ValidationKind::Valid, "ok"), Pending("p"), ValidationResult::Error("e1"),
              ValidationResult::Error("e2") },
            ValidationKind::Invalid, { "p", "e1", "e2" }, 1 },
    };
    for (const Case& c : cases) {
        const ValidationSummary summary = ValidationSummary::FromResults(c.results);
        EXPECT_EQ(summary.IsEmpty(), c.messages.empty()) << c.name;
        EXPECT_EQ(summary.GetState(), c.state) << c.name;
        EXPECT_EQ(Messages(summary), c.messages) << c.name;
        EXPECT_EQ(summary.GetPrimaryIndex(), c.primary) << c.name;
        // An empty summary still reports index 0 though it has no entry there, so the expected
        // text is empty instead of being read from the list.
        const std::string primary = c.messages.empty() ? "" : c.messages[c.primary];
        EXPECT_EQ(summary.GetPrimaryResult().Message(), primary) << c.name;
    }
}

TEST(ValidationValues, PropertiesCarryTheirOwnersNames)
{
    // Compares the text, not the pointers; the name consists of the owner's full name, a dot and
    // the property name.
    EXPECT_STREQ(Validation::ValidationResultProperty().QualifiedName(), "Tovalin::Validation.ValidationResult");
    EXPECT_STREQ(ValidationStorage::ValidationStateProperty().QualifiedName(), "Tovalin::ValidationStorage.ValidationState");
}

// Sources and summary

TEST(ValidationSources, EachSourceKeepsItsOwnResultInRegistrationOrder)
{
    auto control = std::make_shared<Control>();
    // State is created by the first registration, so a control that nobody validates has none.
    EXPECT_EQ(ValidationStorage::TryGetState(*control), nullptr);
    ValidationSubscription first = Validation::RegisterSource(*control);
    ValidationSubscription second = Validation::RegisterSource(*control);
    ASSERT_NE(ValidationStorage::TryGetState(*control), nullptr);
    EXPECT_TRUE(SummaryOf(*control).IsEmpty());

    // Results are set in the reverse of registration order, so "first" can lead the summary only
    // if the order comes from registration.
    second.SetResult(ValidationResult::Error("second"));
    first.SetResult(ValidationResult::Error("first"));
    EXPECT_EQ(Messages(SummaryOf(*control)), (std::vector<std::string> { "first", "second" }));

    // Clear takes the result away but keeps the source registered; Release below ends the
    // registration and takes the result with it.
    first.Clear();
    EXPECT_EQ(Messages(SummaryOf(*control)), std::vector<std::string> { "second" });
    second.Release();
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_TRUE(SummaryOf(*control).IsEmpty());
    EXPECT_EQ(Validation::GetResult(*control), ValidationResult());
    // Releasing an empty subscription again has to be harmless.
    second.Release();
}

TEST(ValidationSources, PendingThenInvalidMakesTheInvalidOnePrimary)
{
    auto control = std::make_shared<Control>();
    ValidationSubscription pending = Validation::RegisterSource(*control);
    ValidationSubscription invalid = Validation::RegisterSource(*control);
    // The pending source is registered and set first, so simply taking the first entry as primary
    // would give "checking" instead of "taken".
    pending.SetResult(Pending("checking"));
    invalid.SetResult(ValidationResult::Error("taken"));

    const ValidationSummary summary = SummaryOf(*control);
    EXPECT_EQ(summary.GetState(), ValidationKind::Invalid);
    EXPECT_EQ(Messages(summary), (std::vector<std::string> { "checking", "taken" }));
    EXPECT_EQ(Validation::GetResult(*control).Message(), "taken");

    // With the invalid result gone, the state and the primary result both fall back to the pending
    // one that was there all along.
    invalid.Clear();
    EXPECT_EQ(SummaryOf(*control).GetState(), ValidationKind::Pending);
    EXPECT_EQ(Validation::GetResult(*control).Message(), "checking");
}

// Ids count up from 1 on a fresh control and go on after a release, so an old id cannot match a
// later source. 0 is what an empty subscription reports.
TEST(ValidationSources, IdsStartAtOneAndAreNeverReused)
{
    auto control = std::make_shared<Control>();
    ValidationSubscription first = Validation::RegisterSource(*control);
    EXPECT_EQ(first.GetSourceId(), 1u);
    first.Release();
    EXPECT_EQ(first.GetSourceId(), 0u);
    ValidationSubscription second = Validation::RegisterSource(*control);
    EXPECT_EQ(second.GetSourceId(), 2u);

    // Assigning over a subscription releases the one it held.
    second.SetResult(ValidationResult::Error("held"));
    // The right-hand side registers its source before the assignment releases the old one, hence
    // id 3. The empty summary shows that "held" left together with source 2.
    second = Validation::RegisterSource(*control);
    EXPECT_EQ(second.GetSourceId(), 3u);
    EXPECT_TRUE(SummaryOf(*control).IsEmpty());
}

TEST(ValidationSources, EmptyOrReleasedSubscriptionRefusesResults)
{
    auto control = std::make_shared<Control>();
    ValidationSubscription released = Validation::RegisterSource(*control);
    released.Release();
    ValidationSubscription empty;
    // A subscription that never had a source and one that gave it up must answer alike. Unlike
    // Release, both SetResult and Clear throw when there is no source.
    for (ValidationSubscription* subscription : { &empty, &released }) {
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { subscription->SetResult(ValidationResult::Error("x")); }),
            "Validation source is empty.");
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { subscription->Clear(); }), "Validation source is empty.");
    }
}

TEST(ValidationSources, OutlivesItsControlWithoutReachingIt)
{
    auto control = std::make_shared<Control>();
    ValidationSubscription subscription = Validation::RegisterSource(*control);
    ValidationSubscription other = Validation::RegisterSource(*control);
    // Drops the test's only reference. The message below shows that the subscriptions did not keep
    // the control alive and that they notice its end.
    control.reset();
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { subscription.SetResult(ValidationResult::Error("late")); }),
        "Validation target is no longer alive.");
    subscription.Release();
    EXPECT_TRUE(subscription.IsEmpty());
    // Release stays allowed from a foreign thread after the control is gone; it only has to empty
    // the subscription.
    std::thread worker([&] { other.Release(); });
    worker.join();
    EXPECT_TRUE(other.IsEmpty());
}

TEST(ValidationSources, OperationsCheckTheOwnerThread)
{
    auto control = std::make_shared<Control>();
    // Registered on this thread, which also created the control, so each call made on the thread
    // below is a foreign one.
    ValidationSubscription source = Validation::RegisterSource(*control);
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Release is not in this table because it may be called from other threads, as the dispatch
    // tests further down do.
    const Case cases[] = {
        { "register", [&] { Validation::RegisterSource(*control); } },
        { "set result", [&] { source.SetResult(ValidationResult::Error("x")); } },
        { "get result", [&] { Validation::GetResult(*control); } },
        { "subscribe", [&] { Validation::SubscribeSummaryChanged(*control, [](const ValidationSummary&) {}); } },
    };
    for (const Case& c : cases) {
        std::string message;
        // The exception is caught inside the thread, since one that escaped a thread function
        // would end the process. The join orders the write to message before the read.
        std::thread other([&] { message = ExceptionMessageOf<std::runtime_error>(c.call); });
        other.join();
        EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.") << c.name;
    }
}

// Attached result and listeners

TEST(ValidationListeners, WithoutStateTheAttachedResultAnswersAndNothingIsCreated)
{
    auto control = std::make_shared<Control>();
    EXPECT_EQ(Validation::GetResult(*control), ValidationResult());
    // Without a state, the result is kept as the control's own attached value, and GetResult reads
    // it from there.
    Validation::SetResult(*control, ValidationResult::Error("own"));
    EXPECT_EQ(Validation::GetResult(*control).Message(), "own");

    // The Try form gives an empty subscription when there is no state to listen to. The plain form
    // does the same for a null listener, and must do so before it creates a state, as the check
    // after it shows.
    EXPECT_FALSE(Validation::TrySubscribeSummaryChanged(*control, [](const ValidationSummary&) {}));
    EXPECT_FALSE(Validation::SubscribeSummaryChanged(*control, nullptr));
    EXPECT_EQ(ValidationStorage::TryGetState(*control), nullptr);

    // A state, once made, starts from the result already set.
    SummaryLog log(*control);
    // Succeeds now because constructing the log subscribed with the plain form, which created the
    // state.
    EXPECT_TRUE(Validation::TrySubscribeSummaryChanged(*control, [](const ValidationSummary&) {}));
    EXPECT_EQ(Messages(SummaryOf(*control)), std::vector<std::string> { "own" });
    // Taking over "own" into the new state is not a change, so the listener hears nothing about
    // it.
    EXPECT_TRUE(log.heard.empty());
}

TEST(ValidationListeners, HearOnlyRealChanges)
{
    auto control = std::make_shared<Control>();
    ValidationSubscription source = Validation::RegisterSource(*control);
    SummaryLog log(*control);

    source.SetResult(ValidationResult::Error("bad"));
    // Setting an equal result is no change, so the log stays at one entry.
    source.SetResult(ValidationResult::Error("bad"));
    ASSERT_EQ(log.heard.size(), 1u);
    EXPECT_EQ(Messages(log.heard[0]), std::vector<std::string> { "bad" });

    // A valid result changes the source but not the summary.
    Validation::SetResult(*control, ValidationResult(ValidationKind::Valid, "fine"));
    // The first Clear removes "bad" and is heard as the second entry; the repeated one finds
    // nothing to remove and stays silent.
    source.Clear();
    source.Clear();
    ASSERT_EQ(log.heard.size(), 2u);
    EXPECT_TRUE(log.heard[1].IsEmpty());

    // The control's own result feeds the summary just as a source's does, and clearing it below is
    // heard as a fourth change.
    Validation::SetResult(*control, Pending("own"));
    ASSERT_EQ(log.heard.size(), 3u);
    EXPECT_EQ(log.heard[2].GetState(), ValidationKind::Pending);
    Validation::ClearResult(*control);
    EXPECT_EQ(log.heard.size(), 4u);
}

TEST(ValidationListeners, AChangeInsideAListenerIsDeliveredByTheRunningLoop)
{
    auto control = std::make_shared<Control>();
    ValidationSubscription source = Validation::RegisterSource(*control);
    int depth = 0;
    int deepest = 0;
    std::vector<std::vector<std::string>> heard;
    // Sets a new result from within its own call. The depth counter would reach 2 if that inner
    // SetResult called the listeners directly instead of leaving the change to the loop already
    // running.
    Subscription listener = Validation::SubscribeSummaryChanged(*control, [&](const ValidationSummary& summary) {
        ++depth;
        deepest = std::max(deepest, depth);
        heard.push_back(Messages(summary));
        // Reacts to "first" only; the call for "second" changes nothing, which ends the loop.
        if (summary.GetPrimaryResult().Message() == "first")
            source.SetResult(ValidationResult::Error("second"));
        --depth;
    });

    source.SetResult(ValidationResult::Error("first"));
    EXPECT_EQ(deepest, 1);
    // Checked right after the outer SetResult returns: both summaries have been delivered by then,
    // in the order they were made.
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>> { { "first" }, { "second" } }));
    EXPECT_EQ(Validation::GetResult(*control).Message(), "second");
}

TEST(ValidationListeners, AThrowingListenerPropagatesAndLaterChangesStillNotify)
{
    auto control = std::make_shared<Control>();
    ValidationSubscription source = Validation::RegisterSource(*control);
    bool fail = true;
    int calls = 0;
    Subscription listener = Validation::SubscribeSummaryChanged(*control, [&](const ValidationSummary&) {
        ++calls;
        if (fail)
            throw std::runtime_error("listener failed");
    });

    // The listener runs within SetResult on this thread, so its exception reaches the caller of
    // SetResult.
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { source.SetResult(ValidationResult::Error("x")); }), "listener failed");
    fail = false;
    // Uses another message so that this is a real change. Had the throw left delivery marked as
    // running, the listener would not be called and calls would stay at 1.
    source.SetResult(ValidationResult::Error("y"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Validation::GetResult(*control).Message(), "y");
}

// Release from other threads

// A control in a window whose dispatcher counts what is posted to it.
class ValidationDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback can run on whichever thread posts, including the workers, which is why the
        // counter is atomic.
        root.dispatcher.SetWakeCallback([this] { posts.fetch_add(1); });
        control->AttachToVisualRoot(&root);
    }
    void TearDown() override
    {
        // Tests that destroy the control detach it themselves and leave the pointer null, so there
        // is nothing to detach here.
        if (control)
            control->DetachFromVisualRoot(&root);
    }

    // Registers count sources holding "error 0", "error 1" and so on. The caller has to keep the
    // returned subscriptions, since destroying one releases its source.
    std::vector<ValidationSubscription> RegisterErrors(int count)
    {
        std::vector<ValidationSubscription> sources;
        for (int index = 0; index < count; ++index) {
            sources.push_back(Validation::RegisterSource(*control));
            sources.back().SetResult(ValidationResult::Error("error " + std::to_string(index)));
        }
        return sources;
    }

    // Declared before the control, so it is destroyed after it.
    LifecycleVisualRoot root;
    std::atomic<int> posts { 0 };
    std::shared_ptr<Control> control = std::make_shared<Control>();
};

TEST_F(ValidationDispatchTest, ReleasesOnWorkersPostOneRecomputeUntilItRuns)
{
    std::vector<ValidationSubscription> sources = RegisterErrors(8);
    SummaryLog log(*control);
    // Registering and setting results on the owner thread publish directly and post nothing, so
    // the counts below come from the releases alone.
    ASSERT_EQ(posts.load(), 0);

    std::vector<std::thread> workers;
    for (int half = 0; half < 2; ++half) {
        workers.emplace_back([&sources, half] {
            // One worker releases sources 0, 2 and 4, the other 1, 3 and 5, so they never touch
            // the same element. Sources 6 and 7 stay registered.
            for (std::size_t index = half; index < 6; index += 2)
                sources[index].Release();
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    // Nothing reached the control on the workers.
    EXPECT_TRUE(log.heard.empty());
    // Six releases share one post: those that come after the first find a recompute already
    // waiting.
    EXPECT_EQ(posts.load(), 1);
    root.dispatcher.ProcessQueue();
    // The single run takes in all six removals at once, so the listener hears one summary rather
    // than six.
    ASSERT_EQ(log.heard.size(), 1u);
    EXPECT_EQ(Messages(log.heard[0]), (std::vector<std::string> { "error 6", "error 7" }));

    // Once it ran, the next release posts again.
    std::thread([&] { sources[6].Release(); }).join();
    EXPECT_EQ(posts.load(), 2);
    root.dispatcher.ProcessQueue();
    EXPECT_EQ(Messages(log.heard.back()), std::vector<std::string> { "error 7" });
}

// Whether or not a dispatcher catches up, the owner thread's next query
// sees every release made while it was publishing.
TEST_F(ValidationDispatchTest, ReleasesDuringPublicationOnTheOwnerThreadAreNeverLost)
{
    constexpr int kWorkerSources = 64;
    auto detached = std::make_shared<Control>();
    // Runs once with a dispatcher to catch up and once without; the end result has to be the same.
    for (Control* target : { control.get(), detached.get() }) {
        std::vector<ValidationSubscription> released;
        for (int index = 0; index < kWorkerSources; ++index) {
            released.push_back(Validation::RegisterSource(*target));
            released.back().SetResult(ValidationResult::Error("released"));
        }
        ValidationSubscription kept = Validation::RegisterSource(*target);
        SummaryLog log(*target);

        // Holds the worker back until the owner thread is about to publish, so that releases and
        // publications are likely to overlap.
        std::atomic<bool> start { false };
        std::thread worker([&] {
            while (!start.load())
                std::this_thread::yield();
            for (ValidationSubscription& source : released)
                source.Release();
        });
        start.store(true);
        // The text alternates so that each round is a real change and publishes. The last round is
        // 199, which is odd, so "kept odd" remains.
        for (int round = 0; round < 200; ++round) {
            kept.SetResult(ValidationResult::Error(round % 2 == 0 ? "kept even" : "kept odd"));
            root.dispatcher.ProcessQueue();
        }
        // Joined before the last ProcessQueue, so a recompute posted by the very last release is
        // still run.
        worker.join();
        root.dispatcher.ProcessQueue();

        const bool attached = target == control.get();
        // This query has to come before the look at the log: without a dispatcher, a release made
        // after the last round may reach the listener only through it.
        EXPECT_EQ(Messages(SummaryOf(*target)), std::vector<std::string> { "kept odd" }) << attached;
        EXPECT_EQ(Messages(log.heard.back()), std::vector<std::string> { "kept odd" }) << attached;
    }
}

TEST_F(ValidationDispatchTest, AReleaseWithoutADispatcherIsCaughtUpByTheNextQuery)
{
    control->DetachFromVisualRoot(&root);
    // Never attached to a root, so a release on a worker has no dispatcher to post to.
    auto detached = std::make_shared<Control>();
    std::vector<ValidationSubscription> sources;
    sources.push_back(Validation::RegisterSource(*detached));
    sources.back().SetResult(ValidationResult::Error("gone"));

    std::thread([&] { sources[0].Release(); }).join();
    EXPECT_EQ(posts.load(), 0);
    // The query itself takes in the release made on the worker, so "gone" is no longer reported.
    EXPECT_EQ(Validation::GetResult(*detached), ValidationResult());
    // The control is already detached; a null pointer keeps TearDown from detaching it again.
    control.reset();
}

TEST_F(ValidationDispatchTest, AReleaseByDestructionHandsAListenerFailureToTheDispatcher)
{
    std::vector<ValidationSubscription> sources = RegisterErrors(1);
    // Throws for an empty summary only, which is what the release of the single source produces.
    Subscription listener = Validation::SubscribeSummaryChanged(*control, [](const ValidationSummary& summary) {
        if (summary.IsEmpty())
            throw std::runtime_error("listener failed");
    });

    // Destroying the subscription releases the source and so calls the listener, but a destructor
    // must not let the exception out. It is handed to the dispatcher and surfaces from
    // ProcessQueue.
    EXPECT_NO_THROW(sources.clear());
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { root.dispatcher.ProcessQueue(); }), "listener failed");
    // The failed listener did not undo the release; the summary is already empty.
    EXPECT_TRUE(SummaryOf(*control).IsEmpty());
}

TEST_F(ValidationDispatchTest, APostedRecomputeForADestroyedControlDoesNothing)
{
    std::vector<ValidationSubscription> sources = RegisterErrors(2);
    std::thread([&] { sources[0].Release(); }).join();
    ASSERT_EQ(posts.load(), 1);
    // The control goes away while its recompute is still queued, so the queued work has to cope
    // with a target that no longer exists.
    control->DetachFromVisualRoot(&root);
    control.reset();
    EXPECT_NO_THROW(root.dispatcher.ProcessQueue());
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { sources[1].Clear(); }), "Validation target is no longer alive.");
}

} // namespace
} // namespace Tovalin
