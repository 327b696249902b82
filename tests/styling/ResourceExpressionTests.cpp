/*
 * Checks how a property bound to a resource key gets its value and when it is worked out again.
 * The fixture binds a probe property on a child element, and the tests then change resources or
 * theme variants on the child, its parent, the application or the theme package and read the
 * property back. No test asks for a refresh after a change, so a new reading proves that the
 * change itself reached the binding. The property's default of -1.0 means that no resource
 * supplied a value.
 */
#include "tovalin/styling/ResourceExpression.h"

#include "tests/support/FakeFrameworkApplicationScope.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/tree/LogicalObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin::ResourceExpressionTesting {
namespace {

using Tovalin::Testing::FakeFrameworkApplicationScope;

// The function-local static registers the property on the first call and reuses it afterwards, so
// all tests share one registration. Resources in these tests must not use -1.0, which marks the
// default.
const StyledProperty<double>& ProbeProperty()
{
    static const StyledProperty<double>* property
        = StyledProperty<double>::Register<StyledObject>("ResourceExpressionProbe", StyledPropertyMetadata<double>(-1.0));
    return *property;
}

const ThemeVariant Light = ThemeVariant::Light();
const ThemeVariant Dark = ThemeVariant::Dark();

// An application scope and a parent with a child whose probe property is bound
// to a resource.
class ResourceExpressionTest : public ::testing::Test {
protected:
    // Runs after the member initializers, so both elements exist by now. The parent link is what
    // lets the child find its ancestor's resources and variant.
    ResourceExpressionTest() { parent->AddLogicalChild(child); }

    // Mode 1 keeps following later changes; mode 0 resolves once and keeps that result. The
    // reference is set at the Local source, the same one a plain SetValue replaces.
    void Bind(const char* name, std::uint8_t mode)
    {
        child->SetResourceReference(ProbeProperty(), { name, mode }, ValueSource::Local);
    }

    double Probe() const { return child->GetValue<double>(ProbeProperty()); }

    // Declared first, so the application scope is in place before the elements are created and is
    // destroyed after them.
    FakeFrameworkApplicationScope application;
    std::shared_ptr<LogicalObject> parent = std::make_shared<LogicalObject>();
    std::shared_ptr<LogicalObject> child = std::make_shared<LogicalObject>();
};

TEST(ResourceExpression, CreateKeepsTheReferenceAndKnowsItsOwner)
{
    const auto reference = StyleResourceReference::FromNamedReference<double>({ "ResourceExpressionTests.Size", 1 });
    const std::shared_ptr<ResourceExpression> expression = ResourceExpression::Create(reference);
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->GetReference().key, ResourceKey<>("ResourceExpressionTests.Size"));
    EXPECT_EQ(*expression->GetReference().valueType, typeid(double));
    EXPECT_EQ(expression->GetReference().dynamic, 1);
    // The expression can hand out weak references to itself, which requires that Create gives it a
    // shared_ptr owner.
    EXPECT_EQ(expression->weak_from_this().lock(), expression);
    // The expression has not been attached to an element here. It already claims to provide a
    // value, while UpdateSource reports that it did nothing.
    EXPECT_TRUE(expression->ProvidesValue());
    EXPECT_FALSE(expression->UpdateSource());
}

TEST_F(ResourceExpressionTest, FollowsAVariantChangeOfTheElementAndOfTheApplication)
{
    const ResourceKey<double> key("ResourceExpressionTests.Contrast");
    // With a value for both variants and none without, the reading tells exactly which variant was
    // used.
    application.themePackage.GetResources().Add(key, 1.0, &Light);
    application.themePackage.GetResources().Add(key, 2.0, &Dark);
    Bind("ResourceExpressionTests.Contrast", 1);
    EXPECT_EQ(Probe(), 1.0) << "the application's Light variant";

    parent->SetRequestedThemeVariant(Dark);
    EXPECT_EQ(Probe(), 2.0) << "an ancestor's variant is inherited";
    // Requesting Default withdraws the parent's own choice instead of selecting a variant by that
    // name.
    parent->SetRequestedThemeVariant(ThemeVariant::Default());
    EXPECT_EQ(Probe(), 1.0) << "withdrawn: the application's variant again";

    // The variant is set before the signal goes out, so whatever reacts to the signal already sees
    // Dark.
    application.actualThemeVariant = Dark;
    application.themeChanged.Emit();
    EXPECT_EQ(Probe(), 2.0);
}

