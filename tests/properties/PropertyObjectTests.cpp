/*
 * Checks how a property object resolves, coerces, validates and announces its values. Writes enter
 * by source, kind and key; the winning layer is then coerced on reading, and changes go out
 * through virtual hooks and signals that the fixture records as Change entries. Further tests
 * cover the rules for read-only properties, undefined arguments, threads and direct properties.
 * The lifetime tests run each kind of write against each callback, with the callback releasing the
 * object in the middle of the write. Two properties whose coercions read each other are registered
 * here to provoke re-entry.
 */
#include "tests/properties/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace EngineTesting;

namespace {

// The subscription is declared last because its callback writes to changes. It is therefore
// destroyed first, before the vector and the node.
struct PropertyObjectTest : ::testing::Test {
    Node node;
    std::vector<Change> changes;
    Subscription subscription = node.SubscribePropertyChanged(
        [this](const PropertyChangedEventArgs& args) { changes.push_back(ChangeOf(args)); });
};

// Only the tier is named, so the rest of the key keeps its default values and two keys of equal
// tier compare as equal.
PropertyStore::PrecedenceKey KeyWithTier(std::uint32_t tier) { return { .Tier = tier }; }

// Each of the object's own callbacks that a write runs, made to call release.
struct ReleasingHook {
    const char* name;
    // A plain function pointer suffices because the installers capture nothing; all they need
    // comes in as arguments. The caller owns the subscription, so a signal handler stays connected
    // for the whole write.
    void (*install)(Node& node, const std::function<void()>& release, Subscription& subscription);
};

const ReleasingHook kReleasingHooks[] = {
    { "OnPropertyChanged", [](Node& node, const std::function<void()>& release, Subscription&) {
         // The handler copies release instead of referring to it. Callers pass a temporary
         // function object, which is gone by the time the write calls the handler.
         node.onChanged = [release](const PropertyChangedEventArgs&) { release(); };
     } },
    { "property-changed signal", [](Node& node, const std::function<void()>& release, Subscription& subscription) {
         subscription = node.SubscribePropertyChanged([release](const PropertyChangedEventArgs&) { release(); });
     } },
    { "base-value signal", [](Node& node, const std::function<void()>& release, Subscription& subscription) {
         subscription = node.SubscribeBaseValueChanged([release](const Internal::BaseValueChangedEventArgs&) { release(); });
     } },
    { "ValidatePropertyChange", [](Node& node, const std::function<void()>& release, Subscription&) {
         // Validation belongs to the prepared route of a commit, so the installer opts every
         // property into that route before setting the hook.
         node.requiresPrepared = [](const PropertyBase&) { return true; };
         node.validate = [release](const PropertyChangedEventArgs&) { release(); };
     } },
    { "PrepareEffectiveValueChange", [](Node& node, const std::function<void()>& release, Subscription&) {
         node.requiresPrepared = [](const PropertyBase&) { return true; };
         node.prepare = [release](const PropertyChangedEventArgs&) {
             // The object is released first and an empty result is returned afterwards, so the
             // commit has to carry on after the hook without a prepared change.
             release();
             return std::unique_ptr<PropertyObject::PreparedEffectiveValueChange>();
         };
     } },
};

// Reading goes through GetValue and therefore through coercion. Called from a coercer, this starts
// the coercion of the other property, which is how the loop between the two below comes about.
int Read(const PropertyObject& object, const StyledProperty<int>& property)
{
    return object.GetValue(property).value.Unbox<int>();
}

// Coercions that read each other: Capped reads Limit once its value passes
// 10, Limit always reads Capped.
const StyledProperty<int>& Limit();
// The function-local static registers the property once, on first use. Because the coercer calls
// Limit() only when it runs with a value above 10, neither registration needs the other to be
// finished first.
const StyledProperty<int>& Capped()
{
    static const auto* property = StyledProperty<int>::Register<Node>("EngineMutualCapped",
        StyledPropertyMetadata<int>(0).SetCoercer([](const PropertyObject& object, int value) {
            return value > 10 ? std::min(value, Read(object, Limit())) : value;
        }));
    return *property;
}
// With a Capped value of 8, a stored 200 is coerced to 108, the smaller of 200 and 8 + 100.
const StyledProperty<int>& Limit()
{
    static const auto* property = StyledProperty<int>::Register<Node>("EngineMutualLimit",
        StyledPropertyMetadata<int>(0).SetCoercer(
            [](const PropertyObject& object, int value) { return std::min(value, Read(object, Capped()) + 100); }));
    return *property;
}

} // namespace

