/*
 * Measures, places and draws the two elements of a switch. The elements are styled properties, and
 * OnPropertyChanged turns a change of either one into a swap of children. The checked state moves
 * the thumb and switches the pseudo-classes but does not enter into the measured size. Layout and
 * drawing read the elements from the properties each time and accept a missing one.
 */
#include "tovalin/library/buttons/ToggleSwitchTrack.h"

#include <algorithm>

namespace Tovalin {
namespace {

std::shared_ptr<Control> ToggleSwitchTrackElementIn(const ValueBox& box)
{
    // A box that does not hold a control pointer is treated like one holding null, so callers have
    // a single empty case to handle.
    const auto* element = box.TryUnbox<std::shared_ptr<Control>>();
    return element != nullptr ? *element : nullptr;
}

} // namespace

ToggleSwitchTrack::ToggleSwitchTrack()
{
    // IsChecked starts at its default of false, and the pseudo-classes are otherwise written only
    // when that property changes, so the starting one has to be set by hand.
    SetPseudoClass("unchecked", true);
}

ToggleSwitchTrack::~ToggleSwitchTrack() = default;

const StyledProperty<bool>& ToggleSwitchTrack::IsCheckedProperty()
{
    // The flags leave out measuring because MeasureOverride does not read IsChecked: toggling
    // moves the thumb within the same size.
    static const auto& property = *StyledProperty<bool>::Register<ToggleSwitchTrack>(
        "IsChecked", StyledPropertyMetadata<bool>(false, ArrangeAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Control>>& ToggleSwitchTrack::ThumbElementProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Control>>::Register<ToggleSwitchTrack>(
        "ThumbElement", StyledPropertyMetadata<std::shared_ptr<Control>>(nullptr, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Control>>& ToggleSwitchTrack::TrackElementProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Control>>::Register<ToggleSwitchTrack>(
        "TrackElement", StyledPropertyMetadata<std::shared_ptr<Control>>(nullptr, MeasureAndRenderFlags));
    return property;
}

bool ToggleSwitchTrack::GetIsChecked() const { return GetValue<bool>(IsCheckedProperty()); }

void ToggleSwitchTrack::SetIsChecked(bool value) { SetValue(IsCheckedProperty(), value); }

std::shared_ptr<Control> ToggleSwitchTrack::GetThumbElement() const
{
    return GetValue<std::shared_ptr<Control>>(ThumbElementProperty());
}

void ToggleSwitchTrack::SetThumbElement(std::shared_ptr<Control> value)
{
    SetValue(ThumbElementProperty(), std::move(value));
}

std::shared_ptr<Control> ToggleSwitchTrack::GetTrackElement() const
{
    return GetValue<std::shared_ptr<Control>>(TrackElementProperty());
}

void ToggleSwitchTrack::SetTrackElement(std::shared_ptr<Control> value)
{
    SetValue(TrackElementProperty(), std::move(value));
}

void ToggleSwitchTrack::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    // Both slots share one path, since the old and new values alone say which child goes and which
    // comes.
    if (args.property == &ThumbElementProperty() || args.property == &TrackElementProperty()) {
        ReplaceChildElement(args.oldValue, args.newValue);
        return;
    }
    if (args.property == &IsCheckedProperty()) {
        const bool isChecked = GetIsChecked();
        // The two pseudo-classes are set as a pair, so that exactly one of them is on after a
        // change.
        SetPseudoClass("checked", isChecked);
        SetPseudoClass("unchecked", !isChecked);
        InvalidateArrange();
    }
}

// The old element leaves both child lists before the new one joins them.
void ToggleSwitchTrack::ReplaceChildElement(const ValueBox& oldValue, const ValueBox& newValue)
{
    const std::shared_ptr<Control> oldElement = ToggleSwitchTrackElementIn(oldValue);
    // Removing leaves an element that another element holds where it is.
    RemoveChild(oldElement);
    // A null new value just empties the slot.
    if (std::shared_ptr<Control> newElement = ToggleSwitchTrackElementIn(newValue))
        AddChild(std::move(newElement));
}

Size ToggleSwitchTrack::MeasureOverride(Size constraint)
{
    // The elements overlap, so the larger width and the larger height win instead of a sum: a 40
    // by 20 track with a 12 by 12 thumb asks for 40 by 20. With neither element the size is zero.
    Size desired {};
    if (const std::shared_ptr<Control> track = GetTrackElement()) {
        track->Measure(constraint);
        desired = track->GetDesiredSize();
    }
    if (const std::shared_ptr<Control> thumb = GetThumbElement()) {
        thumb->Measure(constraint);
        const Size thumbSize = thumb->GetDesiredSize();
        desired = Size { std::max(desired.width, thumbSize.width), std::max(desired.height, thumbSize.height) };
    }
    return desired;
}

void ToggleSwitchTrack::ArrangeOverride(const Rect& finalRect)
{
    if (const std::shared_ptr<Control> track = GetTrackElement())
        track->Arrange(finalRect);
    const std::shared_ptr<Control> thumb = GetThumbElement();
    if (thumb == nullptr)
        return;
    // In a 40 by 20 area, a 12 by 12 thumb gets an inset of 4 and sits at 4 when unchecked and at
    // 40 - 12 - 4 = 24 when checked. A thumb taller than the area gets an inset of 0.
    const Size thumbSize = thumb->GetDesiredSize();
    // The vertical centring margin doubles as the horizontal one.
    const double inset = std::max((finalRect.height - thumbSize.height) * 0.5, 0.0);
    // The clamp keeps a checked thumb from starting left of the area when the width is too small
    // for it.
    const double left = GetIsChecked() ? std::max(finalRect.width - thumbSize.width - inset, 0.0) : inset;
    thumb->Arrange(Rect { finalRect.x + left, finalRect.y + inset, thumbSize.width, thumbSize.height });
}

// The thumb is drawn over the track.
void ToggleSwitchTrack::Render(DrawingContext& context)
{
    if (const std::shared_ptr<Control> track = GetTrackElement())
        Visual::RenderChild(*track, context);
    if (const std::shared_ptr<Control> thumb = GetThumbElement())
        Visual::RenderChild(*thumb, context);
}

} // namespace Tovalin
