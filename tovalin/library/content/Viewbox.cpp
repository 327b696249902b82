/*
 * Turns the child's natural size into a scale, a scaled size and a centring offset. Measuring and
 * arranging share one calculation, ComputeLayout: the first reports its scaled size as the desired
 * size, the second builds the child's placement matrix from its scales and offsets. Arranging
 * reads the desired size that measuring left on the child, so the child has to be measured first.
 */
#include "tovalin/library/content/Viewbox.h"

#include <cmath>
#include <limits>

namespace Tovalin {

namespace {

// Both properties enter into the desired size, so a change calls for a new measure and not just a
// redraw.
constexpr PropertyFlags ViewboxLayoutFlags { .AffectsMeasure = true, .AffectsRender = true };

// Divides without a check, so the caller must have ruled out a child size of zero. A space of 200
// and a child of 50 give 4.
double ViewboxScaleToward(double space, double child) noexcept
{
    return std::isfinite(space) ? space / child : 1.0;
}

// Unlike Image, the viewbox keeps the axes apart for an unknown stretch value, as Fill does.
Stretch ViewboxKnownStretch(Stretch stretch) noexcept
{
    const bool known = stretch == Stretch::None || stretch == Stretch::Fill || stretch == Stretch::Uniform
        || stretch == Stretch::UniformToFill;
    return known ? stretch : Stretch::Fill;
}

// The result is negative when the child overflows: a space of 100 and a scaled size of 200 give
// -50, so equal parts stick out on both sides.
double ViewboxCentre(double space, double scaled) noexcept
{
    return std::isfinite(space) ? (space - scaled) * 0.5 : 0.0;
}

} // namespace

Viewbox::Viewbox() { SetIsClipToBoundsEnabled(true); }

Viewbox::~Viewbox() = default;

const StyledProperty<Stretch>& Viewbox::StretchProperty()
{
    static const auto& property = *StyledProperty<Tovalin::Stretch>::Register<Viewbox>(
        "Stretch", StyledPropertyMetadata<Tovalin::Stretch>(Stretch::Uniform, ViewboxLayoutFlags));
    return property;
}

const StyledProperty<StretchDirection>& Viewbox::StretchDirectionProperty()
{
    static const auto& property = *StyledProperty<Tovalin::StretchDirection>::Register<Viewbox>(
        "StretchDirection", StyledPropertyMetadata<Tovalin::StretchDirection>(StretchDirection::Both, ViewboxLayoutFlags));
    return property;
}

void Viewbox::SetStretch(Tovalin::Stretch value) { SetValue(StretchProperty(), value); }

Viewbox::Layout Viewbox::ComputeLayout(Size space, Size child, Tovalin::Stretch stretch, Tovalin::StretchDirection direction) noexcept
{
    Layout layout;
    layout.childSize = child;
    // Written as negated comparisons so that a NaN size is caught along with zero and negative
    // ones. The layout then keeps scale 1 and offset 0.
    if (!(child.width > 0.0) || !(child.height > 0.0))
        return layout;
    // For a space of 200 by 100 and a child of 50 by 50 these are 4 and 2. If the stretch settles
    // on 2 for both axes, the scaled size is 100 by 100 and the offsets are 50 and 0.
    const Size fillScale { ViewboxScaleToward(space.width, child.width), ViewboxScaleToward(space.height, child.height) };
    const Size scale = ComputeStretchScale(fillScale, ViewboxKnownStretch(stretch), direction);
    layout.scaleX = scale.width;
    layout.scaleY = scale.height;
    layout.scaledSize = Size { child.width * layout.scaleX, child.height * layout.scaleY };
    layout.offsetX = ViewboxCentre(space.width, layout.scaledSize.width);
    layout.offsetY = ViewboxCentre(space.height, layout.scaledSize.height);
    return layout;
}

Viewbox::Layout Viewbox::ComputeLayout(Size space, Size child) const
{
    return ComputeLayout(space, child, GetValue<Tovalin::Stretch>(StretchProperty()),
        GetValue<Tovalin::StretchDirection>(StretchDirectionProperty()));
}

Size Viewbox::MeasureOverride(Size available)
{
    const std::shared_ptr<Visual> child = GetChild();
    if (child == nullptr)
        return Size {};
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Unlimited space lets the child report its natural size, whatever the viewbox itself was
    // offered.
    child->Measure(Size { infinity, infinity });
    return ComputeLayout(available, child->GetDesiredSize()).scaledSize;
}

void Viewbox::ArrangeOverride(const Rect& finalRect)
{
    const std::shared_ptr<Visual> child = GetChild();
    if (child == nullptr)
        return;
    const Size desired = child->GetDesiredSize();
    const Layout layout = ComputeLayout(Size { finalRect.width, finalRect.height }, desired);
    // The offsets are relative to the space, so the origin of the final rectangle is added to
    // them. The two zeros mean no skew or rotation.
    const Matrix placement { layout.scaleX, 0.0, 0.0, layout.scaleY, layout.offsetX + finalRect.x, layout.offsetY + finalRect.y };
    ArrangeChildTransformed(*child, Rect { 0.0, 0.0, desired.width, desired.height }, placement);
}

void Viewbox::Render(DrawingContext& context) { Decorator::Render(context); }

} // namespace Tovalin
