/*
 * Drives a templated control through building, swapping and discarding its template, and checks
 * the state after success and after failure. Some tests look at ControlTemplate alone: which
 * controls it fits and when two templates build alike. The others share a fixture whose control
 * records its callbacks in a list. SetTemplate only stores the template; ApplyTemplate, or a later
 * Measure, does the work, and the callbacks come as applying, changing, apply. A failure before
 * changing leaves the old instance untouched, while a later one has to put it back.
 */
#include "ControlTestSupport.h"
#include "TemplatedTestSupport.h"

#include "tovalin/runtime/Subscription.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace Tovalin::Testing {
namespace {

using Calls = std::vector<std::string>;

// Holds a recording control and a count of its applied events. Tests may replace or reset the
// control to watch its destruction, so elements they want to inspect afterwards must be held in
// pointers of their own.
class TemplateApplicationTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingTemplatedControl> control = std::make_shared<RecordingTemplatedControl>();
    int appliedEvents = 0;
    // Must follow the control, from which it is initialised. It listens to that first control
    // only, so the count says nothing about a control a test puts in its place.
    Subscription eventSubscription = control->SubscribeHandler(
        TemplatedControl::TemplateAppliedEvent(), [this](LogicalObject&, RoutedEventArgs&) { ++appliedEvents; });

    // Applies a template with the given parts and forgets the calls it made.
    std::shared_ptr<Visual> ApplyFirst(std::vector<std::string> parts = {})
    {
        control->SetTemplate(MakeTemplate(std::move(parts)));
        control->ApplyTemplate();
        // Cleared after the application, so the test sees only the calls and events it causes
        // itself.
        control->calls.clear();
        appliedEvents = 0;
        return control->GetTemplateRoot();
    }

    // All three links have to point at the control: logical, visual and templated parent. A null
    // root counts as not attached.
    bool IsAttachedRoot(const std::shared_ptr<Visual>& root) const
    {
        return root != nullptr && root->GetLogicalParent() == control.get() && root->GetVisualParent() == control.get()
            && root->GetTemplatedParent() == control.get();
    }

    // The root must not be null here, unlike in the check above. A single remaining link is enough
    // to make the result false.
    static bool IsDetached(const std::shared_ptr<Visual>& root)
    {
        return root->GetLogicalParent() == nullptr && root->GetVisualParent() == nullptr
            && root->GetTemplatedParent() == nullptr;
    }
};

TEST(ControlTemplateCompatibility, BaseTemplateFitsEveryControlAndDerivedOnlyItsType)
{
    RecordingTemplatedControl recording;
    TemplatedControl plain;
    // The null root doesn't matter, because this test asks only about compatibility and builds
    // nothing.
    const auto noRoot = [](auto&, TemplateBuildContext&) { return std::shared_ptr<Visual>(); };
    auto forAny = ControlTemplate<TemplatedControl>::Create(noRoot);
    auto forRecording = ControlTemplate<RecordingTemplatedControl>::Create(noRoot);

    EXPECT_TRUE(forAny->IsCompatibleWith(recording));
    EXPECT_TRUE(forAny->IsCompatibleWith(plain));
    EXPECT_TRUE(forRecording->IsCompatibleWith(recording));
    EXPECT_FALSE(forRecording->IsCompatibleWith(plain));
}

// A template is never made without a builder, and its own Build refuses an
// owner of a sibling type instead of handing the builder a miscast control.
TEST(ControlTemplateCompatibility, RefusesAnEmptyBuilderAndBuildingForAnotherType)
{
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { ControlTemplate<RecordingTemplatedControl>::Create({}); }),
        "ControlTemplate builder cannot be empty.");

    // Shares the base class with the recording control, but neither derives from the other, so a
    // cast between them would be wrong.
    class SiblingControl : public TemplatedControl { };
    SiblingControl sibling;
    bool built = false;
    auto forRecording = ControlTemplate<RecordingTemplatedControl>::Create([&](auto&, TemplateBuildContext&) {
        built = true;
        return std::shared_ptr<Visual>();
    });
    TemplateInstance instance;
    TemplateBuildContext context(sibling, instance);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { forRecording->Build(sibling, context); }),
        "ControlTemplate target type is incompatible with the owner.");
    // The refusal has to come before the builder is called, not after it has run with the wrong
    // owner.
    EXPECT_FALSE(built);
}