TEST_F(PropertyObjectTest, UnsetPropertyReadsTheDefaultForItsType)
{
    const EffectiveValue value = node.GetValue(*Properties::Width());
    EXPECT_EQ(value.value.Unbox<double>(), 0.0);
    EXPECT_EQ(value.source, ValueSource::Default);
    EXPECT_EQ(value.kind, ValueKind::Default);
    // A default does not come from a stored entry, and entry number 0 says so.
    EXPECT_EQ(value.entry, 0u);
    EXPECT_FALSE(node.HasLocalValue(*Properties::Width()));
}

TEST_F(PropertyObjectTest, HigherSourceWinsWhateverTheKeyAndEqualKeysResolveToTheLatestWrite)
{
    const auto& width = *Properties::Width();
    // The two tiers differ on purpose: the source is compared before the key, so Local shows 5.0
    // whatever the tiers say.
    node.SetValue(width, Box(5.0), ValueSource::Local, ValueKind::Constant, KeyWithTier(9));
    node.SetValue(width, Box(7.0), ValueSource::Style, ValueKind::Default, KeyWithTier(0));
    EXPECT_EQ(ValueOf(node, width), 5.0);
    EXPECT_EQ(node.GetValue(width).source, ValueSource::Local);

    node.ClearValue(width, ValueSource::Local);
    const EffectiveValue style = node.GetValue(width);
    EXPECT_EQ(style.value.Unbox<double>(), 7.0);
    EXPECT_EQ(style.kind, ValueKind::Style); // kind 0 resolves to the source's default kind

    // Source and key are the same from here on, so only the order of the writes decides. 8.0
    // replaces 7.0, and then 7.5 replaces 8.0 although it is smaller and of another kind.
    node.SetValue(width, Box(8.0), ValueSource::Style, ValueKind::Binding, KeyWithTier(0));
    EXPECT_EQ(ValueOf(node, width), 8.0);
    node.SetValue(width, Box(7.5), ValueSource::Style, ValueKind::Style, KeyWithTier(0));
    EXPECT_EQ(ValueOf(node, width), 7.5);
    EXPECT_EQ(node.GetValueKind(width), ValueKind::Style);
}

TEST_F(PropertyObjectTest, AnimationShowsOverLocalAndBaseValueLiesBeneathIt)
{
    const auto& width = *Properties::Width();
    SetLocal(node, width, Box(3.0));
    node.SetValue(width, Box(9.0), ValueSource::Animation, ValueKind::Default, {});
    EXPECT_EQ(ValueOf(node, width), 9.0);
    // The base value leaves the animation out: 9.0 is showing, but 3.0 lies beneath it.
    EXPECT_EQ(node.GetBaseValue(width).value.Unbox<double>(), 3.0);
    node.ClearSourceValue(width, ValueSource::Animation);
    EXPECT_EQ(ValueOf(node, width), 3.0);
    // The last record carries Animation as its source, although the 3 it changes to comes from
    // Local. It names the layer that was cleared, not the one that shows afterwards.
    EXPECT_EQ(changes, (std::vector<Change> { { &width, 0, 3, ValueSource::Local }, { &width, 3, 9, ValueSource::Animation },
                           { &width, 9, 3, ValueSource::Animation } }));
}

