/*
 * Computes positions, total length and hit tests for equally sized items by arithmetic alone,
 * without storing anything per item. All of it rests on the stride, the extent plus the gap, and
 * the constructor's checks keep that positive so that it can be divided by.
 */
#include "tovalin/library/items/UniformItemLayout.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr double UniformItemLayoutLargest = std::numeric_limits<double>::max();

// Brings positive infinity down to the largest finite double.
double UniformItemLayoutSaturate(double value) noexcept
{
    return value > UniformItemLayoutLargest ? UniformItemLayoutLargest : value;
}

} // namespace

UniformItemLayout::UniformItemLayout(Orientation orientation, double itemExtent, double spacing)
    : m_orientation(orientation), m_itemExtent(itemExtent), m_spacing(spacing)
{
    if (!std::isfinite(itemExtent) || !(itemExtent > 0.0))
        throw std::invalid_argument("Uniform item extent must be finite and positive.");
    if (!std::isfinite(spacing) || spacing < 0.0)
        throw std::invalid_argument("Uniform item spacing must be finite and non-negative.");
}

double UniformItemLayout::Stride() const noexcept { return UniformItemLayoutSaturate(m_itemExtent + m_spacing); }

double UniformItemLayout::OffsetOf(std::uint64_t index) const noexcept
{
    const double stride = Stride();
    if (index == 0 || stride == 0.0)
        return 0.0;
    // With extent 20 and spacing 5, index 3 starts at 75.
    return UniformItemLayoutSaturate(static_cast<double>(index) * stride);
}

double UniformItemLayout::TotalExtent(std::uint64_t count) const noexcept
{
    if (count == 0)
        return 0.0;
    // No gap follows the last item: three items of 20 with spacing 5 take 50 + 20 = 70.
    return UniformItemLayoutSaturate(OffsetOf(count - 1) + m_itemExtent);
}

bool UniformItemLayout::TryGetIndexAt(
    Point point, double crossExtent, std::uint64_t count, std::uint64_t& index) const noexcept
{
    const bool horizontal = m_orientation == Orientation::Horizontal;
    const double main = horizontal ? point.x : point.y;
    const double cross = horizontal ? point.y : point.x;
    if (count == 0 || !std::isfinite(main) || main < 0.0 || !std::isfinite(cross) || cross < 0.0)
        return false;
    if (!std::isfinite(crossExtent) || !(crossExtent > cross))
        return false;
    const double slot = std::floor(main / Stride());
    // Also keeps the conversion below defined.
    if (!(slot < static_cast<double>(count)))
        return false;
    const auto candidate = static_cast<std::uint64_t>(slot);
    const double remainder = main - OffsetOf(candidate);
    // Rejects points in the gap: with extent 20 and spacing 5, 44 leaves 19 and hits item 1, while
    // 47 leaves 22 and misses. Rounding can make the remainder negative, which also misses. The
    // index argument is written only on success.
    if (remainder < 0.0 || !(remainder < m_itemExtent))
        return false;
    index = candidate;
    return true;
}

} // namespace Tovalin
