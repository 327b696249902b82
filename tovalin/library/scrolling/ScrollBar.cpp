/*
 * Wraps a templated Track and two line buttons as a scroll bar. Range, viewport and orientation
 * flow down to the track through template bindings and PushRangeToTrack; a dragged value comes
 * back through a subscription on the track's Value. Clicks and drags change the bar's value first
 * and then raise Scroll, so listeners read the result. UpdateVisualState derives one of three
 * looks (no indicator, compact, expanded) from mode, pointer and drag state and hands it to the
 * thumb and line buttons. Separately, one ScrollViewer at a time may own the decision whether the
 * bar takes up layout space.
 */
#include "tovalin/library/scrolling/ScrollBar.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/TemplatePartKey.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/ranges/OrientationPseudoClasses.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/ranges/Track.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/properties/ReadOnlyPropertyKey.h"
#include "tovalin/styling/TemplateInstance.h"
#include "tovalin/tree/TemplateAppliedEventArgs.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Serves as "no viewport", as the result of a failed unbox, and in UpdateSize as the size of the
// axis that gets no fixed thickness.
constexpr double ScrollBarNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t ScrollBarArrowCursor = 0;

// Unscoped so that the names index the key array directly. Their order must match
// ScrollBarPartKeys, and the count must stay last because it sizes that array.
enum ScrollBarPart : std::size_t {
    ScrollBarTrackPart,
    ScrollBarLineUpPart,
    ScrollBarLineDownPart,
    ScrollBarPartCount,
};

// In the order VisitTemplatePartNames reports them.
const std::array<TemplatePartKey, ScrollBarPartCount>& ScrollBarPartKeys()
{
    // The track is marked true and the buttons false. SubscribeParts uses the track without a null
    // check, while code that touches the line buttons accepts null.
    static const std::array<TemplatePartKey, ScrollBarPartCount> keys {
        TemplatePartKey::Make<Track>("PART_Track", true),
        TemplatePartKey::Make<ButtonBase>("PART_LineUpButton", false),
        TemplatePartKey::Make<ButtonBase>("PART_LineDownButton", false),
    };
    return keys;
}

bool ScrollBarIsViewportSize(const double& value)
{
    // The same rule as Track's validator, so a size accepted here is accepted again when
    // PushRangeToTrack passes it on.
    return std::isnan(value) || (std::isfinite(value) && value >= 0.0);
}

// NaN fails, infinity passes.
bool ScrollBarIsNonNegative(const double& value)
{
    return value >= 0.0;
}

template <class T>
const StyledProperty<T>& RegisterScrollBarProperty(const char* name, T defaultValue, PropertyFlags flags,
    typename StyledPropertyMetadata<T>::ValidatorFunction validator = {})
{
    StyledPropertyMetadata<T> metadata(std::move(defaultValue), flags);
    // Without a validator the metadata is left as it is.
    if (validator)
        metadata.SetValidator(std::move(validator));
    return *StyledProperty<T>::template Register<ScrollBar>(name, std::move(metadata));
}

// The key is what allows writing the property. It stays in this file, while IsExpandedProperty
// exposes just the readable side; UpdateVisualState does the writing.
const ReadOnlyPropertyKey<bool>& ScrollBarIsExpandedKey()
{
    static const ReadOnlyPropertyKey<bool> key(
        *StyledProperty<bool>::RegisterReadOnly<ScrollBar>("IsExpanded", StyledPropertyMetadata<bool>(false, RenderFlags)));
    return key;
}

// Written at the start and end of a thumb drag, and readable from outside through
// IsInteractingProperty.
const ReadOnlyPropertyKey<bool>& ScrollBarIsInteractingKey()
{
    static const ReadOnlyPropertyKey<bool> key(*StyledProperty<bool>::RegisterReadOnly<ScrollBar>(
        "IsInteracting", StyledPropertyMetadata<bool>(false, RenderFlags)));
    return key;
}

