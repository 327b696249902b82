#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <cstdint>

namespace Tovalin {

// How far one scroll request moves an axis. The increments come in the
// opposite order from UI Automation's; the Win32 bridge translates.
enum class AutomationScrollAmount : std::int32_t {
    LargeDecrement = 0,
    SmallDecrement = 1,
    NoAmount = 2,
    SmallIncrement = 3,
    LargeIncrement = 4,
};

// The scroll pattern. Percentages run from 0 to 100; an axis that cannot
// scroll reports NoScroll as its percentage.
class IScrollProvider : public virtual IAutomationProvider {
public:
    static constexpr double NoScroll = -1.0;

    virtual bool HorizontallyScrollable() const = 0;
    virtual double HorizontalScrollPercent() const = 0;
    virtual double HorizontalViewSize() const = 0;
    virtual bool VerticallyScrollable() const = 0;
    virtual double VerticalScrollPercent() const = 0;
    virtual double VerticalViewSize() const = 0;
    virtual void Scroll(AutomationScrollAmount horizontalAmount, AutomationScrollAmount verticalAmount) = 0;
    virtual void SetScrollPercent(double horizontalPercent, double verticalPercent) = 0;
};

} // namespace Tovalin
