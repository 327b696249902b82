/*
 * Checks how bindings resolve a source, move values between it and a target property, and report
 * what went wrong. A test typically fills a descriptor, attaches it to a property through Attach,
 * then changes the source, the tree or the target and compares the resulting values. Failures are
 * read in two places: the binding keeps a reason text, while validation messages are stored with
 * the control and collected by ShownErrors. The handle and any source or parent that must stay
 * alive are held in locals until the last check, so destroying or resetting one is a deliberate
 * step. Fallback 7 and Style values such as 55 are chosen to differ from the source values, so a
 * result tells which path produced it.
 */
#include "BindingTestSupport.h"

#include "tovalin/controls/ValidationState.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace Tovalin::BindingTesting {
namespace {

// The boxed shared pointer, the owning pointer, the type and the raw address describe the same
// object and must agree. The type given is SourceElement itself, not the shared pointer type that
// sits in the box.
DataContextValue ContextHolding(const std::shared_ptr<SourceElement>& source)
{
    return DataContextValue { std::make_shared<ValueBox>(ValueBox::BoxCopy(source)), source, &typeid(SourceElement), source.get() };
}

// Returns the messages in the order of the summary. A control without validation state gives an
// empty vector, the same result as a control whose state has no errors.
std::vector<std::string> ShownErrors(TargetControl& control)
{
    std::vector<std::string> messages;
    if (const ValidationStorage::StatePointer state = ValidationStorage::TryGetState(control)) {
        for (const ValidationResult& result : state->GetSummary().GetResults())
            messages.push_back(result.Message());
    }
    return messages;
}

// Construction

TEST(BindingConstruction, FromAncestorRefusesLevelZero)
{
    // The factory itself refuses the level, before any descriptor or target exists. FAIL leaves
    // the test at once, so the checks below run only when the exception arrived.
    try {
        Binding::FromAncestor(NumberPath(), 0);
        FAIL() << "level 0 was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Binding::FromAncestor level must be at least one.");
    }
    // An accepted level ends up in the cold options. The mode stays unset, which leaves the choice
    // to the default mode given when the binding is built, and both converters pass the number
    // through unchanged.
    IntDescriptor descriptor = Binding::FromAncestor(NumberPath(), 3);
    EXPECT_EQ(descriptor.sourceKind, BindingSourceKind::Ancestor);
    EXPECT_EQ(descriptor.coldOptions->ancestorLevel, 3u);
    EXPECT_FALSE(descriptor.mode.has_value());
    EXPECT_EQ(descriptor.converter(5), 5);
    EXPECT_EQ(descriptor.backConverter(6), 6);
}

// The check runs in the binding's constructor, so no target is needed. TwoWay without a setter and
// OneWayToSource without a back converter are refused with the same message, while the reading
// modes accept a descriptor that lacks both.
TEST(BindingConstruction, SourceWritingModesRequireSetterAndBackConverter)
{
    struct Case {
        BindingMode mode;
        bool setter;
        bool backConverter;
        bool throws;
    };
    const Case cases[] = {
        { BindingMode::TwoWay, true, true, false },
        { BindingMode::TwoWay, false, true, true },
        { BindingMode::OneWayToSource, true, false, true },
        { BindingMode::OneWay, false, false, false },
        { BindingMode::OneTime, false, false, false },
    };
    for (const Case& c : cases) {
        // A new descriptor per case starts with both setter and back converter; the case then
        // removes what it wants missing, so nothing leaks from one row to the next.
        IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Self);
        if (!c.setter)
            descriptor.path.setter = nullptr;
        if (!c.backConverter)
            descriptor.backConverter = nullptr;
        // The descriptor's own mode has to win over the OneWay default passed to the constructor.
        // If the default won, the second and third rows would be accepted.
        descriptor.mode = c.mode;
        if (!c.throws) {
            EXPECT_NO_THROW(IntBinding(descriptor, BindingMode::OneWay)) << static_cast<int>(c.mode);
            continue;
        }
        try {
            IntBinding binding(descriptor, BindingMode::OneWay);
            ADD_FAILURE() << "accepted mode " << static_cast<int>(c.mode);
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "A source-writing binding requires a writable BindingPath and back converter.");
        }
    }
}