TEST_F(ResourceExpressionTest, AVariantWithoutAValueWithdrawsTheOldOne)
{
    application.resources.Add(ResourceKey<double>("ResourceExpressionTests.DarkOnly"), 5.0, &Dark);
    child->SetRequestedThemeVariant(Dark);
    Bind("ResourceExpressionTests.DarkOnly", 1);
    EXPECT_EQ(Probe(), 5.0);
    // The key stays present but has no Light value and no variantless one, so the property goes
    // back to its default of -1.0 instead of keeping 5.0.
    child->SetRequestedThemeVariant(Light);
    EXPECT_EQ(Probe(), -1.0) << "a Dark value must not linger in Light";
}

TEST_F(ResourceExpressionTest, ResolvesThroughAncestorsApplicationAndTheme)
{
    const ResourceKey<double> key("ResourceExpressionTests.Layered");
    struct Step {
        const char* name;
        std::function<void()> change;
        double dynamicValue;
    };
    // A published theme package never changes; its value is there from the start.
    application.themePackage.GetResources().Add(key, 1.0);
    // The steps build on each other and must run in this order: each new layer is nearer to the
    // child than the last and none is removed. The ancestor's and the child's dictionaries may be
    // created after the binding, so the expression must also notice dictionaries that appear
    // later.
    const Step steps[] = {
        { "theme", [] {}, 1.0 },
        { "application hides theme", [&] { application.resources.Add(key, 2.0); }, 2.0 },
        { "ancestor hides application", [&] { parent->GetOrCreateResources().Add(key, 3.0); }, 3.0 },
        { "own hides ancestor", [&] { child->GetOrCreateResources().Add(key, 4.0); }, 4.0 },
        { "replaced nearby", [&] { child->GetOrCreateResources().Add(key, 5.0); }, 5.0 },
    };
    // Both references are bound while the theme value is the only one, so the static one settles
    // on 1.0.
    Bind("ResourceExpressionTests.Layered", 1);
    // Joins the parent before its reference is set, since a static reference gets no second chance
    // to find its resource.
    auto staticChild = std::make_shared<LogicalObject>();
    parent->AddLogicalChild(staticChild);
    staticChild->SetResourceReference(ProbeProperty(), { "ResourceExpressionTests.Layered", 0 }, ValueSource::Local);
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(Probe(), step.dynamicValue) << step.name;
        EXPECT_EQ(staticChild->GetValue<double>(ProbeProperty()), 1.0) << "a static reference resolved once: " << step.name;
    }
}

TEST_F(ResourceExpressionTest, MaterializesADeferredThemeGroup)
{
    const ResourceKey<double> key("ResourceExpressionTests.Deferred");
    const ResourceKey<> keys[] = { key };
    // The group announces its key up front, but the value does not exist until the callback runs.
    // Binding has to trigger that, and a static reference is enough to do so.
    application.themePackage.AddDeferredGroup(keys, {}, [key](ThemePackage& target) { target.GetResources().Add(key, 9.0); });
    Bind("ResourceExpressionTests.Deferred", 0);
    EXPECT_EQ(Probe(), 9.0);
}

TEST_F(ResourceExpressionTest, AMistypedResourceGivesNoValueAndNoError)
{
    // The key holds an int while the property asks for a double. The 3 is not converted, and the
    // property stays at its default.
    application.resources.Add(ResourceKey<int>("ResourceExpressionTests.Mistyped"), 3);
    Bind("ResourceExpressionTests.Mistyped", 1);
    EXPECT_EQ(Probe(), -1.0);
}

TEST_F(ResourceExpressionTest, ADetachedExpressionNoLongerFollows)
{
    ResourceDictionary& own = parent->GetOrCreateResources();
    const ResourceKey<double> key("ResourceExpressionTests.Detached");
    own.Add(key, 1.0);
    Bind("ResourceExpressionTests.Detached", 1);
    EXPECT_EQ(Probe(), 1.0);
    child->SetValue(ProbeProperty(), 7.0); // replaces the expression at the local source
    // This change would have reached the expression while it was bound. If it were still
    // listening, 2.0 could replace the 7.0 set by hand.
    own.Add(key, 2.0);
    EXPECT_EQ(Probe(), 7.0);
}

} // namespace
} // namespace Tovalin::ResourceExpressionTesting
