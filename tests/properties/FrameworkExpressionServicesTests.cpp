/*
 * Checks the lookups and subscriptions that an expression makes through its context: data context,
 * templated parent, named elements, resources, inheritance chain and validation. Each test
 * attaches a probe that publishes nothing, merely to obtain a context bound to the target, and
 * passes that context to the service functions. A target without the needed feature gets an empty
 * answer, not an error, so many checks look for null or an empty subscription.
 */
#include "BindingTestSupport.h"

#include "tovalin/controls/ValidationState.h"
#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/FrameworkExpressionServices.h"
#include "tovalin/properties/IValueExpression.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin::BindingTesting {
namespace {

using Services = Internal::FrameworkExpressionServices;

// Attaches nothing but keeps the context it was given.
class ContextProbe : public IValueExpression {
public:
    void SetContext(const ExpressionContext& context) override { this->context = context; }
    void Attach() override { }
    void Detach() override { context.Detach(); }
    // Tells the engine to expect no value, in line with an Attach that publishes nothing.
    bool ProvidesValue() const override { return false; }

    ExpressionContext context;
};

// Derives straight from PropertyObject, which makes it a target without any of the styled
// features. It registers a property of its own because a probe needs one to attach to.
class PlainObject : public PropertyObject {
public:
    static const StyledProperty<int>& ProbeProperty()
    {
        static const StyledProperty<int>* property =
            StyledProperty<int>::Register<PlainObject>("Probe", StyledPropertyMetadata<int>(0));
        return *property;
    }
};

// The caller supplies the handle, so the attachment is not tied to this function's scope. The
// context is returned as a copy because the local pointer to the probe ends here.
ExpressionContext ProbeContext(PropertyObject& target, const PropertyBase& property, ExpressionHandle& handle)
{
    auto probe = std::make_shared<ContextProbe>();
    target.AttachExpression(property, probe, ValueSource::Local, ValueKind::Binding, {}, handle);
    return probe->context;
}

TEST(FrameworkExpressionServices, TargetsThatAreNoStyledObjectsGetNothing)
{
    PlainObject target;
    ExpressionHandle handle;
    ExpressionContext context = ProbeContext(target, PlainObject::ProbeProperty(), handle);
    // The use count serves as a detector: one owner is this variable and the other is the copy
    // inside the callback. A service that stored a callback despite returning nothing would push
    // the count above 2 in the last check.
    auto token = std::make_shared<int>(0);
    auto callback = [token] { };

    EXPECT_TRUE(Services::GetDataContext(context).IsEmpty());
    EXPECT_FALSE(Services::SubscribeDataContextChanged(context, callback));
    EXPECT_EQ(Services::GetTemplatedParent(context), nullptr);
    EXPECT_FALSE(Services::SubscribeTemplatedParentChanged(context, callback));
    EXPECT_FALSE(Services::SubscribeLostFocus(context, callback));
    EXPECT_EQ(Services::FindNamedElement(context, "PART_Any"), nullptr);
    ValueBox found;
    EXPECT_EQ(Services::TryFindResource(context, ResourceKey<>(), &typeid(int), found), ResourceLookupStatus::NotFound);
    EXPECT_FALSE(Services::SubscribeResourceChanged(context, ResourceKey<>(), [token](const ResourceChangedEventArgs&) { }));
    EXPECT_EQ(Services::GetInheritanceParent(context), nullptr);
    // The second form takes the object itself instead of a context and gives the same null.
    EXPECT_EQ(Services::GetInheritanceParent(target), nullptr);
    EXPECT_FALSE(Services::SubscribeInheritanceChainChanged(context, callback));
    EXPECT_TRUE(Services::RegisterValidationSource(context).IsEmpty());
    // No operation kept a callback it did not use.
    EXPECT_EQ(token.use_count(), 2);
}

TEST(FrameworkExpressionServices, InheritanceChainSubscriptionCoversEveryAncestor)
{
    auto root = std::make_shared<LogicalObject>();
    auto middle = std::make_shared<LogicalObject>();
    auto leaf = std::make_shared<LogicalObject>();
    auto elsewhere = std::make_shared<LogicalObject>();
    // Builds the chain root, middle, leaf; the fourth object stays outside it and serves as
    // another parent later.
    root->AddLogicalChild(middle);
    middle->AddLogicalChild(leaf);
    ExpressionHandle handle;
    ExpressionContext context = ProbeContext(*leaf, PlainValueProperty(), handle);
    EXPECT_EQ(Services::GetInheritanceParent(context), middle.get());
    EXPECT_EQ(Services::GetInheritanceParent(*middle), root.get());

    // Without a callback there is nothing to call, so no subscription is made.
    EXPECT_FALSE(Services::SubscribeInheritanceChainChanged(context, nullptr));
    int calls = 0;
    Subscription subscription = Services::SubscribeInheritanceChainChanged(context, [&calls] { ++calls; });
    ASSERT_TRUE(subscription);

    // The change happens one level above the target: middle now inherits from elsewhere, and root
    // drops out of the leaf's chain. The subscription on the leaf reports it once.
    middle->SetInheritanceParentOverride(elsewhere.get());
    EXPECT_EQ(calls, 1);
    middle->ClearInheritanceParentOverride();
    EXPECT_EQ(calls, 2);
    // This time the leaf itself is redirected, past middle straight to root, which is again one
    // call.
    leaf->SetInheritanceParentOverride(root.get());
    EXPECT_EQ(calls, 3);

    // After the reset, a change at the leaf and one at its ancestor both go unreported, so the
    // count stays at 3.
    subscription.Reset();
    leaf->ClearInheritanceParentOverride();
    middle->SetInheritanceParentOverride(elsewhere.get());
    EXPECT_EQ(calls, 3);
}

TEST(FrameworkExpressionServices, NamedElementsComeFromTheTemplatedParentsTemplate)
{
    auto templated = std::make_shared<TargetControl>();
    auto part = std::make_shared<LogicalObject>();
    // Entered under its name in the control's parts, where the lookup finds it once the control is
    // the templated parent.
    templated->parts["PART_Part"] = part;
    auto plain = std::make_shared<LogicalObject>();
    ExpressionHandle handle;
    ExpressionContext context = ProbeContext(*plain, PlainValueProperty(), handle);

    // A plain element outside any template has no name scope.
    EXPECT_EQ(Services::FindNamedElement(context, "PART_Part"), nullptr);
    // The context is the same one that found nothing above. The templated parent is looked up at
    // each call, so setting it after the attach is enough.
    plain->SetTemplatedParent(templated.get());
    EXPECT_EQ(Services::FindNamedElement(context, "PART_Part"), part);
    // An empty name and a name that the template lacks both give null.
    EXPECT_EQ(Services::FindNamedElement(context, ""), nullptr);
    EXPECT_EQ(Services::FindNamedElement(context, "PART_Missing"), nullptr);
}

TEST(FrameworkExpressionServices, ValidationSourcesAreRegisteredOnControlsOnly)
{
    auto control = std::make_shared<TargetControl>();
    auto plain = std::make_shared<LogicalObject>();
    ExpressionHandle controlHandle;
    ExpressionHandle plainHandle;
    ExpressionContext controlContext = ProbeContext(*control, TargetControl::ValueProperty(), controlHandle);
    ExpressionContext plainContext = ProbeContext(*plain, PlainValueProperty(), plainHandle);

    // The registration is a temporary that ends with this statement, yet the control's validation
    // state can still be found on the next line.
    EXPECT_FALSE(Services::RegisterValidationSource(controlContext).IsEmpty());
    EXPECT_NE(ValidationStorage::TryGetState(*control), nullptr);
    // The plain object is a logical object but no control, so its registration is empty.
    EXPECT_TRUE(Services::RegisterValidationSource(plainContext).IsEmpty());
}

} // namespace
} // namespace Tovalin::BindingTesting
