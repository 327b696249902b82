/*
 * Measures and draws filled and stroked shapes. Measuring asks the shape for its natural size and
 * fits that to the available room by the stretch mode. Drawing shrinks the local bounds by the
 * stroke inset and passes the resulting figure, with fill and pen, to the RenderGeometry of the
 * ellipse, rectangle or path. Both passes must agree on the stroke: a path adds the thickness to
 * its natural size, and the inset takes it off again.
 */
#include "tovalin/rendering/Shape.h"

#include "tovalin/rendering/Pen.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/platform/Thickness.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tovalin {

namespace {

// NaN fails this comparison and is therefore refused along with negative values; zero is accepted.
bool IsNonNegative(const double& value)
{
    return value >= 0.0;
}

bool IsFiniteSide(double value) noexcept
{
    return std::isfinite(value);
}

// Fields not set here keep the pen's defaults, so shapes stroke undashed with flat caps and mitred
// joins.
Pen MakeShapePen(std::shared_ptr<Brush> stroke, double thickness)
{
    Pen pen;
    pen.Brush = std::move(stroke);
    pen.Thickness = thickness;
    return pen;
}

bool Strokes(const Pen& pen) noexcept
{
    return pen.Brush != nullptr && pen.Thickness > 0.0;
}

// Scales the natural size by one factor for both axes. A natural 20 x 10 in 100 x 30 has the
// factors 5 and 3: Uniform takes 3 and gives 60 x 30, while toFill takes 5 and gives 100 x 50.
Size MeasureUniform(Size natural, Size available, bool toFill)
{
    const bool finiteWidth = IsFiniteSide(available.width);
    const bool finiteHeight = IsFiniteSide(available.height);
    if (!finiteWidth && !finiteHeight)
        return natural;
    // A side without a natural length borrows the available one, so it neither divides by zero nor
    // limits the scale. A shape of natural size 0 x 0 in 100 x 30 comes out as 100 x 30.
    if (!(natural.width > 0.0))
        natural.width = finiteWidth ? available.width : 0.0;
    if (!(natural.height > 0.0))
        natural.height = finiteHeight ? available.height : 0.0;
    // Reached when an empty side had no finite room to borrow. No ratio exists then, so finite
    // sides are simply filled: 0 x 0 in 100 by infinity gives 100 x 0.
    if (!(natural.width > 0.0) || !(natural.height > 0.0)) {
        if (finiteWidth)
            natural.width = available.width;
        if (finiteHeight)
            natural.height = available.height;
        return natural;
    }
    const double scaleX = finiteWidth ? available.width / natural.width : 1.0;
    const double scaleY = finiteHeight ? available.height / natural.height : 1.0;
    const double scale = toFill ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
    return Size { natural.width * scale, natural.height * scale };
}

} // namespace

const StyledProperty<std::shared_ptr<Brush>>& Shape::FillProperty()
{
    // The local static registers the property on the first call, and C++ makes that initialisation
    // happen once even with several threads. The other property getters work the same way.
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<Shape>(
        "Fill", StyledPropertyMetadata<std::shared_ptr<Brush>>(nullptr, PropertyFlags { .AffectsRender = true }));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& Shape::StrokeProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<Shape>(
        "Stroke", StyledPropertyMetadata<std::shared_ptr<Brush>>(nullptr, PropertyFlags { .AffectsRender = true }));
    return property;
}

const StyledProperty<double>& Shape::StrokeThicknessProperty()
{
    // Thickness affects measuring because a path's natural size includes it.
    static const auto& property = *StyledProperty<double>::Register<Shape>("StrokeThickness",
        StyledPropertyMetadata<double>(1.0, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true })
            .SetValidator(IsNonNegative));
    return property;
}

const StyledProperty<Stretch>& Shape::StretchProperty()
{
    static const auto& property = *StyledProperty<Stretch>::Register<Shape>("Stretch",
        StyledPropertyMetadata<Stretch>(Stretch::Fill, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true }));
    return property;
}

