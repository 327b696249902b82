#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <cstdint>

namespace Tovalin {

// How far one scroll request moves an axis.
enum class ScrollAmount : std::int32_t {
    LargeDecrement = 0,
    SmallDecrement = 1,
    NoAmount = 2,
    LargeIncrement = 3,
    SmallIncrement = 4,
};

// The scroll pattern. Percentages run from 0 to 100; an axis that cannot
// scroll reports NoScroll.
class IScrollProvider : public IAutomationProvider {
public:
    static constexpr double NoScroll = -1.0;

    virtual void Scroll(ScrollAmount horizontalAmount, ScrollAmount verticalAmount) = 0;
    virtual void SetScrollPercent(double horizontalPercent, double verticalPercent) = 0;
    virtual double GetHorizontalScrollPercent() const = 0;
    virtual double GetVerticalScrollPercent() const = 0;
    virtual double GetHorizontalViewSize() const = 0;
    virtual double GetVerticalViewSize() const = 0;
    virtual bool GetHorizontallyScrollable() const = 0;
    virtual bool GetVerticallyScrollable() const = 0;
};

} // namespace Tovalin