TEST_F(PropertyObjectTest, EqualWriteNotifiesOnlyWhenItDropsACurrentValue)
{
    const auto& width = *Properties::Width();
    SetLocal(node, width, Box(4.0));
    // The second write stores an equal value with nothing lying over it, so the count of changes
    // stays at one.
    SetLocal(node, width, Box(4.0));
    EXPECT_EQ(changes.size(), 1u);

    node.SetCurrentValue(width, Box(6.0));
    EXPECT_EQ(ValueOf(node, width), 6.0);
    EXPECT_TRUE(node.GetValue(width).overridden);
    // The write equals the stored Local value, but it also drops the current value of 6.0. What
    // shows changes from 6 to 4, so this time there is a notification.
    SetLocal(node, width, Box(4.0));
    EXPECT_EQ(ValueOf(node, width), 4.0);
    EXPECT_EQ(changes.back(), (Change { &width, 6, 4, ValueSource::Local }));
}

TEST_F(PropertyObjectTest, CurrentValueKeepsTheLayerItLiesOverUntilThatLayerIsOvertaken)
{
    const auto& width = *Properties::Width();
    node.SetValue(width, Box(2.0), ValueSource::Style, ValueKind::Default, {});
    node.SetCurrentValue(width, Box(5.0));
    EffectiveValue value = node.GetValue(width);
    EXPECT_EQ(value.value.Unbox<double>(), 5.0);
    // The current value takes over the source of the layer beneath it instead of becoming a Local
    // value of its own.
    EXPECT_EQ(value.source, ValueSource::Style);

    // Local overtakes Style and so ends the current value that lay over Style. Clearing Local then
    // uncovers the plain 2.0, not 5.0.
    SetLocal(node, width, Box(1.0));
    node.ClearValue(width, ValueSource::Local);
    value = node.GetValue(width);
    EXPECT_EQ(value.value.Unbox<double>(), 2.0); // the Local write dropped the current value
    EXPECT_FALSE(value.overridden);
}

TEST_F(PropertyObjectTest, CoercionRunsOnEveryReadAndDependentsAreNotifiedWhenTheirCoercedValueChanges)
{
    const auto& clamped = *Properties::Clamped();
    const auto& maximum = *Properties::Maximum();
    SetLocal(node, clamped, Box(50));
    // Lowering the maximum makes clamped read 10 without a write to clamped. The stored 50 is
    // kept, which is why it comes back once the maximum allows it.
    SetLocal(node, maximum, Box(10));
    EffectiveValue value = node.GetValue(clamped);
    EXPECT_EQ(value.value.Unbox<int>(), 10);
    EXPECT_EQ(value.uncoercedValue.Unbox<int>(), 50); // stored values are never coerced in place

    SetLocal(node, maximum, Box(70));
    EXPECT_EQ(ValueOf(node, clamped), 50);
    SetLocal(node, maximum, Box(80)); // clamped stays 50: not notified
    // Each change of maximum comes before the change it causes in clamped. The last write adds a
    // single record, as 50 fits under both 70 and 80.
    EXPECT_EQ(changes, (std::vector<Change> { { &clamped, 0, 50, ValueSource::Local }, { &maximum, 100, 10, ValueSource::Local },
                           { &clamped, 50, 10, ValueSource::Local }, { &maximum, 10, 70, ValueSource::Local },
                           { &clamped, 10, 50, ValueSource::Local }, { &maximum, 70, 80, ValueSource::Local } }));
}

TEST_F(PropertyObjectTest, CoercionsThatReadEachOtherFailClearlyAndLeaveBothValues)
{
    constexpr const char* kReentered =
        "A coercion callback cannot read the property it is coercing, directly or through another coercion.";
    // Both start values avoid the loop: 5 is not above 10, so Capped does not read Limit, and
    // Limit becomes the smaller of 3 and 5 + 100.
    SetLocal(node, Capped(), Box(5));
    SetLocal(node, Limit(), Box(3));
    changes.clear();

    // The old value reads nothing else; the new one closes the loop when the commit coerces it.
    EXPECT_EQ(ExceptionMessageOf([&] { SetLocal(node, Capped(), Box(50)); }), kReentered);
    // Coercing 50 reads Limit, which reads Capped again while it is still being coerced. The write
    // throws, and the earlier 5 and 3 must both still be there, with nothing announced.
    EXPECT_EQ(Read(node, Capped()), 5);
    EXPECT_EQ(Read(node, Limit()), 3);
    EXPECT_TRUE(changes.empty());

    // The failed commit leaves no coercion marked as running.
    SetLocal(node, Capped(), Box(8));
    // 8 stays below the point where Capped reads Limit, so no loop arises. Limit then gives 108
    // for 200, which also shows that coercion works again after the exception.
    SetLocal(node, Limit(), Box(200));
    EXPECT_EQ(Read(node, Limit()), 108);
}

