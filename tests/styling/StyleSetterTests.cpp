/*
 * Pins down how style setters are made, read and collected. Factory functions build a setter from
 * a constant, a resource reference or an expression factory, and throw for input they refuse, so a
 * bad setter fails when it is made and not when it is applied. Lists and rules then keep one
 * setter per property, with a later one taking over the earlier one's position. Properties are
 * compared by address throughout, which works because each accessor returns the same registered
 * object every time.
 */
#include "tovalin/styling/StyleSetter.h"

#include "tovalin/properties/StyledObject.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/styling/ResourceExpression.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/tree/Brush.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// Supplies properties of several value types, so that matching and mismatching setters can be
// built. Width and Height share a type on purpose: list tests need two distinct properties that
// accept the same kind of value.
class SetterTestElement : public StyledObject {
public:
    static const StyledProperty<double>& WidthProperty()
    {
        static const auto* property = StyledProperty<double>::Register<SetterTestElement>("Width", StyledPropertyMetadata<double>(0));
        return *property;
    }
    static const StyledProperty<double>& HeightProperty()
    {
        static const auto* property = StyledProperty<double>::Register<SetterTestElement>("Height", StyledPropertyMetadata<double>(0));
        return *property;
    }
    static const StyledProperty<Thickness>& PaddingProperty()
    {
        static const auto* property =
            StyledProperty<Thickness>::Register<SetterTestElement>("Padding", StyledPropertyMetadata<Thickness>());
        return *property;
    }
    static const StyledProperty<CornerRadius>& CornersProperty()
    {
        static const auto* property =
            StyledProperty<CornerRadius>::Register<SetterTestElement>("Corners", StyledPropertyMetadata<CornerRadius>());
        return *property;
    }
    static const StyledProperty<std::shared_ptr<Brush>>& FillProperty()
    {
        static const auto* property = StyledProperty<std::shared_ptr<Brush>>::Register<SetterTestElement>(
            "Fill", StyledPropertyMetadata<std::shared_ptr<Brush>>());
        return *property;
    }
};

// Collects property addresses in list order, so one vector comparison checks count, order and
// identity together.
std::vector<const PropertyBase*> PropertiesOf(const SetterList& list)
{
    std::vector<const PropertyBase*> properties;
    for (const StyleSetter& setter : list)
        properties.push_back(&setter.GetProperty());
    return properties;
}

// Making setters

TEST(StyleSetter, ConstantMustHoldThePropertysValueTypeAndIsTakenEitherWay)
{
    // The value is not const because each case moves its box into the factory.
    struct Case {
        const char* name;
        const PropertyBase* property;
        ValueBox value;
        bool accepted;
    };
    // Matching is by exact type, without numeric conversion: a boxed 4 is an int and is refused
    // for a double property, although 4.0 is accepted.
    Case cases[] = {
        { "matching double", &SetterTestElement::WidthProperty(), ValueBox::Box(4.0), true },
        { "matching heap-held Thickness", &SetterTestElement::PaddingProperty(), ValueBox::Box(Thickness(1, 2, 3, 4)), true },
        { "double for a Thickness property", &SetterTestElement::PaddingProperty(), ValueBox::Box(4.0), false },
        { "int for a double property", &SetterTestElement::WidthProperty(), ValueBox::Box(4), false },
        { "empty box", &SetterTestElement::WidthProperty(), ValueBox(), false },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied before the move, since the case's own box is empty by the time the setter is
        // compared.
        const ValueBox expected = c.value;
        if (c.accepted) {
            const StyleSetter setter = StyleSetter::FromValue(*c.property, std::move(c.value), ValueKind::Style);
            EXPECT_EQ(setter.GetKind(), StyleSetterKind::Constant);
            EXPECT_EQ(setter.GetOrigin(), ValueKind::Style);
            EXPECT_FALSE(setter.IsPerObject());
            EXPECT_EQ(setter.GetConstantValue(), expected);
        } else {
            EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { StyleSetter::FromValue(*c.property, std::move(c.value), ValueKind::Style); }),
                "Style setter value type does not match its property.");
        }
        // Checked after both branches: the box is given up even when the setter is refused, so a
        // caller cannot reuse the value after a failed call.
        EXPECT_TRUE(c.value.IsEmpty());
    }
}

