#pragma once

#include "tovalin/controls/Decorator.h"
#include "tovalin/runtime/Color.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class Brush;

enum class BackgroundSizing : std::int32_t {
    // The background fills the whole bounds with the outer corner radii.
    UnderBorder = 0,
    // The background stops at the inner edge of the border, with smaller radii.
    InsideBorder = 1,
};

// A decorator that draws a filled, outlined and optionally rounded box
// around its child, with padding between the border and the child.
class Border : public Decorator {
public:
    Border();
    ~Border() override;

    static const StyledProperty<std::shared_ptr<Brush>>& BackgroundProperty();
    static const StyledProperty<BackgroundSizing>& BackgroundSizingProperty();
    static const StyledProperty<std::shared_ptr<Brush>>& BorderBrushProperty();
    static const StyledProperty<Thickness>& BorderThicknessProperty();
    static const StyledProperty<CornerRadius>& CornerRadiusProperty();
    static const StyledProperty<Thickness>& PaddingProperty();

    std::shared_ptr<Brush> GetBackground() const;
    std::shared_ptr<Brush> GetBorderBrush() const;
    // As stored, not snapped to device pixels.
    Thickness GetBorderThickness() const;
    Thickness GetPadding() const;

    void SetBackground(std::shared_ptr<Brush> brush);
    // A fully transparent colour clears the brush; any other makes a new one.
    void SetBackground(Color color);
    void SetBorderBrush(std::shared_ptr<Brush> brush);
    void SetBorderBrush(Color color);
    void SetBorderThickness(const Thickness& thickness);
    void SetPadding(const Thickness& padding);
    void SetCornerRadius(const CornerRadius& radius);

    // The thickness layout and rendering use: snapped to the device pixels of
    // the visual root while layout rounding is on.
    Thickness GetLayoutBorderThickness() const;

    void Render(DrawingContext& context) override;
    CornerRadius GetClipCornerRadius() const override;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