// Copying a descriptor shares its cold options, and asking for mutable options separates them
// before the write. Without that separation, renaming the second descriptor's element would also
// rename the first one's.
TEST(BindingConstruction, ColdOptionsAreCopiedOnWrite)
{
    IntDescriptor first = MakeDescriptor(BindingSourceKind::ElementName);
    first.MutableColdOptions().elementName = "PART_First";
    IntDescriptor second = first;
    EXPECT_EQ(second.coldOptions, first.coldOptions);
    second.MutableColdOptions().elementName = "PART_Second";
    EXPECT_EQ(first.coldOptions->elementName, "PART_First");
    EXPECT_EQ(second.coldOptions->elementName, "PART_Second");
}

// A binding that writes to its source is refused at the Style and Template layers. A reading
// binding may sit at Style, and TwoWay is accepted at Local, where both rows show the source's 9.
TEST(BindingConstruction, SourceWritingBindingsAttachOnlyAtTheLocalLayer)
{
    struct Case {
        BindingMode mode;
        ValueSource source;
        bool accepted;
    };
    const Case cases[] = {
        { BindingMode::TwoWay, ValueSource::Style, false },
        { BindingMode::OneWayToSource, ValueSource::Template, false },
        { BindingMode::OneWay, ValueSource::Style, true },
        { BindingMode::TwoWay, ValueSource::Local, true },
    };
    for (const Case& c : cases) {
        // Source and target are made anew for each row, so a value published by an accepted row
        // cannot hide a wrong result in another.
        auto source = MakeSource(9);
        auto target = std::make_shared<TargetControl>();
        IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
        descriptor.mode = c.mode;
        ExpressionHandle handle;
        if (c.accepted) {
            Attach(*target, TargetControl::ValueProperty(), descriptor, handle, c.source);
            EXPECT_EQ(target->Value(), c.mode == BindingMode::OneWayToSource ? 0 : 9);
            continue;
        }
        try {
            Attach(*target, TargetControl::ValueProperty(), descriptor, handle, c.source);
            ADD_FAILURE() << "attached mode " << static_cast<int>(c.mode);
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Source-writing bindings are only supported at the Local value layer.");
        }
        // A refused attach must leave no trace: the handle stays unattached and the property keeps
        // its default 0 instead of the source's 9.
        EXPECT_FALSE(handle.IsAttached());
        EXPECT_EQ(target->Value(), 0);
    }
}

// Sources

TEST(BindingAncestor, CountsObjectsOfTheSourceTypeAboveTheTarget)
{
    struct Case {
        std::uint64_t level;
        int expected;
    };
    // outer(30) > middle (another type) > inner(20) > target(10): the target is
    // of the source type itself and must never count.
    const Case cases[] = { { 1, 20 }, { 2, 30 }, { 3, 7 } };
    // Level 1 finds inner and reads 20. Level 2 passes over middle, which is of another type, and
    // reads 30 from outer. Level 3 runs out of matching ancestors and shows the fallback 7.
    for (const Case& c : cases) {
        auto outer = MakeSource(30);
        auto middle = std::make_shared<OtherElement>();
        auto inner = MakeSource(20);
        auto target = MakeSource(10);
        outer->AddLogicalChild(middle);
        middle->AddLogicalChild(inner);
        inner->AddLogicalChild(target);

        IntDescriptor descriptor = Binding::FromAncestor(NumberPath(), c.level);
        descriptor.fallbackValue = 7;
        ExpressionHandle handle;
        // The target is a SourceElement too, so its own Number property is bound. Counting the
        // target itself would give 10 at level 1.
        auto binding = Attach(*target, SourceElement::NumberProperty(), descriptor, handle);
        EXPECT_EQ(target->Number(), c.expected) << "level " << c.level;
        // The reason must be empty exactly when the level was found, so of the three rows only
        // level 3 may report one.
        EXPECT_EQ(binding->GetLastFailureReason().empty(), c.level != 3);
    }
}