TEST_F(TemplateApplicationTest, AppliesTheTemplateAsLogicalAndVisualChildWithTemplatedParents)
{
    control->SetTemplate(MakeTemplate({ "PART_A" }));
    EXPECT_EQ(control->GetTemplateRoot(), nullptr) << "setting the template applies nothing";

    control->ApplyTemplate();

    const std::shared_ptr<Visual> root = control->GetTemplateRoot();
    ASSERT_TRUE(IsAttachedRoot(root));
    const auto part = control->FindTemplateElement("PART_A");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetTemplatedParent(), control.get());
    EXPECT_EQ(control->FindTemplatePart("PART_A"), part);
    EXPECT_TRUE(control->IsTemplateCurrent());
    // The control hears of the attempt first, then that the old template is about to go, and last
    // that the new one is in place.
    EXPECT_EQ(control->calls, (Calls { "applying", "changing", "apply" }));
    // The name scope handed to the apply callback is the same one the control exposes afterwards.
    EXPECT_EQ(control->appliedScopes.back(), control->GetTemplateNameScope());
    EXPECT_EQ(appliedEvents, 1);
}

std::shared_ptr<Visual> BuildEmptyElement(RecordingTemplatedControl&, TemplateBuildContext&)
{
    return std::make_shared<TemplateElement>();
}

// Has the same body as the function above, so the cases below show that the builder's identity
// decides, not what it produces.
std::shared_ptr<Visual> BuildOtherEmptyElement(RecordingTemplatedControl&, TemplateBuildContext&)
{
    return std::make_shared<TemplateElement>();
}

// Two templates build alike only when their builder is known by identity:
// the same function, or the same lambda capturing nothing.
TEST(ControlTemplateCompatibility, BuildsLikeOnlyTheSameStatelessBuilder)
{
    // The inner lambda is written once, so each call yields a builder of the same closure type.
    // Writing it out twice would give two different types.
    const auto stateless = [] {
        return RecordingTemplate::Create([](RecordingTemplatedControl&, TemplateBuildContext&) {
            return std::static_pointer_cast<Visual>(std::make_shared<TemplateElement>());
        });
    };
    // Even two calls with the same flag must not count as alike, since the captured state makes
    // the closure more than its type.
    const auto capturing = [](int flag) {
        return RecordingTemplate::Create([flag](RecordingTemplatedControl&, TemplateBuildContext&) {
            return flag > 0 ? std::static_pointer_cast<Visual>(std::make_shared<TemplateElement>()) : nullptr;
        });
    };
    struct Case {
        const char* label;
        std::shared_ptr<IControlTemplate> left;
        std::shared_ptr<IControlTemplate> right;
        bool alike;
    };
    const Case cases[] = {
        { "same function", RecordingTemplate::Create(&BuildEmptyElement), RecordingTemplate::Create(&BuildEmptyElement), true },
        { "other function", RecordingTemplate::Create(&BuildEmptyElement), RecordingTemplate::Create(&BuildOtherEmptyElement),
            false },
        { "same capture-free lambda", stateless(), stateless(), true },
        { "same capturing lambda, same state", capturing(1), capturing(1), false },
        { "same capturing lambda, other state", capturing(1), capturing(0), false },
        { "function beside lambda", RecordingTemplate::Create(&BuildEmptyElement), stateless(), false },
        { "another target type", RecordingTemplate::Create(&BuildEmptyElement),
            ControlTemplate<TemplatedControl>::Create(
                [](TemplatedControl&, TemplateBuildContext&) { return std::shared_ptr<Visual>(); }),
            false },
    };
    for (const Case& c : cases) {
        // Compared in both directions, so the answer can't depend on which template is asked.
        EXPECT_EQ(c.left->BuildsLike(*c.right), c.alike) << c.label;
        EXPECT_EQ(c.right->BuildsLike(*c.left), c.alike) << c.label;
    }
}

