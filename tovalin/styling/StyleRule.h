#pragma once

#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/styling/StyleSetter.h"

#include <span>
#include <utility>

namespace Tovalin {

template <class T>
class StyledProperty;
template <class Source, class PathValue, class TargetValue>
struct BindingDescriptor;

// The setters a style gives the elements it applies to. Built by theme code
// through the helpers below, which chain.
class StyleRule {
public:
    // A constant of type T for the property.
    template <class T>
    StyleRule& AddSetter(const PropertyBase& property, T value)
    {
        m_setters.AddOrReplace(StyleSetter::FromValue(property, ValueBox::Box(std::move(value)), ValueKind::Style));
        return *this;
    }

    // The theme resource named by the reference, expected to hold a T.
    template <class T>
    StyleRule& AddResourceSetter(const PropertyBase& property, const NamedResourceReference& reference)
    {
        m_setters.AddResourceSetter<T>(property, reference);
        return *this;
    }

    // A binding made afresh for every element the rule applies to. Defined in
    // StyleRuleBindings.h, which brings in the binding machinery.
    template <class Source, class PathValue, class TargetValue>
    StyleRule& AddBindingSetter(const StyledProperty<TargetValue>& property,
        BindingDescriptor<Source, PathValue, TargetValue> descriptor);

    SetterList& GetSetterList() noexcept { return m_setters; }
    const SetterList& GetSetterList() const noexcept { return m_setters; }
    std::span<const StyleSetter> GetSetters() const noexcept { return { m_setters.data(), m_setters.size() }; }

private:
    SetterList m_setters;
};

} // namespace Tovalin