// Moves a subtree twice without attaching again. The target itself never changes its direct
// parent; the changes happen one and then two links further up, so watching just the target's own
// parent would miss them.
TEST(BindingAncestor, ReparentingTheChainResolvesAgainAndFollowsTheNewChain)
{
    auto first = MakeSource(30);
    auto second = MakeSource(40);
    auto bridge = std::make_shared<OtherElement>();
    auto middle = std::make_shared<OtherElement>();
    auto target = std::make_shared<TargetControl>();
    first->AddLogicalChild(middle);
    middle->AddLogicalChild(target);
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), Binding::FromAncestor(NumberPath(), 1), handle);
    ASSERT_EQ(target->Value(), 30);

    // The local pointer keeps middle and the target below it alive while they are out of the tree.
    // Under bridge there is no SourceElement above the target, and with no fallback set the
    // property returns to its default 0.
    first->RemoveLogicalChild(middle.get());
    bridge->AddLogicalChild(middle);
    EXPECT_EQ(target->Value(), 0);
    // The bridge joined the chain only now: its move is seen because the
    // binding follows the new chain.
    second->AddLogicalChild(bridge);
    EXPECT_EQ(target->Value(), 40);
    // Changes of the new ancestor arrive, and a later change of the former one must not alter the
    // target.
    second->SetNumber(45);
    EXPECT_EQ(target->Value(), 45);
    first->SetNumber(31);
    EXPECT_EQ(target->Value(), 45);
}

// The context is set on the parent, so the target has to find it through the tree. Three stages
// follow: no context, a context of the right type, and one of the wrong type.
TEST(BindingDataContext, TakesTheSourceFromASharedPointerOfTheSourceType)
{
    auto parent = std::make_shared<LogicalObject>();
    auto target = std::make_shared<TargetControl>();
    parent->AddLogicalChild(target);
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::DataContext);
    descriptor.fallbackValue = 7;
    ExpressionHandle handle;
    auto binding = Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
    // A missing source at attach is no error for the caller: attaching succeeds, the fallback
    // shows and the reason is kept on the binding.
    EXPECT_EQ(target->Value(), 7);
    EXPECT_EQ(binding->GetLastFailureReason(), "Binding source is unavailable or has the wrong type.");

    auto source = MakeSource(5);
    // Setting the context later resolves the source without a new attach, and from then on changes
    // of that source are followed.
    parent->SetDataContext(ContextHolding(source));
    EXPECT_EQ(target->Value(), 5);
    source->SetNumber(6);
    EXPECT_EQ(target->Value(), 6);

    // This context is valid and not null, but its type is std::string. The binding must compare
    // types and fall back to 7 instead of treating the address as a SourceElement.
    auto text = std::make_shared<std::string>("not a source");
    parent->SetDataContext(DataContextValue { std::make_shared<ValueBox>(ValueBox::BoxCopy(text)), text, &typeid(std::string), text.get() });
    EXPECT_EQ(target->Value(), 7);
    // The element that was the context before must no longer reach the target, so 8 does not
    // appear.
    source->SetNumber(8);
    EXPECT_EQ(target->Value(), 7);
}

// Changing the templated parent after the attach resolves the source again. SetTemplatedParent
// takes a raw pointer, so both parents are held in locals for the length of the test; a null
// parent means no source and shows the fallback 7.
TEST(BindingNamedSources, TemplatedParentIsFollowed)
{
    auto first = MakeSource(12);
    auto second = MakeSource(13);
    auto target = std::make_shared<TargetControl>();
    target->SetTemplatedParent(first.get());
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::TemplatedParent);
    descriptor.fallbackValue = 7;
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
    EXPECT_EQ(target->Value(), 12);

    target->SetTemplatedParent(second.get());
    EXPECT_EQ(target->Value(), 13);
    second->SetNumber(14);
    EXPECT_EQ(target->Value(), 14);
    target->SetTemplatedParent(nullptr);
    EXPECT_EQ(target->Value(), 7);
}

TEST(BindingNamedSources, ElementNameLooksInTheTemplateThatCreatedTheTarget)
{
    // Both controls have a part with the same name but different numbers, 21 and 22, so the value
    // shown reveals which template was searched.
    auto templated = std::make_shared<TargetControl>();
    templated->parts["PART_Source"] = MakeSource(21);
    auto target = std::make_shared<TargetControl>();
    target->parts["PART_Source"] = MakeSource(22);
    auto otherTemplate = std::make_shared<TargetControl>();

    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::ElementName);
    descriptor.MutableColdOptions().elementName = "PART_Source";
    descriptor.fallbackValue = 7;
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
    // Outside any template, a templated control looks in its own template.
    EXPECT_EQ(target->Value(), 22);

    target->SetTemplatedParent(templated.get());
    EXPECT_EQ(target->Value(), 21);
    // This template has no part of that name. The lookup ends there and gives the fallback 7; it
    // does not go on to the target's own part, which would show 22.
    target->SetTemplatedParent(otherTemplate.get());
    EXPECT_EQ(target->Value(), 7);
}