// A theme that supplies a new template building like the applied one (a
// theme built again) keeps the instance; the application's own template is
// built even when it builds alike.
TEST_F(TemplateApplicationTest, ATemplateBuildingLikeTheAppliedOneKeepsItsInstanceOnlyFromATheme)
{
    // Stores the template at theme priority instead of as a local value, since the source decides
    // whether an alike template may keep the instance.
    const auto fromTheme = [&](std::shared_ptr<IControlTemplate> value) {
        control->SetValue(
            TemplatedControl::TemplateProperty(), ValueBox::Box(std::move(value)), ValueSource::ControlTheme, ValueKind::Default, {});
    };
    fromTheme(RecordingTemplate::Create(&BuildEmptyElement));
    control->ApplyTemplate();
    const std::shared_ptr<Visual> first = control->GetTemplateRoot();
    control->calls.clear();
    appliedEvents = 0;

    // This is a new template object around the same function, so a comparison of the two template
    // pointers would see a change.
    fromTheme(RecordingTemplate::Create(&BuildEmptyElement));
    control->ApplyTemplate();
    EXPECT_EQ(control->GetTemplateRoot(), first);
    EXPECT_TRUE(control->IsTemplateCurrent());
    // The changing and apply callbacks stay away, so the control keeps the parts it has already
    // looked up.
    EXPECT_EQ(control->calls, (Calls { "applying" }));
    EXPECT_EQ(appliedEvents, 0);

    fromTheme(RecordingTemplate::Create(&BuildOtherEmptyElement));
    control->ApplyTemplate();
    const std::shared_ptr<Visual> second = control->GetTemplateRoot();
    EXPECT_NE(second, first);
    EXPECT_EQ(appliedEvents, 1);

    // The builder function is the one already applied, but the template now comes through the
    // control's own setter, and that alone forces a new root.
    control->SetTemplate(RecordingTemplate::Create(&BuildOtherEmptyElement));
    control->ApplyTemplate();
    EXPECT_NE(control->GetTemplateRoot(), second);
    EXPECT_TRUE(IsAttachedRoot(control->GetTemplateRoot()));
    EXPECT_EQ(appliedEvents, 2);
}

TEST_F(TemplateApplicationTest, UnchangedTemplateOnlyCallsOnTemplateApplying)
{
    ApplyFirst();
    control->ApplyTemplate();
    // The applying callback runs on every call, even when there is nothing to do, so it can't be
    // taken as a sign that the template changes.
    EXPECT_EQ(control->calls, (Calls { "applying" }));
    EXPECT_EQ(appliedEvents, 0);
}

TEST_F(TemplateApplicationTest, ReplacementDetachesTheOldRootAndAttachesTheNewInOrder)
{
    const std::shared_ptr<Visual> oldRoot = ApplyFirst({ "PART_A" });
    const auto oldPart = control->FindTemplateElement("PART_A");
    control->SetTemplate(MakeTemplate());
    // Runs in the middle of the swap: the control must be able to let go of its parts while the
    // old root is still fully linked.
    control->onChanging = [&] { EXPECT_TRUE(IsAttachedRoot(oldRoot)) << "parts are dropped before the root leaves"; };

    control->ApplyTemplate();

    EXPECT_EQ(control->calls, (Calls { "applying", "changing", "apply" }));
    EXPECT_TRUE(IsDetached(oldRoot));
    // The part has to lose its templated parent too, not just the root.
    EXPECT_EQ(oldPart->GetTemplatedParent(), nullptr);
    EXPECT_TRUE(IsAttachedRoot(control->GetTemplateRoot()));
    // A count of 2 would mean that the old root was left beside the new one.
    EXPECT_EQ(control->GetLogicalChildren().size(), 1u);
    EXPECT_EQ(control->GetVisualChildren().size(), 1u);
    EXPECT_EQ(appliedEvents, 1);
}

TEST_F(TemplateApplicationTest, NullTemplateRemovesTheRootWithoutApplyOrEvent)
{
    const std::shared_ptr<Visual> oldRoot = ApplyFirst();
    control->SetTemplate(nullptr);
    control->ApplyTemplate();

    // The changing callback still runs because an old instance leaves. There is no new one, so
    // neither the apply callback nor the event follows.
    EXPECT_EQ(control->calls, (Calls { "applying", "changing" }));
    EXPECT_TRUE(IsDetached(oldRoot));
    EXPECT_EQ(control->GetTemplateRoot(), nullptr);
    EXPECT_EQ(control->GetTemplateNameScope(), nullptr);
    // Having no instance is the up-to-date state for a null template.
    EXPECT_TRUE(control->IsTemplateCurrent());
    EXPECT_EQ(appliedEvents, 0);
}