TEST(StyleSetter, ResourceReferenceMustExpectThePropertysValueType)
{
    // Despite the variable's name, this reference expects a double. That makes it wrong for the
    // Brush property here and right for Width further down.
    const auto forBrush = StyleResourceReference::FromNamedReference<double>({ "StyleSetterTests.Accent", 0 });
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { StyleSetter::FromResource(SetterTestElement::FillProperty(), forBrush); }),
        "Style resource reference type does not match its property.");

    StyleResourceReference untyped = forBrush;
    // A missing type counts as a mismatch, even though the rest of the reference would suit Width.
    untyped.valueType = nullptr;
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { StyleSetter::FromResource(SetterTestElement::WidthProperty(), untyped); }),
        "Style resource reference type does not match its property.");

    const StyleSetter setter = StyleSetter::FromResource(SetterTestElement::WidthProperty(), forBrush);
    EXPECT_EQ(setter.GetKind(), StyleSetterKind::ResourceReference);
    // The origin is not passed in for resources; the factory sets it itself.
    EXPECT_EQ(setter.GetOrigin(), ValueKind::Resource);
    EXPECT_TRUE(setter.IsPerObject());
}

TEST(StyleSetter, ExpressionSetterRequiresAFactoryButNoTypeMatch)
{
    // A null factory is refused at once, before any element asks for an expression.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { StyleSetter::FromExpression(SetterTestElement::WidthProperty(), nullptr, ValueKind::Binding); }),
        "An expression style setter requires a factory.");

    // Nothing about the factory reveals the type it will produce, so a Thickness property accepts
    // it unchecked. It is stored without being called here, and returning null therefore does no
    // harm.
    const StyleSetter setter = StyleSetter::FromExpression(
        SetterTestElement::PaddingProperty(), [](const PropertyObject&) { return nullptr; }, ValueKind::Binding);
    EXPECT_EQ(setter.GetKind(), StyleSetterKind::Expression);
    EXPECT_EQ(setter.GetOrigin(), ValueKind::Binding);
    EXPECT_TRUE(setter.IsPerObject());
}

// Reading setters

TEST(StyleSetter, ReadersAnswerByKindWithoutNullReferences)
{
    SetterTestElement element;
    // Stays null until the factory runs, which lets the last check prove that the element itself
    // was handed over.
    const PropertyObject* factoryArgument = nullptr;
    const auto reference = StyleResourceReference::FromNamedReference<double>({ "StyleSetterTests.Size", 1 });

    const StyleSetter constant = StyleSetter::FromValue(SetterTestElement::WidthProperty(), ValueBox::Box(2.0), ValueKind::Style);
    const StyleSetter resource = StyleSetter::FromResource(SetterTestElement::WidthProperty(), reference);
    // The reference is captured by copy, while the argument pointer is captured by reference so
    // that the lambda can write to the test's variable.
    const StyleSetter expression = StyleSetter::FromExpression(
        SetterTestElement::WidthProperty(),
        [&factoryArgument, reference](const PropertyObject& object) {
            factoryArgument = &object;
            return ResourceExpression::Create(reference);
        },
        ValueKind::Binding);

    // Asking a setter for something its kind does not hold gives null from the pointer readers,
    // not an exception.
    EXPECT_EQ(constant.GetResourceReference(), nullptr);
    EXPECT_EQ(constant.CreateExpression(element), nullptr);

    EXPECT_TRUE(resource.GetConstantValue().IsEmpty());
    // This reader returns a reference, so it needs a real object to refer to even when there is no
    // constant. Comparing addresses shows that both kinds use the same one.
    EXPECT_EQ(&resource.GetConstantValue(), &expression.GetConstantValue()) << "one shared empty box";
    ASSERT_NE(resource.GetResourceReference(), nullptr);
    EXPECT_EQ(resource.GetResourceReference()->key, reference.key);
    auto fromResource = std::dynamic_pointer_cast<ResourceExpression>(resource.CreateExpression(element));
    ASSERT_NE(fromResource, nullptr);
    EXPECT_EQ(fromResource->GetReference().key, reference.key);
    // The 1 given with the name above arrives unchanged in the expression's reference.
    EXPECT_EQ(fromResource->GetReference().dynamic, 1);
    EXPECT_NE(resource.CreateExpression(element), fromResource) << "a fresh expression per call";

    EXPECT_EQ(expression.GetResourceReference(), nullptr);
    EXPECT_NE(expression.CreateExpression(element), nullptr);
    EXPECT_EQ(factoryArgument, &element);
}