double ScrollBarUnboxDouble(const ValueBox& box)
{
    const double* value = box.TryUnbox<double>();
    return value != nullptr ? *value : ScrollBarNaN;
}

// NaN counts as equal to NaN.
bool ScrollBarSameSize(double a, double b)
{
    // NaN is unequal to itself under ==. Without the second test UpdateSize would see a difference
    // on each run, as one axis is NaN there, and would ask for a new measure each time.
    return a == b || (std::isnan(a) && std::isnan(b));
}

[[noreturn]] void ThrowScrollBarReservationShared()
{
    throw std::logic_error("A ScrollBar layout reservation cannot be shared by multiple ScrollViewers.");
}

[[noreturn]] void ThrowScrollBarReleaseByOther()
{
    throw std::logic_error("Only the owning ScrollViewer can release a ScrollBar layout reservation.");
}

} // namespace

ScrollBar::ScrollBar()
{
    SetIsFocusable(false);
    SetCursor(Cursor::FromStandard(ScrollBarArrowCursor));
    // These two calls apply the default orientation and visibility, which OnPropertyChanged would
    // pick up only once they change. The visual state waits for a property change or the template.
    UpdateOrientationPseudoClasses(*this, GetOrientation());
    ApplyVisibilityRule();
}

ScrollBar::~ScrollBar() = default;

// ---- Properties ----

const StyledProperty<double>& ScrollBar::ViewportSizeProperty()
{
    static const auto& property
        = RegisterScrollBarProperty<double>("ViewportSize", ScrollBarNaN, ArrangeAndRenderFlags, &ScrollBarIsViewportSize);
    return property;
}

const StyledProperty<Orientation>& ScrollBar::OrientationProperty()
{
    static const auto& property = RegisterScrollBarProperty("Orientation", Orientation::Vertical, MeasureAndRenderFlags);
    return property;
}

const StyledProperty<ScrollBarIndicatorMode>& ScrollBar::IndicatorModeProperty()
{
    // In this default mode the bar is expanded whatever IsAutoHideEnabled says; see
    // UpdateVisualState.
    static const auto& property
        = RegisterScrollBarProperty("IndicatorMode", ScrollBarIndicatorMode::MouseIndicator, RenderFlags);
    return property;
}

const StyledProperty<bool>& ScrollBar::IsAutoHideEnabledProperty()
{
    static const auto& property = RegisterScrollBarProperty("IsAutoHideEnabled", true, RenderFlags);
    return property;
}

const StyledProperty<bool>& ScrollBar::IsExpandedProperty() { return ScrollBarIsExpandedKey().GetProperty(); }

const StyledProperty<bool>& ScrollBar::IsInteractingProperty() { return ScrollBarIsInteractingKey().GetProperty(); }

// UpdateSize does not use this value: with the defaults a compact bar still takes 12 across, not
// 6, so expanding it does not shift its surroundings.
const StyledProperty<double>& ScrollBar::CompactSizeProperty()
{
    static const auto& property
        = RegisterScrollBarProperty<double>("CompactSize", 6.0, MeasureAndRenderFlags, &ScrollBarIsNonNegative);
    return property;
}

const StyledProperty<double>& ScrollBar::ExpandedSizeProperty()
{
    static const auto& property
        = RegisterScrollBarProperty<double>("ExpandedSize", 12.0, MeasureAndRenderFlags, &ScrollBarIsNonNegative);
    return property;
}

const StyledProperty<ScrollBarVisibility>& ScrollBar::ScrollBarVisibilityProperty()
{
    static const auto& property
        = RegisterScrollBarProperty("ScrollBarVisibility", ScrollBarVisibility::Visible, MeasureAndRenderFlags);
    return property;
}

RoutedEvent<ScrollBar, ScrollEventArgs>* ScrollBar::ScrollEvent()
{
    static RoutedEvent<ScrollBar, ScrollEventArgs>* const event
        = RoutedEvent<ScrollBar, ScrollEventArgs>::Register("ScrollBar.Scroll", RoutingStrategies::Bubble);
    return event;
}