// A failed build or staging never touches the applied template.
TEST_F(TemplateApplicationTest, FailedBuildOrStagingKeepsTheOldTemplateApplied)
{
    const auto required = TemplatePartKey::Make<TemplateElement>("PART_Required", true);
    const auto optional = TemplatePartKey::Make<TemplateElement>("PART_Optional", false);
    const auto typed = TemplatePartKey::Make<RecordingTemplatedControl>("PART_Typed", false);
    auto parented = std::make_shared<TemplateElement>();
    auto holder = std::make_shared<TemplateElement>();
    // Gives the element a visual parent for the case of a root that already belongs elsewhere. The
    // holder lives to the end of the test, so the link lasts through that case.
    holder->AddChild(parented);
    struct Case {
        const char* name;
        std::shared_ptr<IControlTemplate> next;
        std::vector<TemplatePartKey> keys;
        std::string message;
    };
    const Case cases[] = {
        { "null root", RecordingTemplate::Create([](auto&, auto&) { return std::shared_ptr<Visual>(); }), {},
            "ControlTemplate builder returned a null root." },
        { "root with a parent", RecordingTemplate::Create([parented](auto&, auto&) { return std::static_pointer_cast<Visual>(parented); }),
            {}, "ControlTemplate root must be detached during staging." },
        { "the control itself", RecordingTemplate::Create([](auto& owner, auto&) { return std::dynamic_pointer_cast<Visual>(owner.shared_from_this()); }),
            {}, "ControlTemplate root must be detached during staging." },
        { "builder throws", RecordingTemplate::Create([](auto&, auto&) -> std::shared_ptr<Visual> { throw std::logic_error("build failed"); }),
            {}, "build failed" },
        { "required part missing", MakeTemplate(), { optional, required }, "Required template part is missing: PART_Required" },
        { "part of the wrong type", MakeTemplate({ "PART_Typed" }), { typed }, "Template part has the wrong type: PART_Typed" },
    };
    for (const Case& c : cases) {
        // Each case gets a fresh control, so the template left pending by one failure can't affect
        // the next.
        control = std::make_shared<RecordingTemplatedControl>();
        const std::shared_ptr<Visual> oldRoot = ApplyFirst();
        // Set only after the first application, because the old template has none of these parts
        // and would itself fail on the required key.
        control->partKeys = c.keys;
        control->SetTemplate(c.next);

        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { control->ApplyTemplate(); }), c.message) << c.name;

        // Without the changing callback the control has not been told to drop its parts, which
        // fits the old root staying in place.
        EXPECT_EQ(control->calls, (Calls { "applying" })) << c.name;
        EXPECT_EQ(control->GetTemplateRoot(), oldRoot) << c.name;
        EXPECT_TRUE(IsAttachedRoot(oldRoot)) << c.name;
        // The new template stays set although the old one is still shown, so a later application
        // tries it again.
        EXPECT_FALSE(control->IsTemplateCurrent()) << c.name;
        // The pointer to the instance being built has to be cleared on the way out of an exception
        // as well.
        EXPECT_EQ(control->GetInstanceUnderConstruction(), nullptr) << c.name;
    }
}

TEST_F(TemplateApplicationTest, OptionalAbsentPartAndPresentRequiredPartPass)
{
    control->partKeys = { TemplatePartKey::Make<TemplateElement>("PART_Optional", false),
        TemplatePartKey::Make<TemplateElement>("PART_Required", true) };
    // Only the required part is supplied. The missing optional one must not stop the application.
    control->SetTemplate(MakeTemplate({ "PART_Required" }));
    control->ApplyTemplate();
    EXPECT_NE(control->GetTemplateRoot(), nullptr);
}

TEST_F(TemplateApplicationTest, BuilderReachesTheInstanceThroughItsOwner)
{
    TemplateInstance* seen = nullptr;
    control->SetTemplate(RecordingTemplate::Create([&](RecordingTemplatedControl& owner, TemplateBuildContext& context) {
        // The pointer is valid for use while the builder runs. After the application the test only
        // checks that it was set.
        seen = owner.GetInstanceUnderConstruction();
        EXPECT_EQ(seen, &context.GetInstance());
        return std::static_pointer_cast<Visual>(std::make_shared<TemplateElement>());
    }));
    control->ApplyTemplate();
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(control->GetInstanceUnderConstruction(), nullptr);
}

