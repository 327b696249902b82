#pragma once

#include "tovalin/runtime/InlineVector.h"
#include "tovalin/styling/StyleDependency.h"

#include <functional>
#include <span>

namespace Tovalin {

class Control;

// A predicate over a control together with the state changes that can change
// its answer, so the style engine evaluates it again only when one of them
// fires instead of polling it.
class TrackedStyleCondition {
public:
    using Predicate = std::function<bool(const Control&)>;

    TrackedStyleCondition(Predicate predicate, std::span<const StyleDependency> dependencies);
    static TrackedStyleCondition Make(Predicate predicate, StyleDependency dependency);

    TrackedStyleCondition(const TrackedStyleCondition&) = default;
    TrackedStyleCondition& operator=(const TrackedStyleCondition&) = default;
    // A moved-from condition is empty: no predicate, no dependencies.
    TrackedStyleCondition(TrackedStyleCondition&& other) noexcept;
    TrackedStyleCondition& operator=(TrackedStyleCondition&& other) noexcept;

    const Predicate& GetPredicate() const noexcept { return m_predicate; }
    std::span<const StyleDependency> GetDependencies() const noexcept { return { m_dependencies.data(), m_dependencies.size() }; }
    // A condition without a predicate (moved from) holds.
    bool Holds(const Control& control) const;

private:
    Predicate m_predicate;
    Internal::InlineVector<StyleDependency, 0> m_dependencies;
};

} // namespace Tovalin
