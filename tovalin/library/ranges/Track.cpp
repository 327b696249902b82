/*
 * Places a decrease button, a thumb and an increase button end to end along one axis, and turns
 * thumb drags back into a value. A property change attaches the new child, renews the drag
 * subscription or switches the orientation pseudo-classes, and layout does the rest.
 * ArrangeOverride derives the thumb's length and position from range, value and viewport, and
 * leaves in m_valuePerPixel the scale by which OnThumbDragDelta multiplies pointer movement. A
 * drag therefore relies on an earlier arrange: before the first one the scale is 0 and the value
 * stays put. Values grow downwards on a vertical track and rightwards on a horizontal one.
 */
#include "tovalin/library/ranges/Track.h"

#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/ranges/OrientationPseudoClasses.h"
#include "tovalin/library/ranges/RangeRules.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/ranges/ThumbDragEventArgs.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Tovalin {

namespace {

// Means "no viewport" in ViewportSize, and is also what a box without a double reads as.
constexpr double TrackNaN = std::numeric_limits<double>::quiet_NaN();
constexpr PropertyFlags TrackArrangeRenderFlags { .AffectsArrange = true, .AffectsRender = true };
// A new value moves the thumb, so it asks for an arrange but flags no render of its own.
constexpr PropertyFlags TrackValueFlags { .AffectsArrange = true, .DefaultBindingMode = 1 };

bool TrackIsViewportSize(const double& value)
{
    // Infinity is refused because ArrangeOverride would divide infinity by infinity and get a NaN
    // thumb length.
    return std::isnan(value) || (std::isfinite(value) && value >= 0.0);
}

template <class T>
const StyledProperty<T>& RegisterTrackProperty(const char* name, StyledPropertyMetadata<T> metadata,
    PropertyBase::DependencyList dependencies = {})
{
    return *StyledProperty<T>::template Register<Track>(name, std::move(metadata), std::move(dependencies));
}

double TrackUnboxDouble(const ValueBox& box)
{
    const double* value = box.TryUnbox<double>();
    return value != nullptr ? *value : TrackNaN;
}

// The second parameter is a tag: its type picks the overload and its value is not read, so callers
// pass a typed null pointer. The result is widened to Visual so that buttons and thumb can share
// ReplaceTrackChild.
std::shared_ptr<Visual> TrackUnboxElement(const ValueBox& box, const std::shared_ptr<ButtonBase>*)
{
    const auto* value = box.TryUnbox<std::shared_ptr<ButtonBase>>();
    return value != nullptr ? *value : nullptr;
}

std::shared_ptr<Visual> TrackUnboxElement(const ValueBox& box, const std::shared_ptr<Thumb>*)
{
    const auto* value = box.TryUnbox<std::shared_ptr<Thumb>>();
    return value != nullptr ? *value : nullptr;
}

} // namespace

Track::Track()
{
    // OnPropertyChanged updates these classes on a change, so the orientation the track starts
    // with has to be applied here.
    UpdateOrientationPseudoClasses(*this, GetOrientation());
}

Track::~Track() = default;

// ---- Properties ----

const StyledProperty<double>& Track::MinimumProperty()
{
    // The function-local static registers the property once, on first use, and later calls return
    // the same object. OnPropertyChanged depends on that, since it tells properties apart by
    // address.
    static const auto& property = RegisterTrackProperty<double>("Minimum", RangeRules::Finite(0.0, TrackArrangeRenderFlags));
    return property;
}

const StyledProperty<double>& Track::MaximumProperty()
{
    // Calling MinimumProperty() inside the initializer registers it first, whatever order the
    // accessors are first used in. It is passed twice: to the rule, and as a declared dependency.
    static const auto& property = RegisterTrackProperty<double>("Maximum",
        RangeRules::Maximum(100.0, TrackArrangeRenderFlags, MinimumProperty()), RangeRules::DependsOn(MinimumProperty()));
    return property;
}

