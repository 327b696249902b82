/*
 * Tests the stages through which a property write takes effect: validation, preparation, applying
 * and completing the prepared changes, and then notification. Writes made by a change handler join
 * the running transaction and pass through a further cycle. The tests hook these stages on a node
 * and record what runs, so that the order can be compared. What a failure leaves behind depends on
 * its stage: before the store is committed the old values return, after that the new ones stay.
 */
#include "tests/properties/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace EngineTesting;

namespace {

// Records its protocol calls in a shared log.
class LoggedChange : public PropertyObject::PreparedEffectiveValueChange {
public:
    // Holds the log by reference, so the log must outlive the change.
    LoggedChange(std::vector<std::string>& log, std::string name, bool throwOnApply = false)
        : m_log(log), m_name(std::move(name)), m_throwOnApply(throwOnApply)
    {
    }
    void Apply() override
    {
        // Logged before the throw, so that a failed call is visible in the log too.
        m_log.push_back("apply " + m_name);
        if (m_throwOnApply)
            throw std::runtime_error("apply failed");
    }
    void Cancel() override { m_log.push_back("cancel " + m_name); }
    void Complete() override { m_log.push_back("complete " + m_name); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_throwOnApply;
};

struct TransactionTest : ::testing::Test {
    TransactionTest()
    {
        // Only these two properties go through preparation. A write to Label skips it, which lets
        // tests use Label to start a first cycle whose handler then writes the other two.
        node.requiresPrepared = [](const PropertyBase& property) {
            return &property == Properties::Width() || &property == Properties::Maximum();
        };
    }

    const StyledProperty<double>& width = *Properties::Width();
    const StyledProperty<int>& maximum = *Properties::Maximum();
    Node node;
    std::vector<std::string> log;
    // Declared last, so it is connected after the node and the log exist and released before
    // either is destroyed. A text value is logged as -1.000000.
    Subscription subscription = node.SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
        log.push_back(std::string("changed ") + args.property->SimpleName() + " " + std::to_string(AsDouble(args.newValue)));
    });
};

} // namespace

TEST_F(TransactionTest, HandlerWritesJoinTheTransactionAndAreNotifiedInTheNextCycle)
{
    std::vector<Change> changes;
    node.onChanged = [&](const PropertyChangedEventArgs& args) {
        changes.push_back(ChangeOf(args));
        const double value = AsDouble(args.newValue);
        // The test for 1.0 keeps the handler from answering its own write of 2.0, which would
        // otherwise go on without end.
        if (args.property == &width && value == 1.0) {
            SetLocal(node, maximum, Box(5)); // another property
            SetLocal(node, width, Box(2.0)); // the same property again
        }
    };
    SetLocal(node, width, Box(1.0));
    // The first cycle reports width from 0 to 1. The handler's two writes follow in the order they
    // were made: maximum from 100 to 5, then width from 1 to 2, where the old value is the one
    // just committed.
    EXPECT_EQ(changes, (std::vector<Change> { { &width, 0, 1, ValueSource::Local }, { &maximum, 100, 5, ValueSource::Local },
                           { &width, 1, 2, ValueSource::Local } }));
}

TEST_F(TransactionTest, PreparedChangesApplyThenCompleteBeforeNotification)
{
    node.validate = [&](const PropertyChangedEventArgs&) { log.push_back("validate"); };
    node.prepare = [&](const PropertyChangedEventArgs& args) {
        // A change counts as pending while it is being prepared, and no longer once the write has
        // returned.
        log.push_back(std::string("pending ") + (node.IsPropertyChangePending(*args.property) ? "yes" : "no"));
        return std::make_unique<LoggedChange>(log, args.property->SimpleName());
    };
    SetLocal(node, width, Box(1.0));
    SetLocal(node, width, Box(1.0)); // equal: nothing to validate or prepare
    EXPECT_EQ(log, (std::vector<std::string> { "validate", "pending yes", "apply EngineWidth", "complete EngineWidth",
                       "changed EngineWidth 1.000000" }));
    EXPECT_FALSE(node.IsPropertyChangePending(width));
}

TEST_F(TransactionTest, FailedValidationLeavesTheStoreAsItWasAndRaisesNothing)
{
    SetLocal(node, width, Box(1.0));
    // Drops the entry of the first write, so the log shows only what the refused write causes.
    log.clear();
    node.validate = [](const PropertyChangedEventArgs&) { throw std::invalid_argument("refused"); };
    EXPECT_EQ(ExceptionMessageOf([&] { SetLocal(node, width, Box(2.0)); }), "refused");
    EXPECT_EQ(ValueOf(node, width), 1.0);
    EXPECT_TRUE(log.empty());

    // The object is usable again: the next commit goes through.
    node.validate = nullptr;
    SetLocal(node, width, Box(3.0));
    EXPECT_EQ(log, (std::vector<std::string> { "changed EngineWidth 3.000000" }));
}

