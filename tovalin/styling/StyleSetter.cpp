/*
 * Builds setters that have passed their checks before a rule can hold them, and turns them into
 * values when an object is styled. Constants and resource references must match the property's
 * value type; an expression factory need only be callable. The accepted value goes into a variant
 * whose index is the setter's kind, and that kind decides whether CreateExpression runs the
 * factory, wraps the resource or returns null.
 */
#include "tovalin/styling/StyleSetter.h"

#include "tovalin/styling/ResourceExpression.h"

#include <stdexcept>

namespace Tovalin {

namespace {

[[noreturn]] void ThrowSetterValueTypeMismatch()
{
    throw std::invalid_argument("Style setter value type does not match its property.");
}

[[noreturn]] void ThrowResourceReferenceTypeMismatch()
{
    throw std::invalid_argument("Style resource reference type does not match its property.");
}

[[noreturn]] void ThrowExpressionFactoryMissing()
{
    throw std::invalid_argument("An expression style setter requires a factory.");
}

bool HoldsPropertyType(const PropertyBase& property, const std::type_info* type) noexcept
{
    return ValueBox::IsSameType(type, &property.ValueType());
}

} // namespace

StyleSetter StyleSetter::FromValue(const PropertyBase& property, ValueBox&& value, ValueKind kind)
{
    // Taken first so that the caller's box is empty however the check ends.
    ValueBox boxed = std::move(value);
    if (boxed.IsEmpty() || !HoldsPropertyType(property, boxed.Type()))
        ThrowSetterValueTypeMismatch();
    // The in_place_index numbers here and in the other two factories must match StyleSetterKind,
    // because GetKind casts the variant's index straight to it.
    return StyleSetter(property, Value(std::in_place_index<0>, std::move(boxed)), kind);
}

StyleSetter StyleSetter::FromResource(const PropertyBase& property, const StyleResourceReference& reference)
{
    if (!HoldsPropertyType(property, reference.valueType))
        ThrowResourceReferenceTypeMismatch();
    return StyleSetter(property, Value(std::in_place_index<2>, reference), ValueKind::Resource);
}

StyleSetter StyleSetter::FromExpression(const PropertyBase& property, ExpressionFactory factory, ValueKind kind)
{
    // An empty std::function would otherwise be stored and throw std::bad_function_call only when
    // CreateExpression invoked it.
    if (!factory)
        ThrowExpressionFactoryMissing();
    return StyleSetter(property, Value(std::in_place_index<1>, std::move(factory)), kind);
}

const StyleResourceReference* StyleSetter::GetResourceReference() const noexcept
{
    return std::get_if<StyleResourceReference>(&m_value);
}

const ValueBox& StyleSetter::GetConstantValue() const noexcept
{
    // Static, so the returned reference stays valid after the call.
    static const ValueBox empty;
    const ValueBox* constant = std::get_if<ValueBox>(&m_value);
    return constant != nullptr ? *constant : empty;
}

std::shared_ptr<IValueExpression> StyleSetter::CreateExpression(const PropertyObject& object) const
{
    switch (GetKind()) {
    case StyleSetterKind::Expression:
        return std::get<ExpressionFactory>(m_value)(object);
    case StyleSetterKind::ResourceReference:
        return ResourceExpression::Create(std::get<StyleResourceReference>(m_value));
    case StyleSetterKind::Constant:
        break;
    }
    return nullptr;
}

void SetterList::AddOrReplace(StyleSetter setter)
{
    for (StyleSetter& existing : m_setters) {
        // Properties are compared by address: two setters clash only if they name the same
        // property object.
        if (&existing.GetProperty() == &setter.GetProperty()) {
            // Same property, so replacing the whole setter replaces its value and kind.
            existing = std::move(setter);
            return;
        }
    }
    // A new property goes last, so adding A, B and then A again leaves A, B, with A holding its
    // newer value.
    m_setters.push_back(std::move(setter));
}

} // namespace Tovalin