TEST(BindingExplicitSource, WeakSourceFailsOnceItIsGone)
{
    auto source = MakeSource(3);
    auto target = std::make_shared<TargetControl>();
    // The strong source is null and the weak one is given instead, so the descriptor does not keep
    // the element alive.
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, nullptr, source);
    descriptor.fallbackValue = 7;
    descriptor.mode = BindingMode::TwoWay;
    ExpressionHandle handle;
    auto binding = Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
    EXPECT_EQ(target->Value(), 3);

    // Nothing announces that the element is gone. The binding finds out when it next needs the
    // source, here when the changed target value has to be written back in TwoWay mode.
    source.reset();
    target->SetCurrentValue(TargetControl::ValueProperty(), ValueBox::Box(4));
    EXPECT_EQ(binding->GetLastFailureReason(), "Binding source is no longer available.");
}

// Modes and triggers

TEST(BindingModes, OneTimeReadsOnceAndOneWayFollows)
{
    struct Case {
        BindingMode mode;
        int afterSourceChange;
    };
    const Case cases[] = { { BindingMode::OneWay, 2 }, { BindingMode::OneTime, 1 }, { BindingMode::TwoWay, 2 } };
    // The read at attach gives 1 in all three modes. After the source moves to 2, OneTime still
    // shows 1 while the other two show 2.
    for (const Case& c : cases) {
        auto source = MakeSource(1);
        auto target = std::make_shared<TargetControl>();
        IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
        descriptor.mode = c.mode;
        ExpressionHandle handle;
        Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
        EXPECT_EQ(target->Value(), 1);
        source->SetNumber(2);
        EXPECT_EQ(target->Value(), c.afterSourceChange) << static_cast<int>(c.mode);
    }
}

// An attach that finds no source does not use up the single read. The first context supplies 5 and
// ends the waiting, so the second context with 6 is ignored.
TEST(BindingModes, OneTimeWaitsForItsFirstSourceThenStopsFollowing)
{
    auto parent = std::make_shared<LogicalObject>();
    auto target = std::make_shared<TargetControl>();
    parent->AddLogicalChild(target);
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::DataContext);
    descriptor.mode = BindingMode::OneTime;
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
    EXPECT_EQ(target->Value(), 0);

    parent->SetDataContext(ContextHolding(MakeSource(5)));
    EXPECT_EQ(target->Value(), 5);
    parent->SetDataContext(ContextHolding(MakeSource(6)));
    EXPECT_EQ(target->Value(), 5);
}

// The descriptor leaves its mode unset, so TwoWay comes from the default passed as the last
// argument of Attach. The second write reaches the source as well, which shows that setting the
// current value leaves the binding attached.
TEST(BindingModes, TwoWayWritesTheTargetsValueAndShowsWhatTheSourceKept)
{
    auto source = MakeSource(1);
    auto target = std::make_shared<TargetControl>();
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), descriptor, handle, ValueSource::Local, BindingMode::TwoWay);

    target->SetCurrentValue(TargetControl::ValueProperty(), ValueBox::Box(42));
    EXPECT_EQ(source->Number(), 42);
    EXPECT_EQ(target->Value(), 42);

    // The source keeps at most 100: the target follows the source.
    target->SetCurrentValue(TargetControl::ValueProperty(), ValueBox::Box(150));
    EXPECT_EQ(source->Number(), 100);
    EXPECT_EQ(target->Value(), 100);
}