double ScrollBar::GetViewportSize() const { return GetValue<double>(ViewportSizeProperty()); }
Orientation ScrollBar::GetOrientation() const { return GetValue<Orientation>(OrientationProperty()); }
ScrollBarIndicatorMode ScrollBar::GetIndicatorMode() const { return GetValue<ScrollBarIndicatorMode>(IndicatorModeProperty()); }
bool ScrollBar::GetIsAutoHideEnabled() const { return GetValue<bool>(IsAutoHideEnabledProperty()); }
bool ScrollBar::GetIsExpanded() const { return GetValue<bool>(IsExpandedProperty()); }
bool ScrollBar::GetIsInteracting() const { return GetValue<bool>(IsInteractingProperty()); }
double ScrollBar::GetCompactSize() const { return GetValue<double>(CompactSizeProperty()); }
double ScrollBar::GetExpandedSize() const { return GetValue<double>(ExpandedSizeProperty()); }
ScrollBarVisibility ScrollBar::GetScrollBarVisibility() const { return GetValue<ScrollBarVisibility>(ScrollBarVisibilityProperty()); }

void ScrollBar::SetViewportSize(double value) { SetValue(ViewportSizeProperty(), value); }
void ScrollBar::SetOrientation(Orientation value) { SetValue(OrientationProperty(), value); }
void ScrollBar::SetIndicatorMode(ScrollBarIndicatorMode value) { SetValue(IndicatorModeProperty(), value); }
void ScrollBar::SetIsAutoHideEnabled(bool value) { SetValue(IsAutoHideEnabledProperty(), value); }
void ScrollBar::SetCompactSize(double value) { SetValue(CompactSizeProperty(), value); }
void ScrollBar::SetExpandedSize(double value) { SetValue(ExpandedSizeProperty(), value); }
void ScrollBar::SetScrollBarVisibility(ScrollBarVisibility value) { SetValue(ScrollBarVisibilityProperty(), value); }

// ---- Layout reservation ----

void ScrollBar::SetLayoutReservation(const ScrollViewer& owner, bool reserve)
{
    // The first viewer to call becomes the owner, and another one fails until the owner releases.
    // The owner is compared by address and not dereferenced here.
    if (m_reservationOwner != nullptr && m_reservationOwner != &owner)
        ThrowScrollBarReservationShared();
    // A repeated call with the same answer ends here, so a viewer can call this during layout
    // without starting another measure.
    if (m_reservationOwner == &owner && m_reservesSpace == reserve)
        return;
    m_reservationOwner = &owner;
    m_reservesSpace = reserve;
    InvalidateMeasure();
}

void ScrollBar::ReleaseLayoutReservation(const ScrollViewer& owner)
{
    // Releasing a bar that has no owner does nothing, so a second release is harmless.
    if (m_reservationOwner == nullptr)
        return;
    if (m_reservationOwner != &owner)
        ThrowScrollBarReleaseByOther();
    m_reservationOwner = nullptr;
    // A bar without an owner goes back to being measured normally, even if its last owner had
    // turned the space off.
    m_reservesSpace = true;
    InvalidateMeasure();
}

Size ScrollBar::MeasureCore(Size availableSize)
{
    // Returns an empty size without measuring the template, so the bar takes no room while it can
    // still be visible.
    if (!m_reservesSpace)
        return Size {};
    return RangeBase::MeasureCore(availableSize);
}

// A hidden bar its viewer reserves keeps its space.
bool ScrollBar::ShouldMeasureWhenHidden() const
{
    return m_reservationOwner != nullptr && m_reservesSpace;
}

// ---- Changes ----