// Setter lists

TEST(SetterList, ALaterSetterForAPropertyReplacesTheFirstInPlace)
{
    const auto& width = SetterTestElement::WidthProperty();
    const auto& height = SetterTestElement::HeightProperty();
    SetterList list;
    list.AddOrReplace(StyleSetter::FromValue(width, ValueBox::Box(1.0), ValueKind::Style));
    list.AddOrReplace(StyleSetter::FromValue(height, ValueBox::Box(2.0), ValueKind::Style));
    // Width goes 1.0, then 3.0, but keeps index 0, so the list ends as Width 3.0, Height 2.0.
    // Appending the replacement would have swapped the order.
    list.AddOrReplace(StyleSetter::FromValue(width, ValueBox::Box(3.0), ValueKind::Style));

    EXPECT_EQ(PropertiesOf(list), (std::vector<const PropertyBase*> { &width, &height }));
    EXPECT_EQ(list[0].GetConstantValue(), ValueBox::Box(3.0));
    EXPECT_EQ(list[1].GetConstantValue(), ValueBox::Box(2.0));

    // Replacement also works across kinds: the resource reference takes the constant's slot and
    // leaves no old value behind.
    list.AddResourceSetter<double>(width, { "StyleSetterTests.Width", 0 });
    EXPECT_EQ(PropertiesOf(list), (std::vector<const PropertyBase*> { &width, &height }));
    EXPECT_EQ(list[0].GetKind(), StyleSetterKind::ResourceReference);
    EXPECT_EQ(list[0].GetOrigin(), ValueKind::Resource);
    EXPECT_TRUE(list[0].GetConstantValue().IsEmpty());
}

TEST(SetterList, RefusedSettersLeaveTheListUnchanged)
{
    StyleRule rule;
    // Gives the list a known content, so that both an unwanted addition and a lost setter would
    // show up at the end.
    rule.AddSetter(SetterTestElement::WidthProperty(), 1.0);

    // The types agree here, so the empty key is the only reason to refuse. It also targets the
    // property already in the list, where a careless replacement could drop the old setter first.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { rule.AddResourceSetter<double>(SetterTestElement::WidthProperty(), { "", 1 }); }),
        "A named resource key cannot be empty.");
    // This compiles because the value's type is not tied to the property's at compile time; the
    // mismatch is found at run time from the boxed value.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { rule.AddSetter(SetterTestElement::PaddingProperty(), 1.0); }),
        "Style setter value type does not match its property.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] {
        rule.GetSetterList().AddResourceSetter<double>(SetterTestElement::FillProperty(), { "StyleSetterTests.Fill", 0 });
    }),
        "Style resource reference type does not match its property.");

    ASSERT_EQ(rule.GetSetters().size(), 1u);
    EXPECT_EQ(rule.GetSetters()[0].GetConstantValue(), ValueBox::Box(1.0));
}