std::shared_ptr<Brush> Shape::GetFill() const
{
    return GetValue<std::shared_ptr<Brush>>(FillProperty());
}

void Shape::SetFill(std::shared_ptr<Brush> fill)
{
    SetValue(FillProperty(), std::move(fill));
}

std::shared_ptr<Brush> Shape::GetStroke() const
{
    return GetValue<std::shared_ptr<Brush>>(StrokeProperty());
}

double Shape::GetStrokeThickness() const
{
    return GetValue<double>(StrokeThicknessProperty());
}

void Shape::SetStrokeThickness(double thickness)
{
    SetValue(StrokeThicknessProperty(), thickness);
}

Stretch Shape::GetStretch() const
{
    return GetValue<Stretch>(StretchProperty());
}

void Shape::SetStretch(Stretch stretch)
{
    SetValue(StretchProperty(), stretch);
}

// The default for shapes without a size of their own. Under Stretch::None such a shape measures as
// zero.
Size Shape::GetNaturalSize(Size) const
{
    return Size {};
}

// Half the thickness, because a stroke is centred on the outline and its outer half would
// otherwise leave the bounds. Without a brush nothing is stroked, so no room is kept.
double Shape::GetStrokeInset() const
{
    const double thickness = GetStrokeThickness();
    return GetStroke() != nullptr && thickness > 0.0 ? thickness / 2.0 : 0.0;
}

Size Shape::MeasureOverride(Size availableSize)
{
    const Size natural = GetNaturalSize(availableSize);
    switch (GetStretch()) {
    case Stretch::None:
        return natural;
    case Stretch::Fill:
        // Each side is decided alone: a finite one is filled, while an unbounded one falls back to
        // the natural length, since a measured size must not be infinite.
        return Size { IsFiniteSide(availableSize.width) ? availableSize.width : natural.width,
            IsFiniteSide(availableSize.height) ? availableSize.height : natural.height };
    case Stretch::Uniform:
        return MeasureUniform(natural, availableSize, false);
    case Stretch::UniformToFill:
        return MeasureUniform(natural, availableSize, true);
    }
    return natural;
}

void Shape::Render(DrawingContext& context)
{
    const Rect bounds = GetLocalBounds();
    if (!(bounds.width > 0.0) || !(bounds.height > 0.0))
        return;
    const Pen pen = MakeShapePen(GetStroke(), GetStrokeThickness());
    const std::shared_ptr<Brush> fill = GetFill();
    const double inset = GetStrokeInset();
    // A thickness of 4 in a 100 x 50 box at the origin gives the figure {2, 2, 96, 46}. The max
    // stops a stroke thicker than the box from producing negative sides.
    const Rect figure { bounds.x + inset, bounds.y + inset, std::max(bounds.width - 2.0 * inset, 0.0),
        std::max(bounds.height - 2.0 * inset, 0.0) };
    RenderGeometry(context, figure, fill, pen);
}

void Ellipse::RenderGeometry(
    DrawingContext& context, const Rect& figure, const std::shared_ptr<Brush>& fill, const Pen& pen)
{
    // The fill goes first so that the stroke covers its edge.
    if (fill != nullptr)
        context.FillEllipse(figure, fill);
    if (Strokes(pen))
        context.StrokeEllipse(figure, pen);
}

const StyledProperty<double>& Rectangle::RadiusXProperty()
{
    static const auto& property = *StyledProperty<double>::Register<Rectangle>("RadiusX",
        StyledPropertyMetadata<double>(0.0, PropertyFlags { .AffectsRender = true }).SetValidator(IsNonNegative));
    return property;
}

const StyledProperty<double>& Rectangle::RadiusYProperty()
{
    static const auto& property = *StyledProperty<double>::Register<Rectangle>("RadiusY",
        StyledPropertyMetadata<double>(0.0, PropertyFlags { .AffectsRender = true }).SetValidator(IsNonNegative));
    return property;
}

// The rectangle draws its stroke as a border with a thickness per side, for which the figure has
// to be the full box.
double Rectangle::GetStrokeInset() const
{
    return 0.0;
}

