/*
 * Translates between a ScrollViewer's extent, viewport and offset and the percentages that
 * automation clients use. Queries compute a fresh ScrollState from the viewer each time. Scroll
 * and SetScrollPercent check both axes against such a state before they move anything, so a
 * refused axis leaves the other unmoved as well. The peer also stores the last state it reported,
 * and OnOwnerPropertyChanged compares a new one with it to supply the old and new values of its
 * events.
 */
#include "tovalin/automation/ScrollViewerAutomationPeer.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Tovalin {

namespace {

// Computes one axis. With an extent of 1000, a viewport of 250 and an offset of 300, the range is
// 750, the percent is 40 and the view size is 25.
ScrollViewerAutomationPeer::AxisState ScrollViewerPeerAxisState(
    double extent, double viewport, double offset, ScrollBarVisibility visibility)
{
    ScrollViewerAutomationPeer::AxisState state;
    // A disabled axis gets a zero range even when its content overflows, and content smaller than
    // the viewport is held at zero rather than going negative.
    const double range = visibility == ScrollBarVisibility::Disabled ? 0.0 : std::max(0.0, extent - viewport);
    state.scrollable = range > 0.0;
    // Returning here keeps AxisState's default percent and view size, and protects the division by
    // range below.
    if (!state.scrollable)
        return state;
    // Clamping keeps the percent within 0 to 100 when the offset lies outside the range, for
    // instance just after the content has shrunk.
    state.percent = std::clamp(offset, 0.0, range) * 100.0 / range;
    state.viewSize = extent > 0.0 ? std::min(viewport * 100.0 / extent, 100.0) : 100.0;
    return state;
}

// True for the four real moves only; NoAmount and values outside the enum both give false, and
// ScrollViewerPeerCheckAmount tells those two apart.
bool ScrollViewerPeerMovesAxis(AutomationScrollAmount amount)
{
    return amount == AutomationScrollAmount::LargeDecrement || amount == AutomationScrollAmount::SmallDecrement
        || amount == AutomationScrollAmount::SmallIncrement || amount == AutomationScrollAmount::LargeIncrement;
}

// Refused in this order: a move on an axis that cannot scroll, then an
// amount that is no amount at all.
void ScrollViewerPeerCheckAmount(AutomationScrollAmount amount, bool scrollable)
{
    if (ScrollViewerPeerMovesAxis(amount) && !scrollable)
        throw std::logic_error("The requested automation scroll direction is not scrollable.");
    if (!ScrollViewerPeerMovesAxis(amount) && amount != AutomationScrollAmount::NoAmount)
        throw std::invalid_argument("Unknown automation scroll amount.");
}

double ScrollViewerPeerPercentOffset(double percent, bool scrollable, double extent, double viewport, double current,
    const char* refusal)
{
    // Tested first, so an axis the client leaves alone is accepted even if it cannot scroll, and
    // keeps its present offset.
    if (percent == IScrollProvider::NoScroll)
        return current;
    // On a scrollable axis 0 and 100 are both accepted. The finite test catches NaN, which would
    // pass the two comparisons.
    if (!std::isfinite(percent) || !scrollable || percent < 0.0 || percent > 100.0)
        throw std::out_of_range(refusal);
    // The inverse of the percent in ScrollViewerPeerAxisState: 40 percent of an extent of 1000
    // less a viewport of 250 gives an offset of 300.
    return (extent - viewport) * percent / 100.0;
}

} // namespace

// Taking the state here gives the first change event a true old value. ComputeState needs the
// owner, which the base constructor has already set.
ScrollViewerAutomationPeer::ScrollViewerAutomationPeer(ScrollViewer& owner)
    : RoleAutomationPeer(owner, AutomationControlType::Pane, "ScrollViewer")
    , m_reported(ComputeState())
{
}

ScrollViewer& ScrollViewerAutomationPeer::RequireViewer() const
{
    return static_cast<ScrollViewer&>(RequireOwner());
}

// Reads both axes together, so callers get one consistent picture of the viewer.
ScrollViewerAutomationPeer::ScrollState ScrollViewerAutomationPeer::ComputeState() const
{
    const ScrollViewer& viewer = RequireViewer();
    const Size extent = viewer.GetExtent();
    const Size viewport = viewer.GetViewport();
    const Point offset = viewer.GetOffset();
    return ScrollState {
        ScrollViewerPeerAxisState(extent.width, viewport.width, offset.x, viewer.GetHorizontalScrollBarVisibility()),
        ScrollViewerPeerAxisState(extent.height, viewport.height, offset.y, viewer.GetVerticalScrollBarVisibility()),
    };
}

// These six getters compute from the viewer instead of reading m_reported, which is refreshed only
// when a property change arrives.
bool ScrollViewerAutomationPeer::HorizontallyScrollable() const { return ComputeState().horizontal.scrollable; }
double ScrollViewerAutomationPeer::HorizontalScrollPercent() const { return ComputeState().horizontal.percent; }
double ScrollViewerAutomationPeer::HorizontalViewSize() const { return ComputeState().horizontal.viewSize; }
bool ScrollViewerAutomationPeer::VerticallyScrollable() const { return ComputeState().vertical.scrollable; }
double ScrollViewerAutomationPeer::VerticalScrollPercent() const { return ComputeState().vertical.percent; }
double ScrollViewerAutomationPeer::VerticalViewSize() const { return ComputeState().vertical.viewSize; }

