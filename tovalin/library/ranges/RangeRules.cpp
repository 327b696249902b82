/*
 * Builds the metadata that keeps range properties valid, in two stages: a validator judges a value
 * alone, then a coercer fits it to the current bounds. The dependency lists name the properties a
 * coercer reads, and must match what it reads.
 */
#include "tovalin/library/ranges/RangeRules.h"

#include "tovalin/properties/PropertyObject.h"

#include <cmath>

namespace Tovalin {

bool RangeRules::IsFinite(double value) noexcept
{
    // NaN has to be refused here, because every comparison with it is false and it would pass
    // through the coercers unchanged.
    return std::isfinite(value);
}

bool RangeRules::IsFiniteNonNegative(double value) noexcept
{
    return std::isfinite(value) && value >= 0.0;
}

StyledPropertyMetadata<double> RangeRules::Finite(double defaultValue, PropertyFlags flags)
{
    return StyledPropertyMetadata<double>(defaultValue, flags).SetValidator(&RangeRules::IsFinite);
}

StyledPropertyMetadata<double> RangeRules::FiniteNonNegative(double defaultValue, PropertyFlags flags)
{
    return StyledPropertyMetadata<double>(defaultValue, flags).SetValidator(&RangeRules::IsFiniteNonNegative);
}

StyledPropertyMetadata<double> RangeRules::Maximum(
    double defaultValue, PropertyFlags flags, const StyledProperty<double>& minimum)
{
    // The lambda keeps a reference to the property, which must therefore live as long as the
    // metadata.
    return Finite(defaultValue, flags).SetCoercer([&minimum](const PropertyObject& object, double value) {
        const double lower = object.GetValue<double>(minimum);
        return value < lower ? lower : value;
    });
}

StyledPropertyMetadata<double> RangeRules::Value(double defaultValue, PropertyFlags flags,
    const StyledProperty<double>& minimum, const StyledProperty<double>& maximum)
{
    // In a range of 10 to 50, 70 becomes 50 and 3 becomes 10.
    return Finite(defaultValue, flags).SetCoercer([&minimum, &maximum](const PropertyObject& object, double value) {
        const double upper = object.GetValue<double>(maximum);
        if (value > upper)
            return upper;
        const double lower = object.GetValue<double>(minimum);
        return value < lower ? lower : value;
    });
}

PropertyBase::DependencyList RangeRules::DependsOn(const PropertyBase& first)
{
    PropertyBase::DependencyList dependencies;
    dependencies.push_back(&first);
    return dependencies;
}

PropertyBase::DependencyList RangeRules::DependsOn(const PropertyBase& first, const PropertyBase& second)
{
    // The list holds plain pointers and owns nothing.
    PropertyBase::DependencyList dependencies;
    dependencies.push_back(&first);
    dependencies.push_back(&second);
    return dependencies;
}

} // namespace Tovalin