void ScrollBar::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    RangeBase::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    // The track asks for no length along its axis once it has a viewport, so going from NaN to 50
    // needs a new measure. Going from 50 to 60 does not, and the property's arrange flag is
    // enough.
    if (property == &ViewportSizeProperty()
        && std::isnan(ScrollBarUnboxDouble(args.oldValue)) != std::isnan(ScrollBarUnboxDouble(args.newValue)))
        InvalidateMeasure();
    // IsExpanded is left out on purpose of this list: UpdateVisualState writes it, and listing it
    // would make that write call back into the method.
    if (property == &MinimumProperty() || property == &MaximumProperty() || property == &ValueProperty()
        || property == &ViewportSizeProperty() || property == &ScrollBarVisibilityProperty()
        || property == &OrientationProperty() || property == &IndicatorModeProperty()
        || property == &IsInteractingProperty() || property == &IsAutoHideEnabledProperty()
        || property == &CompactSizeProperty() || property == &ExpandedSizeProperty()) {
        // The track gets the new figures before the visual state is worked out. The visibility
        // rule is repeated here because in Auto mode it depends on Minimum and Maximum.
        PushRangeToTrack();
        ApplyVisibilityRule();
        UpdateVisualState();
    }
    if (property == &OrientationProperty())
        UpdateOrientationPseudoClasses(*this, GetOrientation());
}

void ScrollBar::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    RangeBase::OnPseudoClassChanged(name, isSet);
    // Limited to classes that feed the state. UpdateVisualState itself sets compact, expanded and
    // noindicator, so reacting to those would make it call itself.
    if (name == "pointerover" || name == "pressed" || name == "disabled")
        UpdateVisualState();
}

// Names ScrollBar rather than the dynamic type, so a derived class that does not override this
// uses the same theme.
Control::ControlThemeKey ScrollBar::GetStyleKey() const { return ControlThemeKey::ForType(typeid(ScrollBar)); }

std::shared_ptr<AutomationPeer> ScrollBar::OnCreateAutomationPeer()
{
    return CreateRangeAutomationPeer(*this, AutomationControlType::ScrollBar, "ScrollBar", false);
}

// ---- Template ----

void ScrollBar::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    for (const TemplatePartKey& key : ScrollBarPartKeys())
        visitor(key.CheckedByControl());
}

void ScrollBar::OnTemplateChanging()
{
    RangeBase::OnTemplateChanging();
    // With the parts dropped, a property change that arrives between two templates finds no track
    // or buttons and skips them.
    m_track.reset();
    m_lineUpButton.reset();
    m_lineDownButton.reset();
}

void ScrollBar::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    RangeBase::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    const std::array<TemplatePartKey, ScrollBarPartCount>& keys = ScrollBarPartKeys();
    // The parts are looked up first because the bindings, subscriptions and pushes below work on
    // these members.
    m_track = GetTemplatePart<Track>(args, keys[ScrollBarTrackPart]);
    m_lineUpButton = TemplatePartKey::Find<ButtonBase>(keys[ScrollBarLineUpPart], *scope);
    m_lineDownButton = TemplatePartKey::Find<ButtonBase>(keys[ScrollBarLineDownPart], *scope);

    TemplateInstance::BindToAppliedTemplate(*this, MinimumProperty(), m_track, Track::MinimumProperty());
    TemplateInstance::BindToAppliedTemplate(*this, MaximumProperty(), m_track, Track::MaximumProperty());
    TemplateInstance::BindToAppliedTemplate(*this, ValueProperty(), m_track, Track::ValueProperty());
    TemplateInstance::BindToAppliedTemplate(*this, ViewportSizeProperty(), m_track, Track::ViewportSizeProperty());
    TemplateInstance::BindToAppliedTemplate(*this, OrientationProperty(), m_track, Track::OrientationProperty());
    SubscribeParts();
    // Values set before the template existed had no track to go to, so they are passed on now.
    PushRangeToTrack();
    // Runs again now that there are parts to receive the state.
    UpdateVisualState();
}

