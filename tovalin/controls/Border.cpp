/*
 * Draws a box with a background and an outline around one child, and reserves room for the outline
 * and the padding in layout. Setters store their values in registered properties, whose coercers
 * clamp thickness, padding and radii to zero or more. Measuring, arranging and rendering take the
 * border from GetLayoutBorderThickness, so the space reserved and the outline drawn agree; padding
 * is used as stored, without snapping. Rendering goes background, outline, child, each over the
 * one before.
 */
#include "tovalin/controls/Border.h"

#include "tovalin/tree/DrawingContext.h"
#include "tovalin/tree/LayoutRounding.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tovalin {

namespace {

using BrushPointer = std::shared_ptr<Brush>;


// Negative and NaN components become +0 (so -0.0 does too).
double AtLeastZero(double value) noexcept
{
    // The comparison is false for NaN, so NaN takes the zero branch; std::max(value, 0.0) would
    // hand the NaN back. Positive infinity passes through.
    return value > 0.0 ? value : 0.0;
}

Thickness CoerceThickness(const PropertyObject&, Thickness value)
{
    return Thickness { AtLeastZero(value.left), AtLeastZero(value.top), AtLeastZero(value.right), AtLeastZero(value.bottom) };
}

CornerRadius CoerceCornerRadius(const PropertyObject&, CornerRadius value)
{
    return CornerRadius { AtLeastZero(value.topLeft), AtLeastZero(value.topRight), AtLeastZero(value.bottomRight),
        AtLeastZero(value.bottomLeft) };
}

// A side whose scaled value is not finite keeps its stored value.
double SnapSide(double side, double scale) noexcept
{
    const double scaled = side * scale;
    // With a scale of 1.5, a side of 1 becomes 1.5, rounds to 2 and returns as about 1.333. A side
    // of 0.3 becomes 0.45 and rounds to 0, so a thin side can vanish. The scale must not be zero,
    // as the result is divided by it.
    return std::isfinite(scaled) ? std::round(scaled) / scale : side;
}

BrushPointer BrushFor(Color color)
{
    // Only alpha decides. A null brush lets Render skip the fill or the outline altogether.
    if (color.a == 0)
        return nullptr;
    return SolidColorBrush::Create(color);
}

bool HasAnySide(const Thickness& thickness) noexcept
{
    return thickness.left > 0.0 || thickness.top > 0.0 || thickness.right > 0.0 || thickness.bottom > 0.0;
}

// The background's box and radii when it stops at the inner edge of the border.
Rect InsideBorderRect(const Rect& bounds, const Thickness& thickness)
{
    // Only the size of the bounds is read, so they must start at (0, 0), as local bounds do.
    // Bounds of 100 by 40 with 2 on each side give (2, 2, 96, 36); sides that together exceed the
    // bounds give a zero size, not a negative one.
    return Rect { thickness.left, thickness.top,
        std::max(bounds.width - thickness.left - thickness.right, 0.0),
        std::max(bounds.height - thickness.top - thickness.bottom, 0.0) };
}

CornerRadius InsideBorderRadii(const CornerRadius& radii, const Thickness& thickness)
{
    // Each corner loses the thicker of the two sides that meet there: a radius of 8 between a top
    // of 2 and a left of 3 becomes 5, and a radius of 2 becomes 0, a square corner. The values are
    // positional, clockwise from the top left.
    return CornerRadius {
        std::max(radii.topLeft - std::max(thickness.top, thickness.left), 0.0),
        std::max(radii.topRight - std::max(thickness.top, thickness.right), 0.0),
        std::max(radii.bottomRight - std::max(thickness.bottom, thickness.right), 0.0),
        std::max(radii.bottomLeft - std::max(thickness.bottom, thickness.left), 0.0),
    };
}

} // namespace

Border::Border() = default;
Border::~Border() = default;

// Properties

const StyledProperty<std::shared_ptr<Brush>>& Border::BackgroundProperty()
{
    // The static registers the property on the first call; later calls return the same object,
    // which lets code compare properties by address.
    static const auto& property = *StyledProperty<BrushPointer>::Register<Border>(
        "Background", StyledPropertyMetadata<BrushPointer>(nullptr, RenderFlags));
    return property;
}

