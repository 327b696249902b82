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

double NonNegative(double value) noexcept
{
    return value > 0.0 ? value : 0.0;
}

} // namespace

DpiScale NormalizeLayoutScale(DpiScale scale) noexcept
{
    return DpiScale { NormalizeScaleComponent(scale.x), NormalizeScaleComponent(scale.y) };
}

std::optional<DpiScale> GetLayoutRoundingScale(const Visual& visual)
{
    if (!visual.GetIsLayoutRoundingEnabled())
        return std::nullopt;
    const IVisualRoot* root = visual.GetVisualRoot();
    if (root == nullptr)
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
    const double x = RoundLayoutValue(rect.X, scale.x);
    const double y = RoundLayoutValue(rect.Y, scale.y);
    const double right = RoundLayoutValue(rect.X + rect.Width, scale.x);
    const double bottom = RoundLayoutValue(rect.Y + rect.Height, scale.y);
    return Rect { x, y, NonNegative(right - x), NonNegative(bottom - y) };
}

} // namespace Tovalin
