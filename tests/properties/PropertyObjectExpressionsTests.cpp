/*
 * Checks how a value expression attached to a property of a node joins that property's layered
 * value, from attach through publication to detach. Attaching gives the expression a context; a
 * test publishes through that context, and the node's value and its change notifications show the
 * result. The tests keep their own shared pointer to the expression, so they can still publish and
 * read its attach and detach counts after the node has let it go. An ExpressionHandle refers to
 * the attached entry, and several tests follow it through throwing sources, refused commits, moves
 * and calls from another thread. Frames start and end the expressions they declare.
 */
#include "tests/properties/ExpressionTestSupport.h"

#include "tovalin/properties/FrameHandle.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ExpressionTesting;

namespace {

// Member order matters here: the subscription's initialiser uses width, node and changes, so it
// has to come after them. Members are destroyed in reverse, so the subscription goes first, while
// the vector its callback writes to still exists.
struct ExpressionTargetTest : ::testing::Test {
    const StyledProperty<double>& width = *Properties::Width();
    Node node;
    std::vector<double> changes;
    Subscription subscription = node.SubscribePropertyChanged(
        width, [this](const PropertyChangedEventArgs& args) { changes.push_back(AsDouble(args.newValue)); });
};

// The mode has to be set along with the expression, and the plain value is left alone. The source
// is fixed to Style, which is why the frame tests expect Style as the source of what the
// expression publishes.
FrameDeclaration DeclareExpression(const PropertyBase& property, std::shared_ptr<IValueExpression> expression)
{
    FrameDeclaration declaration;
    declaration.property = &property;
    declaration.source = ValueSource::Style;
    declaration.expression = std::move(expression);
    declaration.mode = FrameDeclaration::ExpressionMode;
    return declaration;
}

} // namespace

// ---- Attach ----

TEST_F(ExpressionTargetTest, AttachAtLocalReplacesThePlainValueUnlessTheExpressionOnlyWritesItsSource)
{
    struct Case {
        bool providesValue;
        double expected;
    };
    // Each pass uses a fresh node holding a plain 5.0. An expression that provides 8.0 hides it,
    // while one that provides nothing leaves 5.0 showing. The handle counts as attached in both
    // cases.
    for (const Case& c : { Case { true, 8.0 }, Case { false, 5.0 } }) {
        Node target;
        SetLocal(target, width, Box(5.0));
        auto manual = MakeManual(c.providesValue ? std::optional<ValueBox>(Box(8.0)) : std::nullopt, c.providesValue);
        ExpressionHandle handle = Attach(target, width, manual);
        EXPECT_EQ(ValueOf(target, width), c.expected) << c.providesValue;
        EXPECT_TRUE(handle.HasAttachedExpression());
    }
}

TEST_F(ExpressionTargetTest, PlainLocalWriteDetachesTheExpression)
{
    auto manual = MakeManual(Box(8.0));
    ExpressionHandle handle = Attach(node, width, manual);
    SetLocal(node, width, Box(3.0));
    EXPECT_EQ(manual->detachCount, 1);
    EXPECT_FALSE(handle.HasAttachedExpression());
    // The expression still holds its old context after the detach. Publishing 9.0 through it must
    // not disturb the 3.0 that was written locally.
    manual->context.PublishValue(Box(9.0));
    EXPECT_EQ(ValueOf(node, width), 3.0);
}

TEST_F(ExpressionTargetTest, ExpressionWithoutValueShowsTheNextLayerUntilItPublishes)
{
    node.SetValue(width, Box(2.0), ValueSource::Style, ValueKind::Style, {});
    auto manual = MakeManual();
    ExpressionHandle handle = Attach(node, width, manual);
    // An attached Local expression without a value does not block the layers below it, so the
    // Style value 2.0 is still the effective one.
    EXPECT_EQ(node.GetValue(width).source, ValueSource::Style);
    manual->context.PublishValue(Box(7.0));
    EXPECT_EQ(node.GetValue(width).source, ValueSource::Local);
    EXPECT_EQ(node.GetValue(width).kind, ValueKind::Binding);
    // Attaching without a value adds no record of its own: 2.0 comes from the Style write and 7.0
    // from the first publication.
    EXPECT_EQ(changes, std::vector<double>({ 2.0, 7.0 }));
}