TEST_F(TemplateApplicationTest, TemplateForAnotherControlTypeIsRefused)
{
    class OtherControl : public TemplatedControl { };
    // Setting the mismatched template succeeds; the type is checked on application. The message
    // names the type, not the null root, so the check comes before the builder.
    control->SetTemplate(ControlTemplate<OtherControl>::Create([](auto&, auto&) { return std::shared_ptr<Visual>(); }));
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { control->ApplyTemplate(); }),
        "ControlTemplate target type is incompatible with the owner.");
}

// The outer application fails with the nested refusal and rolls back to the
// old template instead of keeping the new one half applied.
TEST_F(TemplateApplicationTest, ApplyingInsideOnApplyTemplateIsRefusedAndRolledBack)
{
    const std::shared_ptr<Visual> oldRoot = ApplyFirst({ "PART_A" });
    std::shared_ptr<Visual> newRoot;
    bool refusedInside = false;
    control->onApply = [&](TemplateAppliedEventArgs&) {
        // The restored old template is announced through this callback too. Returning here keeps
        // the rollback from starting another nested application.
        if (newRoot != nullptr)
            return;
        newRoot = control->GetTemplateRoot();
        try {
            control->ApplyTemplate();
        } catch (const std::logic_error&) {
            refusedInside = true;
            // Passed on so that the outer application sees a failure. Swallowing it would leave
            // the outer call nothing to roll back for.
            throw;
        }
    };
    control->SetTemplate(MakeTemplate());

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { control->ApplyTemplate(); }),
        "ControlTemplate application cannot be reentrant.");

    EXPECT_TRUE(refusedInside);
    ASSERT_NE(newRoot, nullptr);
    EXPECT_TRUE(IsDetached(newRoot));
    EXPECT_TRUE(IsAttachedRoot(oldRoot));
    EXPECT_EQ(control->GetTemplateRoot(), oldRoot);
    // The new template has no such part, so finding it shows that the old name scope is back along
    // with the root.
    EXPECT_EQ(control->FindTemplateElement("PART_A")->GetTemplatedParent(), control.get());
    // The second applying comes from the nested call, which announces itself before it is refused.
    // The final apply announces the restored template.
    EXPECT_EQ(control->calls, (Calls { "applying", "changing", "apply", "applying", "changing", "apply" }));
    EXPECT_EQ(appliedEvents, 0);
}

TEST_F(TemplateApplicationTest, FailingOnApplyTemplateLeavesNoTemplateWhenThereWasNoneBefore)
{
    // Throws on every call. There is no earlier template to go back to, so the rollback must end
    // with an empty control.
    control->onApply = [](TemplateAppliedEventArgs&) { throw std::runtime_error("parts missing"); };
    control->SetTemplate(MakeTemplate());
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { control->ApplyTemplate(); }), "parts missing");
    EXPECT_EQ(control->GetTemplateRoot(), nullptr);
    EXPECT_TRUE(control->GetLogicalChildren().empty());
    EXPECT_TRUE(control->GetVisualChildren().empty());
    EXPECT_FALSE(control->IsTemplateCurrent()) << "the next application tries again";
}

TEST_F(TemplateApplicationTest, TemplateChangedDuringOnTemplateChangingRestoresTheCurrentInstance)
{
    const std::shared_ptr<Visual> oldRoot = ApplyFirst();
    const auto third = MakeTemplate({ "PART_Third" });
    bool switched = false;
    control->onChanging = [&] {
        // Switches on the first call only, so the later application of the third template isn't
        // disturbed by this callback.
        if (!std::exchange(switched, true))
            control->SetTemplate(third);
    };
    control->SetTemplate(MakeTemplate());

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { control->ApplyTemplate(); }),
        "Template changed during OnTemplateChanging().");
    // The last entry belongs to the old instance, which is announced again after the swap is
    // abandoned.
    EXPECT_EQ(control->calls, (Calls { "applying", "changing", "apply" }));
    EXPECT_TRUE(IsAttachedRoot(oldRoot));

    // Measuring applies the template that is still pending, which is the third one set from inside
    // the callback.
    control->Measure(Size { 10, 10 });
    EXPECT_NE(control->FindTemplateElement("PART_Third"), nullptr);
    EXPECT_TRUE(IsDetached(oldRoot));
}