// The typed helpers of theme code: each refers to a named resource of its type,
// with the dynamic flag taken from mode 1 only.
TEST(SetterList, ResourceHelpersBuildNamedTypedReferences)
{
    // The type is held by pointer because type_info objects cannot be copied.
    struct Case {
        const char* name;
        std::function<void(StyleRule&, const NamedResourceReference&)> add;
        const PropertyBase* property;
        const std::type_info* type;
    };
    const Case cases[] = {
        { "rule double",
            [](StyleRule& r, const NamedResourceReference& n) { r.AddResourceSetter<double>(SetterTestElement::WidthProperty(), n); },
            &SetterTestElement::WidthProperty(), &typeid(double) },
        { "rule CornerRadius",
            [](StyleRule& r, const NamedResourceReference& n) {
                r.AddResourceSetter<CornerRadius>(SetterTestElement::CornersProperty(), n);
            },
            &SetterTestElement::CornersProperty(), &typeid(CornerRadius) },
        { "rule Brush",
            [](StyleRule& r, const NamedResourceReference& n) {
                r.AddResourceSetter<std::shared_ptr<Brush>>(SetterTestElement::FillProperty(), n);
            },
            &SetterTestElement::FillProperty(), &typeid(std::shared_ptr<Brush>) },
        { "list Thickness",
            [](StyleRule& r, const NamedResourceReference& n) {
                // Goes through the rule's own list, and the setter must still show up when the
                // rule is read below.
                r.GetSetterList().AddResourceSetter<Thickness>(SetterTestElement::PaddingProperty(), n);
            },
            &SetterTestElement::PaddingProperty(), &typeid(Thickness) },
        { "list Brush",
            [](StyleRule& r, const NamedResourceReference& n) {
                r.GetSetterList().AddResourceSetter<std::shared_ptr<Brush>>(SetterTestElement::FillProperty(), n);
            },
            &SetterTestElement::FillProperty(), &typeid(std::shared_ptr<Brush>) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 2 is included to show that the flag is not simply "non-zero": 0 gives 0, 1 gives 1
        // and 2 gives 0.
        for (const std::uint8_t mode : { 0, 1, 2 }) {
            // A new rule per mode keeps the expected count at one without relying on replacement.
            StyleRule rule;
            c.add(rule, { "StyleSetterTests.Named", mode });
            ASSERT_EQ(rule.GetSetters().size(), 1u);
            const StyleSetter& setter = rule.GetSetters()[0];
            EXPECT_EQ(&setter.GetProperty(), c.property);
            EXPECT_EQ(setter.GetOrigin(), ValueKind::Resource);
            const StyleResourceReference* reference = setter.GetResourceReference();
            ASSERT_NE(reference, nullptr);
            EXPECT_EQ(reference->key, ResourceKey<>("StyleSetterTests.Named"));
            EXPECT_EQ(reference->key.GetKind(), ResourceKeyKind::Named);
            // A named key carries no type of its own, so the expected type travels beside it in
            // the reference.
            EXPECT_EQ(reference->key.GetType(), nullptr);
            // Compares the type_info objects and not their addresses, since one type is not
            // guaranteed a single type_info object.
            EXPECT_EQ(*reference->valueType, *c.type);
            // The cast makes the failure message print a number; a std::uint8_t would be streamed
            // as a character.
            EXPECT_EQ(reference->dynamic, mode == 1 ? 1 : 0) << "mode " << int(mode);
        }
    }
}

TEST(StyleRule, ConstantHelperBoxesTheValueAsAStyleValueAndChains)
{
    StyleRule rule;
    // Chaining needs each call to return the same rule; with a returned copy, Height would be
    // missing from this one.
    rule.AddSetter(SetterTestElement::WidthProperty(), 5.0).AddSetter(SetterTestElement::HeightProperty(), 6.0);

    ASSERT_EQ(rule.GetSetters().size(), 2u);
    EXPECT_EQ(rule.GetSetters()[0].GetOrigin(), ValueKind::Style);
    EXPECT_EQ(rule.GetSetters()[0].GetConstantValue(), ValueBox::Box(5.0));
    EXPECT_EQ(rule.GetSetters()[1].GetConstantValue(), ValueBox::Box(6.0));

    // A rule is copied into a style sheet: the copy keeps its own values.
    const StyleRule copy = rule;
    // Replaces 5.0 with 7.0 in the original after the copy was made. If the two shared their
    // setters, the copy would now read 7.0.
    rule.AddSetter(SetterTestElement::WidthProperty(), 7.0);
    EXPECT_EQ(copy.GetSetters()[0].GetConstantValue(), ValueBox::Box(5.0));
}

} // namespace
} // namespace Tovalin
