/*
 * Exercises how a StyledObject obtains its data context and theme variant from the objects above
 * it. A context set on a parent reaches a child without one of its own, while an expression on
 * DataContext itself is fed from the parent. A requested theme variant becomes the actual variant
 * of the object and of those below it, until one of them makes its own request; with no request in
 * the chain, the running application decides. Tests that count notifications subscribe or clear
 * the records after the setup, so the counts cover just the step under test.
 */
#include "tests/support/FakeFrameworkApplicationScope.h"
#include "StyledObjectTestSupport.h"

#include "tovalin/properties/FrameworkExpressionServices.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Tovalin::Testing {
namespace {

struct Model {
    std::string name;
};

// Every call creates a new ValueBox, so two contexts for one model differ in their value pointer
// but agree in identity, the model's raw address.
DataContextValue ContextOf(const std::shared_ptr<Model>& model)
{
    return DataContextValue { std::make_shared<ValueBox>(ValueBox::BoxCopy(model)), model, &typeid(Model), model.get() };
}

TEST(StyledObjectDataContext, PropertiesAreRegisteredUnderStyledObject)
{
    EXPECT_STREQ(StyledObject::DataContextProperty().QualifiedName(), "Tovalin::StyledObject.DataContext");
    EXPECT_TRUE(StyledObject::DataContextProperty().IsInheritable());
    // The request stays on the object it was made on; what travels down the tree is the actual
    // variant, which is why their inheritance flags differ.
    EXPECT_FALSE(StyledObject::RequestedThemeVariantProperty().IsInheritable());
    EXPECT_TRUE(StyledObject::ActualThemeVariantProperty().IsReadOnly());
    EXPECT_TRUE(StyledObject::ActualThemeVariantProperty().IsInheritable());
}

TEST(StyledObjectDataContext, ExpressionServicesAreTheObjectItself)
{
    StyledObject object;
    EXPECT_EQ(object.TryGetService(typeid(Internal::FrameworkExpressionServices)), static_cast<void*>(&object));
    EXPECT_EQ(object.TryGetService(typeid(int)), nullptr);
}

TEST(StyledObjectDataContext, DataContextIsInheritedFromTheParent)
{
    auto parent = MakeElement();
    auto child = MakeElement();
    parent->AddLogicalChild(child);
    EXPECT_TRUE(child->GetDataContext().IsEmpty());

    auto model = std::make_shared<Model>();
    parent->SetDataContext(ContextOf(model));

    EXPECT_EQ(child->GetDataContext().identity, model.get());
    // An expression on DataContext itself sees the parent's, even when the object has its own.
    child->SetDataContext(ContextOf(std::make_shared<Model>()));
    EXPECT_EQ(child->GetDataContextFor(StyledObject::DataContextProperty()).identity, model.get());
    // The parent has a context of its own but nothing above it, so an expression on its
    // DataContext finds none. Feeding it the object's own context would make the expression its
    // own source.
    EXPECT_TRUE(parent->GetDataContextFor(StyledObject::DataContextProperty()).IsEmpty());
    EXPECT_NE(child->GetDataContextFor(InheritedProbeProperty()).identity, model.get());
}

TEST(StyledObjectDataContext, SameIdentityThroughAnotherHolderIsNoChange)
{
    auto model = std::make_shared<Model>();
    DataContextValue first = ContextOf(model);
    DataContextValue second = ContextOf(model);
    // Makes sure the boxes really differ; otherwise the equality below could come from the value
    // pointer instead of the identity.
    ASSERT_NE(first.value, second.value);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, ContextOf(std::make_shared<Model>()));

    auto element = MakeElement();
    element->SetDataContext(first);
    int changes = 0;
    Subscription subscription = element->SubscribePropertyChanged([&changes](const PropertyChangedEventArgs&) { ++changes; });
    element->SetDataContext(second);
    EXPECT_EQ(changes, 0);
}

TEST(StyledObjectDataContext, ExpressionOnDataContextFollowsTheParent)
{
    auto parent = MakeElement();
    auto otherParent = MakeElement();
    auto child = MakeElement();
    parent->AddLogicalChild(child);
    int calls = 0;
    Subscription subscription = child->SubscribeExpressionDataContextChanged(StyledObject::DataContextProperty(), [&calls] { ++calls; });

    parent->SetDataContext(ContextOf(std::make_shared<Model>()));
    EXPECT_EQ(calls, 1);
    // The child's own context is not the source of an expression on its DataContext, so the count
    // stays at 1.
    child->SetDataContext(ContextOf(std::make_shared<Model>()));
    EXPECT_EQ(calls, 1);

    // Switching to a parent without a context counts as a change too, since the source goes from a
    // model to empty. From here on the old parent must be silent and the new one heard: the count
    // goes 2, 2, 3.
    child->SetInheritanceParentOverride(otherParent.get());
    EXPECT_EQ(calls, 2);
    parent->SetDataContext(ContextOf(std::make_shared<Model>()));
    EXPECT_EQ(calls, 2);
    otherParent->SetDataContext(ContextOf(std::make_shared<Model>()));
    EXPECT_EQ(calls, 3);

    subscription.Reset();
    otherParent->SetDataContext(ContextOf(std::make_shared<Model>()));
    // Going back to the logical parent would change the source again, but the subscription has
    // already ended.
    child->ClearInheritanceParentOverride();
    EXPECT_EQ(calls, 3);
}

