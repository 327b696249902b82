#include "tovalin/library/scrolling/ScrollViewer.h"

#include "tovalin/controls/IScrollingItemsPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/ScrollInputEventArgs.h"

#include <algorithm>
#include <cmath>

namespace Tovalin {

namespace {

// The nearest integer, halves away from zero.
double ScrollViewerNearest(double value) { return std::round(value); }

double ScrollViewerClampToRange(double value, double max)
{
    if (std::isnan(value))
        return 0.0;
    return std::max(std::min(value, max), 0.0);
}

Point ScrollViewerClampToScrollable(Point offset, Size max)
{
    return Point { ScrollViewerClampToRange(offset.x, max.width), ScrollViewerClampToRange(offset.y, max.height) };
}

bool ScrollViewerSameOffset(Point a, Point b) { return a.x == b.x && a.y == b.y; }

} // namespace

double ScrollViewer::WheelDeltaToPixels(double delta, bool deltaInPixels, double viewportLength)
{
    if (deltaInPixels)
        return delta;
    if (delta == 0.0 || !(viewportLength > 0.0))
        return 0.0;
    // One notch is 15 % of the viewport, never under 48 pixels, and one event
    // never scrolls past a whole viewport.
    const double step = std::max(ScrollViewerNearest(viewportLength * 0.15), 48.0);
    const double amount = ScrollViewerNearest(step * std::abs(delta));
    return std::copysign(std::min(amount, std::floor(viewportLength)), delta);
}

// A positive delta (the wheel turned away from the user) scrolls towards the
// start. An event that moves nothing stays unhandled, so an enclosing viewer
// scrolls instead.
void ScrollViewer::OnScrollInput(ScrollViewer& viewer, ScrollInputEventArgs& args)
{
    const Point delta = args.GetDelta();
    const bool inPixels = args.GetInput().deltaUnit == 1;
    const Point offset = viewer.GetOffset();
    const Size viewport = viewer.GetViewport();
    Point target;
    if (viewer.GetVerticalScrollBarVisibility() != ScrollBarVisibility::Disabled && delta.y != 0.0) {
        target = Point { offset.x, offset.y - WheelDeltaToPixels(delta.y, inPixels, viewport.height) };
    } else {
        if (viewer.GetHorizontalScrollBarVisibility() == ScrollBarVisibility::Disabled)
            return;
        // A vertical wheel scrolls a viewer that can only scroll sideways.
        const double step = delta.x != 0.0 ? delta.x : delta.y;
        if (step == 0.0)
            return;
        target = Point { offset.x - WheelDeltaToPixels(step, inPixels, viewport.width), offset.y };
    }
    target = ScrollViewerClampToScrollable(target, viewer.GetScrollableSize());
    if (ScrollViewerSameOffset(target, offset))
        return;
    viewer.ScrollToOffset(target);
    args.SetHandled();
}

// The keys a desktop scroll viewer answers: arrows by a line, Page Up and
// Page Down by a viewport, Home and End (also with Ctrl) to the ends. The
// vertical axis goes first; Home and End move sideways only in a viewer that
// cannot scroll up and down. A key that moves nothing stays unhandled, so an
// enclosing viewer, and then focus navigation, get it.
void ScrollViewer::OnKeyDown(ScrollViewer& viewer, KeyboardEventArgs& args)
{
    const KeyModifiers modifiers = args.GetModifiers();
    const Key key = args.GetKey();
    const bool endKey = key == Key::Home || key == Key::End;
    if (modifiers != KeyModifier::None && !(endKey && modifiers == KeyModifier::Control))
        return;
    const bool vertical = viewer.GetVerticalScrollBarVisibility() != ScrollBarVisibility::Disabled;
    const bool horizontal = viewer.GetHorizontalScrollBarVisibility() != ScrollBarVisibility::Disabled;
    const Point offset = viewer.GetOffset();
    const Size viewport = viewer.GetViewport();
    const Size max = viewer.GetScrollableSize();
    Point target = offset;
    switch (key) {
    case Key::Up:
    case Key::Down:
        if (!vertical)
            return;
        target.y += key == Key::Up ? -viewer.m_lineStep : viewer.m_lineStep;
        break;
    case Key::Left:
    case Key::Right:
        if (!horizontal)
            return;
        target.x += key == Key::Left ? -viewer.m_lineStep : viewer.m_lineStep;
        break;
    case Key::PageUp:
    case Key::PageDown:
        if (!vertical)
            return;
        target.y += key == Key::PageUp ? -viewport.height : viewport.height;
        break;
    case Key::Home:
    case Key::End:
        if (vertical)
            target.y = key == Key::Home ? 0.0 : max.height;
        else if (horizontal)
            target.x = key == Key::Home ? 0.0 : max.width;
        else
            return;
        break;
    default:
        return;
    }
    target = ScrollViewerClampToScrollable(target, max);
    if (ScrollViewerSameOffset(target, offset))
        return;
    viewer.ScrollToOffset(target);
    args.SetHandled();
}

// The content follows the finger. Only pans the framework recognised from
// pointer input are taken, and only while both the source and this viewer
// allow touch scrolling; the innermost viewer that can still move takes a step.
void ScrollViewer::OnManipulation(ScrollViewer& viewer, ManipulationGestureEventArgs& args)
{
    const auto* source = dynamic_cast<const ScrollViewer*>(args.GetSource());
    if (source == nullptr || !source->GetIsTouchScrollEnabled() || !viewer.GetIsTouchScrollEnabled()
        || args.GetSourceKind() != 0)
        return;
    switch (static_cast<GestureState>(args.GetState())) {
    case GestureState::Started:
        viewer.m_manipulationStartOffset = viewer.GetOffset();
        viewer.m_manipulationActive = true;
        return;
    case GestureState::Delta: {
        if ((args.GetChangedComponents() & ManipulationComponents::Translate) == ManipulationComponents::None)
            return;
        const Point translation = args.GetDeltaTranslation();
        const Point offset = viewer.GetOffset();
        Point target = offset;
        if (viewer.GetHorizontalScrollBarVisibility() != ScrollBarVisibility::Disabled)
            target.x = offset.x - translation.x;
        if (viewer.GetVerticalScrollBarVisibility() != ScrollBarVisibility::Disabled)
            target.y = offset.y - translation.y;
        target = ScrollViewerClampToScrollable(target, viewer.GetScrollableSize());
        if (ScrollViewerSameOffset(target, offset))
            return;
        viewer.ScrollToOffset(target);
        args.SetHandled();
        return;
    }
    case GestureState::Completed: {
        // Snapping reads the pan's start offset, so the pan ends afterwards,
        // even when writing the offset throws.
        struct EndPan {
            bool& active;
            ~EndPan() { active = false; }
        } endPan { viewer.m_manipulationActive };
        if (viewer.m_manipulationActive && viewer.ApplySnapPoints())
            args.SetHandled();
        return;
    }
    case GestureState::Canceled:
        viewer.m_manipulationActive = false;
        return;
    }
}

IScrollSnapPointsInfo* ScrollViewer::FindSnapPointsProvider() const
{
    if (m_presenter == nullptr)
        return nullptr;
    const std::shared_ptr<Visual> child = m_presenter->GetPresentedChild();
    if (child == nullptr)
        return nullptr;
    if (auto* provider = dynamic_cast<IScrollSnapPointsInfo*>(child.get()))
        return provider;
    if (auto* items = dynamic_cast<IScrollingItemsPresenter*>(child.get()))
        return dynamic_cast<IScrollSnapPointsInfo*>(items->GetItemsPanel().get());
    return nullptr;
}

double ScrollViewer::SnapAxisOffset(ScrollSnapPointsType type, ScrollSnapPointsAlignment alignment,
    const RegularSnapPoints& points, double current, double start, double viewportLength, double max)
{
    if (type == ScrollSnapPointsType::None)
        return current;
    if (!std::isfinite(points.firstOffset) || !std::isfinite(points.interval) || !(points.interval > 0.0))
        return current;
    double shift = viewportLength;
    if (alignment == ScrollSnapPointsAlignment::Near)
        shift = 0.0;
    else if (alignment == ScrollSnapPointsAlignment::Center)
        shift = viewportLength * 0.5;
    const double base = points.firstOffset - shift;
    double index = ScrollViewerNearest((current - base) / points.interval);
    if (type == ScrollSnapPointsType::MandatorySingle) {
        const double startIndex = ScrollViewerNearest((start - base) / points.interval);
        index = std::clamp(index, startIndex - 1.0, startIndex + 1.0);
        return std::max(std::min(base + index * points.interval, max), 0.0);
    }
    const double snapped = std::max(std::min(base + index * points.interval, max), 0.0);
    if (type == ScrollSnapPointsType::Optional && std::abs(snapped - current) > std::max(points.interval * 0.1, 1.0))
        return current;
    return snapped;
}

bool ScrollViewer::ApplySnapPoints()
{
    IScrollSnapPointsInfo* provider = FindSnapPointsProvider();
    if (provider == nullptr)
        return false;
    const Point offset = GetOffset();
    const Size viewport = GetViewport();
    const Size max = GetScrollableSize();
    const Point start = m_manipulationActive ? m_manipulationStartOffset : offset;
    const auto snapAxis = [provider](Orientation orientation, ScrollSnapPointsType type, ScrollSnapPointsAlignment alignment,
                              double current, double from, double viewportLength, double limit) {
        if (type == ScrollSnapPointsType::None)
            return current;
        RegularSnapPoints points;
        if (!provider->TryGetRegularSnapPoints(orientation, alignment, points))
            return current;
        return SnapAxisOffset(type, alignment, points, current, from, viewportLength, limit);
    };
    const double x = snapAxis(Orientation::Horizontal, GetHorizontalSnapPointsType(), GetHorizontalSnapPointsAlignment(),
        offset.x, start.x, viewport.width, max.width);
    const double y = snapAxis(Orientation::Vertical, GetVerticalSnapPointsType(), GetVerticalSnapPointsAlignment(), offset.y,
        start.y, viewport.height, max.height);
    ScrollToOffset(Point { x, y });
    return !ScrollViewerSameOffset(GetOffset(), offset);
}

} // namespace Tovalin
