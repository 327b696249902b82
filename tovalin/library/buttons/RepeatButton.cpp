/*
 * Clicks repeatedly while the button stays pressed, first after Delay and then once per Interval.
 * A change of IsPressed starts or stops a dispatcher timer, and each tick checks the pressed and
 * enabled state again before it calls PerformClick. The flag m_firstRepeat marks the wait for the
 * first tick, which decides whether a change of Delay or of Interval affects the running timer.
 * The timer is kept between presses and dropped when the button leaves the visual tree.
 */
#include "tovalin/library/buttons/RepeatButton.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/tree/IVisualRoot.h"

#include <utility>

namespace Tovalin {

namespace {

bool RepeatButtonIsValidDelay(const std::int32_t& value)
{
    return value >= 0;
}

// Zero is refused here although Delay accepts it: a zero Delay shortens only the first wait, while
// Interval spaces all later ticks.
bool RepeatButtonIsValidInterval(const std::int32_t& value)
{
    return value > 0;
}

} // namespace

RepeatButton::RepeatButton(DispatcherTimer::DelayedCallbackScheduler scheduler)
    : m_scheduler(std::move(scheduler))
{
}

RepeatButton::~RepeatButton()
{
    DestroyTimer();
}

const StyledProperty<std::int32_t>& RepeatButton::DelayProperty()
{
    static const auto& property = *StyledProperty<std::int32_t>::Register<RepeatButton>(
        "Delay", StyledPropertyMetadata<std::int32_t>(250, RenderFlags).SetValidator(&RepeatButtonIsValidDelay));
    return property;
}

const StyledProperty<std::int32_t>& RepeatButton::IntervalProperty()
{
    static const auto& property = *StyledProperty<std::int32_t>::Register<RepeatButton>(
        "Interval", StyledPropertyMetadata<std::int32_t>(50, RenderFlags).SetValidator(&RepeatButtonIsValidInterval));
    return property;
}

std::int32_t RepeatButton::GetDelay() const { return GetValue<std::int32_t>(DelayProperty()); }
std::int32_t RepeatButton::GetInterval() const { return GetValue<std::int32_t>(IntervalProperty()); }
void RepeatButton::SetDelay(std::int32_t value) { SetValue(DelayProperty(), value); }
void RepeatButton::SetInterval(std::int32_t value) { SetValue(IntervalProperty(), value); }

Control::ControlThemeKey RepeatButton::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(RepeatButton));
}

std::shared_ptr<AutomationPeer> RepeatButton::OnCreateAutomationPeer()
{
    return CreateInvokeAutomationPeer(*this, AutomationControlType::Button, "RepeatButton");
}

void RepeatButton::StartRepeat()
{
    if (!GetIsPressed() || !ComputeIsEffectivelyEnabled()) {
        StopRepeat();
        return;
    }
    // The dispatcher comes from the visual root, so a button outside a tree does not repeat.
    const IVisualRoot* root = GetVisualRoot();
    const DispatcherHandle* dispatcher = root != nullptr ? root->GetDispatcher() : nullptr;
    if (dispatcher == nullptr)
        return;
    if (m_timer == nullptr) {
        m_timer = std::make_unique<DispatcherTimer>(*dispatcher, m_scheduler);
        // A click handler may drop the last reference to the button.
        m_timer->SetCallback([weak = weak_from_this()] {
            // The locked reference also keeps the button alive until the tick has returned.
            if (const std::shared_ptr<LogicalObject> self = weak.lock())
                static_cast<RepeatButton&>(*self).OnRepeatTick();
        });
    }
    m_firstRepeat = true;
    // With the defaults of 250 and 50, ticks fall due about 250, 300 and 350 ms after the press,
    // because the first tick switches the timer to Interval.
    m_timer->SetInterval(GetDelay());
    m_timer->Start();
}

void RepeatButton::StopRepeat()
{
    if (m_timer != nullptr)
        m_timer->Stop();
    m_firstRepeat = false;
}

void RepeatButton::DestroyTimer()
{
    StopRepeat();
    m_timer.reset();
}

void RepeatButton::OnRepeatTick()
{
    if (!GetIsPressed() || !ComputeIsEffectivelyEnabled()) {
        StopRepeat();
        return;
    }
    if (m_firstRepeat && m_timer != nullptr) {
        m_firstRepeat = false;
        m_timer->SetInterval(GetInterval());
    }
    // The click comes last because its handlers may release, disable or detach the button, and
    // detaching destroys m_timer.
    PerformClick();
}

void RepeatButton::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ButtonBase::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    if (property == &IsPressedProperty()) {
        if (GetIsPressed())
            StartRepeat();
        else
            StopRepeat();
    } else if (property == &IsEnabledProperty() || property == &IsEffectivelyEnabledProperty()) {
        // This branch only stops: enabling the button again during the same press does not resume
        // the repeats.
        if (!ComputeIsEffectivelyEnabled())
            StopRepeat();
    } else if (property == &DelayProperty()) {
        // The first repeat is still pending: restart the wait from now.
        if (GetIsPressed() && m_firstRepeat)
            StartRepeat();
    } else if (property == &IntervalProperty()) {
        // While the first tick is pending nothing is needed, as that tick reads the new Interval
        // itself.
        if (m_timer != nullptr && !m_firstRepeat)
            m_timer->SetInterval(GetInterval());
    }
}

void RepeatButton::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    // The next press creates a timer on the dispatcher of its own tree.
    DestroyTimer();
    ButtonBase::OnDetachedFromVisualTree(args);
}

} // namespace Tovalin
