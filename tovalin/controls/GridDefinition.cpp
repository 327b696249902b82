/*
 * Checks and stores the maximum and the shared size group of one row or column.
 */
#include "tovalin/controls/GridDefinition.h"

#include <cmath>
#include <stdexcept>

namespace Tovalin {

GridDefinition::GridDefinition(GridLength length) noexcept
    : Length(length)
{
}

GridDefinition::GridDefinition(double value, GridUnitType unit)
    : Length(value, unit)
{
}

void GridDefinition::SetMaximum(double maximum)
{
    // A refused value throws before the assignment, so the earlier maximum stays.
    if (std::isnan(maximum) || maximum < 0.0)
        throw std::invalid_argument("Grid definition maximum must be non-negative and cannot be NaN.");
    m_maximum = maximum;
}

void GridDefinition::SetSharedSizeGroup(std::string_view name)
{
    if (name.empty()) {
        m_sharedSizeGroup.reset();
        return;
    }
    if (m_sharedSizeGroup != nullptr && *m_sharedSizeGroup == name)
        return;
    // A new string replaces the pointer rather than the text, so copies made earlier keep their
    // old name.
    m_sharedSizeGroup = std::make_shared<const std::string>(name);
}

} // namespace Tovalin
