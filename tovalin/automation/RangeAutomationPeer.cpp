#include "tovalin/automation/RangeAutomationPeer.h"

#include "tovalin/automation/AutomationPeerFactories.h"
#include "tovalin/controls/ranges/RangeBase.h"

#include <cmath>
#include <stdexcept>

namespace Tovalin {

RangeAutomationPeer::RangeAutomationPeer(RangeBase& owner, std::int32_t controlType, std::string_view className,
    std::function<bool()> isReadOnly, const PropertyBase* readOnlyProperty)
    : ControlAutomationPeer(owner)
    , m_controlType(controlType)
    , m_className(className)
    , m_isReadOnly(std::move(isReadOnly))
    , m_readOnlyProperty(readOnlyProperty)
{
}

RangeBase& RangeAutomationPeer::RequireRange() const
{
    // Only the range factories make this peer, always for a RangeBase.
    return static_cast<RangeBase&>(GetOwner());
}

bool RangeAutomationPeer::IsReadOnly() const
{
    return !m_isReadOnly || m_isReadOnly();
}

double RangeAutomationPeer::GetMinimum() const { return RequireRange().GetMinimum(); }
double RangeAutomationPeer::GetMaximum() const { return RequireRange().GetMaximum(); }
double RangeAutomationPeer::GetValue() const { return RequireRange().GetValue(); }
double RangeAutomationPeer::GetSmallChange() const { return RequireRange().GetSmallChange(); }
double RangeAutomationPeer::GetLargeChange() const { return RequireRange().GetLargeChange(); }

void RangeAutomationPeer::SetValue(double value)
{
    RangeBase& owner = RequireRange();
    if (IsReadOnly())
        throw std::logic_error("The automation range value is read-only.");
    if (!std::isfinite(value) || value < owner.GetMinimum() || value > owner.GetMaximum())
        throw std::out_of_range("The automation range value is outside the supported range.");
    owner.SetValue(value);
}

std::shared_ptr<AutomationPeer> CreateRangeAutomationPeer(
    RangeBase& owner, std::int32_t controlType, std::string_view className, bool readOnly)
{
    return std::make_shared<RangeAutomationPeer>(
        owner, controlType, className, [readOnly] { return readOnly; }, nullptr);
}

std::shared_ptr<AutomationPeer> CreateRangeAutomationPeer(RangeBase& owner, std::int32_t controlType,
    std::string_view className, std::function<bool()> isReadOnly, const PropertyBase* readOnlyProperty)
{
    return std::make_shared<RangeAutomationPeer>(
        owner, controlType, className, std::move(isReadOnly), readOnlyProperty);
}

} // namespace Tovalin
