#pragma once

#include "tovalin/controls/PropertyTransition.h"
#include "tovalin/presentation/TransitionDefinition.h"

namespace Tovalin {

// The entry a control adds to its transitions list to have a property's styled
// changes animated by its window.
class DeclaredTransition final : public PropertyTransition {
public:
    explicit DeclaredTransition(const TransitionDefinition& definition) noexcept
        : PropertyTransition(*definition.property), m_definition(definition)
    {
    }

    const TransitionDefinition& GetDefinition() const noexcept { return m_definition; }

private:
    TransitionDefinition m_definition;
};

} // namespace Tovalin