const StyledProperty<BackgroundSizing>& Border::BackgroundSizingProperty()
{
    static const auto& property = *StyledProperty<BackgroundSizing>::Register<Border>(
        "BackgroundSizing", StyledPropertyMetadata<BackgroundSizing>(BackgroundSizing::UnderBorder, RenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& Border::BorderBrushProperty()
{
    static const auto& property = *StyledProperty<BrushPointer>::Register<Border>(
        "BorderBrush", StyledPropertyMetadata<BrushPointer>(nullptr, RenderFlags));
    return property;
}

const StyledProperty<Thickness>& Border::BorderThicknessProperty()
{
    // Thickness takes part in the desired size, so a change must measure again as well as redraw.
    // The corner radius below changes only the drawing and has just the render flag.
    static const auto& property = *StyledProperty<Thickness>::Register<Border>(
        "BorderThickness", StyledPropertyMetadata<Thickness>(Thickness {}, MeasureAndRenderFlags).SetCoercer(&CoerceThickness));
    return property;
}

const StyledProperty<CornerRadius>& Border::CornerRadiusProperty()
{
    static const auto& property = *StyledProperty<CornerRadius>::Register<Border>(
        "CornerRadius", StyledPropertyMetadata<CornerRadius>(CornerRadius {}, RenderFlags).SetCoercer(&CoerceCornerRadius));
    return property;
}

const StyledProperty<Thickness>& Border::PaddingProperty()
{
    static const auto& property = *StyledProperty<Thickness>::Register<Border>(
        "Padding", StyledPropertyMetadata<Thickness>(Thickness {}, MeasureAndRenderFlags).SetCoercer(&CoerceThickness));
    return property;
}

std::shared_ptr<Brush> Border::GetBackground() const
{
    return GetValue<BrushPointer>(BackgroundProperty());
}

std::shared_ptr<Brush> Border::GetBorderBrush() const
{
    return GetValue<BrushPointer>(BorderBrushProperty());
}

Thickness Border::GetBorderThickness() const
{
    return GetValue<Thickness>(BorderThicknessProperty());
}

Thickness Border::GetPadding() const
{
    return GetValue<Thickness>(PaddingProperty());
}

void Border::SetBackground(std::shared_ptr<Brush> brush)
{
    SetValue(BackgroundProperty(), std::move(brush));
}

void Border::SetBackground(Color color)
{
    SetBackground(BrushFor(color));
}

void Border::SetBorderBrush(std::shared_ptr<Brush> brush)
{
    SetValue(BorderBrushProperty(), std::move(brush));
}

void Border::SetBorderBrush(Color color)
{
    SetBorderBrush(BrushFor(color));
}

void Border::SetBorderThickness(const Thickness& thickness)
{
    SetValue(BorderThicknessProperty(), thickness);
}

void Border::SetPadding(const Thickness& padding)
{
    SetValue(PaddingProperty(), padding);
}

void Border::SetCornerRadius(const CornerRadius& radius)
{
    SetValue(CornerRadiusProperty(), radius);
}

Thickness Border::GetLayoutBorderThickness() const
{
    const Thickness stored = GetBorderThickness();
    const std::optional<DpiScale> scale = GetLayoutRoundingScale(*this);
    if (!scale)
        return stored;
    // Left and right use the horizontal scale, top and bottom the vertical one, so the sides still
    // land on whole pixels when the two differ.
    return Thickness { SnapSide(stored.left, scale->x), SnapSide(stored.top, scale->y), SnapSide(stored.right, scale->x),
        SnapSide(stored.bottom, scale->y) };
}

// Layout

Size Border::MeasureOverride(Size available)
{
    const Thickness border = GetLayoutBorderThickness();
    const Thickness padding = GetPadding();
    const double horizontal = border.left + border.right + padding.left + padding.right;
    const double vertical = border.top + border.bottom + padding.top + padding.bottom;
    const Size insets { horizontal, vertical };

    const std::shared_ptr<Visual> child = GetChild();
    if (child == nullptr)
        return insets;
    // The child is offered what the insets leave, never less than zero. An infinite size stays
    // infinite after finite insets are subtracted.
    child->Measure(Size { std::max(available.width - horizontal, 0.0), std::max(available.height - vertical, 0.0) });
    // Measuring may have replaced the child; the old one's size no longer counts.
    if (GetChild() != child)
        return insets;
    const Size childSize = child->GetDesiredSize();
    // The insets are added back: a child 50 wide with a border of 1 and a padding of 4 on both
    // sides asks for 60.
    return Size { childSize.width + horizontal, childSize.height + vertical };
}

void Border::ArrangeOverride(const Rect& finalRect)
{
    const std::shared_ptr<Visual> child = GetChild();
    if (child == nullptr)
        return;
    const Thickness border = GetLayoutBorderThickness();
    const Thickness padding = GetPadding();
    // The child gets all the space inside the insets, whatever size it asked for: 100 wide with a
    // border of 1 and a padding of 4 on both sides leaves 90, starting 5 in.
    child->Arrange(Rect { finalRect.x + border.left + padding.left, finalRect.y + border.top + padding.top,
        std::max(finalRect.width - border.left - border.right - padding.left - padding.right, 0.0),
        std::max(finalRect.height - border.top - border.bottom - padding.top - padding.bottom, 0.0) });
}

// Rendering

void Border::Render(DrawingContext& context)
{
    const Rect bounds = GetLocalBounds();
    // The same radii serve as the clip shape, so the drawn corners and the clip match.
    const CornerRadius radii = GetClipCornerRadius();
    const Thickness thickness = GetLayoutBorderThickness();

    if (const BrushPointer background = GetBackground()) {
        if (GetValue<BackgroundSizing>(BackgroundSizingProperty()) == BackgroundSizing::InsideBorder)
            context.FillRoundedRectangle(InsideBorderRect(bounds, thickness), InsideBorderRadii(radii, thickness), background);
        else
            context.FillRoundedRectangle(bounds, radii, background);
    }
    if (const BrushPointer borderBrush = GetBorderBrush(); borderBrush != nullptr && HasAnySide(thickness))
        context.DrawRoundedBorder(bounds, radii, thickness, borderBrush);
    // This does not depend on either brush, so a border with nothing of its own to draw still
    // shows its child.
    if (const std::shared_ptr<Visual> child = GetChild())
        Visual::RenderChild(*child, context);
}

CornerRadius Border::GetClipCornerRadius() const
{
    return GetValue<CornerRadius>(CornerRadiusProperty());
}

Control::ControlThemeKey Border::GetStyleKey() const
{
    // The type is named outright, not taken from the object, so a derived class shares this key
    // unless it overrides the method.
    return ControlThemeKey::ForType(typeid(Border));
}

} // namespace Tovalin
