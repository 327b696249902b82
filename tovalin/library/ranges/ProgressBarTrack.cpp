/*
 * Lays out and draws a progress track from up to three child elements: a background, an indicator
 * for the filled part and one for the indeterminate state. Element properties feed ReplaceElement,
 * which keeps the children in step with them. Arranging does most of the work: it sizes both
 * indicators from the range and the width, and shows the one that fits the current state. Changing
 * the state therefore has to request a new arrange.
 */
#include "tovalin/library/ranges/ProgressBarTrack.h"

#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <algorithm>

namespace Tovalin {

namespace {

// The indeterminate indicator covers this share of the track, from the left.
constexpr double ProgressBarTrackIndeterminateShare = 0.35;

using ProgressBarTrackElement = std::shared_ptr<Control>;

double ProgressBarTrackFilledFraction(double minimum, double maximum, double value)
{
    const double range = maximum - minimum;
    // Written as a negated test so that NaN is caught along with an empty or reversed range, and
    // the division below never sees zero.
    if (!(range > 0.0))
        return 0.0;
    // With a range of 0 to 200, a value of 50 fills 0.25 of the track; 250 is held at 1.
    return std::clamp((value - minimum) / range, 0.0, 1.0);
}

} // namespace

ProgressBarTrack::ProgressBarTrack()
{
    // The default state raises no property change, so the pseudo-classes must be set once here.
    UpdatePseudoClasses();
}

ProgressBarTrack::~ProgressBarTrack() = default;

const StyledProperty<bool>& ProgressBarTrack::IsIndeterminateProperty()
{
    // A separate descriptor from the ProgressBar property of the same name; setting one does not
    // by itself set the other.
    static const auto& property = *StyledProperty<bool>::Register<ProgressBarTrack>(
        "IsIndeterminate", StyledPropertyMetadata<bool>(false, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Control>>& ProgressBarTrack::IndicatorElementProperty()
{
    static const auto& property = RegisterElementProperty<Control>("IndicatorElement");
    return property;
}

const StyledProperty<std::shared_ptr<Control>>& ProgressBarTrack::IndeterminateIndicatorElementProperty()
{
    static const auto& property = RegisterElementProperty<Control>("IndeterminateIndicatorElement");
    return property;
}

bool ProgressBarTrack::GetIsIndeterminate() const { return GetValue<bool>(IsIndeterminateProperty()); }
std::shared_ptr<Control> ProgressBarTrack::GetIndicatorElement() const { return GetValue<std::shared_ptr<Control>>(IndicatorElementProperty()); }
std::shared_ptr<Control> ProgressBarTrack::GetIndeterminateIndicatorElement() const
{
    return GetValue<std::shared_ptr<Control>>(IndeterminateIndicatorElementProperty());
}
void ProgressBarTrack::SetIsIndeterminate(bool value) { SetValue(IsIndeterminateProperty(), value); }
void ProgressBarTrack::SetIndicatorElement(std::shared_ptr<Control> element)
{
    SetValue(IndicatorElementProperty(), std::move(element));
}
void ProgressBarTrack::SetIndeterminateIndicatorElement(std::shared_ptr<Control> element)
{
    SetValue(IndeterminateIndicatorElementProperty(), std::move(element));
}

void ProgressBarTrack::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    // Descriptors are single static objects, so comparing addresses identifies the property. The
    // background element's property comes from the base class and is handled the same way.
    if (property == &TrackElementProperty() || property == &IndicatorElementProperty()
        || property == &IndeterminateIndicatorElementProperty()) {
        ReplaceElement(args.oldValue.Unbox<ProgressBarTrackElement>(), args.newValue.Unbox<ProgressBarTrackElement>());
        return;
    }
    if (property == &IsIndeterminateProperty()) {
        UpdatePseudoClasses();
        // Visibility of the indicators is decided in ArrangeOverride, so the switch shows only
        // after another arrange.
        InvalidateArrange();
    }
}

void ProgressBarTrack::ReplaceElement(
    const std::shared_ptr<Control>& oldElement, const std::shared_ptr<Control>& newElement)
{
    // Removing leaves an element that another control holds with it.
    RemoveChild(oldElement);
    // Setting an element property to null just empties that slot.
    if (newElement)
        AddChild(newElement);
}

void ProgressBarTrack::UpdatePseudoClasses()
{
    const bool indeterminate = GetIsIndeterminate();
    // Exactly one of the two is set at any time, so a style can match either state directly.
    SetPseudoClass("determinate", !indeterminate);
    SetPseudoClass("indeterminate", indeterminate);
}

Size ProgressBarTrack::MeasureOverride(Size constraint)
{
    // All three elements are measured, including the one the current state hides, so either
    // indicator is ready when the state changes.
    return MeasureElements(constraint, { GetTrackElement(), GetIndicatorElement(), GetIndeterminateIndicatorElement() });
}

void ProgressBarTrack::ArrangeOverride(const Rect& finalRect)
{
    if (const auto track = GetTrackElement())
        track->Arrange(finalRect);
    const bool indeterminate = GetIsIndeterminate();
    if (const auto indicator = GetIndicatorElement()) {
        const double fraction = ProgressBarTrackFilledFraction(GetMinimum(), GetMaximum(), GetValue());
        // Visibility is settled before the element is arranged, and the hidden indicator is still
        // given its place.
        indicator->SetIsVisible(!indeterminate);
        // The filled part grows from the left: at 30 in a range of 0 to 100, a track 200 wide gets
        // an indicator 60 wide.
        indicator->Arrange(Rect { finalRect.x, finalRect.y, fraction * finalRect.width, finalRect.height });
    }
    if (const auto indicator = GetIndeterminateIndicatorElement()) {
        // A track 200 wide gives 70. The lower bound keeps a negative width from reaching the
        // element.
        const double width = std::max(ProgressBarTrackIndeterminateShare * finalRect.width, 0.0);
        indicator->SetIsVisible(indeterminate);
        indicator->Arrange(Rect { finalRect.x, finalRect.y, width, finalRect.height });
    }
}

void ProgressBarTrack::Render(DrawingContext& context)
{
    // The order matters: the background is drawn first so that the indicators lie on top of it.
    for (const auto& element : { GetTrackElement(), GetIndicatorElement(), GetIndeterminateIndicatorElement() }) {
        if (element)
            RenderChild(*element, context);
    }
}

} // namespace Tovalin
