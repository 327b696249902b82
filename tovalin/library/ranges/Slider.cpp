/*
 * Turns track presses, keys and thumb drags into a new Value, and passes the result on to the
 * track that draws it. Input ends in SetValueFromInput; the resulting change comes back through
 * OnValueChanged, where SyncTrack copies it to the track. Presses and drags first ask the track to
 * convert positions into values, while keys work from the change amounts alone. The track pointer
 * is set in OnApplyTemplate and dropped in OnTemplateChanging, so input handlers test it before
 * use. Drags also keep a running value in DragValue between the start and completion events.
 */
#include "tovalin/library/ranges/Slider.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/ranges/OrientationPseudoClasses.h"
#include "tovalin/library/ranges/RangeRules.h"
#include "tovalin/library/ranges/SliderTrack.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/NameScope.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace Tovalin {

namespace {

// Handlers run as the event bubbles up, so a thumb inside the template sees a press before the
// slider does.
constexpr RoutingStrategies kSliderHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;

// A negative value wraps to a large unsigned number, so the one comparison rejects it together
// with anything above 3.
bool SliderIsTickPlacement(const TickPlacement& value)
{
    return static_cast<std::uint32_t>(value) < 4u;
}

// The maximum is tested first and wins if the two ends are ever crossed. NaN fails both
// comparisons and comes back unchanged.
double SliderClamp(double value, double minimum, double maximum)
{
    if (value > maximum)
        return maximum;
    return value < minimum ? minimum : value;
}

// Shared by VisitTemplatePartNames and OnApplyTemplate, so the part that is announced and the part
// that is looked up cannot differ in name or type.
const TemplatePartKey& SliderTrackPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<SliderTrack>("PART_Track", true);
    return key;
}

} // namespace

Slider::Slider()
{
    // The first slider constructed registers the handlers for the whole class; later ones find it
    // done.
    RegisterClassHandlers();
    SetIsFocusable(true);
    // Later updates come only from change notifications, so the state for the default property
    // values has to be set here.
    UpdatePseudoClasses();
}

Slider::~Slider()
{
    // Done while the Slider part still exists: from a base destructor, virtual calls no longer
    // reach the overrides here.
    DetachTemplate();
}

// Properties

