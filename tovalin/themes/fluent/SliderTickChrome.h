#pragma once

#include "tovalin/controls/Control.h"

#include <memory>

namespace Tovalin {
class Brush;
struct Pen;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

// The tick marks beside a Fluent slider's track. It keeps no copy of the
// slider: each rendering reads range, frequency, placement and orientation
// from its templated parent. However small the frequency, one rendering
// strokes at most 512 positions. Right to left, a horizontal range runs from
// the right, as its track lays out the thumb.
class SliderTickChrome : public Control {
public:
    SliderTickChrome() = default;
    ~SliderTickChrome() override;

    static const StyledProperty<std::shared_ptr<Brush>>& TickBrushProperty();
    static const StyledProperty<double>& TickInsetProperty();
    static const StyledProperty<double>& TickLengthProperty();

    std::shared_ptr<Brush> GetTickBrush() const;
    double GetTickInset() const;
    double GetTickLength() const;
    void SetTickBrush(std::shared_ptr<Brush> value);
    void SetTickInset(double value);
    void SetTickLength(double value);

    void Render(DrawingContext& context) override;

private:
    // What one rendering draws every tick with.
    struct TickLayout {
        bool horizontal;
        bool mirrored;
        bool before;
        bool after;
        double inset;
        double length;
        double centre;
        double width;
        double height;
    };

    static void DrawTick(DrawingContext& context, const Pen& pen, const TickLayout& layout, double position);
};

} // namespace Tovalin::Themes::Fluent
