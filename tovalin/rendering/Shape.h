#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/rendering/Geometry.h"
#include "tovalin/rendering/ImageBrush.h"

#include <memory>

namespace Tovalin {

struct Pen;

// A control that draws one figure with a fill and an outline. Shape owns the
// properties, the stretch-aware measuring and the rendering steps; each kind
// only says how its figure is drawn into a rectangle.
class Shape : public Control {
public:
    static const StyledProperty<std::shared_ptr<Brush>>& FillProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& StrokeProperty();
    static const StyledProperty<double>& StrokeThicknessProperty();
    static const StyledProperty<Stretch>& StretchProperty();

    std::shared_ptr<Brush> GetFill() const;
    void SetFill(std::shared_ptr<Brush> fill);
    std::shared_ptr<Brush> GetStroke() const;
    double GetStrokeThickness() const;
    void SetStrokeThickness(double thickness);
    Stretch GetStretch() const;
    void SetStretch(Stretch stretch);

    void Render(DrawingContext& context) override;

protected:
    Shape() = default;

    Size MeasureOverride(Size availableSize) override;

    // The figure's size before stretching.
    virtual Size GetNaturalSize(Size availableSize) const;
    // How far the figure sits inside the bounds so the stroke stays within them.
    virtual double GetStrokeInset() const;
    virtual void RenderGeometry(DrawingContext& context, const Rect& figure, const std::shared_ptr<Brush>& fill,
        const Pen& pen) = 0;
};

class Ellipse final : public Shape {
protected:
    void RenderGeometry(DrawingContext& context, const Rect& figure, const std::shared_ptr<Brush>& fill,
        const Pen& pen) override;
};

// Draws its outline as a band inside the bounds, so it has no inset. Every
// corner takes RadiusX; RadiusY is kept and validated for templates that set
// it, but no elliptical corner is drawn.
class Rectangle final : public Shape {
public:
    static const StyledProperty<double>& RadiusXProperty();
    static const StyledProperty<double>& RadiusYProperty();

protected:
    double GetStrokeInset() const override;
    void RenderGeometry(DrawingContext& context, const Rect& figure, const std::shared_ptr<Brush>& fill,
        const Pen& pen) override;
};

// Draws a geometry, scaled from its layout bounds into the figure rectangle.
class Path final : public Shape {
public:
    static const StyledProperty<std::shared_ptr<const Geometry>>& DataProperty();

    std::shared_ptr<const Geometry> GetData() const;
    void SetData(std::shared_ptr<const Geometry> data);

protected:
    Size GetNaturalSize(Size availableSize) const override;
    void RenderGeometry(DrawingContext& context, const Rect& figure, const std::shared_ptr<Brush>& fill,
        const Pen& pen) override;
};

} // namespace Tovalin
