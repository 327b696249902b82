/*
 * Keeps what a grid's layout is computed from: the cell properties its children carry, the
 * spacing, the row and column definitions and the shared size scope. A change of definitions
 * raises m_definitionsVersion, which measure and arrange compare with the version their pass
 * carries before they write actual sizes back by index. Definition and scope changes ask for a new
 * measure themselves, while the properties rely on the flags in their metadata. Definitions and
 * the scope may be changed on the owner thread only.
 */
#include "tovalin/controls/Grid.h"

#include "tovalin/controls/GridLayoutScratch.h"
#include "tovalin/controls/GridSharedSizeScope.h"
#include "tovalin/controls/PanelValues.h"
#include "tovalin/runtime/Dispatcher.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {


// The lambda copies the smallest value, which is 0 for positions and 1 for spans, since a span of
// 0 would cover no record. There is no upper limit because definitions may be added later;
// BuildLayoutCells clamps to the current counts instead.
const AttachedProperty<Grid, Visual, int>& RegisterCellProperty(const char* name, int defaultValue, int smallest)
{
    return *AttachedProperty<Grid, Visual, int>::Register(name,
        StyledPropertyMetadata<int>(defaultValue, MeasureAndRenderFlags).SetValidator([smallest](const int& value) {
            return value >= smallest;
        }));
}

const StyledProperty<double>& RegisterSpacingProperty(const char* name)
{
    return *StyledProperty<double>::Register<Grid>(name,
        StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator(&Internal::IsFiniteNonNegative));
}

} // namespace

Grid::Grid() = default;

Grid::~Grid()
{
    if (m_sharedSizeScope == nullptr)
        return;
    // A grid going away must leave the scope whatever happens; a member of
    // another thread can only make the other members miss an invalidation.
    try {
        m_sharedSizeScope->Unregister(*this);
    } catch (...) {
    }
}

const AttachedProperty<Grid, Visual, int>& Grid::ColumnProperty()
{
    // The local static registers the property once, on first use, and later calls return the same
    // object.
    static const auto& property = RegisterCellProperty("Column", 0, 0);
    return property;
}

const AttachedProperty<Grid, Visual, int>& Grid::RowProperty()
{
    static const auto& property = RegisterCellProperty("Row", 0, 0);
    return property;
}

const AttachedProperty<Grid, Visual, int>& Grid::ColumnSpanProperty()
{
    static const auto& property = RegisterCellProperty("ColumnSpan", 1, 1);
    return property;
}

const AttachedProperty<Grid, Visual, int>& Grid::RowSpanProperty()
{
    static const auto& property = RegisterCellProperty("RowSpan", 1, 1);
    return property;
}

const StyledProperty<double>& Grid::ColumnSpacingProperty()
{
    static const auto& property = RegisterSpacingProperty("ColumnSpacing");
    return property;
}

const StyledProperty<double>& Grid::RowSpacingProperty()
{
    static const auto& property = RegisterSpacingProperty("RowSpacing");
    return property;
}

void Grid::SetColumn(Visual& element, int column)
{
    element.SetValue(ColumnProperty(), column);
}

void Grid::SetRow(Visual& element, int row)
{
    element.SetValue(RowProperty(), row);
}

void Grid::SetColumnSpan(Visual& element, int span)
{
    element.SetValue(ColumnSpanProperty(), span);
}

void Grid::SetColumnSpacing(double spacing)
{
    SetValue(ColumnSpacingProperty(), spacing);
}

void Grid::SetRowSpacing(double spacing)
{
    SetValue(RowSpacingProperty(), spacing);
}

void Grid::AddColumnDefinition(GridDefinition&& definition)
{
    VerifyOwnerThread(*this);
    m_columnDefinitions.push_back(std::move(definition));
    // Raised before the invalidation, so that a pass already under way can tell that its records
    // no longer match the definitions.
    ++m_definitionsVersion;
    InvalidateMeasure();
}

void Grid::AddRowDefinition(GridDefinition&& definition)
{
    VerifyOwnerThread(*this);
    m_rowDefinitions.push_back(std::move(definition));
    ++m_definitionsVersion;
    InvalidateMeasure();
}

void Grid::SetColumnDefinition(std::size_t index, GridDefinition&& definition)
{
    VerifyOwnerThread(*this);
    // Tested before anything is changed, so a refused index leaves the definitions and their
    // version as they were.
    if (index >= m_columnDefinitions.size())
        throw std::out_of_range("Grid column definition index is out of range.");
    m_columnDefinitions[index] = std::move(definition);
    ++m_definitionsVersion;
    InvalidateMeasure();
}

void Grid::SetSharedSizeScope(std::shared_ptr<GridSharedSizeScope> scope)
{
    VerifyOwnerThread(*this);
    if (scope == m_sharedSizeScope)
        return;
    // The old scope is left while the member still points to it. The new one hears of this grid
    // only when the next measure calls Update.
    if (m_sharedSizeScope != nullptr)
        m_sharedSizeScope->Unregister(*this);
    m_sharedSizeScope = std::move(scope);
    InvalidateMeasure();
}

} // namespace Tovalin