TEST_F(PropertyObjectTest, InvalidValuesFailBeforeTheStoreChanges)
{
    const auto& width = *Properties::Width();
    SetLocal(node, width, Box(2.0));
    // Dropping the record of the setup write lets the later check for no changes cover the refused
    // writes alone.
    changes.clear();
    struct Case {
        const char* name;
        ValueBox value;
    };
    const Case cases[] = {
        { "int to a double property", Box(3) },
        { "rejected by the validator", Box(-1.0) },
        { "empty box", ValueBox() },
    };
    // Both ways of writing are tried with each value, since a local write and a current value have
    // to apply the same validation.
    for (const Case& c : cases) {
        EXPECT_EQ(ExceptionMessageOf([&] { SetLocal(node, width, c.value); }), "Property value failed validation.") << c.name;
        EXPECT_EQ(ExceptionMessageOf([&] { node.SetCurrentValue(width, c.value); }), "Property value failed validation.") << c.name;
    }
    EXPECT_EQ(ValueOf(node, width), 2.0);
    EXPECT_TRUE(changes.empty());

    SetLocal(node, width, Box(5000.0)); // normalised, then tested again
    // 5000.0 is accepted because it is brought to 1000.0 first, and the result passes the
    // validator. A value is refused only if it still does not pass after that step.
    EXPECT_EQ(ValueOf(node, width), 1000.0);
}

