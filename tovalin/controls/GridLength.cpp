/*
 * Builds grid lengths, sending pixel and star values alike through the one constructor that checks
 * them.
 */
#include "tovalin/controls/GridLength.h"

#include <cmath>
#include <stdexcept>

namespace Tovalin {

namespace {

// Called from the initialiser list, so a refused value leaves no object behind. NaN and infinity
// both fail the isfinite test.
double CheckedLengthValue(double value)
{
    // Negative zero passes: it compares equal to zero.
    if (!std::isfinite(value) || value < 0.0)
        throw std::invalid_argument("GridLength value must be finite and non-negative.");
    return value;
}

} // namespace

GridLength::GridLength(double pixels)
    : GridLength(pixels, GridUnitType::Pixel)
{
}

GridLength::GridLength(double value, GridUnitType unit)
    : m_value(CheckedLengthValue(value))
    , m_unit(unit)
{
}

GridLength GridLength::Star(double weight)
{
    return GridLength(weight, GridUnitType::Star);
}

} // namespace Tovalin
