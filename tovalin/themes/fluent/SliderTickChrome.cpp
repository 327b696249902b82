/*
 * Draws a slider's tick marks as short lines on one or both sides of the track's centre line.
 * Render reads the slider, leaves early when there is nothing to draw, and gathers the geometry
 * into a TickLayout. SliderTickSpacing then turns the frequency into a pixel step, and DrawTick
 * maps each distance along the range to screen coordinates.
 */
#include "tovalin/themes/fluent/SliderTickChrome.h"

#include "tovalin/library/ranges/Slider.h"
#include "tovalin/properties/PropertyFlags.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/tree/Brush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

// Together with the closing tick this bounds one rendering to 512 positions.
constexpr int SliderTickMaxIndex = 510;
constexpr double SliderTickMinSpacing = 2.0;
// Ticks start this far from the track's centre line.
constexpr double SliderTickGap = 2.0;
// A last step short of the end by more than this gets a tick at the end too.
constexpr double SliderTickEndTolerance = 0.25;

// A negative length counts as none; so does a non-finite one, which would
// send unbounded lines to the drawing context.
double SliderTickLengthOrZero(double value) { return std::isfinite(value) ? std::max(value, 0.0) : 0.0; }

// Whole multiples of the frequency's step, widened so that ticks are at least
// two pixels and one 511th of the usable length apart.
double SliderTickSpacing(double frequency, double range, double usable)
{
    // One frequency step in pixels: frequency 1 over a range of 100 on 180 usable pixels gives
    // 1.8. That is under the minimum, so it is doubled to 3.6 and every second step gets a tick.
    double spacing = frequency / range * usable;
    // The negated comparison also catches a step that underflowed to zero, for instance when the
    // range is infinite; dividing by it below would be meaningless.
    if (!std::isfinite(spacing) || !(spacing > 0.0))
        return SliderTickMinSpacing;
    if (spacing < SliderTickMinSpacing)
        spacing = std::ceil(SliderTickMinSpacing / spacing) * spacing;
    // Keeps the loop's index limit from ending the ticks early. On 2044 usable pixels the least
    // step is 4, so a step of 3 widens to 6, still a whole multiple.
    const double least = usable / (SliderTickMaxIndex + 1);
    if (least > spacing)
        spacing = std::ceil(least / spacing) * spacing;
    return spacing;
}

} // namespace

SliderTickChrome::~SliderTickChrome() = default;

const StyledProperty<std::shared_ptr<Brush>>& SliderTickChrome::TickBrushProperty()
{
    // The function-local static registers the property once, on the first call; later calls return
    // the same object.
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<SliderTickChrome>(
        "TickBrush", StyledPropertyMetadata<std::shared_ptr<Brush>>({}, RenderFlags));
    return property;
}

const StyledProperty<double>& SliderTickChrome::TickInsetProperty()
{
    static const auto& property = *StyledProperty<double>::Register<SliderTickChrome>(
        "TickInset", StyledPropertyMetadata<double>(10.0, RenderFlags));
    return property;
}

const StyledProperty<double>& SliderTickChrome::TickLengthProperty()
{
    static const auto& property = *StyledProperty<double>::Register<SliderTickChrome>(
        "TickLength", StyledPropertyMetadata<double>(4.0, RenderFlags));
    return property;
}

std::shared_ptr<Brush> SliderTickChrome::GetTickBrush() const { return GetValue<std::shared_ptr<Brush>>(TickBrushProperty()); }
double SliderTickChrome::GetTickInset() const { return GetValue<double>(TickInsetProperty()); }
double SliderTickChrome::GetTickLength() const { return GetValue<double>(TickLengthProperty()); }
void SliderTickChrome::SetTickBrush(std::shared_ptr<Brush> value) { SetValue(TickBrushProperty(), std::move(value)); }
void SliderTickChrome::SetTickInset(double value) { SetValue(TickInsetProperty(), value); }
void SliderTickChrome::SetTickLength(double value) { SetValue(TickLengthProperty(), value); }

