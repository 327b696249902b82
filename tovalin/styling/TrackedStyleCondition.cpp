/*
 * Builds, moves and evaluates a predicate paired with the state changes that can alter its answer.
 * Construction refuses an empty predicate or an empty dependency list, so a condition lacks them
 * only after it has been moved from.
 */
#include "tovalin/styling/TrackedStyleCondition.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

TrackedStyleCondition::TrackedStyleCondition(Predicate predicate, std::span<const StyleDependency> dependencies)
{
    if (!predicate)
        throw std::invalid_argument("A tracked style condition requires a predicate.");
    if (dependencies.empty())
        throw std::invalid_argument("A tracked style condition must declare at least one dependency.");
    m_predicate = std::move(predicate);
    m_dependencies.reserve(dependencies.size());
    for (const StyleDependency& dependency : dependencies)
        m_dependencies.push_back(dependency);
}

TrackedStyleCondition TrackedStyleCondition::Make(Predicate predicate, StyleDependency dependency)
{
    // The span views the by-value parameter, which outlives the constructor call, and the
    // constructor copies the element out of it.
    return TrackedStyleCondition(std::move(predicate), std::span<const StyleDependency>(&dependency, 1));
}

TrackedStyleCondition::TrackedStyleCondition(TrackedStyleCondition&& other) noexcept
    : m_predicate(std::exchange(other.m_predicate, nullptr))
    , m_dependencies(std::move(other.m_dependencies))
{
    // Clears the source explicitly, because moving a container need not leave it empty. The same
    // holds in move assignment.
    other.m_dependencies.clear();
}

TrackedStyleCondition& TrackedStyleCondition::operator=(TrackedStyleCondition&& other) noexcept
{
    if (this == &other)
        return *this;
    m_predicate = std::exchange(other.m_predicate, nullptr);
    m_dependencies = std::move(other.m_dependencies);
    other.m_dependencies.clear();
    return *this;
}

bool TrackedStyleCondition::Holds(const Control& control) const
{
    return !m_predicate || m_predicate(control);
}

} // namespace Tovalin
