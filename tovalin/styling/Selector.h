#pragma once

#include "tovalin/properties/MemoizedCast.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/StringInterner.h"
#include "tovalin/styling/TrackedStyleCondition.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Tovalin {

class Control;
class StyledObject;

namespace Internal {

// Whether the object is a T or derives from one. A T that the static type
// already is needs no cast (and the compiler refuses to test a reference for null).
template <class T, class Base>
bool IsOfStyledType(const Base& object)
{
    if constexpr (std::is_base_of_v<T, Base>)
        return true;
    else
        return Detail::MemoizedCast<const T>(&object) != nullptr;
}

} // namespace Internal

// Decides which controls a style rule styles: a type test, optional tests on
// the logical parent and on logical ancestors, required style classes and
// tracked conditions. Theme code builds one fluently from Selector::OfType<T>.
// The specificity orders competing style values of equal source and depth.
class Selector {
public:
    using TypeTest = std::function<bool(const Control&)>;
    using ElementTest = std::function<bool(const StyledObject&)>;

    // Without a type test: matches every control, specificity 0.
    Selector() = default;

    // Subtype tests: a control matches the selector of every base it derives from.
    template <class T>
    static Selector OfType()
    {
        Selector selector;
        selector.m_targetType = &typeid(T);
        selector.m_typeTest = [](const Control& control) { return Internal::IsOfStyledType<T>(control); };
        selector.m_specificity = 1;
        return selector;
    }

    Selector& Class(const std::string& name);
    Selector& PseudoClass(const std::string& name);
    Selector& When(TrackedStyleCondition condition);

    template <class P>
    Selector& ChildOf()
    {
        m_parentTest = [](const StyledObject& parent) { return Internal::IsOfStyledType<P>(parent); };
        ++m_specificity;
        return *this;
    }

    // Only a proper ancestor satisfies the test, never the element itself.
    template <class A>
    Selector& DescendantOf()
    {
        m_ancestorTests.push_back([](const StyledObject& ancestor) { return Internal::IsOfStyledType<A>(ancestor); });
        ++m_specificity;
        return *this;
    }

    // The structural part: type, parent, ancestors, classes. Tracked
    // conditions are not part of the answer.
    bool Matches(const Control& element) const;
    bool ConditionsHold(const Control& element) const;
    // Whether the type test is unset or accepts the control; the style sheet's
    // type index relies on it depending on the type alone.
    bool AcceptsType(const Control& element) const;

    std::int32_t GetSpecificity() const noexcept { return m_specificity; }
    const std::type_info* GetTargetType() const noexcept { return m_targetType; }
    std::span<const StringInternerId> GetClasses() const noexcept { return { m_classes.data(), m_classes.size() }; }
    std::span<const TrackedStyleCondition> GetConditions() const noexcept { return { m_conditions.data(), m_conditions.size() }; }

private:
    bool ParentMatches(const Control& element) const;
    bool AncestorsMatch(const Control& element) const;

    const std::type_info* m_targetType = nullptr;
    TypeTest m_typeTest;
    ElementTest m_parentTest;
    Internal::InlineVector<ElementTest, 0> m_ancestorTests;
    Internal::InlineVector<StringInternerId, 0> m_classes;
    std::int32_t m_specificity = 0;
    Internal::InlineVector<TrackedStyleCondition, 0> m_conditions;
};

} // namespace Tovalin