const StyledProperty<Orientation>& Slider::OrientationProperty()
{
    static const auto& property = *StyledProperty<Orientation>::Register<Slider>(
        "Orientation", StyledPropertyMetadata<Orientation>(Orientation::Horizontal, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<TickPlacement>& Slider::TickPlacementProperty()
{
    static const auto& property = *StyledProperty<TickPlacement>::Register<Slider>("TickPlacement",
        StyledPropertyMetadata<TickPlacement>(TickPlacement::None, MeasureAndRenderFlags)
            .SetValidator(&SliderIsTickPlacement));
    return property;
}

const StyledProperty<double>& Slider::TickFrequencyProperty()
{
    // A frequency of 0 means no ticks: SnapToTick then only clamps, and the "ticks" pseudo-class
    // stays off.
    static const auto& property = *StyledProperty<double>::Register<Slider>(
        "TickFrequency", RangeRules::FiniteNonNegative(0.0, RenderFlags));
    return property;
}

const StyledProperty<bool>& Slider::IsSnapToTickEnabledProperty()
{
    // OnPropertyChanged below has no branch for this property. Turning it on takes effect at the
    // next press, drag or step.
    static const auto& property
        = *StyledProperty<bool>::Register<Slider>("IsSnapToTickEnabled", StyledPropertyMetadata<bool>(false));
    return property;
}

const StyledProperty<double>& Slider::DragValueProperty()
{
    // Holds a local value only while a drag runs; OnDragStarted writes it and OnDragCompleted
    // clears it.
    static const auto& property
        = *StyledProperty<double>::Register<Slider>("DragValue", StyledPropertyMetadata<double>(0.0));
    return property;
}

Orientation Slider::GetOrientation() const { return GetValue<Orientation>(OrientationProperty()); }
TickPlacement Slider::GetTickPlacement() const { return GetValue<TickPlacement>(TickPlacementProperty()); }
double Slider::GetTickFrequency() const { return GetValue<double>(TickFrequencyProperty()); }
bool Slider::GetIsSnapToTickEnabled() const { return GetValue<bool>(IsSnapToTickEnabledProperty()); }
double Slider::GetDragValue() const { return GetValue<double>(DragValueProperty()); }
void Slider::SetOrientation(Orientation value) { SetValue(OrientationProperty(), value); }
void Slider::SetTickPlacement(TickPlacement value) { SetValue(TickPlacementProperty(), value); }
void Slider::SetTickFrequency(double value) { SetValue(TickFrequencyProperty(), value); }
void Slider::SetIsSnapToTickEnabled(bool value) { SetValue(IsSnapToTickEnabledProperty(), value); }

Control::ControlThemeKey Slider::GetStyleKey() const
{
    // Names Slider itself rather than the object's dynamic type, so a derived class shares its
    // theme unless it overrides this.
    return ControlThemeKey::ForType(typeid(Slider));
}

std::shared_ptr<AutomationPeer> Slider::OnCreateAutomationPeer()
{
    return CreateRangeAutomationPeer(*this, AutomationControlType::Slider, "Slider", false);
}

// Snapping and stepping

double Slider::SnapToTick(double value) const
{
    const double minimum = GetMinimum();
    const double maximum = GetMaximum();
    const double frequency = GetTickFrequency();
    const double v = SliderClamp(value, minimum, maximum);
    // Written as a negated comparison so that a NaN frequency also counts as no ticks.
    if (!GetIsSnapToTickEnabled() || !(frequency > 0.0))
        return v;
    // Both ends are snap points already, so rounding must not move them.
    if (v == minimum || v == maximum)
        return v;
    // Ticks are counted from the minimum, not from zero: with a minimum of 1 and a frequency of 3
    // they lie at 1, 4, 7 and so on.
    const double distance = v - minimum;
    // The difference of two huge finite numbers can overflow, as can the quotient and the tick
    // below. The clamped value is returned unsnapped then.
    if (!std::isfinite(distance))
        return v;
    const double n = std::round(distance / frequency);
    if (!std::isfinite(n))
        return v;
    const double tick = std::fma(n, frequency, minimum);
    if (!std::isfinite(tick))
        return v;
    // With a range of 0 to 10 and a frequency of 3, 9.8 rounds to tick 9, but 0.8 to the tick is
    // more than 0.2 to the end, so the result is 10. For 9.5 both distances are 0.5 and the result
    // is 9.
    const double t = SliderClamp(tick, minimum, maximum);
    // The maximum is a snap point even off the tick grid; a tie goes to the tick.
    return std::abs(v - t) > maximum - v ? maximum : t;
}

void Slider::StepValue(double delta)
{
    if (delta == 0.0)
        return;
    const double minimum = GetMinimum();
    const double maximum = GetMaximum();
    const double frequency = GetTickFrequency();
    const double old = GetValue();
    double result = SnapToTick(SliderClamp(old + delta, minimum, maximum));
    // True when the snapped result fails to move in the direction asked for although there is
    // room. At the end of the range a step rightly changes nothing.
    const bool swallowed = (delta > 0.0 && !(result > old) && maximum > old)
        || (delta < 0.0 && !(result < old) && old > minimum);
    if (GetIsSnapToTickEnabled() && frequency > 0.0 && swallowed) {
        // Takes the next tick strictly beyond the old value. With a range of 0 to 10 and a
        // frequency of 3, a step of 1 from 3 snaps back to 3, so q is 1 and the result is 6. A
        // step of -0.1 from 10 snaps back to 10; q is about 3.33, ceil gives 4, and the result is
        // tick 3, which is 9.
        const double q = (old - minimum) / frequency;
        const double n = delta > 0.0 ? std::floor(q) + 1.0 : std::ceil(q) - 1.0;
        const double tick = std::fma(n, frequency, minimum);
        // A tick that overflows lies beyond the range, so the step goes to the end it was heading
        // for.
        if (std::isfinite(tick))
            result = SliderClamp(tick, minimum, maximum);
        else
            result = delta > 0.0 ? maximum : minimum;
    }
    SetValueFromInput(result);
}

void Slider::SetValueFromInput(double value)
{
    // Leaves a binding or style that supplies "Value" in place.
    SetCurrentValue(ValueProperty(), ValueBox::Box(value));
}

// Input

void Slider::RegisterClassHandlers()
{
    // The static's initialiser runs once, however many sliders are built, so each event gets a
    // single class handler.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<Slider>(
            [](Slider& slider, PointerEventArgs& args) { slider.OnPointerPressed(args); }, kSliderHandlerPhases);
        Control::KeyDownEvent()->RegisterClassHandler<Slider>(
            [](Slider& slider, KeyboardEventArgs& args) { slider.OnKeyDown(args); }, kSliderHandlerPhases);
        return true;
    }();
    (void)registered;
}

void Slider::OnPointerPressed(PointerEventArgs& args)
{
    // A press on the thumb never gets here: the thumb marks it handled.
    if (args.GetButton() != PointerButton::Left || !ComputeIsEffectivelyEnabled())
        return;
    if (m_track != nullptr)
        SetValueFromInput(SnapToTick(m_track->ValueFromPoint(args.GetPosition(*m_track))));
    // Marked handled even without a track, while other buttons and a disabled slider leave the
    // press to bubble on.
    args.SetHandled();
}

bool Slider::IsMirrored() const
{
    // Only a horizontal slider mirrors; a vertical one ignores the flow direction.
    return GetOrientation() == Orientation::Horizontal && GetFlowDirection() == FlowDirection::RightToLeft;
}

void Slider::OnKeyDown(KeyboardEventArgs& args)
{
    if (!ComputeIsEffectivelyEnabled())
        return;
    const double small = GetSmallChange();
    // Mirroring affects only Left and Right. With a small change of 1, right to left, this is -1,
    // so Left steps by +1 towards the maximum on the left.
    const double sideways = IsMirrored() ? -small : small;
    switch (args.GetKey()) {
    case Key::Home:
        // Home and End skip SnapToTick because it would return both ends unchanged.
        SetValueFromInput(GetMinimum());
        break;
    case Key::End:
        SetValueFromInput(GetMaximum());
        break;
    case Key::PageUp:
        StepValue(GetLargeChange());
        break;
    case Key::PageDown:
        StepValue(-GetLargeChange());
        break;
    case Key::Left:
        StepValue(-sideways);
        break;
    case Key::Right:
        StepValue(sideways);
        break;
    case Key::Up:
        StepValue(small);
        break;
    case Key::Down:
        StepValue(-small);
        break;
    default:
        // Keys the slider does not use stay unhandled and go on to its ancestors. The keys above
        // are handled even when Value is already at the end.
        return;
    }
    args.SetHandled();
}

// Thumb drag. The handlers do not test enablement: a drag that started runs
// to its end.

void Slider::OnDragStarted(ThumbDragEventArgs& args)
{
    // The drag deltas are increments, so they need the current Value as their starting point.
    SetValue(DragValueProperty(), GetValue());
    SetPseudoClass("pressed", true);
    args.SetHandled();
}

void Slider::OnDragDelta(ThumbDragEventArgs& args)
{
    args.SetHandled();
    if (m_track == nullptr)
        return;
    // DragValue keeps the unsnapped value, so the pointer's travel between
    // ticks is not lost while Value moves in tick steps.
    const double delta = m_track->ValueDeltaFromDrag(args.GetDelta());
    // With snapping every 3 from 0, a DragValue of 1 plus 0.4 gives 1.4 and Value stays 0; another
    // 0.4 gives 1.8 and Value becomes 3. Clamping the running value means that a drag past the end
    // responds as soon as it turns back.
    const double dragValue = SliderClamp(GetDragValue() + delta, GetMinimum(), GetMaximum());
    SetValue(DragValueProperty(), dragValue);
    SetValueFromInput(SnapToTick(dragValue));
}

void Slider::OnDragCompleted(ThumbDragEventArgs& args)
{
    // Value keeps what the last delta gave it. A cancelled drag takes this path too and does not
    // restore the earlier value.
    ClearValue(DragValueProperty(), ValueSource::Local);
    SetPseudoClass("pressed", false);
    args.SetHandled();
}

// Template and state

void Slider::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    visitor(SliderTrackPartKey().CheckedByControl());
}

