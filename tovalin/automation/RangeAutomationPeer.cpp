/*
 * Presents a RangeBase control's value, limits and step sizes to automation clients as numbers.
 * Reads go to the live owner, while SetValue checks enabled state, read-only state and bounds
 * before writing. Read-only state comes from a predicate given at construction, and an optional
 * property tells the peer when that answer may have changed. Owner changes pass through
 * OnOwnerPropertyChanged, which maps each range property to its automation id.
 */
#include "tovalin/automation/RangeAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/library/ranges/RangeBase.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <cmath>
#include <stdexcept>

namespace Tovalin {

// The peer keeps readOnlyProperty as a bare pointer and compares it by address, so the property
// object must outlive the peer.
RangeAutomationPeer::RangeAutomationPeer(RangeBase& owner, AutomationControlType controlType, std::string className,
    std::function<bool()> isReadOnly, const PropertyBase* readOnlyProperty)
    : RoleAutomationPeer(owner, controlType, std::move(className))
    , m_isReadOnly(std::move(isReadOnly))
    , m_readOnlyProperty(readOnlyProperty)
{
}

RangeBase& RangeAutomationPeer::RequireRange() const
{
    // Only the range factories make this peer, always for a RangeBase.
    return static_cast<RangeBase&>(RequireOwner());
}

bool RangeAutomationPeer::IsReadOnly() const
{
    // The predicate may read the owner (a numeric box's "IsReadOnly"), and a
    // client can hold the peer after the owner is gone.
    RequireOwner();
    // The first operand also keeps an empty std::function from being called, which would throw
    // std::bad_function_call.
    return !m_isReadOnly || m_isReadOnly();
}

double RangeAutomationPeer::GetMinimum() const { return RequireRange().GetMinimum(); }
double RangeAutomationPeer::GetMaximum() const { return RequireRange().GetMaximum(); }
double RangeAutomationPeer::GetValue() const { return RequireRange().GetValue(); }
double RangeAutomationPeer::GetSmallChange() const { return RequireRange().GetSmallChange(); }
double RangeAutomationPeer::GetLargeChange() const { return RequireRange().GetLargeChange(); }

// Every refusal comes before the write, so a refused request changes nothing.
void RangeAutomationPeer::SetValue(double value)
{
    RangeBase& owner = RequireRange();
    ThrowIfNotEnabled();
    if (IsReadOnly())
        throw std::logic_error("The automation range value is read-only.");
    // Both limits are allowed: for a range of 0 to 100, 100 is accepted and 100.5 is refused. The
    // finite test is needed because NaN compares false against both limits and would otherwise
    // pass.
    if (!std::isfinite(value) || value < owner.GetMinimum() || value > owner.GetMaximum())
        throw std::out_of_range("The automation range value is outside the supported range.");
    owner.SetValue(value);
}

void RangeAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    RoleAutomationPeer::OnOwnerPropertyChanged(args);
    const PropertyBase* property = args.property;
    // The null test matters because m_readOnlyProperty may itself be null; without it, a change
    // that carries no property would match.
    if (property != nullptr && property == m_readOnlyProperty) {
        const bool* oldValue = args.oldValue.TryUnbox<bool>();
        const bool* newValue = args.newValue.TryUnbox<bool>();
        // An event needs a bool on both sides; if either is missing, the change is dropped without
        // an event.
        if (oldValue != nullptr && newValue != nullptr) {
            RaisePropertyChangedEvent(AutomationPropertyId::RangeValueIsReadOnly, AutomationValue::FromBool(*oldValue),
                AutomationValue::FromBool(*newValue));
        }
        return;
    }
    // Left unset because each branch below either assigns it or returns before it is used.
    AutomationPropertyId id;
    if (property == &RangeBase::MinimumProperty())
        id = AutomationPropertyId::RangeValueMinimum;
    else if (property == &RangeBase::MaximumProperty())
        id = AutomationPropertyId::RangeValueMaximum;
    else if (property == &RangeBase::ValueProperty())
        id = AutomationPropertyId::RangeValueValue;
    else if (property == &RangeBase::SmallChangeProperty())
        id = AutomationPropertyId::RangeValueSmallChange;
    else if (property == &RangeBase::LargeChangeProperty())
        id = AutomationPropertyId::RangeValueLargeChange;
    else
        return;
    // All five properties share this conversion, so a property added to the chain above must also
    // be boxed as a double.
    RaisePropertyChangedEvent(id, AutomationValue::FromDouble(args.oldValue.Unbox<double>()),
        AutomationValue::FromDouble(args.newValue.Unbox<double>()));
}

// For controls whose read-only state never changes: the flag is captured by value, and the null
// property means no read-only events are raised.
std::shared_ptr<AutomationPeer> CreateRangeAutomationPeer(
    RangeBase& owner, AutomationControlType controlType, std::string className, bool readOnly)
{
    return std::make_shared<RangeAutomationPeer>(
        owner, controlType, std::move(className), [readOnly] { return readOnly; }, nullptr);
}

std::shared_ptr<AutomationPeer> CreateRangeAutomationPeer(RangeBase& owner, AutomationControlType controlType,
    std::string className, std::function<bool()> isReadOnly, const PropertyBase* readOnlyProperty)
{
    return std::make_shared<RangeAutomationPeer>(
        owner, controlType, std::move(className), std::move(isReadOnly), readOnlyProperty);
}

} // namespace Tovalin