TEST(StyledObjectDataContext, CallbackMayEndItsOwnSubscription)
{
    auto parent = MakeElement();
    auto child = MakeElement();
    parent->AddLogicalChild(child);
    // A one-time binding on DataContext ends its subscription from inside the
    // callback; the state the callback captured must outlive that call.
    auto subscription = std::make_shared<Subscription>();
    auto captured = std::make_shared<int>(0);
    *subscription = child->SubscribeExpressionDataContextChanged(StyledObject::DataContextProperty(),
        [subscription, captured] {
            subscription->Reset();
            // Touching a capture after the Reset is deliberate: it fails if ending the
            // subscription destroys the running callback at once.
            ++*captured;
        });

    parent->SetDataContext(ContextOf(std::make_shared<Model>()));
    parent->SetDataContext(ContextOf(std::make_shared<Model>()));

    EXPECT_EQ(*captured, 1);
    EXPECT_TRUE(subscription->IsEmpty());
}

TEST(StyledObjectDataContext, ExpressionOnAnotherPropertyFollowsTheOwnDataContext)
{
    auto parent = MakeElement();
    auto child = MakeElement();
    parent->AddLogicalChild(child);
    int calls = 0;
    Subscription subscription = child->SubscribeExpressionDataContextChanged(InheritedProbeProperty(), [&calls] { ++calls; });
    // An empty callback gives back an empty subscription, on the object's own context as well as
    // on the parent's.
    EXPECT_FALSE(child->SubscribeExpressionDataContextChanged(InheritedProbeProperty(), {}));
    EXPECT_FALSE(child->SubscribeExpressionDataContextChanged(StyledObject::DataContextProperty(), {}));

    // The child has no context yet, so the parent's change reaches it by inheritance and counts
    // once; its own context then counts as the second.
    parent->SetDataContext(ContextOf(std::make_shared<Model>()));
    child->SetDataContext(ContextOf(std::make_shared<Model>()));
    EXPECT_EQ(calls, 2);
}

TEST(StyledObjectThemeVariants, RequestedVariantFlowsDownUntilAnOwnRequest)
{
    auto root = MakeElement("root");
    auto middle = MakeElement("middle");
    auto leaf = MakeElement("leaf");
    auto own = MakeElement("own");
    root->AddLogicalChild(middle);
    middle->AddLogicalChild(leaf);
    root->AddLogicalChild(own);
    // Done before the records are cleared, so this request leaves no trace in the counts below.
    own->SetRequestedThemeVariant(ThemeVariant::Light());
    for (RecordingElement* element : { root.get(), middle.get(), leaf.get(), own.get() })
        element->resourceChanges.clear();

    root->SetRequestedThemeVariant(ThemeVariant::Dark());

    for (RecordingElement* element : { root.get(), middle.get(), leaf.get() }) {
        EXPECT_EQ(element->GetActualThemeVariant(), ThemeVariant::Dark()) << element->name;
        // One notification per element, even though the leaf is reached through the middle one.
        ASSERT_EQ(element->resourceChanges.size(), 1u) << element->name;
        EXPECT_EQ(element->resourceChanges[0].kind, ResourceChangeKind::ThemeVariantChanged);
    }
    EXPECT_EQ(own->GetActualThemeVariant(), ThemeVariant::Light());
    EXPECT_TRUE(own->resourceChanges.empty());

    middle->SetRequestedThemeVariant(ThemeVariant::HighContrast());
    EXPECT_EQ(leaf->GetActualThemeVariant(), ThemeVariant::HighContrast());
    // Requesting Default withdraws the own request instead of fixing a variant, so the leaf goes
    // from HighContrast back to the root's Dark, and to Default once the root withdraws as well.
    middle->SetRequestedThemeVariant(ThemeVariant::Default());
    EXPECT_EQ(leaf->GetActualThemeVariant(), ThemeVariant::Dark());
    root->SetRequestedThemeVariant(ThemeVariant::Default());
    EXPECT_EQ(leaf->GetActualThemeVariant(), ThemeVariant::Default());
}

TEST(StyledObjectThemeVariants, DefaultFallsBackToTheApplicationOnItsThread)
{
    StyledObject detached;
    EXPECT_EQ(detached.GetActualThemeVariant(), ThemeVariant::Default());
    {
        // Stands in for the running application until the end of this block. The detached object
        // has no parent, so this is its sole source until it makes a request, which then wins.
        FakeFrameworkApplicationScope application;
        application.actualThemeVariant = ThemeVariant::Dark();
        EXPECT_EQ(detached.GetActualThemeVariant(), ThemeVariant::Dark());
        detached.SetRequestedThemeVariant(ThemeVariant::Light());
        EXPECT_EQ(detached.GetActualThemeVariant(), ThemeVariant::Light());
    }
    // The application is gone by now, so withdrawing the request leads back to Default, not to
    // Dark.
    detached.SetRequestedThemeVariant(ThemeVariant::Default());
    EXPECT_EQ(detached.GetActualThemeVariant(), ThemeVariant::Default());
}

TEST(StyledObjectThemeVariants, ActualVariantIsWrittenOnlyThroughItsKey)
{
    StyledObject object;
    try {
        object.SetValue(StyledObject::ActualThemeVariantProperty(), ValueBox::Box(ThemeVariant::Dark()), ValueSource::Local,
            ValueKind::Constant, {});
        FAIL() << "written";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Read-only properties cannot be written by the value engine.");
    }
    // The dedicated setter may write what SetValue has just refused.
    object.SetActualThemeVariant(ThemeVariant::Dark());
    EXPECT_EQ(object.GetActualThemeVariant(), ThemeVariant::Dark());
    object.SetActualThemeVariant(ThemeVariant::Default());
    EXPECT_EQ(object.GetActualThemeVariant(), ThemeVariant::Default());
}

} // namespace
} // namespace Tovalin::Testing