TEST_F(ExpressionTargetTest, DroppedHandleLeavesTheExpressionAttached)
{
    auto manual = MakeManual(Box(1.0));
    {
        // The inner scope destroys the handle at once. Its destructor must not detach, so the
        // later publication of 4.0 still reaches the node.
        ExpressionHandle dropped = Attach(node, width, manual);
    }
    manual->context.PublishValue(Box(4.0));
    EXPECT_EQ(ValueOf(node, width), 4.0);
    EXPECT_EQ(manual->detachCount, 0);
}

TEST_F(ExpressionTargetTest, DetachRemovesTheEntryOnce)
{
    auto manual = MakeManual(Box(1.0));
    ExpressionHandle handle = Attach(node, width, manual);
    // The id is read while the entry exists, because the calls below go to the node directly and
    // bypass the handle.
    const std::uint64_t entry = handle.GetEntryId();
    EXPECT_TRUE(node.DetachExpressionEntry(width, entry, ValueSource::Local));
    // Detaching the same id again reports false and does not run the expression's detach a second
    // time, so the count stays at 1.
    EXPECT_FALSE(node.DetachExpressionEntry(width, entry, ValueSource::Local));
    EXPECT_EQ(manual->detachCount, 1);
    EXPECT_EQ(ValueOf(node, width), 0.0);
    manual->context.PublishValue(Box(5.0)); // through a detached context
    EXPECT_EQ(ValueOf(node, width), 0.0);
    EXPECT_FALSE(handle.Detach()); // its entry is gone already
    EXPECT_FALSE(handle.IsAttached());
}

TEST_F(ExpressionTargetTest, AttachThatThrowsLeavesNoEntryAndAnEmptyHandle)
{
    auto manual = MakeManual(Box(3.0));
    manual->onAttach = [](ManualExpression&) { throw std::runtime_error("source unavailable"); };
    // The handle is passed in rather than returned, so the test can look at it after the exception
    // has left AttachExpression.
    ExpressionHandle handle;
    EXPECT_EQ(ExceptionMessageOf([&] { node.AttachExpression(width, manual, ValueSource::Local, ValueKind::Binding, {}, handle); }),
        "source unavailable");
    EXPECT_FALSE(handle.IsAttached());
    EXPECT_FALSE(node.HasLocalValue(width));
    // Even an attach that throws is followed by one detach, which gives the expression a chance to
    // release whatever it had set up.
    EXPECT_EQ(manual->detachCount, 1);
    manual->context.PublishValue(Box(4.0)); // its context was detached
    EXPECT_EQ(ValueOf(node, width), 0.0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(ExpressionTargetTest, CommitThatRollsTheEntryBackEmptiesTheHandle)
{
    // Preparation is requested for width alone, so that the validate hook below takes part in the
    // commit of the attach and can refuse it by throwing.
    node.requiresPrepared = [&](const PropertyBase& property) { return &property == &width; };
    node.validate = [](const PropertyChangedEventArgs&) { throw std::invalid_argument("refused"); };
    auto manual = MakeManual(Box(3.0));
    ExpressionHandle handle;
    EXPECT_EQ(ExceptionMessageOf([&] { node.AttachExpression(width, manual, ValueSource::Local, ValueKind::Binding, {}, handle); }),
        "refused");
    EXPECT_FALSE(handle.IsAttached());
    EXPECT_EQ(manual->detachCount, 1);
    EXPECT_EQ(ValueOf(node, width), 0.0);
}

TEST_F(ExpressionTargetTest, InvalidAttachesAndHandleMovesThrow)
{
    // This handle doubles as the occupied target in two of the cases. The checks after the loop
    // show that no failed case cost it its entry or its value of 1.0.
    ExpressionHandle attached = Attach(node, width, MakeManual(Box(1.0)));
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        { "into an attached handle",
            [&] { node.AttachExpression(width, MakeManual(), ValueSource::Style, ValueKind::Style, {}, attached); },
            "Expression attach requires an empty output handle." },
        { "read-only property", [&] { Attach(node, *Properties::Count(), MakeManual()); },
            "Read-only properties cannot host value expressions." },
        { "no expression", [&] { Attach(node, width, nullptr); }, "A value expression is required." },
        { "undefined source", [&] { Attach(node, width, MakeManual(Box(2.0)), static_cast<ValueSource>(99)); },
            "Property value source or kind is outside the defined values." },
        { "undefined kind",
            [&] { Attach(node, width, MakeManual(Box(2.0)), ValueSource::Local, static_cast<ValueKind>(200)); },
            "Property value source or kind is outside the defined values." },
        { "move into an attached handle", [&] { attached = ExpressionHandle(); },
            "An attached ExpressionHandle must be detached before replacement." },
    };
    // The cases run in order on the same node, so one that left something behind could disturb
    // those after it and the final checks.
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionMessageOf(c.action), c.message) << c.name;
    EXPECT_TRUE(attached.HasAttachedExpression());
    EXPECT_EQ(ValueOf(node, width), 1.0);
}

