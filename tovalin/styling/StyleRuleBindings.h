#pragma once

#include "tovalin/properties/BindingExpression.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/styling/StyleRule.h"

#include <memory>
#include <utility>

namespace Tovalin {

// The factory keeps its own descriptor and hands each element a fresh copy, so
// no two elements share a binding; the mode defaults per element because owner
// classes may give the property another default binding mode.
template <class Source, class PathValue, class TargetValue>
StyleRule& StyleRule::AddExpressionSetter(const StyledProperty<TargetValue>& property,
    BindingDescriptor<Source, PathValue, TargetValue> descriptor)
{
    using Expression = BindingExpression<Source, PathValue, TargetValue>;
    const PropertyBase* target = &property;
    StyleSetter::ExpressionFactory factory =
        [target, descriptor = std::move(descriptor)](const PropertyObject& element) -> std::shared_ptr<IValueExpression> {
        const auto defaultMode = static_cast<BindingMode>(target->GetOwnerFlags(element).DefaultBindingMode);
        return Expression::Create(descriptor, defaultMode);
    };
    m_setters.AddOrReplace(StyleSetter::FromExpression(property, std::move(factory), ValueKind::Binding));
    return *this;
}

} // namespace Tovalin