// Every subscription belongs to the template instance, so it ends with it.
// Parts the track receives later are not subscribed.
void ScrollBar::SubscribeParts()
{
    constexpr RoutingStrategies phases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
    // A drag moves the track's value; the bar follows as a current value, so
    // whatever supplies its Value stays the source.
    OwnTemplateSubscription(m_track->SubscribePropertyChanged(Track::ValueProperty(),
        [this](const PropertyChangedEventArgs& args) { SetCurrentValue(ValueProperty(), args.newValue); }));

    if (const std::shared_ptr<Thumb> thumb = m_track->GetThumb()) {
        // The thumb's template root does not exist before this event. UpdateThumbState copies the
        // state classes to that root, so it has to run again once the root is there.
        OwnTemplateSubscription(thumb->SubscribeHandler(
            TemplatedControl::TemplateAppliedEvent(), [this](LogicalObject&, RoutedEventArgs&) { UpdateVisualState(); },
            nullptr, phases, false));
        OwnTemplateSubscription(thumb->SubscribeHandler(
            Thumb::DragStartedEvent(),
            [this](LogicalObject&, RoutedEventArgs& args) {
                args.SetHandled();
                OnThumbDragStarted();
            },
            nullptr, phases, false));
        // The track has already moved the value and marked the delta handled.
        OwnTemplateSubscription(thumb->SubscribeHandler(
            Thumb::DragDeltaEvent(), [this](LogicalObject&, RoutedEventArgs&) { OnThumbDragDelta(); }, nullptr, phases,
            true));
        // Also follows a lost capture. The canceled flag is not read, so such a drag ends like a
        // normal one and keeps the value it had reached.
        OwnTemplateSubscription(thumb->SubscribeHandler(
            Thumb::DragCompletedEvent(),
            [this](LogicalObject&, RoutedEventArgs& args) {
                args.SetHandled();
                OnThumbDragCompleted();
            },
            nullptr, phases, false));
    }
    SubscribeClick(m_lineUpButton, &ScrollBar::OnLineUpClick);
    SubscribeClick(m_lineDownButton, &ScrollBar::OnLineDownClick);
    // The areas before and after the thumb act as page buttons.
    SubscribeClick(m_track->GetDecreaseButton(), &ScrollBar::OnDecreaseClick);
    SubscribeClick(m_track->GetIncreaseButton(), &ScrollBar::OnIncreaseClick);
}

void ScrollBar::SubscribeClick(const std::shared_ptr<ButtonBase>& button, void (ScrollBar::*handler)(RoutedEventArgs&))
{
    // Covers line buttons the template leaves out and page buttons the track was not given.
    if (button == nullptr)
        return;
    OwnTemplateSubscription(button->SubscribeHandler(
        ButtonBase::ClickEvent(), [this, handler](LogicalObject&, RoutedEventArgs& args) { (this->*handler)(args); },
        nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, false));
}

// ---- Input ----

void ScrollBar::OnLineUpClick(RoutedEventArgs& args) { StepLine(-GetSmallChange(), ScrollEventType::SmallDecrement, args); }
// The caller supplies the sign and StepLine just adds: up passes minus SmallChange, down passes
// plus.
void ScrollBar::OnLineDownClick(RoutedEventArgs& args) { StepLine(GetSmallChange(), ScrollEventType::SmallIncrement, args); }
void ScrollBar::OnDecreaseClick(RoutedEventArgs& args) { StepPage(-GetLargeChange(), ScrollEventType::LargeDecrement, args); }
void ScrollBar::OnIncreaseClick(RoutedEventArgs& args) { StepPage(GetLargeChange(), ScrollEventType::LargeIncrement, args); }

// Line buttons act only while the bar shows them; the click is taken either way.
void ScrollBar::StepLine(double change, ScrollEventType type, RoutedEventArgs& args)
{
    // Marked before the check below, so a refused click does not travel on to an ancestor either.
    args.SetHandled();
    // UpdateLineButton already disables the buttons in these states; this also stops a click that
    // is raised some other way. The class is set by UpdateVisualState, so it is missing until that
    // has run.
    if (!HasPseudoClass("expanded") || !ComputeIsEffectivelyEnabled())
        return;
    // The sum may pass an end of the range and is left to the property's coercion: 95 plus 10 with
    // a maximum of 100 ends at 100. SetCurrentValue leaves a binding on Value in place.
    SetCurrentValue(ValueProperty(), ValueBox::Box(GetValue() + change));
    RaiseScroll(type);
}