TEST_F(ExpressionTargetTest, HandleRoutesRefuseOtherThreads)
{
    ExpressionHandle handle = Attach(node, width, MakeManual(Box(1.0)));
    std::string query;
    std::string detach;
    // Both exceptions are caught inside the worker, since one escaping the thread function would
    // end the process. The strings are read only after join, so the two threads never touch them
    // at the same time.
    std::thread worker([&] {
        query = ExceptionMessageOf([&] { handle.HasAttachedExpression(); });
        detach = ExceptionMessageOf([&] { handle.Detach(); });
    });
    worker.join();
    EXPECT_EQ(query, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_EQ(detach, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_TRUE(handle.IsAttached()); // a failed detach leaves the handle as it was
    EXPECT_TRUE(handle.Detach());
}

// ---- Commit ----

TEST_F(ExpressionTargetTest, PublicationsDuringTheAttachCommitAreAppliedAfterItOnePerContext)
{
    auto manual = MakeManual(Box(1.0));
    bool published = false;
    node.onChanged = [&](const PropertyChangedEventArgs& args) {
        // The guard against published stops recursion: applying 20.0 raises another change for
        // width, which enters this handler again.
        if (args.property != &width || published)
            return;
        published = true;
        manual->context.PublishValue(Box(10.0));
        manual->context.PublishValue(Box(20.0));
        EXPECT_EQ(ValueOf(node, width), 1.0); // held until the commit has notified
    };
    ExpressionHandle handle = Attach(node, width, manual);
    // Of the two values published while the commit was notifying, only the last is applied. 10.0
    // is replaced before anyone sees it, so the record goes from 1.0 straight to 20.0.
    EXPECT_EQ(changes, std::vector<double>({ 1.0, 20.0 }));
}

TEST_F(ExpressionTargetTest, AttachJoinsAnOpenTransaction)
{
    const StyledProperty<int>& maximum = *Properties::Maximum();
    auto manual = MakeManual(Box(6.0));
    ExpressionHandle handle;
    // The attach runs inside the notification for maximum, while the commit of that write is still
    // open, so it joins that commit instead of starting its own.
    node.onChanged = [&](const PropertyChangedEventArgs& args) {
        if (args.property == &maximum)
            node.AttachExpression(width, manual, ValueSource::Local, ValueKind::Binding, {}, handle);
    };
    SetLocal(node, maximum, Box(50));
    EXPECT_EQ(ValueOf(node, width), 6.0);
    EXPECT_EQ(changes, std::vector<double>({ 6.0 }));
    manual->context.PublishValue(Box(7.0)); // its hold was released by that commit
    EXPECT_EQ(ValueOf(node, width), 7.0);
}

// ---- Frames ----

TEST_F(ExpressionTargetTest, FrameExpressionsStartWithTheFrameAndEndWithIt)
{
    auto manual = MakeManual(Box(6.0));
    FrameHandle frame;
    ValueFrame declarations;
    declarations.push_back(DeclareExpression(width, manual));
    node.AttachEngineFrame(declarations, frame);
    // Attaching the frame starts the expression exactly once, without a separate call to
    // AttachExpression.
    EXPECT_EQ(manual->attachCount, 1);
    EXPECT_EQ(ValueOf(node, width), 6.0);
    EXPECT_EQ(node.GetValue(width).source, ValueSource::Style);
    EXPECT_EQ(manual->context.GetValueSource(), ValueSource::Style);
    manual->context.PublishValue(Box(7.0));
    EXPECT_EQ(ValueOf(node, width), 7.0);

    frame.Detach();
    EXPECT_EQ(manual->detachCount, 1);
}

TEST_F(ExpressionTargetTest, FrameWhoseExpressionFailsToStartIsRemovedAgain)
{
    const StyledProperty<int>& maximum = *Properties::Maximum();
    auto manual = MakeManual(Box(6.0));
    manual->onAttach = [](ManualExpression&) { throw std::runtime_error("source unavailable"); };
    FrameHandle frame;
    ValueFrame declarations;
    // The plain declaration comes before the failing one, so there is something to take back.
    // Maximum must read 100 again afterwards, not the declared 9.
    FrameDeclaration plain;
    plain.property = &maximum;
    plain.source = ValueSource::Style;
    plain.value = Box(9);
    declarations.push_back(plain);
    declarations.push_back(DeclareExpression(width, manual));
    EXPECT_EQ(ExceptionMessageOf([&] { node.AttachEngineFrame(declarations, frame); }), "source unavailable");
    EXPECT_FALSE(frame.IsAttached());
    EXPECT_EQ(ValueOf(node, maximum), 100);
    EXPECT_EQ(manual->detachCount, 1);
    EXPECT_TRUE(changes.empty());
}

// ---- Handles ----

TEST(ExpressionHandle, RegistrationSlotFollowsTheHandleAndIsClearedWithIt)
{
    Node node;
    // The slot is declared before the handles so that it outlives them, as they write to it
    // through the address given to SetLink.
    ExpressionHandle* slot = nullptr;
    auto first = std::make_unique<ExpressionHandle>(Attach(node, *Properties::Width(), MakeManual(Box(1.0))));
    first->SetLink(&slot);
    slot = first.get();

    auto second = std::make_unique<ExpressionHandle>(std::move(*first));
    EXPECT_EQ(slot, second.get());
    // The moved-from handle no longer owns the registration, so destroying it must leave the slot
    // pointing at the second one. Only the end of that second handle clears the slot.
    first.reset();
    EXPECT_EQ(slot, second.get());
    second.reset();
    EXPECT_EQ(slot, nullptr);
}

TEST_F(ExpressionTargetTest, FailedNotificationKeepsTheHandleAttached)
{
    // A handler that throws runs after the value has been committed, so nothing is rolled back:
    // the exception reaches the caller, yet the entry and its 3.0 stay. A throw from validate, by
    // contrast, undoes the attach.
    node.onChanged = [](const PropertyChangedEventArgs&) { throw std::runtime_error("handler failed"); };
    ExpressionHandle handle;
    EXPECT_EQ(ExceptionMessageOf([&] { node.AttachExpression(width, MakeManual(Box(3.0)), ValueSource::Local, ValueKind::Binding, {}, handle); }),
        "handler failed");
    EXPECT_TRUE(handle.IsAttached());
    EXPECT_EQ(ValueOf(node, width), 3.0);
}

TEST_F(ExpressionTargetTest, HandleDestroyedByAFailingCommitHandlerIsLeftAlone)
{
    auto handle = std::make_unique<ExpressionHandle>();
    node.requiresPrepared = [&](const PropertyBase& property) { return &property == &width; };
    node.validate = [&](const PropertyChangedEventArgs&) {
        handle.reset();
        throw std::invalid_argument("refused");
    };
    // The reference is taken before the call because validate destroys the handle while the attach
    // is still using it as its output. After that the reference dangles, so only the owning
    // pointer is checked.
    ExpressionHandle& output = *handle;
    EXPECT_EQ(ExceptionMessageOf([&] { node.AttachExpression(width, MakeManual(Box(3.0)), ValueSource::Local, ValueKind::Binding, {}, output); }),
        "refused");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(ValueOf(node, width), 0.0);
}