const StyledProperty<double>& Track::ValueProperty()
{
    static const auto& property = RegisterTrackProperty<double>("Value",
        RangeRules::Value(0.0, TrackValueFlags, MinimumProperty(), MaximumProperty()),
        RangeRules::DependsOn(MinimumProperty(), MaximumProperty()));
    return property;
}

const StyledProperty<double>& Track::ViewportSizeProperty()
{
    // With the NaN default the thumb keeps its own measured length; setting a number makes the
    // length proportional.
    static const auto& property = RegisterTrackProperty<double>(
        "ViewportSize", StyledPropertyMetadata<double>(TrackNaN, TrackArrangeRenderFlags).SetValidator(&TrackIsViewportSize));
    return property;
}

const StyledProperty<double>& Track::MinimumThumbLengthProperty()
{
    // Read by ArrangeOverride, and there only when a viewport is set; a thumb without a viewport
    // is not raised to this length.
    static const auto& property = RegisterTrackProperty<double>(
        "MinimumThumbLength", RangeRules::FiniteNonNegative(10.0, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<Orientation>& Track::OrientationProperty()
{
    static const auto& property = RegisterTrackProperty<Orientation>(
        "Orientation", StyledPropertyMetadata<Orientation>(Orientation::Vertical, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<ButtonBase>>& Track::DecreaseButtonProperty()
{
    static const auto& property = RegisterTrackProperty<std::shared_ptr<ButtonBase>>(
        "DecreaseButton", StyledPropertyMetadata<std::shared_ptr<ButtonBase>>(nullptr, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<ButtonBase>>& Track::IncreaseButtonProperty()
{
    static const auto& property = RegisterTrackProperty<std::shared_ptr<ButtonBase>>(
        "IncreaseButton", StyledPropertyMetadata<std::shared_ptr<ButtonBase>>(nullptr, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Thumb>>& Track::ThumbProperty()
{
    static const auto& property = RegisterTrackProperty<std::shared_ptr<Thumb>>(
        "Thumb", StyledPropertyMetadata<std::shared_ptr<Thumb>>(nullptr, MeasureAndRenderFlags));
    return property;
}

double Track::GetMinimum() const { return GetValue<double>(MinimumProperty()); }
double Track::GetMaximum() const { return GetValue<double>(MaximumProperty()); }
double Track::GetValue() const { return GetValue<double>(ValueProperty()); }
double Track::GetViewportSize() const { return GetValue<double>(ViewportSizeProperty()); }
double Track::GetMinimumThumbLength() const { return GetValue<double>(MinimumThumbLengthProperty()); }
Orientation Track::GetOrientation() const { return GetValue<Orientation>(OrientationProperty()); }
std::shared_ptr<ButtonBase> Track::GetDecreaseButton() const { return GetValue<std::shared_ptr<ButtonBase>>(DecreaseButtonProperty()); }
std::shared_ptr<ButtonBase> Track::GetIncreaseButton() const { return GetValue<std::shared_ptr<ButtonBase>>(IncreaseButtonProperty()); }
std::shared_ptr<Thumb> Track::GetThumb() const { return GetValue<std::shared_ptr<Thumb>>(ThumbProperty()); }

void Track::SetMinimum(double value) { SetValue(MinimumProperty(), value); }
void Track::SetMaximum(double value) { SetValue(MaximumProperty(), value); }
// The two-argument SetValue called here belongs to PropertyObject. The using declarations in the
// header keep it visible beside this one-argument overload, which would otherwise hide it.
void Track::SetValue(double value) { SetValue(ValueProperty(), value); }
void Track::SetViewportSize(double value) { SetValue(ViewportSizeProperty(), value); }
void Track::SetMinimumThumbLength(double value) { SetValue(MinimumThumbLengthProperty(), value); }
void Track::SetOrientation(Orientation value) { SetValue(OrientationProperty(), value); }
void Track::SetDecreaseButton(std::shared_ptr<ButtonBase> value) { SetValue(DecreaseButtonProperty(), std::move(value)); }
void Track::SetIncreaseButton(std::shared_ptr<ButtonBase> value) { SetValue(IncreaseButtonProperty(), std::move(value)); }
void Track::SetThumb(std::shared_ptr<Thumb> value) { SetValue(ThumbProperty(), std::move(value)); }

// ---- Changes ----

void Track::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    if (property == &ThumbProperty()) {
        const auto* tag = static_cast<const std::shared_ptr<Thumb>*>(nullptr);
        ReplaceTrackChild(TrackUnboxElement(args.oldValue, tag), TrackUnboxElement(args.newValue, tag));
        // Runs for a null thumb too, which drops the subscription to the previous thumb so that
        // its drags stop moving this track.
        SubscribeThumb(GetThumb());
    } else if (property == &IncreaseButtonProperty() || property == &DecreaseButtonProperty()) {
        const auto* tag = static_cast<const std::shared_ptr<ButtonBase>*>(nullptr);
        ReplaceTrackChild(TrackUnboxElement(args.oldValue, tag), TrackUnboxElement(args.newValue, tag));
    } else if (property == &OrientationProperty()) {
        UpdateOrientationPseudoClasses(*this, GetOrientation());
    } else if (property == &ViewportSizeProperty()) {
        // Only the switch between "no viewport" and a length changes what the
        // track asks for along its axis.
        if (std::isnan(TrackUnboxDouble(args.oldValue)) != std::isnan(TrackUnboxDouble(args.newValue)))
            InvalidateMeasure();
    }
}

// An element parented elsewhere is not the track's to remove.
void Track::ReplaceTrackChild(const std::shared_ptr<Visual>& oldElement, const std::shared_ptr<Visual>& newElement)
{
    // Removing leaves an element that another element holds where it is.
    RemoveChild(oldElement);
    // A null new element means the slot was cleared, and the removal above is then the whole job.
    if (newElement != nullptr)
        AddChild(newElement);
}

void Track::SubscribeThumb(const std::shared_ptr<Thumb>& thumb)
{
    // Cleared before the null check and before subscribing, so handlers for an earlier thumb do
    // not pile up beside the new one.
    m_thumbSubscriptions.clear();
    if (thumb == nullptr)
        return;
    // The handler captures a raw this, so the subscription is held in the track's own member and
    // goes when the track does.
    m_thumbSubscriptions.push_back(thumb->SubscribeHandler(
        Thumb::DragDeltaEvent(), [this](LogicalObject&, RoutedEventArgs& args) { OnThumbDragDelta(args); }, nullptr,
        RoutingStrategies::Direct | RoutingStrategies::Bubble, false));
}

void Track::OnThumbDragDelta(RoutedEventArgs& args)
{
    // The cast is unchecked: this handler may be attached only to events that carry
    // ThumbDragEventArgs, as DragDelta does.
    const Point delta = static_cast<ThumbDragEventArgs&>(args).GetDelta();
    const double change = GetOrientation() != Orientation::Horizontal ? delta.y : delta.x;
    // The delta counts from the previous drag event, so it is added to the current value. With a
    // range of 75 over 150 units of travel the scale is 0.5, and a move of 20 adds 10.
    SetValue(GetValue() + change * m_valuePerPixel);
    // Handlers that should still see this delta must subscribe for handled events too, as
    // ScrollBar does.
    args.SetHandled();
}

// ---- Layout and rendering ----

Size Track::MeasureOverride(Size constraint)
{
    // The thumb alone decides the desired size; without one the default Size is returned.
    Size desired;
    if (const std::shared_ptr<Thumb> thumb = GetThumb()) {
        thumb->Measure(constraint);
        desired = thumb->GetDesiredSize();
    }
    // The buttons are measured because ArrangeOverride places them, but their desired sizes are
    // dropped: they fill whatever the thumb leaves over.
    if (const std::shared_ptr<ButtonBase> decrease = GetDecreaseButton())
        decrease->Measure(constraint);
    if (const std::shared_ptr<ButtonBase> increase = GetIncreaseButton())
        increase->Measure(constraint);
    // With a viewport the track takes the length its parent gives.
    if (!std::isnan(GetViewportSize())) {
        // The cross size still comes from the thumb: a vertical track whose thumb wants 12 by 30
        // asks for 12 by 0.
        if (GetOrientation() == Orientation::Horizontal)
            desired.width = 0.0;
        else
            desired.height = 0.0;
    }
    return desired;
}

void Track::ArrangeOverride(const Rect& finalRect)
{
    const std::shared_ptr<Thumb> thumb = GetThumb();
    // The button extents are worked out from the thumb, so without one the buttons are not placed
    // either.
    if (thumb == nullptr)
        return;
    const bool horizontal = GetOrientation() == Orientation::Horizontal;
    const double length = horizontal ? finalRect.width : finalRect.height;
    const double cross = horizontal ? finalRect.height : finalRect.width;
    const double minimum = GetMinimum();
    const double range = GetMaximum() - minimum;

    const Size thumbDesired = thumb->GetDesiredSize();
    double thumbLength = horizontal ? thumbDesired.width : thumbDesired.height;
    const double viewport = GetViewportSize();
    if (!std::isnan(viewport) && viewport >= 0.0) {
        // The thumb covers the viewport's share of the whole extent: viewport 25, range 75 and
        // length 200 give 25 * 200 / 100 = 50. When viewport and range are both 0 there is nothing
        // to divide by and the thumb fills the track.
        thumbLength = viewport + range > 0.0 ? viewport * length / (viewport + range) : length;
        thumbLength = std::max(thumbLength, GetMinimumThumbLength());
    }
    // The cap comes after the minimum length, so the track's length wins: a track 6 long gets a
    // thumb of 6 even with a minimum of 10.
    thumbLength = std::max(std::min(thumbLength, length), 0.0);

    const double travel = std::max(length - thumbLength, 0.0);
    // Position within the range, from 0 to 1. An empty range counts as 0, which avoids the
    // division and puts the thumb at the start.
    const double fraction = range > 0.0 ? std::clamp((GetValue() - minimum) / range, 0.0, 1.0) : 0.0;
    // Divides by travel rather than length, so the thumb keeps pace with the pointer. A thumb that
    // fills the track has no travel and gets 0, and dragging it changes nothing.
    m_valuePerPixel = travel > 0.0 ? range / travel : 0.0;
    // Continuing with length 200, thumb 50 and travel 150: value 30 in a range of 0 to 75 is 0.4,
    // so the decrease button gets 60, the thumb runs from 60 to 110 and the increase button gets
    // the last 90.
    const double decreaseLength = fraction * travel;
    const double increaseStart = decreaseLength + thumbLength;
    const double increaseLength = std::max(length - increaseStart, 0.0);

    // Turns a start and extent along the axis into a rectangle, offset by finalRect's origin and
    // filling the cross size.
    auto along = [&](double start, double extent) {
        return horizontal ? Rect { finalRect.x + start, finalRect.y, extent, cross }
                          : Rect { finalRect.x, finalRect.y + start, cross, extent };
    };
    if (const std::shared_ptr<ButtonBase> decrease = GetDecreaseButton())
        decrease->Arrange(along(0.0, decreaseLength));
    if (const std::shared_ptr<ButtonBase> increase = GetIncreaseButton())
        increase->Arrange(along(increaseStart, increaseLength));
    thumb->Arrange(along(decreaseLength, thumbLength));
}

// The thumb is drawn last, over the page buttons.
void Track::Render(DrawingContext& context)
{
    // The order is spelled out because children are added in the order their properties happen to
    // be set, which need not put the thumb on top.
    if (const std::shared_ptr<ButtonBase> decrease = GetDecreaseButton())
        Visual::RenderChild(*decrease, context);
    if (const std::shared_ptr<ButtonBase> increase = GetIncreaseButton())
        Visual::RenderChild(*increase, context);
    if (const std::shared_ptr<Thumb> thumb = GetThumb())
        Visual::RenderChild(*thumb, context);
}

} // namespace Tovalin
