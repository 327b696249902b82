/*
 * Registers the styled properties of a grid column and wraps them in typed getters and setters.
 * Each property sits in a function-local static, so it is registered once, on first use, and the
 * returned reference stays valid. Width, MinWidth and MaxWidth carry validators, and MaxWidth is
 * also coerced against MinWidth. SetWidth runs the width check itself as well, so that a bad value
 * throws.
 */
#include "tovalin/library/items/DataGridColumn.h"

#include "tovalin/properties/StyledPropertyMetadata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// A zero length is accepted for a width that is not a star, but a star needs a weight above zero,
// because the weight decides its share of the remaining strip. NaN and infinity fail for every
// kind of width.
bool IsValidDataGridColumnWidth(const GridLength& value)
{
    const double length = value.GetValue();
    if (!std::isfinite(length) || length < 0.0)
        return false;
    return !value.IsStar() || length > 0.0;
}

bool IsFiniteNonNegativeDataGridWidth(double value) { return std::isfinite(value) && value >= 0.0; }

} // namespace

const StyledProperty<std::string>& DataGridColumn::HeaderProperty()
{
    static const auto& property
        = *StyledProperty<std::string>::Register<DataGridColumn>("Header", StyledPropertyMetadata<std::string>());
    return property;
}

const StyledProperty<GridLength>& DataGridColumn::WidthProperty()
{
    // A column with no width of its own is one star wide, so such columns split the remaining
    // space equally, within their limits.
    static const auto& property = *StyledProperty<GridLength>::Register<DataGridColumn>(
        "Width", StyledPropertyMetadata<GridLength>(GridLength::Star(1.0)).SetValidator(&IsValidDataGridColumnWidth));
    return property;
}

const StyledProperty<double>& DataGridColumn::MinWidthProperty()
{
    static const auto& property = *StyledProperty<double>::Register<DataGridColumn>(
        "MinWidth", StyledPropertyMetadata<double>(40.0).SetValidator(&IsFiniteNonNegativeDataGridWidth));
    return property;
}

// Never below MinWidth, so that clamping a width between the two is well defined.
const StyledProperty<double>& DataGridColumn::MaxWidthProperty()
{
    static const auto& property = []() -> const StyledProperty<double>& {
        // MinWidth is declared as a dependency because the coercer below reads it. Calling
        // MinWidthProperty() here also makes sure that MinWidth is registered before MaxWidth.
        PropertyBase::DependencyList dependencies;
        dependencies.push_back(&MinWidthProperty());
        // Infinity is the default and means no upper limit, so this validator refuses only NaN and
        // negative values, unlike the one for MinWidth, which demands a finite number.
        return *StyledProperty<double>::Register<DataGridColumn>("MaxWidth",
            StyledPropertyMetadata<double>(std::numeric_limits<double>::infinity())
                .SetValidator([](const double& value) { return !std::isnan(value) && value >= 0.0; })
                .SetCoercer([](const PropertyObject& object, double value) {
                    // With MinWidth 40, a MaxWidth of 25 becomes 40, while 300 stays 300. NaN as
                    // the first argument would pass through std::max unchanged, so the validator
                    // has to keep it out.
                    return std::max(value, object.GetValue<double>(MinWidthProperty()));
                }),
            std::move(dependencies));
    }();
    return property;
}

const StyledProperty<bool>& DataGridColumn::CanUserResizeProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<DataGridColumn>("CanUserResize", StyledPropertyMetadata<bool>(true));
    return property;
}

const StyledProperty<bool>& DataGridColumn::CanUserSortProperty()
{
    // Sorting is opt-in for each column, whereas resizing is on by default.
    static const auto& property
        = *StyledProperty<bool>::Register<DataGridColumn>("CanUserSort", StyledPropertyMetadata<bool>(false));
    return property;
}

const StyledProperty<DataGridSortDirection>& DataGridColumn::SortDirectionProperty()
{
    static const auto& property = *StyledProperty<DataGridSortDirection>::Register<DataGridColumn>(
        "SortDirection", StyledPropertyMetadata<DataGridSortDirection>(DataGridSortDirection::None));
    return property;
}

const StyledProperty<HorizontalAlignment>& DataGridColumn::HeaderHorizontalContentAlignmentProperty()
{
    static const auto& property = *StyledProperty<HorizontalAlignment>::Register<DataGridColumn>(
        "HeaderHorizontalContentAlignment", StyledPropertyMetadata<HorizontalAlignment>(HorizontalAlignment::Left));
    return property;
}

std::string DataGridColumn::GetHeader() const { return GetValue<std::string>(HeaderProperty()); }
void DataGridColumn::SetHeader(std::string value) { SetValue(HeaderProperty(), std::move(value)); }
GridLength DataGridColumn::GetWidth() const { return GetValue<GridLength>(WidthProperty()); }

void DataGridColumn::SetWidth(GridLength value)
{
    // Checked before the store is touched, so a refused width leaves the old one in place. A star
    // of weight 0 throws; a pixel width of 0 passes.
    if (!IsValidDataGridColumnWidth(value))
        throw std::invalid_argument(
            "DataGrid column width must be finite and non-negative, and a star weight must be positive.");
    SetValue(WidthProperty(), value);
}

double DataGridColumn::GetMinWidth() const { return GetValue<double>(MinWidthProperty()); }
void DataGridColumn::SetMinWidth(double value) { SetValue(MinWidthProperty(), value); }
double DataGridColumn::GetMaxWidth() const { return GetValue<double>(MaxWidthProperty()); }
// GetMaxWidth can return more than was set here, since the value is raised to MinWidth when it
// lies below it.
void DataGridColumn::SetMaxWidth(double value) { SetValue(MaxWidthProperty(), value); }
bool DataGridColumn::GetCanUserResize() const { return GetValue<bool>(CanUserResizeProperty()); }
void DataGridColumn::SetCanUserResize(bool value) { SetValue(CanUserResizeProperty(), value); }
bool DataGridColumn::GetCanUserSort() const { return GetValue<bool>(CanUserSortProperty()); }
void DataGridColumn::SetCanUserSort(bool value) { SetValue(CanUserSortProperty(), value); }

DataGridSortDirection DataGridColumn::GetSortDirection() const
{
    return GetValue<DataGridSortDirection>(SortDirectionProperty());
}

void DataGridColumn::SetSortDirection(DataGridSortDirection value) { SetValue(SortDirectionProperty(), value); }

HorizontalAlignment DataGridColumn::GetHeaderHorizontalContentAlignment() const
{
    return GetValue<HorizontalAlignment>(HeaderHorizontalContentAlignmentProperty());
}

void DataGridColumn::SetHeaderHorizontalContentAlignment(HorizontalAlignment value)
{
    SetValue(HeaderHorizontalContentAlignmentProperty(), value);
}

// Empty unless a shared_ptr owns the column, so create columns with std::make_shared rather than
// on the stack.
std::weak_ptr<PropertyObject> DataGridColumn::WeakSelf() { return weak_from_this(); }

} // namespace Tovalin