TEST_F(TemplateApplicationTest, SubscriptionsOwnedAfterApplyEndWithTheInstance)
{
    int ended = 0;
    // Counts how often a subscription is ended, through a pointer to the local counter.
    struct Payload {
        int* ended;
        void Release() noexcept { ++*ended; }
    };
    // No template has been applied yet, so there is no instance to own the subscription.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { control->OwnTemplateSubscription(Subscription::Create(Payload { &ended })); }),
        "Template subscriptions require an active TemplateInstance.");
    EXPECT_EQ(ended, 1) << "refused subscription is ended";

    // Runs for both applications below, so each instance owns one subscription of its own.
    control->onApply = [&](TemplateAppliedEventArgs&) { control->OwnTemplateSubscription(Subscription::Create(Payload { &ended })); };
    control->SetTemplate(MakeTemplate());
    control->ApplyTemplate();
    EXPECT_EQ(ended, 1);

    control->SetTemplate(MakeTemplate());
    control->ApplyTemplate();
    EXPECT_EQ(ended, 2) << "the first template's subscription ended on replacement";
    // Ends the second instance's subscription while the counter still exists. The fixture's own
    // members are destroyed only after the test body and its locals are gone.
    control.reset();
    EXPECT_EQ(ended, 3);
}

TEST_F(TemplateApplicationTest, TemplateBindingsFollowTheControlUntilTheTemplateIsReplaced)
{
    std::shared_ptr<TemplateElement> bound;
    control->SetTemplate(RecordingTemplate::Create([&](RecordingTemplatedControl&, TemplateBuildContext& context) {
        bound = std::make_shared<TemplateElement>();
        context.AddTemplateBinding(TemplatedControl::PaddingProperty(), bound, Control::MarginProperty());
        return std::static_pointer_cast<Visual>(bound);
    }));
    // Set before the application, so the binding has to fetch the current value when it attaches,
    // not just react to later changes.
    control->SetPadding(Thickness(3));
    control->ApplyTemplate();
    EXPECT_EQ(bound->GetMargin(), Thickness(3));
    control->SetPadding(Thickness(5));
    EXPECT_EQ(bound->GetMargin(), Thickness(5));

    const auto oldBound = bound;
    control->SetTemplate(MakeTemplate());
    control->ApplyTemplate();
    control->SetPadding(Thickness(7));
    // The margin falls back to its default instead of keeping the last bound 5, so the binding's
    // value is taken away along with the binding.
    EXPECT_EQ(oldBound->GetMargin(), Thickness()) << "the detached element no longer follows";
}

// The template's elements hold a raw pointer to the control: destruction must
// clear it even though no callback runs.
TEST_F(TemplateApplicationTest, DestroyingTheControlReleasesItsTemplateElements)
{
    const std::shared_ptr<Visual> root = ApplyFirst({ "PART_A" });
    const auto part = control->FindTemplateElement("PART_A");
    // Covers both ways out: the control dies with its template still applied, or after the
    // template was detached explicitly.
    for (bool detachFirst : { false, true }) {
        // In the first round this also destroys the fixture's original control, whose root and
        // part are checked after the loop.
        control = std::make_shared<RecordingTemplatedControl>();
        // The test's own pointers keep the elements alive beyond the control, so their parent
        // links can still be read.
        const std::shared_ptr<Visual> current = ApplyFirst({ "PART_A" });
        const auto currentPart = control->FindTemplateElement("PART_A");
        if (detachFirst)
            control->DetachTemplate();
        control.reset();
        EXPECT_TRUE(IsDetached(current)) << detachFirst;
        EXPECT_EQ(currentPart->GetTemplatedParent(), nullptr) << detachFirst;
    }
    EXPECT_TRUE(IsDetached(root));
    EXPECT_EQ(part->GetTemplatedParent(), nullptr);
}

