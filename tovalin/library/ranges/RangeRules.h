#pragma once

#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/StyledProperty.h"

namespace Tovalin {

// The rules every set of range properties shares (a range control and the
// template elements that repeat its range): each value is finite, Maximum
// is never below Minimum and Value lies between them. The coercions read the
// bounds' effective values, so the property system keeps all three ordered
// whichever is written first.
struct RangeRules {
    static bool IsFinite(double value) noexcept;
    static bool IsFiniteNonNegative(double value) noexcept;

    // A finite value (Minimum, or a step size with IsFiniteNonNegative).
    static StyledPropertyMetadata<double> Finite(double defaultValue, PropertyFlags flags);
    static StyledPropertyMetadata<double> FiniteNonNegative(double defaultValue, PropertyFlags flags);
    // The larger of the value and the effective minimum.
    static StyledPropertyMetadata<double> Maximum(
        double defaultValue, PropertyFlags flags, const StyledProperty<double>& minimum);
    // The value held inside the effective minimum and maximum.
    static StyledPropertyMetadata<double> Value(double defaultValue, PropertyFlags flags,
        const StyledProperty<double>& minimum, const StyledProperty<double>& maximum);
    static PropertyBase::DependencyList DependsOn(const PropertyBase& first);
    static PropertyBase::DependencyList DependsOn(const PropertyBase& first, const PropertyBase& second);
};

} // namespace Tovalin
