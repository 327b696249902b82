#pragma once

#include "tovalin/controls/Grid.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Tovalin::Testing {

inline const GridLength kAuto = GridLength::Auto();
inline GridLength Star(double weight) { return GridLength::Star(weight); }
inline GridLength Pixel(double value) { return GridLength(value); }

// A child whose content wants a chosen size; it records the constraints its
// measure receives and can run a hook from inside its measure or arrange.
class GridProbe : public Control {
public:
    Size contentSize;
    std::vector<Size> constraints;
    std::function<Size(Size)> sizeFor;
    std::function<void()> onMeasure;
    std::function<void()> onArrange;

    Size LastConstraint() const { return constraints.empty() ? Size { -1, -1 } : constraints.back(); }

protected:
    Size MeasureOverride(Size constraint) override
    {
        constraints.push_back(constraint);
        if (onMeasure)
            onMeasure();
        return sizeFor ? sizeFor(constraint) : contentSize;
    }

    void ArrangeOverride(const Rect&) override
    {
        if (onArrange)
            onArrange();
    }
};

// Lets tests run the layout overrides without the element base around them.
class ExposedGrid : public Grid {
public:
    using Grid::ArrangeOverride;
    using Grid::MeasureOverride;
};

inline std::shared_ptr<GridProbe> AddProbe(Grid& grid, Size size, int column = 0, int row = 0, int columnSpan = 1,
    int rowSpan = 1)
{
    auto probe = std::make_shared<GridProbe>();
    probe->contentSize = size;
    Grid::SetColumn(*probe, column);
    Grid::SetRow(*probe, row);
    Grid::SetColumnSpan(*probe, columnSpan);
    probe->SetValue(Grid::RowSpanProperty(), rowSpan);
    grid.AddChild(probe);
    return probe;
}

template <class GridType = Grid>
std::shared_ptr<GridType> MakeGrid(std::initializer_list<GridLength> columns, std::initializer_list<GridLength> rows)
{
    auto grid = std::make_shared<GridType>();
    for (const GridLength& length : columns)
        grid->AddColumnDefinition(GridDefinition(length));
    for (const GridLength& length : rows)
        grid->AddRowDefinition(GridDefinition(length));
    return grid;
}

} // namespace Tovalin::Testing