void ScrollBar::StepPage(double change, ScrollEventType type, RoutedEventArgs& args)
{
    args.SetHandled();
    // Unlike StepLine there is no test for the expanded state, so paging works on a compact bar
    // too. Scroll is raised even when the value was already at its end.
    SetCurrentValue(ValueProperty(), ValueBox::Box(GetValue() + change));
    RaiseScroll(type);
}

void ScrollBar::OnThumbDragStarted()
{
    // Either flag keeps an auto-hiding bar expanded, so it does not shrink when the pointer leaves
    // it in mid-drag.
    ScrollBarIsInteractingKey().SetValue(*this, true);
    SetPseudoClass("pressed", true);
}

void ScrollBar::OnThumbDragDelta() { RaiseScroll(ScrollEventType::ThumbTrack); }

void ScrollBar::OnThumbDragCompleted()
{
    // IsInteracting is still true at this point, so the bar stays expanded until the next line
    // clears it. The event comes last, so its handlers see the bar after the drag state has ended.
    SetPseudoClass("pressed", false);
    ScrollBarIsInteractingKey().SetValue(*this, false);
    RaiseScroll(ScrollEventType::EndScroll);
}

// The value is read after the write, so the event carries the coerced value.
void ScrollBar::RaiseScroll(ScrollEventType type)
{
    // Saves building the arguments when nobody listens, which matters because a drag comes through
    // here at each delta.
    if (!HasEventHandlers(ScrollEvent()))
        return;
    ScrollEventArgs args(type, GetValue());
    RaiseEvent(ScrollEvent(), args);
}

// ---- State ----

void ScrollBar::PushRangeToTrack()
{
    // The track is null before the first template and while templates are being swapped;
    // OnApplyTemplate pushes again afterwards.
    if (m_track == nullptr)
        return;
    // Both bounds go before the value because the track's Value rule uses them. Moving from 0..100
    // to 0..200 with value 150, the value would otherwise meet the old maximum of 100.
    m_track->SetMinimum(GetMinimum());
    m_track->SetMaximum(GetMaximum());
    // This write comes back through the subscription on the track's Value; when the track takes
    // the value unchanged, the bar is handed what it already holds.
    m_track->SetValue(GetValue());
    m_track->SetViewportSize(GetViewportSize());
    m_track->SetOrientation(GetOrientation());
}

void ScrollBar::ApplyVisibilityRule()
{
    const ScrollBarVisibility visibility = GetScrollBarVisibility();
    // Auto shows the bar when there is something to scroll: a range of 0 to 40 is visible, 0 to 0
    // is hidden. The viewport plays no part, and any visibility other than Visible and Auto hides
    // the bar.
    SetIsVisible(visibility == ScrollBarVisibility::Visible
        || (visibility == ScrollBarVisibility::Auto && GetMaximum() > GetMinimum()));
}

void ScrollBar::UpdateVisualState()
{
    const ScrollBarIndicatorMode mode = GetIndicatorMode();
    const bool noIndicator = mode == ScrollBarIndicatorMode::None;
    // Exactly one of noIndicator, expanded and compact comes out true. In a mode other than None
    // and MouseIndicator, with auto-hide on, the bar is compact at rest and expands while hovered,
    // pressed or dragged; with auto-hide off it stays expanded.
    const bool expanded = !noIndicator
        && (!GetIsAutoHideEnabled() || mode == ScrollBarIndicatorMode::MouseIndicator || HasPseudoClass("pointerover")
            || HasPseudoClass("pressed") || GetIsInteracting());
    const bool compact = !noIndicator && !expanded;
    // A disabled bar can still look expanded, but its line buttons are hidden.
    const bool active = expanded && ComputeIsEffectivelyEnabled();

    ScrollBarIsExpandedKey().SetValue(*this, expanded);
    SetPseudoClass("noindicator", noIndicator);
    SetPseudoClass("compact", compact);
    SetPseudoClass("expanded", expanded);
    UpdateSize();
    UpdateThumbState(compact, expanded, noIndicator);
    UpdateLineButton(m_lineUpButton, active);
    UpdateLineButton(m_lineDownButton, active);
}