void Slider::OnTemplateChanging()
{
    RangeBase::OnTemplateChanging();
    // The template may go in the middle of a drag, before its completion event, so the drag state
    // that OnDragCompleted would clear is cleared here.
    if (HasLocalValue(DragValueProperty()))
        ClearValue(DragValueProperty(), ValueSource::Local);
    SetPseudoClass("pressed", false);
    m_track.reset();
}

void Slider::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    RangeBase::OnApplyTemplate(args);
    m_track = GetTemplatePart<SliderTrack>(args, SliderTrackPartKey());
    // Gives the new track the current state at once; otherwise it would keep its own until the
    // next change.
    SyncTrack();

    // A thumb set on the track later is not subscribed.
    const std::shared_ptr<Thumb> thumb = m_track->GetThumb();
    if (thumb == nullptr)
        return;
    // The casts in these three handlers rely on Thumb raising its drag events with
    // ThumbDragEventArgs.
    OwnTemplateSubscription(thumb->SubscribeHandler(
        Thumb::DragStartedEvent(),
        [this](LogicalObject&, RoutedEventArgs& event) { OnDragStarted(static_cast<ThumbDragEventArgs&>(event)); },
        nullptr, kSliderHandlerPhases, false));
    OwnTemplateSubscription(thumb->SubscribeHandler(
        Thumb::DragDeltaEvent(),
        [this](LogicalObject&, RoutedEventArgs& event) { OnDragDelta(static_cast<ThumbDragEventArgs&>(event)); },
        nullptr, kSliderHandlerPhases, false));
    OwnTemplateSubscription(thumb->SubscribeHandler(
        Thumb::DragCompletedEvent(),
        [this](LogicalObject&, RoutedEventArgs& event) { OnDragCompleted(static_cast<ThumbDragEventArgs&>(event)); },
        nullptr, kSliderHandlerPhases, false));
}

