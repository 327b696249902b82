/*
 * Exercises style setters that carry a binding instead of a constant. A descriptor goes into a
 * rule as an expression setter, the setter makes a binding for a given element, and the test
 * attaches that binding with style priority, as a step separate from making it. Values are then
 * read back while an ancestor's number changes, which shows whether a binding follows its source
 * or keeps its first value.
 */
#include "tovalin/styling/StyleRuleBindings.h"

#include "tovalin/properties/ExpressionHandle.h"
#include "tovalin/tree/LogicalObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace Tovalin {
namespace {

class NumberSource : public LogicalObject {
public:
    static const StyledProperty<int>& NumberProperty()
    {
        static const auto* property = StyledProperty<int>::Register<NumberSource>("Number", StyledPropertyMetadata<int>(0));
        return *property;
    }
    void SetNumber(int value) { SetValue<int>(NumberProperty(), value); }
};

class BoundElement : public LogicalObject {
public:
    static const StyledProperty<int>& ValueProperty();
    static const StyledProperty<int>& OtherProperty()
    {
        static const auto* property = StyledProperty<int>::Register<BoundElement>("Other", StyledPropertyMetadata<int>(0));
        return *property;
    }
    int Value() const { return GetValue<int>(ValueProperty()); }
};

// Another owner of the same property whose default binding mode is OneTime.
class OneTimeBoundElement : public BoundElement { };

// Defined after both classes because adding the second owner needs the derived type. Registering
// and adding the owner share one static initializer, so no caller can get the property before the
// OneTime metadata is in place.
const StyledProperty<int>& BoundElement::ValueProperty()
{
    static const StyledProperty<int>* property = [] {
        const auto* registered = StyledProperty<int>::Register<BoundElement>("Value", StyledPropertyMetadata<int>(0));
        registered->AddOwner<OneTimeBoundElement>(StyledPropertyMetadata<int>(
            0, PropertyFlags { .DefaultBindingMode = static_cast<std::int32_t>(BindingMode::OneTime) }));
        return registered;
    }();
    return *property;
}

using NumberDescriptor = BindingDescriptor<NumberSource, int, int>;
using NumberBinding = BindingExpression<NumberSource, int, int>;

NumberDescriptor NearestNumberSource()
{
    // Level 1 asks for the closest matching ancestor, here the direct parent in the logical tree.
    return Binding::FromAncestor(BindingPath<NumberSource, int>::FromProperty(NumberSource::NumberProperty()), 1);
}

TEST(StyleRuleBindings, BindingSetterReplacesASetterOfThePropertyInPlace)
{
    StyleRule rule;
    rule.AddSetter(BoundElement::ValueProperty(), 3).AddSetter(BoundElement::OtherProperty(), 4);
    rule.AddExpressionSetter(BoundElement::ValueProperty(), NearestNumberSource());

    ASSERT_EQ(rule.GetSetters().size(), 2u);
    const StyleSetter& setter = rule.GetSetters()[0];
    EXPECT_EQ(&setter.GetProperty(), &BoundElement::ValueProperty());
    EXPECT_EQ(setter.GetKind(), StyleSetterKind::Expression);
    EXPECT_EQ(setter.GetOrigin(), ValueKind::Binding);
    // The constant 3 from the first setter must be gone, not kept beside the binding.
    EXPECT_TRUE(setter.GetConstantValue().IsEmpty());
    EXPECT_EQ(&rule.GetSetters()[1].GetProperty(), &BoundElement::OtherProperty());
}

// Two elements under one source, owners with different default binding modes:
// each gets its own binding, in its owner's mode unless the binding has one.
TEST(StyleRuleBindings, FactoryMakesAFreshBindingPerElementInThatElementsDefaultMode)
{
    struct Case {
        const char* name;
        // Empty means the binding names no mode, so the owner's metadata decides.
        std::optional<BindingMode> ownMode;
        BindingMode plainMode;
        BindingMode oneTimeOwnerMode;
    };
    const Case cases[] = {
        { "owner defaults", std::nullopt, BindingMode::OneWay, BindingMode::OneTime },
        { "binding's own mode", BindingMode::OneWay, BindingMode::OneWay, BindingMode::OneWay },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<NumberSource>();
        auto plain = std::make_shared<BoundElement>();
        auto oneTimeOwner = std::make_shared<OneTimeBoundElement>();
        // Set before attaching, and different from the default 0, so reading 5 proves that the
        // binding delivered a value.
        source->SetNumber(5);
        // Both elements join the tree before attaching so that the ancestor lookup can find the
        // source.
        source->AddLogicalChild(plain);
        source->AddLogicalChild(oneTimeOwner);

        NumberDescriptor descriptor = NearestNumberSource();
        descriptor.mode = c.ownMode;
        StyleRule rule;
        rule.AddExpressionSetter(BoundElement::ValueProperty(), descriptor);
        const StyleSetter& setter = rule.GetSetters()[0];

        const auto plainBinding = std::dynamic_pointer_cast<NumberBinding>(setter.CreateExpression(*plain));
        const auto oneTimeBinding = std::dynamic_pointer_cast<NumberBinding>(setter.CreateExpression(*oneTimeOwner));
        ASSERT_NE(plainBinding, nullptr);
        ASSERT_NE(oneTimeBinding, nullptr);
        // The first binding is still held here, so a new object cannot reuse its address and the
        // pointer comparison is reliable.
        EXPECT_NE(setter.CreateExpression(*plain), plainBinding) << "a new binding on every call";
        EXPECT_EQ(plainBinding->GetMode(), c.plainMode);
        EXPECT_EQ(oneTimeBinding->GetMode(), c.oneTimeOwnerMode);

        // Declared after the elements, so the handles are destroyed before them.
        ExpressionHandle plainHandle;
        ExpressionHandle oneTimeHandle;
        plain->AttachExpression(setter.GetProperty(), plainBinding, ValueSource::Style, setter.GetOrigin(), {}, plainHandle);
        oneTimeOwner->AttachExpression(setter.GetProperty(), oneTimeBinding, ValueSource::Style, setter.GetOrigin(), {}, oneTimeHandle);
        EXPECT_EQ(plain->Value(), 5);
        EXPECT_EQ(oneTimeOwner->Value(), 5);

        // Changing 5 to 8 separates the modes: in the first case the plain element reads 8 and the
        // OneTime owner stays at 5, while in the second both read 8.
        source->SetNumber(8);
        EXPECT_EQ(plain->Value(), 8);
        EXPECT_EQ(oneTimeOwner->Value(), c.oneTimeOwnerMode == BindingMode::OneTime ? 5 : 8);
    }
}

} // namespace
} // namespace Tovalin