TEST_F(TransactionTest, ThrowingPrepareCancelsEarlierPreparedChangesAndRollsTheStoreBack)
{
    // The write to Label commits in a first cycle. The two writes made here form the second, where
    // width is prepared first and maximum then throws.
    node.onChanged = [&](const PropertyChangedEventArgs& args) {
        if (args.property == Properties::Label())
            SetLocal(node, width, Box(4.0)), SetLocal(node, maximum, Box(4));
    };
    node.prepare = [&](const PropertyChangedEventArgs& args) -> std::unique_ptr<PropertyObject::PreparedEffectiveValueChange> {
        if (args.property == &maximum)
            throw std::runtime_error("prepare failed");
        return std::make_unique<LoggedChange>(log, args.property->SimpleName());
    };
    EXPECT_EQ(ExceptionMessageOf([&] { SetLocal(node, *Properties::Label(), ValueBox::Box(std::string("x"))); }), "prepare failed");
    // Both values of the failed cycle return to their defaults, also width, whose own preparation
    // had succeeded.
    EXPECT_EQ(ValueOf(node, width), 0.0);
    EXPECT_EQ(ValueOf(node, maximum), 100);
    EXPECT_EQ(node.GetValue(*Properties::Label()).value.Unbox<std::string>(), "x"); // committed by the first cycle
    // Width was prepared but not applied, so its change is cancelled without an apply entry.
    EXPECT_EQ(log, (std::vector<std::string> { "changed EngineLabel -1.000000", "cancel EngineWidth" }));
}

TEST_F(TransactionTest, ThrowingApplyCancelsAllPreparedChangesInReverseButKeepsTheCommittedStore)
{
    // Once the store transaction is committed an Apply failure cannot undo it;
    // the cycle is cancelled and nothing is notified.
    node.onChanged = [&](const PropertyChangedEventArgs& args) {
        if (args.property == Properties::Label())
            SetLocal(node, width, Box(4.0)), SetLocal(node, maximum, Box(4));
    };
    node.prepare = [&](const PropertyChangedEventArgs& args) {
        // The last argument makes only the change for maximum throw when applied.
        return std::make_unique<LoggedChange>(log, args.property->SimpleName(), args.property == &maximum);
    };
    EXPECT_EQ(ExceptionMessageOf([&] { SetLocal(node, *Properties::Label(), ValueBox::Box(std::string("x"))); }), "apply failed");
    EXPECT_EQ(ValueOf(node, width), 4.0);
    EXPECT_EQ(ValueOf(node, maximum), 4);
    // Cancelling runs from the last change to the first. It reaches the one that threw as well as
    // width, which had already been applied, so Cancel must be able to handle both states.
    EXPECT_EQ(log, (std::vector<std::string> { "changed EngineLabel -1.000000", "apply EngineWidth", "apply EngineMaximum", "cancel EngineMaximum",
                       "cancel EngineWidth" }));
}

TEST_F(TransactionTest, MutationGuardsRejectWritesFromValidationAndSelfWritesFromPreparation)
{
    Node other;
    std::string fromValidate;
    std::string fromPrepare;
    // The write goes to another node and is refused all the same: during validation the guard
    // covers other objects too, not just the one being changed.
    node.validate = [&](const PropertyChangedEventArgs&) { fromValidate = ExceptionMessageOf([&] { SetLocal(other, width, Box(1.0)); }); };
    node.prepare = [&](const PropertyChangedEventArgs&) {
        fromPrepare = ExceptionMessageOf([&] { SetLocal(node, maximum, Box(1)); });
        // Preparation bars writes to the node itself only. This one succeeds, which is why the
        // other node ends with 2 and not with the 1 tried during validation.
        SetLocal(other, width, Box(2.0));
        return nullptr;
    };
    SetLocal(node, width, Box(1.0));
    EXPECT_EQ(fromValidate, "Property values cannot be mutated while an effective-value change is being validated.");
    EXPECT_EQ(fromPrepare, "A PropertyObject cannot mutate itself while its effective-value change is being prepared.");
    EXPECT_EQ(ValueOf(other, width), 2.0);
    EXPECT_EQ(ValueOf(node, maximum), 100);
}

TEST_F(TransactionTest, ThrowingSubscriberDoesNotStopTheOtherNotificationsOfTheCommit)
{
    std::vector<std::string> seen;
    Subscription throwing = node.SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        // Recorded before the throw, so the list also shows the notification that failed.
        seen.push_back(args.property->SimpleName());
        if (args.property == &width)
            throw std::runtime_error("subscriber failed");
    });
    node.onChanged = [&](const PropertyChangedEventArgs& args) {
        // Queues a second change while the first is being notified, so that something is still
        // outstanding when the subscriber throws.
        if (args.property == &width)
            SetLocal(node, maximum, Box(3));
        if (args.property == Properties::Label())
            throw std::runtime_error("hook failed");
    };
    // The exception reaches the writer only after the remaining notifications have gone out:
    // maximum is already in the list and holds its new value.
    EXPECT_EQ(ExceptionMessageOf([&] { SetLocal(node, width, Box(1.0)); }), "subscriber failed");
    EXPECT_EQ(seen, (std::vector<std::string> { "EngineWidth", "EngineMaximum" }));
    EXPECT_EQ(ValueOf(node, maximum), 3);

    // A throwing OnPropertyChanged skips that property's signal only.
    seen.clear();
    EXPECT_EQ(ExceptionMessageOf([&] { SetLocal(node, *Properties::Label(), ValueBox::Box(std::string("y"))); }), "hook failed");
    EXPECT_TRUE(seen.empty());
}