void Slider::SyncTrack()
{
    if (m_track == nullptr)
        return;
    // The ends go in before Value, so that a value that fits only the new range is not set against
    // the old one.
    m_track->SetMinimum(GetMinimum());
    m_track->SetMaximum(GetMaximum());
    m_track->SetValue(GetValue());
    m_track->SetOrientation(GetOrientation());
}

void Slider::OnValueChanged(RangeValueChangedEventArgs& args)
{
    // The track is updated before the base class handles the change, so code run from there finds
    // the two in agreement.
    SyncTrack();
    RangeBase::OnValueChanged(args);
}

void Slider::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    RangeBase::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    // Properties are compared by address, which works because each accessor returns the same
    // static object. Value is absent here since OnValueChanged covers it.
    if (property == &MinimumProperty() || property == &MaximumProperty() || property == &OrientationProperty())
        SyncTrack();
    // A separate test rather than an else, because a change of orientation needs both updates.
    if (property == &OrientationProperty() || property == &TickFrequencyProperty()
        || property == &TickPlacementProperty())
        UpdatePseudoClasses();
}

void Slider::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    RangeBase::OnPseudoClassChanged(name, isSet);
    // "ticks" is not in this list, so setting it in UpdatePseudoClasses does not lead back here
    // into another update.
    if (name == "pointerover" || name == "pressed" || name == "disabled" || name == "focus")
        UpdatePseudoClasses();
}

void Slider::UpdatePseudoClasses()
{
    UpdateOrientationPseudoClasses(*this, GetOrientation());
    SetPseudoClass("ticks", GetTickFrequency() > 0.0 && GetTickPlacement() != TickPlacement::None);
}

} // namespace Tovalin
