/*
 * Lays out a groove, a fill and a thumb for a value in a range, and converts positions back into
 * values. Property changes attach and detach the three elements as children. ArrangeOverride turns
 * Value into a thumb offset and stores the rectangles and the scale it used; ValueFromPoint and
 * ValueDeltaFromDrag read them later, so their results match the last arranged layout rather than
 * property changes made since. Neither conversion changes Value: the caller decides what to do
 * with the number.
 */
#include "tovalin/library/ranges/SliderTrack.h"

#include "tovalin/library/ranges/OrientationPseudoClasses.h"
#include "tovalin/library/ranges/Thumb.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tovalin {

namespace {

// Tries both stored pointer types, since ThumbProperty holds a pointer to Thumb and the other
// element properties one to Control. An unset element gives null, which ReplaceElement skips.
std::shared_ptr<Visual> SliderTrackElementIn(const ValueBox& value)
{
    if (const auto* thumb = value.TryUnbox<std::shared_ptr<Thumb>>())
        return *thumb;
    if (const auto* control = value.TryUnbox<std::shared_ptr<Control>>())
        return *control;
    return nullptr;
}

// The ratio of a value along a range, limited to [0, 1]; 0 for an empty range.
double SliderTrackRatio(double value, double minimum, double range)
{
    // The negated test catches a NaN range as well as an empty or reversed one, before the
    // division.
    if (!(range > 0.0))
        return 0.0;
    return std::max(std::min((value - minimum) / range, 1.0), 0.0);
}

} // namespace

SliderTrack::SliderTrack()
{
    // OnPropertyChanged refreshes these only when the orientation changes, so the default needs
    // setting here.
    UpdateOrientationPseudoClasses(*this, GetOrientation());
}

SliderTrack::~SliderTrack() = default;