// The cross size is the expanded thickness in the compact state too.
void ScrollBar::UpdateSize()
{
    const double thickness = GetExpandedSize();
    const bool vertical = GetOrientation() != Orientation::Horizontal;
    // A vertical bar with ExpandedSize 12 gets width and minimum width 12, height NaN and minimum
    // height 0. Both axes are written, so turning the bar leaves no old thickness behind.
    const double width = vertical ? thickness : ScrollBarNaN;
    const double minWidth = vertical ? thickness : 0.0;
    const double height = vertical ? ScrollBarNaN : thickness;
    const double minHeight = vertical ? 0.0 : thickness;
    // UpdateVisualState runs on each value change, so without this test scrolling would ask for a
    // new measure at each step.
    if (ScrollBarSameSize(GetWidth(), width) && ScrollBarSameSize(GetMinWidth(), minWidth)
        && ScrollBarSameSize(GetHeight(), height) && ScrollBarSameSize(GetMinHeight(), minHeight))
        return;
    SetWidth(width);
    SetMinWidth(minWidth);
    SetHeight(height);
    SetMinHeight(minHeight);
    InvalidateMeasure();
}

void ScrollBar::UpdateThumbState(bool compact, bool expanded, bool noIndicator)
{
    const std::shared_ptr<Thumb> thumb = m_track != nullptr ? m_track->GetThumb() : nullptr;
    if (thumb == nullptr)
        return;
    // The classes go on the thumb and again on its template root below, so styles can match on
    // either of them.
    thumb->SetPseudoClass("compact", compact);
    thumb->SetPseudoClass("expanded", expanded);
    thumb->SetPseudoClass("noindicator", noIndicator);
    // A thumb being attached or detached may not change its tree (a style
    // leaving with a closing window can change the bar's visibility then);
    // it takes its template at its next layout.
    const VisualAttachState attach = thumb->GetVisualAttachState();
    if (attach != VisualAttachState::Attaching && attach != VisualAttachState::Detaching)
        thumb->ApplyTemplate();
    const auto root = std::dynamic_pointer_cast<Control>(thumb->GetTemplateRoot());
    // No root yet, or one that is not a Control. For a root that is built later, the
    // TemplateApplied handler in SubscribeParts brings the state here again.
    if (root == nullptr)
        return;
    root->SetPseudoClass("compact", compact);
    root->SetPseudoClass("expanded", expanded);
    root->SetPseudoClass("noindicator", noIndicator);
    root->SetPseudoClass("pointerover", thumb->HasPseudoClass("pointerover"));
    // During a drag the bar carries pressed itself, set in OnThumbDragStarted. It counts for the
    // root only while expanded, so in mode None the root follows the thumb's own class.
    root->SetPseudoClass("pressed", thumb->HasPseudoClass("pressed") || (expanded && HasPseudoClass("pressed")));
    root->SetPseudoClass("disabled", !thumb->ComputeIsEffectivelyEnabled());
}

// A hidden line button keeps its layout space.
void ScrollBar::UpdateLineButton(const std::shared_ptr<ButtonBase>& button, bool active)
{
    if (button == nullptr)
        return;
    // Kept visible and made transparent instead, so the track between the buttons does not change
    // length as the bar expands. With hit testing and enabling off as well, the unseen button
    // takes no pointer clicks.
    button->SetIsVisible(true);
    button->SetOpacity(active ? 1.0 : 0.0);
    button->SetIsHitTestVisible(active);
    button->SetIsEnabled(active);
    button->SetPseudoClass("hidden", !active);
}

} // namespace Tovalin