void SliderTickChrome::Render(DrawingContext& context)
{
    const auto* slider = dynamic_cast<const Slider*>(GetTemplatedParent());
    if (slider == nullptr)
        return;
    std::shared_ptr<Brush> brush = GetTickBrush();
    if (brush == nullptr)
        return;
    const TickPlacement placement = slider->GetTickPlacement();
    if (placement == TickPlacement::None)
        return;
    const double frequency = slider->GetTickFrequency();
    const double range = slider->GetMaximum() - slider->GetMinimum();
    // Written as negations so that NaN is rejected along with zero and negative values. The range
    // is a divisor in the spacing.
    if (!(frequency > 0.0) || !(range > 0.0))
        return;

    const Rect bounds = GetLocalBounds();
    TickLayout layout {};
    layout.horizontal = slider->GetOrientation() == Orientation::Horizontal;
    // An endless inset leaves no room, like any other too large.
    layout.inset = std::max(GetTickInset(), 0.0);
    // The inset is taken off both ends: a width of 200 with an inset of 10 leaves 180.
    const double usable = std::max((layout.horizontal ? bounds.width : bounds.height) - 2.0 * layout.inset, 0.0);
    if (!(usable > 0.0))
        return;
    layout.length = SliderTickLengthOrZero(GetTickLength());
    layout.centre = (layout.horizontal ? bounds.height : bounds.width) * 0.5;
    layout.width = bounds.width;
    layout.height = bounds.height;
    // Only a horizontal range is mirrored; a vertical one ignores the flow direction.
    layout.mirrored = layout.horizontal && GetFlowDirection() == FlowDirection::RightToLeft;
    layout.before = placement == TickPlacement::TopLeft || placement == TickPlacement::Both;
    layout.after = placement == TickPlacement::BottomRight || placement == TickPlacement::Both;

    Pen pen;
    pen.Brush = std::move(brush);
    pen.Thickness = 1.0;
    pen.StartLineCap = PenLineCap::Round;
    pen.EndLineCap = PenLineCap::Round;
    pen.DashCap = PenLineCap::Flat;
    pen.LineJoin = PenLineJoin::Miter;
    pen.MiterLimit = 10.0;

    // Position 0 is within the usable length, so the first pass draws a tick and replaces the
    // starting value of last.
    const double spacing = SliderTickSpacing(frequency, range, usable);
    double last = -spacing;
    for (int index = 0; index <= SliderTickMaxIndex; ++index) {
        // Multiplied from the index rather than summed, so rounding errors do not build up along
        // the track.
        const double position = index * spacing;
        if (position > usable)
            break;
        DrawTick(context, pen, layout, position);
        last = position;
    }
    // Marks the maximum when the steps do not reach it: with a step of 30 on 100 pixels the loop
    // draws 0, 30, 60 and 90, and this adds 100. The tolerance prevents a doubled tick when
    // rounding leaves the last one just short.
    if (std::abs(last - usable) > SliderTickEndTolerance)
        DrawTick(context, pen, layout, usable);
}

// Position is measured from the minimum's end of the usable length, without the inset, which is
// added here.
void SliderTickChrome::DrawTick(DrawingContext& context, const Pen& pen, const TickLayout& layout, double position)
{
    // With the centre at 16 and a length of 4, the tick before the track runs from 14 to 10 and
    // the one after it from 18 to 22.
    const double near = layout.centre - SliderTickGap;
    const double far = layout.centre + SliderTickGap;
    if (layout.horizontal) {
        // At width 200 and inset 10, position 0 falls at x = 10, or at x = 190 when mirrored.
        const double x = layout.mirrored ? layout.width - (position + layout.inset) : position + layout.inset;
        if (layout.before)
            context.DrawLine(Point { x, near }, Point { x, near - layout.length }, pen);
        if (layout.after)
            context.DrawLine(Point { x, far }, Point { x, far + layout.length }, pen);
        return;
    }
    // Vertical ranges run from the bottom up.
    const double y = layout.height - (position + layout.inset);
    // On a vertical slider, before means left of the track and after means right of it.
    if (layout.before)
        context.DrawLine(Point { near, y }, Point { near - layout.length, y }, pen);
    if (layout.after)
        context.DrawLine(Point { far, y }, Point { far + layout.length, y }, pen);
}

} // namespace Tovalin::Themes::Fluent
