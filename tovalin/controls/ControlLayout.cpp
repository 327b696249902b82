#include "tovalin/controls/Control.h"

#include "tovalin/tree/LayoutRounding.h"

#include <cmath>
#include <optional>

namespace Tovalin {

namespace {

// The arithmetic of the layout rules. Each is written so that a NaN operand
// gives a defined answer: pos(NaN) is 0, and min/max answer their second
// operand when the comparison fails.
double Pos(double value) noexcept
{
    return value > 0.0 ? value : 0.0;
}

double Max(double a, double b) noexcept
{
    return a > b ? a : b;
}

double Min(double a, double b) noexcept
{
    return a <= b ? a : b;
}

// Width or Height: NaN means "size to content"; infinities are explicit.
bool IsAutomatic(double size) noexcept
{
    return std::isnan(size);
}

// One axis of the size properties. Max is already raised to Min, so a
// maximum below the minimum gives way to it.
struct AxisLimits {
    double explicitSize;
    double min;
    double max;
};

struct SizeLimits {
    AxisLimits horizontal;
    AxisLimits vertical;
};

MeasuredLayoutInputs ReadLayoutInputs(const Control& control)
{
    return MeasuredLayoutInputs {
        control.GetMargin(),
        control.GetWidth(),
        control.GetHeight(),
        control.GetMinWidth(),
        control.GetMaxWidth(),
        control.GetMinHeight(),
        control.GetMaxHeight(),
    };
}

SizeLimits ToSizeLimits(const MeasuredLayoutInputs& inputs) noexcept
{
    return SizeLimits {
        AxisLimits { inputs.width, inputs.minWidth, Max(inputs.maxWidth, inputs.minWidth) },
        AxisLimits { inputs.height, inputs.minHeight, Max(inputs.maxHeight, inputs.minHeight) },
    };
}

Thickness RoundedLayoutMargin(const Thickness& margin, const std::optional<DpiScale>& scale) noexcept
{
    return scale ? RoundLayoutThickness(margin, *scale) : margin;
}

// One axis of both the measure constraint and the desired size: an explicit
// size replaces the automatic value (the available or the content length)
// entirely, then the limits apply.
double ApplySizeRules(double automatic, const AxisLimits& limits) noexcept
{
    const double wanted = IsAutomatic(limits.explicitSize) ? automatic : Pos(limits.explicitSize);
    return Max(Min(wanted, limits.max), limits.min);
}

// The arranged length on one axis; the minimum wins over the slot, so the
// result can exceed the available length.
double ResolveArrangedLength(double available, double desired, bool stretch, const AxisLimits& limits) noexcept
{
    double length = stretch ? available : Min(available, Pos(desired));
    if (!IsAutomatic(limits.explicitSize))
        length = Min(available, Pos(limits.explicitSize));
    return Max(Min(length, Min(limits.max, available)), limits.min);
}

// 1 is the centre and 2 the end value of both alignment enumerations; every
// other value, stretch included, places at the start.
double AlignOffset(std::int32_t alignment, double available, double length) noexcept
{
    if (alignment == 1)
        return (available - length) * 0.5;
    if (alignment == 2)
        return available - length;
    return 0.0;
}

} // namespace

Size Control::MeasureCore(Size availableSize)
{
    const std::optional<DpiScale> scale = GetLayoutRoundingScale(*this);
    const MeasuredLayoutInputs inputs = ReadLayoutInputs(*this);
    RememberMeasuredInputs(inputs);
    const Thickness margin = RoundedLayoutMargin(inputs.margin, scale);
    const SizeLimits limits = ToSizeLimits(inputs);

    const double availableWidth = Pos(availableSize.width - margin.left - margin.right);
    const double availableHeight = Pos(availableSize.height - margin.top - margin.bottom);
    const Size constraint {
        ApplySizeRules(availableWidth, limits.horizontal),
        ApplySizeRules(availableHeight, limits.vertical),
    };

    const Size content = MeasureOverride(constraint);

    double width = ApplySizeRules(content.width, limits.horizontal);
    double height = ApplySizeRules(content.height, limits.vertical);
    if (scale) {
        width = RoundLayoutSizeUp(width, scale->x);
        height = RoundLayoutSizeUp(height, scale->y);
    }
    return Size { Pos(width + margin.left + margin.right), Pos(height + margin.top + margin.bottom) };
}

void Control::ArrangeCore(Rect finalRect)
{
    const std::optional<DpiScale> scale = GetLayoutRoundingScale(*this);
    // The measure this arrange follows read the inputs already, unless it
    // has been invalidated since.
    const MeasuredLayoutInputs* measured = FindMeasuredInputs();
    const MeasuredLayoutInputs inputs = measured != nullptr ? *measured : ReadLayoutInputs(*this);
    const Thickness margin = RoundedLayoutMargin(inputs.margin, scale);
    const SizeLimits limits = ToSizeLimits(inputs);

    const double availableWidth = Pos(finalRect.width - margin.left - margin.right);
    const double availableHeight = Pos(finalRect.height - margin.top - margin.bottom);
    const Point origin { finalRect.x + margin.left, finalRect.y + margin.top };

    const Size desired = GetDesiredSize();
    const HorizontalAlignment horizontal = GetHorizontalAlignment();
    const VerticalAlignment vertical = GetVerticalAlignment();

    const double width = ResolveArrangedLength(availableWidth, desired.width - margin.left - margin.right,
        horizontal == HorizontalAlignment::Stretch, limits.horizontal);
    const double height = ResolveArrangedLength(availableHeight, desired.height - margin.top - margin.bottom,
        vertical == VerticalAlignment::Stretch, limits.vertical);

    Rect arranged {
        origin.x + AlignOffset(static_cast<std::int32_t>(horizontal), availableWidth, width),
        origin.y + AlignOffset(static_cast<std::int32_t>(vertical), availableHeight, height),
        width,
        height,
    };
    if (scale)
        arranged = RoundLayoutRect(arranged, *scale);

    SetArrangedRect(arranged);
    ArrangeOverride(Rect::AtOrigin(arranged.GetSize()));
}

Size Control::MeasureOverride(Size)
{
    return Size {};
}

void Control::ArrangeOverride(const Rect&) {}

} // namespace Tovalin