// The path has no subscribe function, so no notification can tell the target about the corrected
// value. The 100 can only appear if the binding reads the source again after its own write.
TEST(BindingModes, TwoWayReadsBackASourceThatDoesNotNotify)
{
    // Getter and setter share this number and ignore the element they are given. Writing 150
    // stores min(150, 100), which is 100.
    auto stored = std::make_shared<int>(1);
    BindingPath<SourceElement, int> path;
    path.getter = [stored](SourceElement&) { return *stored; };
    path.setter = [stored](SourceElement&, const int& value) { *stored = std::min(value, 100); };
    // The element exists because the binding needs a source of that type; its own number plays no
    // part.
    IntDescriptor descriptor(BindingSourceKind::Source, path, MakeSource(0), {}, [](const int& value) { return value; },
        [](const int& value) { return value; });
    descriptor.mode = BindingMode::TwoWay;
    auto target = std::make_shared<TargetControl>();
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), descriptor, handle);

    target->SetCurrentValue(TargetControl::ValueProperty(), ValueBox::Box(150));
    EXPECT_EQ(*stored, 100);
    EXPECT_EQ(target->Value(), 100);
}

TEST(BindingModes, TwoWayWritesOnlyChangesOfItsOwnValue)
{
    // The source value is rejected by the target, so the Style layer shows.
    auto source = MakeSource(TargetControl::RejectedValue);
    auto target = std::make_shared<TargetControl>();
    // The Style value is set before the attach, so there is something to show when the Local layer
    // gets no valid value.
    target->SetValue(TargetControl::ValueProperty(), ValueBox::Box(55), ValueSource::Style, ValueKind::Constant, {});
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
    descriptor.mode = BindingMode::TwoWay;
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
    ASSERT_EQ(target->Value(), 55);

    // The visible value goes from 55 to 56, but the change belongs to the Style layer and not to
    // the binding's Local value. Reacting to any visible change would overwrite the source with
    // 56.
    target->SetValue(TargetControl::ValueProperty(), ValueBox::Box(56), ValueSource::Style, ValueKind::Constant, {});
    EXPECT_EQ(target->Value(), 56);
    EXPECT_EQ(source->Number(), TargetControl::RejectedValue);
}

// In this mode the binding supplies no value of its own, so the Style layer stays visible. That
// visible value is what gets written: 12 at attach, then 13 when the style changes.
TEST(BindingModes, OneWayToSourceWritesWithoutPublishing)
{
    auto source = MakeSource(1);
    auto target = std::make_shared<TargetControl>();
    target->SetValue(TargetControl::ValueProperty(), ValueBox::Box(12), ValueSource::Style, ValueKind::Constant, {});
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
    descriptor.mode = BindingMode::OneWayToSource;
    ExpressionHandle handle;
    auto binding = Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
    EXPECT_FALSE(binding->ProvidesValue());
    EXPECT_EQ(source->Number(), 12);

    target->SetValue(TargetControl::ValueProperty(), ValueBox::Box(13), ValueSource::Style, ValueKind::Constant, {});
    EXPECT_EQ(source->Number(), 13);
    // A change of the source must not come back to the target, which keeps 13.
    source->SetNumber(50);
    EXPECT_EQ(target->Value(), 13);
}

TEST(BindingModes, TriggerDecidesWhenTheSourceIsWritten)
{
    struct Case {
        UpdateSourceTrigger trigger;
        int afterChange;
        int afterLostFocus;
        int afterUpdateSource;
    };
    const Case cases[] = {
        { UpdateSourceTrigger::PropertyChanged, 44, 44, 44 },
        { UpdateSourceTrigger::LostFocus, 1, 44, 44 },
        { UpdateSourceTrigger::Explicit, 1, 1, 44 },
    };
    // The three numbers of a row are the source's value after successive steps on the same
    // binding, where 1 means not written yet. With LostFocus, for example, the change to 44 leaves
    // 1, losing focus writes 44, and the explicit update keeps it.
    for (const Case& c : cases) {
        auto source = MakeSource(1);
        auto target = std::make_shared<TargetControl>();
        IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
        descriptor.mode = BindingMode::TwoWay;
        descriptor.updateSourceTrigger = c.trigger;
        ExpressionHandle handle;
        auto binding = Attach(*target, TargetControl::ValueProperty(), descriptor, handle);

        target->SetCurrentValue(TargetControl::ValueProperty(), ValueBox::Box(44));
        EXPECT_EQ(source->Number(), c.afterChange) << static_cast<int>(c.trigger);
        target->LoseFocus();
        EXPECT_EQ(source->Number(), c.afterLostFocus) << static_cast<int>(c.trigger);
        // The explicit update works with any of the three triggers and returns true even when an
        // earlier step already wrote the same value.
        EXPECT_TRUE(binding->UpdateSource());
        EXPECT_EQ(source->Number(), c.afterUpdateSource) << static_cast<int>(c.trigger);
    }
}