void Rectangle::RenderGeometry(
    DrawingContext& context, const Rect& figure, const std::shared_ptr<Brush>& fill, const Pen& pen)
{
    const double radius = GetValue<double>(RadiusXProperty());
    const CornerRadius corners { radius, radius, radius, radius };
    if (fill != nullptr)
        context.FillRoundedRectangle(figure, corners, fill);
    if (Strokes(pen))
        context.DrawRoundedBorder(figure, corners, Thickness { pen.Thickness, pen.Thickness, pen.Thickness, pen.Thickness },
            pen.Brush);
}

const StyledProperty<std::shared_ptr<const Geometry>>& Path::DataProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<const Geometry>>::Register<Path>("Data",
        StyledPropertyMetadata<std::shared_ptr<const Geometry>>(
            nullptr, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true }));
    return property;
}

std::shared_ptr<const Geometry> Path::GetData() const
{
    return GetValue<std::shared_ptr<const Geometry>>(DataProperty());
}

void Path::SetData(std::shared_ptr<const Geometry> data)
{
    SetValue(DataProperty(), std::move(data));
}

Size Path::GetNaturalSize(Size) const
{
    const std::shared_ptr<const Geometry> data = GetData();
    if (data == nullptr)
        return Size {};
    const Rect bounds = data->LayoutBounds();
    // Half the stroke lies outside the outline on each side, so both sides grow by the full
    // thickness. Bounds of 20 x 10 with thickness 2 ask for 22 x 12; Render's inset of 1 then
    // leaves a 20 x 10 figure and a scale of 1.
    const double stroke = GetStroke() != nullptr ? GetStrokeThickness() : 0.0;
    return Size { bounds.width + stroke, bounds.height + stroke };
}

void Path::RenderGeometry(DrawingContext& context, const Rect& figure, const std::shared_ptr<Brush>& fill, const Pen& pen)
{
    const std::shared_ptr<const Geometry> data = GetData();
    if (data == nullptr || !(figure.width > 0.0) || !(figure.height > 0.0))
        return;
    const Rect b = data->LayoutBounds();
    // A straight horizontal or vertical line has a side of zero, which must not be divided by.
    double sx = b.width != 0.0 ? figure.width / b.width : 1.0;
    double sy = b.height != 0.0 ? figure.height / b.height : 1.0;
    const Stretch stretch = GetStretch();
    if (stretch == Stretch::None) {
        sx = sy = 1.0;
    } else if (stretch == Stretch::Uniform || stretch == Stretch::UniformToFill) {
        // The empty side's factor of 1 is only a placeholder and would distort the min or max, so
        // the other side's factor is used alone. A 0 x 10 line in a 100 x 30 figure is scaled by
        // 3.
        if (b.width == 0.0)
            sx = sy;
        else if (b.height == 0.0)
            sy = sx;
        else
            sx = sy = stretch == Stretch::Uniform ? std::min(sx, sy) : std::max(sx, sy);
    }
    // The layout bounds are scaled and centred in the figure for every stretch mode.
    const Matrix transform { sx, 0.0, 0.0, sy, figure.x + (figure.width - b.width * sx) / 2.0 - b.x * sx,
        figure.y + (figure.height - b.height * sy) / 2.0 - b.y * sy };
    // Fill and Uniform fit the figure by construction, so only the other two modes can need a
    // clip.
    const bool overflows = (stretch == Stretch::None || stretch == Stretch::UniformToFill)
        && (b.width * sx > figure.width || b.height * sy > figure.height);
    // Clips to the whole local box rather than the figure, which keeps the stroke's outer half
    // visible inside the inset.
    if (overflows)
        context.PushClipAxisAlignedRect(GetLocalBounds());
    if (fill != nullptr)
        context.FillGeometry(*data, transform, fill);
    if (Strokes(pen))
        context.StrokeGeometry(*data, transform, pen);
    // Uses the same flag as the push, so the clip stack stays balanced.
    if (overflows)
        context.PopClip();
}

} // namespace Tovalin