const StyledProperty<Orientation>& SliderTrack::OrientationProperty()
{
    static const auto& property = *StyledProperty<Orientation>::Register<SliderTrack>(
        "Orientation", StyledPropertyMetadata<Orientation>(Orientation::Horizontal, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Thumb>>& SliderTrack::ThumbProperty()
{
    static const auto& property = RegisterElementProperty<Thumb>("Thumb");
    return property;
}

const StyledProperty<std::shared_ptr<Control>>& SliderTrack::ValueElementProperty()
{
    static const auto& property = RegisterElementProperty<Control>("ValueElement");
    return property;
}

Orientation SliderTrack::GetOrientation() const { return GetValue<Orientation>(OrientationProperty()); }
std::shared_ptr<Thumb> SliderTrack::GetThumb() const { return GetValue<std::shared_ptr<Thumb>>(ThumbProperty()); }

std::shared_ptr<Control> SliderTrack::GetValueElement() const
{
    return GetValue<std::shared_ptr<Control>>(ValueElementProperty());
}

void SliderTrack::SetOrientation(Orientation value) { SetValue(OrientationProperty(), value); }
void SliderTrack::SetThumb(std::shared_ptr<Thumb> value) { SetValue(ThumbProperty(), std::move(value)); }

void SliderTrack::SetValueElement(std::shared_ptr<Control> value)
{
    SetValue(ValueElementProperty(), std::move(value));
}

bool SliderTrack::IsHorizontal() const
{
    return GetOrientation() == Orientation::Horizontal;
}

bool SliderTrack::IsMirrored() const
{
    return IsHorizontal() && GetFlowDirection() == FlowDirection::RightToLeft;
}

void SliderTrack::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    // The groove's property comes from the base class but is attached and detached here with the
    // other two.
    if (args.property == &ThumbProperty() || args.property == &TrackElementProperty()
        || args.property == &ValueElementProperty()) {
        ReplaceElement(args.oldValue, args.newValue);
    } else if (args.property == &OrientationProperty()) {
        UpdateOrientationPseudoClasses(*this, GetOrientation());
    }
}

void SliderTrack::ReplaceElement(const ValueBox& oldValue, const ValueBox& newValue)
{
    if (const std::shared_ptr<Visual> old = SliderTrackElementIn(oldValue)) {
        // The old element may have been given another parent since. Each link is tested by itself
        // and cut only if it still points to this track, so a new owner's link is left alone.
        const bool visualChild = old->GetVisualParent() == this;
        const bool logicalChild = old->GetLogicalParent() == this;
        if (visualChild && logicalChild)
            RemoveChild(old);
        else if (visualChild)
            RemoveVisualChild(old);
        else if (logicalChild)
            RemoveLogicalChild(old.get());
    }
    if (std::shared_ptr<Visual> added = SliderTrackElementIn(newValue))
        AddChild(std::move(added));
}

Size SliderTrack::MeasureOverride(Size constraint)
{
    return MeasureElements(constraint, { GetTrackElement(), GetValueElement(), GetThumb() });
}

void SliderTrack::ArrangeOverride(const Rect& finalRect)
{
    const Rect& r = finalRect;
    m_arrangeRect = r;
    const bool horizontal = IsHorizontal();
    const std::shared_ptr<Thumb> thumb = GetThumb();
    // Without a thumb the size is zero: the travel is then the whole track, and the thumb
    // rectangle still marks where the fill ends.
    const Size thumbSize = thumb != nullptr ? thumb->GetDesiredSize() : Size {};
    const double thumbLength = horizontal ? thumbSize.width : thumbSize.height;
    const double trackLength = horizontal ? r.width : r.height;
    // The thumb's leading edge can move only this far. A thumb longer than the track has no travel
    // and stays at the start.
    const double travel = std::max(trackLength - thumbLength, 0.0);

    const double minimum = GetMinimum();
    const double range = GetMaximum() - minimum;
    // For a track 110 long, a thumb of 10 and a range of 0 to 50, the travel is 100. A value of 20
    // has the ratio 0.4 and the offset 40.
    const double offset = travel * SliderTrackRatio(GetValue(), minimum, range);
    // The scale for drags, 50 / 100 = 0.5 per unit of length in that example. With no travel it is
    // 0, so dragging changes nothing.
    m_valuePerLength = travel > 0.0 ? range / travel : 0.0;

    const std::shared_ptr<Control> trackElement = GetTrackElement();
    if (trackElement != nullptr) {
        const Size desired = trackElement->GetDesiredSize();
        if (horizontal) {
            // A groove with no usable height of its own fills the track. Otherwise it is centred:
            // a height of 4 in 20 starts 8 down, while 30 in 20 is cut to 20 and starts at the
            // top.
            const double h = std::isfinite(desired.height) && desired.height > 0.0 ? desired.height : r.height;
            trackElement->Arrange(
                Rect { r.x, r.y + std::max((r.height - h) / 2.0, 0.0), r.width, std::min(h, r.height) });
        } else {
            const double w = std::isfinite(desired.width) && desired.width > 0.0 ? desired.width : r.width;
            trackElement->Arrange(
                Rect { r.x + std::max((r.width - w) / 2.0, 0.0), r.y, std::min(w, r.width), r.height });
        }
    }

    // The cross-axis centring is not limited: a thumb thicker than the track
    // reaches outside it.
    if (horizontal)
        m_thumbRect = Rect { r.x + offset, r.y + (r.height - thumbSize.height) / 2.0, thumbSize.width, thumbSize.height };
    else
        m_thumbRect = Rect { r.x + (r.width - thumbSize.width) / 2.0, r.y + travel - offset, thumbSize.width, thumbSize.height };

    // Must follow the groove's Arrange, because the fill takes its bounds from where the groove
    // has just been placed.
    if (const std::shared_ptr<Control> valueElement = GetValueElement()) {
        const Rect groove = trackElement != nullptr ? trackElement->ComputeLayoutBoundsInParent() : r;
        if (horizontal) {
            // The fill runs from the groove's start to the middle of the thumb, so its end stays
            // hidden beneath it. The limit at 0 prevents a negative width when the groove starts
            // beyond that point.
            const double centre = m_thumbRect.x + m_thumbRect.width / 2.0;
            valueElement->Arrange(Rect { groove.x, groove.y, std::max(centre - groove.x, 0.0), groove.height });
        } else {
            // A vertical track has its minimum at the bottom, so the fill runs from the thumb's
            // middle down to the groove's lower edge.
            const double centre = m_thumbRect.y + m_thumbRect.height / 2.0;
            valueElement->Arrange(
                Rect { groove.x, centre, groove.width, std::max(groove.y + groove.height - centre, 0.0) });
        }
    }

    if (thumb != nullptr)
        thumb->Arrange(m_thumbRect);
}

double SliderTrack::ValueFromPoint(Point point) const
{
    const double minimum = GetMinimum();
    const double range = GetMaximum() - minimum;
    // Every point means the same value in an empty range, and likewise below when the thumb has no
    // room to move.
    if (range == 0.0)
        return minimum;
    const bool horizontal = IsHorizontal();
    const double thumbLength = horizontal ? m_thumbRect.width : m_thumbRect.height;
    const double trackLength = horizontal ? m_arrangeRect.width : m_arrangeRect.height;
    const double travel = std::max(trackLength - thumbLength, 0.0);
    if (travel == 0.0)
        return minimum;
    // Measures from the end where the minimum lies: the left edge, or the bottom edge since y
    // grows downwards.
    double position = horizontal ? point.x - m_arrangeRect.x : (m_arrangeRect.y + m_arrangeRect.height) - point.y;
    // Right to left the minimum is on the right, so on a track 110 long a position of 10 becomes
    // 100.
    if (IsMirrored())
        position = trackLength - position;
    // Subtracting half the thumb puts its middle, not its edge, at the point. With a track of 110,
    // a thumb of 10 and a range of 0 to 50, the position 45 gives 40 / 100 and so 20. Points
    // within half a thumb of either end, or outside the track, give that end's value.
    const double ratio = std::max(std::min((position - thumbLength / 2.0) / travel, 1.0), 0.0);
    return minimum + ratio * range;
}

// The result is signed and not limited to the range, so the caller has to clamp the sum. At a
// scale of 0.5, a drag of 8 to the right gives 4, or -4 when mirrored.
double SliderTrack::ValueDeltaFromDrag(Point delta) const
{
    // Moving up increases a vertical track; moving left a mirrored one.
    if (!IsHorizontal())
        return m_valuePerLength * -delta.y;
    return m_valuePerLength * (IsMirrored() ? -delta.x : delta.x);
}

void SliderTrack::Render(DrawingContext& context)
{
    // Drawing order is stacking order: the thumb over the fill over the groove.
    const std::shared_ptr<Visual> elements[] = { GetTrackElement(), GetValueElement(), GetThumb() };
    for (const std::shared_ptr<Visual>& element : elements) {
        // An element that has since moved to another visual parent is not drawn here.
        if (element != nullptr && element->GetVisualParent() == this)
            Visual::RenderChild(*element, context);
    }
}

} // namespace Tovalin
