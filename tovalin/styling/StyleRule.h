#pragma once

#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleSetter.h"

#include <cstdint>
#include <span>
#include <utility>

namespace Tovalin {

template <class T>
class StyledProperty;
template <class Source, class PathValue, class TargetValue>
struct BindingDescriptor;
class StyleSheet;

// A selector with the setters it gives the controls it matches. Theme code
// builds one on the stack through the chaining helpers and hands it to
// StyleSheet::AddRule, after which it is shared as an immutable object.
class StyleRule {
public:
    StyleRule() = default;
    explicit StyleRule(Selector selector) : m_selector(std::move(selector)) {}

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
    StyleRule& AddExpressionSetter(const StyledProperty<TargetValue>& property,
        BindingDescriptor<Source, PathValue, TargetValue> descriptor);

    Selector& GetSelector() noexcept { return m_selector; }
    const Selector& GetSelector() const noexcept { return m_selector; }
    SetterList& GetSetterList() noexcept { return m_setters; }
    const SetterList& GetSetterList() const noexcept { return m_setters; }
    std::span<const StyleSetter> GetSetters() const noexcept { return { m_setters.data(), m_setters.size() }; }
    std::span<const TrackedStyleCondition> GetConditions() const noexcept { return m_selector.GetConditions(); }
    // A rule with tracked conditions applies as a trigger, re-evaluated when
    // one of its dependencies fires.
    bool IsTriggered() const noexcept { return !m_selector.GetConditions().empty(); }
    // Written when the rule joins a style sheet; 0 before.
    std::uint64_t GetDeclarationOrder() const noexcept { return m_declarationOrder; }

private:
    friend class StyleSheet;

    Selector m_selector;
    SetterList m_setters;
    std::uint64_t m_declarationOrder = 0;
};

} // namespace Tovalin