void ScrollViewerAutomationPeer::Scroll(AutomationScrollAmount horizontalAmount, AutomationScrollAmount verticalAmount)
{
    ScrollViewer& viewer = RequireViewer();
    ThrowIfNotEnabled();
    // Scrollability is captured once, before any move, so the horizontal step cannot affect
    // whether the vertical one is accepted.
    const ScrollState state = ComputeState();
    // Both amounts are checked before either axis moves.
    ScrollViewerPeerCheckAmount(horizontalAmount, state.horizontal.scrollable);
    ScrollViewerPeerCheckAmount(verticalAmount, state.vertical.scrollable);
    // The amounts map to the viewer's page and line commands, horizontal first. NoAmount does
    // nothing, and unknown values were already refused above.
    switch (horizontalAmount) {
    case AutomationScrollAmount::LargeDecrement:
        viewer.PageLeft();
        break;
    case AutomationScrollAmount::SmallDecrement:
        viewer.LineLeft();
        break;
    case AutomationScrollAmount::SmallIncrement:
        viewer.LineRight();
        break;
    case AutomationScrollAmount::LargeIncrement:
        viewer.PageRight();
        break;
    case AutomationScrollAmount::NoAmount:
        break;
    }
    switch (verticalAmount) {
    case AutomationScrollAmount::LargeDecrement:
        viewer.PageUp();
        break;
    case AutomationScrollAmount::SmallDecrement:
        viewer.LineUp();
        break;
    case AutomationScrollAmount::SmallIncrement:
        viewer.LineDown();
        break;
    case AutomationScrollAmount::LargeIncrement:
        viewer.PageDown();
        break;
    case AutomationScrollAmount::NoAmount:
        break;
    }
}

void ScrollViewerAutomationPeer::SetScrollPercent(double horizontalPercent, double verticalPercent)
{
    ScrollViewer& viewer = RequireViewer();
    ThrowIfNotEnabled();
    const ScrollState state = ComputeState();
    const Size extent = viewer.GetExtent();
    const Size viewport = viewer.GetViewport();
    const Point offset = viewer.GetOffset();
    // Both axes are checked before the offset is written.
    const double x = ScrollViewerPeerPercentOffset(horizontalPercent, state.horizontal.scrollable, extent.width,
        viewport.width, offset.x, "Horizontal scroll percent is not supported.");
    const double y = ScrollViewerPeerPercentOffset(verticalPercent, state.vertical.scrollable, extent.height,
        viewport.height, offset.y, "Vertical scroll percent is not supported.");
    // One write moves both axes, so there is no intermediate offset with only one of them changed.
    viewer.SetOffset(Point { x, y });
}

void ScrollViewerAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    RoleAutomationPeer::OnOwnerPropertyChanged(args);
    const PropertyBase* property = args.property;
    // Any of these five properties can alter the computed state, so other changes stop here and
    // leave m_reported as it was.
    if (property != &ScrollViewer::OffsetProperty() && property != &ScrollViewer::ExtentProperty()
        && property != &ScrollViewer::ViewportProperty() && property != &ScrollViewer::HorizontalScrollBarVisibilityProperty()
        && property != &ScrollViewer::VerticalScrollBarVisibilityProperty())
        return;
    // The old state must be copied before it is overwritten. The event arguments cannot replace
    // it, as one property feeds several results: growing the extent from 1000 to 1250, with a
    // viewport of 250 and an offset of 300, moves the percent from 40 to 30 and the view size from
    // 25 to 20.
    const ScrollState old = m_reported;
    m_reported = ComputeState();
    const auto raiseFlag = [this](AutomationPropertyId id, bool before, bool after) {
        RaisePropertyChangedEvent(id, AutomationValue::FromBool(before), AutomationValue::FromBool(after));
    };
    const auto raiseNumber = [this](AutomationPropertyId id, double before, double after) {
        RaisePropertyChangedEvent(id, AutomationValue::FromDouble(before), AutomationValue::FromDouble(after));
    };
    // All six values are passed on after each relevant change, including those whose old and new
    // values are equal.
    raiseFlag(AutomationPropertyId::ScrollHorizontallyScrollable, old.horizontal.scrollable, m_reported.horizontal.scrollable);
    raiseNumber(AutomationPropertyId::ScrollHorizontalScrollPercent, old.horizontal.percent, m_reported.horizontal.percent);
    raiseNumber(AutomationPropertyId::ScrollHorizontalViewSize, old.horizontal.viewSize, m_reported.horizontal.viewSize);
    raiseFlag(AutomationPropertyId::ScrollVerticallyScrollable, old.vertical.scrollable, m_reported.vertical.scrollable);
    raiseNumber(AutomationPropertyId::ScrollVerticalScrollPercent, old.vertical.percent, m_reported.vertical.percent);
    raiseNumber(AutomationPropertyId::ScrollVerticalViewSize, old.vertical.viewSize, m_reported.vertical.viewSize);
}

std::shared_ptr<AutomationPeer> CreateScrollViewerAutomationPeer(ScrollViewer& owner)
{
    return std::make_shared<ScrollViewerAutomationPeer>(owner);
}

} // namespace Tovalin