// Neither the descriptor nor the call to Attach names a mode here, which leaves a reading binding.
// The return value false tells the caller that nothing was written, and the source keeps 1
// although the target was set to 44.
TEST(BindingModes, UpdateSourceDoesNothingForReadingModes)
{
    auto source = MakeSource(1);
    auto target = std::make_shared<TargetControl>();
    ExpressionHandle handle;
    auto binding = Attach(*target, TargetControl::ValueProperty(), MakeDescriptor(BindingSourceKind::Source, source), handle);
    target->SetCurrentValue(TargetControl::ValueProperty(), ValueBox::Box(44));
    EXPECT_FALSE(binding->UpdateSource());
    EXPECT_EQ(source->Number(), 1);
}

// Background source changes

// A source value that a worker thread changes: reads happen on the owner thread.
struct Feed {
    // Atomic because the worker stores the value while the getter may load it on another thread;
    // the second counter records how often the getter ran.
    std::atomic<int> value { 0 };
    std::atomic<int> reads { 0 };
    Signal<> changed;
};

// The lambdas hold the feed by shared pointer, so it lives as long as the path or a copy of it. No
// setter is given, which limits the path to reading modes.
BindingPath<SourceElement, int> FeedPath(const std::shared_ptr<Feed>& feed)
{
    BindingPath<SourceElement, int> path;
    path.getter = [feed](SourceElement&) {
        feed->reads.fetch_add(1);
        return feed->value.load();
    };
    // The callback goes to the signal unchanged, so it runs on the thread that emits. Moving the
    // work to the owner thread is left to the binding.
    path.subscribe = [feed](SourceElement&, BindingPath<SourceElement, int>::ChangeCallback callback) {
        return feed->changed.Connect(std::move(callback));
    };
    return path;
}

TEST(BindingBackground, WorkerChangesAreAppliedOnTheOwnerThreadInOneRefresh)
{
    Dispatcher dispatcher;
    auto feed = std::make_shared<Feed>();
    auto source = MakeSource(0);
    auto target = std::make_shared<TargetControl>();
    // The dispatcher gives the binding a queue through which a notification from another thread
    // can reach the owner thread.
    target->SetDispatcher(dispatcher);
    IntDescriptor descriptor(BindingSourceKind::Source, FeedPath(feed), source, {}, [](const int& value) { return value; }, nullptr);
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
    // Counted after the attach, so the test does not depend on how many reads the attach itself
    // takes.
    const int readsAfterAttach = feed->reads.load();

    std::thread worker([&feed] {
        for (int value = 1; value <= 5; ++value) {
            feed->value.store(value);
            feed->changed.Emit();
        }
    });
    // After the join the five notifications have been sent, but the queue has not been processed
    // yet. The target must still show 0 and the getter must not have run on the worker.
    worker.join();
    EXPECT_EQ(target->Value(), 0);
    EXPECT_EQ(feed->reads.load(), readsAfterAttach);

    // The five notifications are served by one refresh, which reads the latest value 5. The read
    // count therefore grows by one and not by five.
    dispatcher.ProcessQueue();
    EXPECT_EQ(target->Value(), 5);
    EXPECT_EQ(feed->reads.load(), readsAfterAttach + 1);
}

// Without a dispatcher there is no queue to pass the update to, so the exception leaves through
// Emit on the thread that made the change.
TEST(BindingBackground, WorkerChangeWithoutDispatcherThrowsToTheNotifyingThread)
{
    auto feed = std::make_shared<Feed>();
    auto target = std::make_shared<TargetControl>();
    IntDescriptor descriptor(BindingSourceKind::Source, FeedPath(feed), MakeSource(0), {}, [](const int& value) { return value; }, nullptr);
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), descriptor, handle);

    std::string message;
    // The exception has to be caught inside the thread function, since one that escapes it ends
    // the process. The message can be read after the join without a lock.
    std::thread worker([&] {
        try {
            feed->changed.Emit();
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    });
    worker.join();
    EXPECT_EQ(message, "A background expression update requires the target to belong to a Dispatcher-backed tree.");
}

// Values, failures and validation

