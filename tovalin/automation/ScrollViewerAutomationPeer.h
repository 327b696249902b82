#pragma once

#include "tovalin/automation/IScrollProvider.h"
#include "tovalin/automation/RoleAutomationPeer.h"

namespace Tovalin {

class ScrollViewer;

// The peer of a scroll viewer: the scroll pattern reads and drives its
// offset, and every change of what the pattern reports is raised once.
class ScrollViewerAutomationPeer : public RoleAutomationPeer, public IScrollProvider {
public:
    explicit ScrollViewerAutomationPeer(ScrollViewer& owner);

    // What the pattern reports of one axis: percentages of the scrollable
    // range and of the extent, NoScroll on an axis that cannot scroll.
    struct AxisState {
        bool scrollable = false;
        double percent = NoScroll;
        double viewSize = 100.0;
    };
    struct ScrollState {
        AxisState horizontal;
        AxisState vertical;
    };

    // Both throw AutomationElementNotEnabledException for a disabled owner.
    void Scroll(AutomationScrollAmount horizontalAmount, AutomationScrollAmount verticalAmount) override;
    // NoScroll leaves an axis where it is.
    void SetScrollPercent(double horizontalPercent, double verticalPercent) override;
    double HorizontalScrollPercent() const override;
    double VerticalScrollPercent() const override;
    double HorizontalViewSize() const override;
    double VerticalViewSize() const override;
    bool HorizontallyScrollable() const override;
    bool VerticallyScrollable() const override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    ScrollViewer& RequireViewer() const;
    ScrollState ComputeState() const;

    ScrollState m_reported;
};

} // namespace Tovalin
