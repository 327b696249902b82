#include "tovalin/tree/LayoutRounding.h"

#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/Visual.h"

#include <cmath>

namespace Tovalin {

namespace {

constexpr double RoundUpTolerance = 1e-9;

double NormalizeScaleComponent(double component) noexcept
{
    return std::isfinite(component) && component > 0.0 ? component : 1.0;
}

double NonNegativeOrZero(double value) noexcept
{
    return value > 0.0 ? value : 0.0;
}

struct RoundedSpan {
    double start;
    double length;
};

// Near the largest doubles the far edge, or a position times the scale,
// overflows; such an axis is far beyond any device pixel and keeps its
// values, so what is arranged stays finite.
RoundedSpan RoundLayoutSpan(double start, double length, double scale) noexcept
{
    const double roundedStart = RoundLayoutValue(start, scale);
    const double roundedEnd = RoundLayoutValue(start + length, scale);
    const double roundedLength = NonNegativeOrZero(roundedEnd - roundedStart);
    if (!std::isfinite(roundedStart) || !std::isfinite(roundedLength))
        return RoundedSpan { start, length };
    return RoundedSpan { roundedStart, roundedLength };
}

thread_local RememberedLayoutRounding::Memory t_remembered;
// Never 0, so an empty memory never matches.
thread_local std::uint64_t t_roundingGeneration = 1;

bool IsLayoutRoundingEnabledForLayout(const Visual& visual)
{
    if (t_remembered.owner == &visual && t_remembered.generation == t_roundingGeneration)
        return t_remembered.enabled;
    return visual.GetIsLayoutRoundingEnabled();
}

} // namespace

RememberedLayoutRounding::RememberedLayoutRounding(const Visual& visual)
    : m_outer(t_remembered)
{
    // A detached visual never rounds, so its flag is not read.
    if (visual.GetVisualRoot() == nullptr)
        return;
    t_remembered = Memory { &visual, visual.GetIsLayoutRoundingEnabled(), t_roundingGeneration };
}

RememberedLayoutRounding::~RememberedLayoutRounding()
{
    t_remembered = m_outer;
}

void RememberedLayoutRounding::ForgetAll() noexcept
{
    ++t_roundingGeneration;
}

DpiScale NormalizeLayoutScale(DpiScale scale) noexcept
{
    return DpiScale { NormalizeScaleComponent(scale.x), NormalizeScaleComponent(scale.y) };
}

std::optional<DpiScale> GetLayoutRoundingScale(const Visual& visual)
{
    const IVisualRoot* root = visual.GetVisualRoot();
    if (root == nullptr || !IsLayoutRoundingEnabledForLayout(visual))
        return std::nullopt;
    return NormalizeLayoutScale(root->GetRenderScaling());
}

double RoundLayoutValue(double value, double scale) noexcept
{
    // std::round takes halves away from zero.
    return std::round(value * scale) / scale;
}

double RoundLayoutSizeUp(double value, double scale) noexcept
{
    return std::ceil(value * scale - RoundUpTolerance) / scale;
}

Rect RoundLayoutRect(const Rect& rect, DpiScale scale) noexcept
{
    const RoundedSpan horizontal = RoundLayoutSpan(rect.x, rect.width, scale.x);
    const RoundedSpan vertical = RoundLayoutSpan(rect.y, rect.height, scale.y);
    return Rect { horizontal.start, vertical.start, horizontal.length, vertical.length };
}

} // namespace Tovalin