TEST(BindingValues, NullSourceValueShowsTargetNullValueWithoutConverting)
{
    // The outer pointer is valid and the inner one is null, so the getter succeeds and returns a
    // null value. That is a different case from a missing source.
    auto text = std::make_shared<std::shared_ptr<std::string>>();
    int conversions = 0;
    BindingPath<SourceElement, std::shared_ptr<std::string>> path;
    path.getter = [text](SourceElement&) { return *text; };
    // The source kind is Self, so the target must be a SourceElement. The converter dereferences
    // its argument, so a null value has to be caught before the conversion; the counter proves
    // that it never ran.
    BindingDescriptor<SourceElement, std::shared_ptr<std::string>, int> descriptor(BindingSourceKind::Self, path, nullptr, {},
        [&conversions](const std::shared_ptr<std::string>& value) {
            ++conversions;
            return static_cast<int>(value->size());
        },
        nullptr);
    descriptor.targetNullValue = -7;
    auto target = MakeSource(1);
    ExpressionHandle handle;
    Attach(*target, SourceElement::NumberProperty(), descriptor, handle);
    EXPECT_EQ(target->Number(), -7);
    EXPECT_EQ(conversions, 0);
}

// A rejected value and a getter that throws lead to the same steps: try the fallback, and if there
// is none or it is rejected too, leave the property unset so that the Style layer shows through.
// In the second row a rejected fallback thus gives 55, and the reason remains the property
// validation message.
TEST(BindingValues, FailuresFallBackAndReportTheirReason)
{
    enum class Getter { Value, Throws, ThrowsUnknown };
    struct Case {
        const char* name;
        Getter getter;
        int sourceValue;
        std::optional<int> fallback;
        int expected;
        const char* reason;
    };
    // The target's Style layer holds 55; "unset" shows it.
    const Case cases[] = {
        { "rejected by the property", Getter::Value, TargetControl::RejectedValue, 7, 7,
            "Binding target value failed property validation." },
        { "rejected fallback unsets", Getter::Value, TargetControl::RejectedValue, TargetControl::RejectedValue, 55,
            "Binding target value failed property validation." },
        { "getter throws", Getter::Throws, 1, 7, 7, "getter broke" },
        { "getter throws unknown", Getter::ThrowsUnknown, 1, std::nullopt, 55, "Binding getter failed with an unknown error." },
    };
    for (const Case& c : cases) {
        auto source = MakeSource(c.sourceValue);
        auto target = std::make_shared<TargetControl>();
        target->SetValue(TargetControl::ValueProperty(), ValueBox::Box(55), ValueSource::Style, ValueKind::Constant, {});
        IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
        const Getter getter = c.getter;
        descriptor.path.getter = [getter](SourceElement& element) -> int {
            if (getter == Getter::Throws)
                throw std::runtime_error("getter broke");
            // An int carries no message text, so the binding has to report a general reason in
            // place of what().
            if (getter == Getter::ThrowsUnknown)
                throw 5;
            return element.Number();
        };
        descriptor.fallbackValue = c.fallback;
        // This text replaces the detailed reason in what the control shows. The binding still
        // keeps the detailed one, so the two are checked separately.
        descriptor.MutableColdOptions().errorMessage = "Bad value";
        ExpressionHandle handle;
        auto binding = Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
        EXPECT_EQ(target->Value(), c.expected) << c.name;
        EXPECT_EQ(binding->GetLastFailureReason(), c.reason) << c.name;
        EXPECT_EQ(ShownErrors(*target), std::vector<std::string> { "Bad value" }) << c.name;
    }
}

// On the way to the target a validation error informs but does not block: 60 is above the limit of
// 50 and is still published along with its message. The valid 10 then clears the error.
TEST(BindingValidation, TargetDirectionShowsTheErrorAndStillPublishes)
{
    auto source = MakeSource(60);
    auto target = std::make_shared<TargetControl>();
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
    descriptor.MutableColdOptions().validator = [](const int& value) {
        return value > 50 ? ValidationResult::Error("Too big") : ValidationResult();
    };
    ExpressionHandle handle;
    Attach(*target, TargetControl::ValueProperty(), descriptor, handle);
    EXPECT_EQ(target->Value(), 60);
    EXPECT_EQ(ShownErrors(*target), std::vector<std::string> { "Too big" });

    source->SetNumber(10);
    EXPECT_EQ(target->Value(), 10);
    EXPECT_TRUE(ShownErrors(*target).empty());
}

