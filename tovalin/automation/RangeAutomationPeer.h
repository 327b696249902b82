#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Tovalin {

class PropertyBase;
class RangeBase;

// The peer of a range control: the range-value pattern reads the owner's five
// range properties and sets its Value, refusing read-only and out-of-range
// requests before anything changes.
class RangeAutomationPeer : public ControlAutomationPeer {
public:
    // An empty predicate counts as read-only.
    RangeAutomationPeer(RangeBase& owner, std::int32_t controlType, std::string_view className,
        std::function<bool()> isReadOnly, const PropertyBase* readOnlyProperty);

    std::int32_t GetAutomationControlType() const noexcept { return m_controlType; }
    const std::string& GetClassName() const noexcept { return m_className; }

    bool IsReadOnly() const;
    double GetMinimum() const;
    double GetMaximum() const;
    double GetValue() const;
    double GetSmallChange() const;
    double GetLargeChange() const;
    void SetValue(double value);

private:
    RangeBase& RequireRange() const;

    std::int32_t m_controlType;
    std::string m_className;
    std::function<bool()> m_isReadOnly;
    const PropertyBase* m_readOnlyProperty;
};

} // namespace Tovalin
