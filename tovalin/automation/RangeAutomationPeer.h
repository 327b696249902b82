#pragma once

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/IRangeValueProvider.h"
#include "tovalin/automation/RoleAutomationPeer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

class PropertyBase;
class RangeBase;

// The peer of a range control: the range-value pattern reads the owner's five
// range properties and sets its Value, refusing read-only and out-of-range
// requests before anything changes; the owner's range changes reach clients.
class RangeAutomationPeer : public RoleAutomationPeer, public IRangeValueProvider {
public:
    // An empty predicate counts as read-only. Changes of the read-only
    // property (none: null) are reported as changes of IsReadOnly.
    RangeAutomationPeer(RangeBase& owner, AutomationControlType controlType, std::string className,
        std::function<bool()> isReadOnly, const PropertyBase* readOnlyProperty);

    // IRangeValueProvider
    void SetValue(double value) override;
    double GetValue() const override;
    bool IsReadOnly() const override;
    double GetMaximum() const override;
    double GetMinimum() const override;
    double GetLargeChange() const override;
    double GetSmallChange() const override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    RangeBase& RequireRange() const;

    std::function<bool()> m_isReadOnly;
    const PropertyBase* m_readOnlyProperty;
};

} // namespace Tovalin