// A teardown that fails is retried at the next application instead of
// leaving elements pointing at the control.
TEST_F(TemplateApplicationTest, FailedTeardownRetiresTheInstanceUntilTheNextApplication)
{
    auto stubborn = std::make_shared<TemplateElement>();
    int failures = 1;
    // Refuses once to lose its templated parent. The count starts at 1, so the first attempt
    // throws and the retry goes through.
    stubborn->onTemplatedParentChanged = [&](LogicalObject*, LogicalObject* newParent) {
        if (newParent == nullptr && failures-- > 0)
            throw std::runtime_error("cannot let go");
    };
    control->onApply = [](TemplateAppliedEventArgs&) { throw std::runtime_error("apply failed"); };
    control->SetTemplate(RecordingTemplate::Create([&](auto&, auto&) { return std::static_pointer_cast<Visual>(stubborn); }));

    // The teardown error must not hide the original one: the caller gets the failure from the
    // apply callback.
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { control->ApplyTemplate(); }), "apply failed");
    // The half-released instance is kept for later, since dropping it would leave the element
    // pointing at the control.
    EXPECT_TRUE(control->HasRetiredTemplateInstances());

    // Removes the failing callback, so the next application can complete and clear up the retired
    // instance on its way.
    control->onApply = nullptr;
    control->SetTemplate(MakeTemplate());
    control->ApplyTemplate();
    EXPECT_FALSE(control->HasRetiredTemplateInstances());
    EXPECT_TRUE(IsDetached(stubborn));
}

// A template whose root follows the control's Padding in its Margin.
std::shared_ptr<RecordingTemplate> BoundTemplate(std::shared_ptr<TemplateElement>& root, bool completeBinding = true)
{
    // The caller's pointer is captured by reference and filled when the builder runs, so it must
    // outlive any application of the template.
    return RecordingTemplate::Create([&root, completeBinding](RecordingTemplatedControl&, TemplateBuildContext& context) {
        root = std::make_shared<TemplateElement>();
        if (completeBinding)
            context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Control::MarginProperty());
        else
            context.Bind(root, Control::MarginProperty(), nullptr);
        return std::static_pointer_cast<Visual>(root);
    });
}

// When the new instance cannot be attached, or the old one cannot be taken
// out, the old instance is back in place with its bindings following again,
// and nothing of the new one stays attached.
TEST_F(TemplateApplicationTest, FailedSwapPutsThePreviousInstanceBackWithItsBindings)
{
    struct Case {
        const char* name;
        bool newBindingIncomplete;
        bool oldRootRefusesRemoval;
        const char* message;
    };
    const Case cases[] = {
        { "the new instance's bindings cannot attach", true, false, "Template binding declaration is incomplete." },
        { "the old root refuses to leave", false, true, "cannot let go" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control = std::make_shared<RecordingTemplatedControl>();
        std::shared_ptr<TemplateElement> oldRoot;
        std::shared_ptr<TemplateElement> newRoot;
        control->SetPadding(Thickness(3));
        control->SetTemplate(BoundTemplate(oldRoot));
        control->ApplyTemplate();
        // Establishes that the binding works before the swap, otherwise the later check of the
        // restored binding would prove little.
        ASSERT_EQ(oldRoot->GetMargin(), Thickness(3));

        int refusals = c.oldRootRefusesRemoval ? 1 : 0;
        oldRoot->onTemplatedParentChanged = [&](LogicalObject*, LogicalObject* newParent) {
            if (newParent == nullptr && refusals-- > 0)
                throw std::runtime_error("cannot let go");
        };
        control->SetTemplate(BoundTemplate(newRoot, !c.newBindingIncomplete));
        // Drops the entries of the first application, so the apply found below belongs to the
        // restored instance.
        control->calls.clear();
        EXPECT_EQ(ExceptionMessageOf([&] { control->ApplyTemplate(); }), c.message);

        EXPECT_TRUE(IsAttachedRoot(oldRoot));
        EXPECT_EQ(control->GetTemplateRoot(), oldRoot);
        EXPECT_EQ(control->calls.back(), "apply") << "the restored instance is announced again";
        // Changes the value after the failure: a restored root whose bindings were not attached
        // again would still show 3.
        control->SetPadding(Thickness(5));
        EXPECT_EQ(oldRoot->GetMargin(), Thickness(5));
        if (newRoot != nullptr) {
            EXPECT_TRUE(IsDetached(newRoot));
            // The default margin shows that no padding value was left behind on the abandoned
            // root.
            EXPECT_EQ(newRoot->GetMargin(), Thickness());
        }
        // Both rollbacks finish completely, so no instance waits for a later teardown.
        EXPECT_FALSE(control->HasRetiredTemplateInstances());
    }
}

} // namespace
} // namespace Tovalin::Testing