TEST_F(PropertyObjectTest, AccessAndReadOnlyRulesThrowTheirMessages)
{
    const auto& width = *Properties::Width();
    const auto& count = *Properties::Count();
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    // Each public route has its own rule and message: ordinary writes refuse read-only properties,
    // while the key routes refuse writable ones. The message for the foreign property is built
    // from its qualified name, so it follows the registration.
    const Case cases[] = {
        { "SetValue read-only", [&] { SetLocal(node, count, Box(1)); }, "Read-only properties cannot be written by the value engine." },
        { "ClearValue read-only", [&] { node.ClearValue(count, ValueSource::Local); },
            "Read-only properties cannot be cleared by the value engine." },
        { "SetValueByKey writable", [&] { node.SetValueByKey(width, Box(1.0)); },
            "Only read-only styled properties can be written through their key." },
        { "ClearValueByKey writable", [&] { node.ClearValueByKey(width); },
            "Only read-only styled properties can be cleared through their key." },
        { "SetCurrentValue read-only", [&] { node.SetCurrentValue(count, Box(1)); },
            "Read-only properties do not support SetCurrentValue." },
        { "any of another type", [&] { node.SetValueFromAny(width, std::any(1), ValueSource::Local, ValueKind::Default, {}); },
            "Property value type does not match the property registration." },
        { "not applicable", [&] { node.HasLocalValue(*Properties::ForeignOnly()); },
            std::string("Property '") + Properties::ForeignOnly()->QualifiedName()
                + "' cannot be applied to object type 'EngineTesting::Node'." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionMessageOf(c.action), c.message) << c.name;

    // The read-only property that every ordinary route refused can be written and cleared through
    // its key.
    node.SetValueByKey(count, Box(3));
    EXPECT_EQ(ValueOf(node, count), 3);
    node.ClearValueByKey(count);
    EXPECT_EQ(ValueOf(node, count), 0);
    // The any must hold exactly the registered type. The int 1 was refused in the table above,
    // whereas this double is taken.
    node.SetValueFromAny(width, std::any(2.5), ValueSource::Local, ValueKind::Default, {});
    EXPECT_EQ(ValueOf(node, width), 2.5);
}

TEST_F(PropertyObjectTest, WritesNamingAnUndefinedSourceOrKindAreRefused)
{
    const auto& width = *Properties::Width();
    SetLocal(node, width, Box(2.0));
    changes.clear();
    struct Case {
        const char* name;
        ValueSource source;
        ValueKind kind;
    };
    // The value 61 lies between two defined sources, so a check of the upper bound alone would let
    // it through. Membership in the set of defined values is what counts.
    const Case cases[] = {
        { "source above Animation", static_cast<ValueSource>(99), ValueKind::Constant },
        { "source between two layers", static_cast<ValueSource>(61), ValueKind::Constant },
        { "kind above Animation", ValueSource::Local, static_cast<ValueKind>(9) },
    };
    // The boxed route and the any route both have to refuse these arguments, and before anything
    // is stored, so 2.0 remains.
    for (const Case& c : cases) {
        EXPECT_EQ(ExceptionMessageOf([&] { node.SetValue(width, Box(5.0), c.source, c.kind, {}); }),
            "Property value source or kind is outside the defined values.")
            << c.name;
        EXPECT_EQ(ExceptionMessageOf([&] { node.SetValueFromAny(width, std::any(5.0), c.source, c.kind, {}); }),
            "Property value source or kind is outside the defined values.")
            << c.name;
    }
    EXPECT_EQ(ValueOf(node, width), 2.0);
    EXPECT_TRUE(changes.empty());
}

// A first write, and the typed replacement of a plain Local value, which
// takes a shorter way to its notifications.
struct ReleasingWrite {
    const char* name;
    // When set, the test first stores a plain Local value of 10.0, so that the write replaces an
    // entry instead of creating one.
    bool replaces;
    void (*write)(Node& node);
};

// Both writes end with 20.0 in FontSize. The second calls the typed overload, which takes the
// shorter way only if a plain Local value is already there.
const ReleasingWrite kReleasingWrites[] = {
    { "first write", false, [](Node& node) { SetLocal(node, *Properties::FontSize(), Box(20.0)); } },
    { "typed replacement", true, [](Node& node) { node.SetValue<double>(*Properties::FontSize(), 20.0); } },
};

TEST(PropertyObjectLifetime, SharedObjectMayReleaseItsLastOwnerFromItsOwnCallbacks)
{
    for (const ReleasingWrite& write : kReleasingWrites) {
        for (const ReleasingHook& hook : kReleasingHooks) {
            // This is the only shared owner. When the hook resets it in the middle of the write,
            // the object has to keep itself alive until the write has finished.
            auto owner = std::make_shared<SharedNode>();
            const std::weak_ptr<SharedNode> watched = owner;
            Node child(owner.get()); // reached through the owner after its handlers ran
            if (write.replaces)
                SetLocal(*owner, *Properties::FontSize(), Box(10.0));
            Subscription subscription;
            // The hook is installed after the setup write, which would otherwise release the
            // object before the write under test begins.
            hook.install(*owner, [&owner] { owner.reset(); }, subscription);

            // The reference is taken first because owner is empty once the hook has run, so it
            // could not be dereferenced afterwards.
            SharedNode& target = *owner;
            write.write(target);

            // The extra lifetime must end with the write: once it has returned, nothing may hold
            // the object any longer.
            EXPECT_TRUE(watched.expired()) << hook.name << ", " << write.name;
            // The child was built on an object that is now gone. It must read 12.0, neither the
            // 10.0 nor the 20.0 that was written to its owner.
            EXPECT_EQ(ValueOf(child, *Properties::FontSize()), 12.0) << hook.name << ", " << write.name;
        }
    }
}

TEST(PropertyObjectLifetimeDeathTest, ObjectWithoutSharedOwnershipDestroyedByItsOwnCallbackIsCaught)
{
    for (const ReleasingWrite& write : kReleasingWrites) {
        for (const ReleasingHook& hook : kReleasingHooks) {
            // The statement runs in a child process, so destroying the node and ending the process
            // leave this test program running. The text is matched against what the child prints
            // to its error output.
            EXPECT_DEATH(
                {
                    auto* node = new Node();
                    if (write.replaces)
                        SetLocal(*node, *Properties::FontSize(), Box(10.0));
                    Subscription subscription;
                    hook.install(*node, [node] { delete node; }, subscription);
                    write.write(*node);
                },
                "A PropertyObject without shared ownership was destroyed while one of its own callbacks was running")
                << hook.name << ", " << write.name;
        }
    }
}

TEST_F(PropertyObjectTest, OperationsOffTheOwnerThreadThrow)
{
    std::string message;
    // The exception is caught inside the thread, as one leaving the thread function would end the
    // process. The message is read only after join.
    std::thread other([&] { message = ExceptionMessageOf([&] { SetLocal(node, *Properties::Width(), Box(1.0)); }); });
    other.join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

TEST_F(PropertyObjectTest, PropertySubscriptionsSeeOnlyTheirProperty)
{
    std::vector<Change> widthChanges;
    std::vector<double> baseValues;
    Subscription onWidth = node.SubscribePropertyChanged(
        *Properties::Width(), [&](const PropertyChangedEventArgs& args) { widthChanges.push_back(ChangeOf(args)); });
    Subscription onBase = node.SubscribeBaseValueChanged(*Properties::Width(),
        [&](const Internal::BaseValueChangedEventArgs& args) { baseValues.push_back(AsDouble(args.after.value)); });
    SetLocal(node, *Properties::Maximum(), Box(5));
    SetLocal(node, *Properties::Width(), Box(2.0));
    node.SetValue(*Properties::Width(), Box(9.0), ValueSource::Animation, ValueKind::Default, {});
    SetLocal(node, *Properties::Width(), Box(3.0)); // under the animation: base signal only
    // The write to Maximum appears in neither list. Width's effective value changes twice, while
    // the later Local write of 3.0 stays hidden under the animation.
    EXPECT_EQ(widthChanges, (std::vector<Change> { { Properties::Width(), 0, 2, ValueSource::Local },
                                { Properties::Width(), 2, 9, ValueSource::Animation } }));
    // The base signal skips the animated 9.0 and reports only the two Local writes.
    EXPECT_EQ(baseValues, (std::vector<double> { 2.0, 3.0 }));
}

TEST_F(PropertyObjectTest, DirectPropertiesPublishAfterTheirTypeIsChecked)
{
    const auto& direct = *Properties::Direct();
    EXPECT_EQ(ExceptionMessageOf([&] { node.ValidateDirectPropertyChange(direct, typeid(double)); }),
        "Direct-property notification values do not match the registered value type.");
    EXPECT_EQ(ExceptionMessageOf([&] { node.ValidateDirectPropertyChange(*Properties::Width(), typeid(double)); }),
        "Only DirectProperty descriptors can publish direct-property changes.");
    // Checking the type and raising the change are separate calls. The check comes first and
    // throws on a mismatch, so nothing is announced with a value of the wrong type.
    node.ValidateDirectPropertyChange(direct, typeid(int));
    node.RaiseDirectPropertyChanged(direct, Box(1), Box(2));
    EXPECT_EQ(changes, (std::vector<Change> { { &direct, 1, 2, ValueSource::Default } }));
    // The event announced 2, but reading gives 7. Raising a change only notifies; it does not
    // store the new value in the object.
    EXPECT_EQ(node.GetBoxedValue(direct).Unbox<int>(), 7);
}

TEST_F(PropertyObjectTest, DestroyedObjectIsNoLongerReachableThroughItsTargetState)
{
    // A weak pointer is used so that the test does not prolong the life of the target state. It is
    // declared outside the block so that it can be queried after the node is gone.
    std::weak_ptr<PropertyObject::ExpressionTargetState> state;
    {
        Node temporary;
        state = temporary.GetExpressionTargetState();
        EXPECT_EQ(PropertyObject::ExpressionTargetState::TryGetTarget(state), &temporary);
        Dispatcher dispatcher;
        DispatcherHandle handle = dispatcher.GetHandle();
        temporary.SetExpressionTargetRoot(&handle);
        EXPECT_TRUE(state.lock()->HasDispatcher());
    }
    EXPECT_EQ(PropertyObject::ExpressionTargetState::TryGetTarget(state), nullptr);
}