// On the way to the source an error does block. The initial 10 is valid, so the errors seen later
// come from the writes.
TEST(BindingValidation, SourceDirectionErrorPreventsTheWrite)
{
    auto source = MakeSource(10);
    auto target = std::make_shared<TargetControl>();
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
    descriptor.mode = BindingMode::TwoWay;
    descriptor.MutableColdOptions().validator = [](const int& value) {
        if (value == 99)
            throw std::runtime_error("validator broke");
        return value > 50 ? ValidationResult::Error("Too big") : ValidationResult();
    };
    ExpressionHandle handle;
    auto binding = Attach(*target, TargetControl::ValueProperty(), descriptor, handle);

    target->SetCurrentValue(TargetControl::ValueProperty(), ValueBox::Box(70));
    EXPECT_EQ(source->Number(), 10);
    EXPECT_EQ(ShownErrors(*target), std::vector<std::string> { "Too big" });

    // The validator tests for 99 before the limit, so this value throws instead of returning an
    // error. The exception stops the write like a failed validation, and its text becomes the
    // failure reason.
    target->SetCurrentValue(TargetControl::ValueProperty(), ValueBox::Box(99));
    EXPECT_EQ(source->Number(), 10);
    EXPECT_EQ(binding->GetLastFailureReason(), "validator broke");

    // One valid write is enough to recover: the source takes 20 and the earlier error disappears
    // without a new attach.
    target->SetCurrentValue(TargetControl::ValueProperty(), ValueBox::Box(20));
    EXPECT_EQ(source->Number(), 20);
    EXPECT_TRUE(ShownErrors(*target).empty());
}

// The validator refuses any value, yet a plain LogicalObject has no control to show the message
// on. The binding must cope with that and still publish 60.
TEST(BindingValidation, ErrorsOnTargetsThatAreNoControlsAreNotShown)
{
    auto source = MakeSource(60);
    auto target = std::make_shared<LogicalObject>();
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
    descriptor.MutableColdOptions().validator = [](const int&) { return ValidationResult::Error("Too big"); };
    ExpressionHandle handle;
    Attach(*target, PlainValueProperty(), descriptor, handle);
    EXPECT_EQ(target->GetValue<int>(PlainValueProperty()), 60);
}

TEST(BindingLifetime, DetachWithdrawsTheErrorAndReleasesTheStrongSource)
{
    auto source = MakeSource(60);
    std::weak_ptr<SourceElement> watched = source;
    auto target = std::make_shared<TargetControl>();
    // The source is moved into the descriptor, and the descriptor is later moved into Attach, so
    // the test keeps no strong reference that would hold the element alive.
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, std::move(source));
    descriptor.MutableColdOptions().validator = [](const int&) { return ValidationResult::Error("Too big"); };
    ExpressionHandle handle;
    auto binding = Attach(*target, TargetControl::ValueProperty(), std::move(descriptor), handle);
    ASSERT_EQ(ShownErrors(*target).size(), 1u);

    // The binding is still held by its local pointer here, so the weak pointer can expire only if
    // detaching itself lets go of the source. Detaching also removes the published 60, which
    // brings back the default 0.
    handle.Detach();
    EXPECT_TRUE(ShownErrors(*target).empty());
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(target->Value(), 0);
}

// Passing means finishing without a crash, as there are no value checks. An error is still
// registered when the control goes away, so the later Detach has to withdraw it from a control
// that no longer exists.
TEST(BindingLifetime, RegistrationOutlivingItsControlIsHarmless)
{
    auto source = MakeSource(60);
    auto target = std::make_shared<TargetControl>();
    IntDescriptor descriptor = MakeDescriptor(BindingSourceKind::Source, source);
    descriptor.MutableColdOptions().validator = [](const int&) { return ValidationResult::Error("Too big"); };
    ExpressionHandle handle;
    auto binding = Attach(*target, TargetControl::ValueProperty(), std::move(descriptor), handle);
    target.reset();
    binding->Detach();
    // Notifies after both the control is gone and the binding is detached; the change must not
    // reach either of them.
    source->SetNumber(61);
}

} // namespace
} // namespace Tovalin::BindingTesting
