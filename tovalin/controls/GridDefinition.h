#pragma once

#include "tovalin/controls/GridLength.h"

#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace Tovalin {

class Grid;

// One row or one column of a grid. A grid copies the definitions it is given;
// editing a copy afterwards does not reach its layout.
class GridDefinition {
public:
    explicit GridDefinition(GridLength length) noexcept;
    // Tests the value as GridLength does; any unit is accepted.
    GridDefinition(double value, GridUnitType unit);

    // Throws std::invalid_argument for NaN or a negative maximum; +infinity is allowed.
    void SetMaximum(double maximum);
    double GetMaximum() const noexcept { return m_maximum; }

    // An empty name clears the group. Copies of a definition share the name.
    void SetSharedSizeGroup(std::string_view name);
    const std::shared_ptr<const std::string>& GetSharedSizeGroup() const noexcept { return m_sharedSizeGroup; }
    bool HasSharedSizeGroup() const noexcept { return m_sharedSizeGroup != nullptr; }

    // What the last measure, then the last arrange, gave this row or column.
    double GetActualSize() const noexcept { return m_actualSize; }

    GridLength Length;
    // Wins over the maximum where the two disagree.
    double Minimum = 0.0;

private:
    friend class Grid;

    double m_maximum = std::numeric_limits<double>::infinity();
    std::shared_ptr<const std::string> m_sharedSizeGroup;
    double m_actualSize = 0.0;
};

} // namespace Tovalin
