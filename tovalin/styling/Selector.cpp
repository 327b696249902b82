/*
 * Builds and evaluates the test that pairs a style rule with controls. The fluent calls add
 * classes or conditions and return the same selector, so they chain. Matches answers for the
 * structure and ConditionsHold for the tracked conditions, so a caller that wants the full answer
 * needs both.
 */
#include "tovalin/styling/Selector.h"

#include "tovalin/controls/Control.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Every added class raises the specificity by this much, so a class outweighs
// the type, parent and ancestor tests of any practical selector.
constexpr std::int32_t SelectorClassSpecificity = 100;

} // namespace

Selector& Selector::Class(const std::string& name)
{
    if (name.empty())
        throw std::invalid_argument("A selector class requires a non-empty name.");
    const StringInternerId id = StringInterner::Intern(name);
    // A repeated class leaves before the specificity grows: OfType (1) followed by Class("a")
    // twice gives 101, not 201.
    if (std::find(m_classes.begin(), m_classes.end(), id) != m_classes.end())
        return *this;
    m_classes.push_back(id);
    m_specificity += SelectorClassSpecificity;
    return *this;
}

Selector& Selector::PseudoClass(const std::string& name)
{
    if (name.empty())
        throw std::invalid_argument("A pseudo-class condition requires a non-empty name.");
    const StyleDependency dependency = StyleDependency::PseudoClass(name, StyleDependencyScope::Self);
    const StringInternerId id = dependency.name;
    // Stored as a condition, so ConditionsHold checks it and Matches does not, and the specificity
    // stays as it was.
    m_conditions.push_back(TrackedStyleCondition::Make(
        [id](const Control& control) { return control.HasPseudoClassId(id); }, dependency));
    return *this;
}

Selector& Selector::When(TrackedStyleCondition condition)
{
    m_conditions.push_back(std::move(condition));
    return *this;
}

bool Selector::AcceptsType(const Control& element) const
{
    return !m_typeTest || m_typeTest(element);
}

bool Selector::ParentMatches(const Control& element) const
{
    return !m_parentTest || RelatedElementSatisfies(element, StyleDependencyScope::LogicalParent, m_parentTest);
}

bool Selector::AncestorsMatch(const Control& element) const
{
    // Each test walks afresh from the parent: the tests impose no order on the
    // ancestors they find.
    return std::all_of(m_ancestorTests.begin(), m_ancestorTests.end(), [&](const ElementTest& test) {
        // An empty ancestor test fails the match, whereas an empty parent test counts as passed.
        return test && RelatedElementSatisfies(element, StyleDependencyScope::LogicalAncestor, test);
    });
}

bool Selector::Matches(const Control& element) const
{
    if (!AcceptsType(element))
        return false;
    if (!ParentMatches(element))
        return false;
    if (!AncestorsMatch(element))
        return false;
    // Without required classes all_of yields true, so a default-constructed selector matches every
    // control.
    return std::all_of(m_classes.begin(), m_classes.end(), [&](StringInternerId id) { return element.HasClassId(id); });
}

bool Selector::ConditionsHold(const Control& element) const
{
    return std::all_of(m_conditions.begin(), m_conditions.end(),
        [&](const TrackedStyleCondition& condition) { return condition.Holds(element); });
}

} // namespace Tovalin
