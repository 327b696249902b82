/*
 * Measures content that may be larger than the space it gets and shows the part selected by an
 * offset. Measure records the space given and the content's full size, and has the templated
 * parent measure again when that size changes. Arrange then places the content shifted by the
 * offset. An items presenter is told the scroll host and viewport in both passes. Bring-into-view
 * requests from inside the content are converted to content coordinates and handed to the host.
 */
#include "tovalin/library/scrolling/ScrollContentPresenter.h"

#include "tovalin/controls/IScrollHost.h"
#include "tovalin/controls/IScrollingItemsPresenter.h"
#include "tovalin/tree/RequestBringIntoViewEventArgs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tovalin {

namespace {

// NaN counts as equal to NaN here; with plain == an extent that stays NaN would look changed on
// each measure and keep invalidating the parent.
bool ScrollContentPresenterSameLength(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

ScrollContentPresenter::ScrollContentPresenter()
{
    // The arranged slot can be larger than the presenter and is shifted by the offset, so without
    // clipping the content would paint over its neighbours.
    SetIsClipToBoundsEnabled(true);
    RegisterClassHandlers();
}

ScrollContentPresenter::~ScrollContentPresenter() = default;

const StyledProperty<bool>& ScrollContentPresenter::CanHorizontallyScrollProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<ScrollContentPresenter>(
        "CanHorizontallyScroll", StyledPropertyMetadata<bool>(false, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<bool>& ScrollContentPresenter::CanVerticallyScrollProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<ScrollContentPresenter>(
        "CanVerticallyScroll", StyledPropertyMetadata<bool>(true, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<Point>& ScrollContentPresenter::OffsetProperty()
{
    // Affects arrange and render but not measure, so scrolling leaves the extent and viewport as
    // the last measure recorded them.
    static const auto& property = *StyledProperty<Point>::Register<ScrollContentPresenter>(
        "Offset", StyledPropertyMetadata<Point>(Point {}, ArrangeAndRenderFlags));
    return property;
}

bool ScrollContentPresenter::GetCanHorizontallyScroll() const { return GetValue<bool>(CanHorizontallyScrollProperty()); }
void ScrollContentPresenter::SetCanHorizontallyScroll(bool value) { SetValue(CanHorizontallyScrollProperty(), value); }
bool ScrollContentPresenter::GetCanVerticallyScroll() const { return GetValue<bool>(CanVerticallyScrollProperty()); }
void ScrollContentPresenter::SetCanVerticallyScroll(bool value) { SetValue(CanVerticallyScrollProperty(), value); }
Point ScrollContentPresenter::GetOffset() const { return GetValue<Point>(OffsetProperty()); }
void ScrollContentPresenter::SetOffset(Point value) { SetValue(OffsetProperty(), value); }

void ScrollContentPresenter::Render(DrawingContext& context) { ContentPresenter::Render(context); }

IScrollHost* ScrollContentPresenter::GetScrollHost() const
{
    return dynamic_cast<IScrollHost*>(GetTemplatedParent());
}

// The content itself counts during measure too, before it is presented.
std::shared_ptr<IScrollingItemsPresenter> ScrollContentPresenter::FindItemsPresenter(bool measuring) const
{
    if (auto presented = std::dynamic_pointer_cast<IScrollingItemsPresenter>(GetPresentedChild()))
        return presented;
    if (!measuring)
        return nullptr;
    return std::dynamic_pointer_cast<IScrollingItemsPresenter>(GetContent().GetElement());
}

Size ScrollContentPresenter::MeasureOverride(Size available)
{
    m_viewport = available;
    const bool horizontal = GetCanHorizontallyScroll();
    const bool vertical = GetCanVerticallyScroll();
    // Done before the base measure, so an items presenter already knows its host and viewport when
    // it is measured. The viewport can be infinite here if the parent gave no limit.
    if (const std::shared_ptr<IScrollingItemsPresenter> items = FindItemsPresenter(true)) {
        items->SetScrollHost(GetScrollHost());
        items->SetScrollViewport(GetOffset(), available);
    }
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    // With the default flags and 300 x 200 available, the constraint is 300 x infinity: the
    // content is held to the width and may report its full height.
    const Size constraint { horizontal ? unbounded : available.width, vertical ? unbounded : available.height };
    const Size previous = m_extent;
    m_extent = ContentPresenter::MeasureOverride(constraint);

    // The viewer decides on its bars from the extent: let it measure again,
    // unless this measure is part of its own.
    const bool extentChanged = !ScrollContentPresenterSameLength(previous.width, m_extent.width)
        || !ScrollContentPresenterSameLength(previous.height, m_extent.height);
    auto* parent = dynamic_cast<Visual*>(GetTemplatedParent());
    if (extentChanged && parent != nullptr && parent->IsMeasureValid())
        parent->InvalidateMeasure();

    // Never more than given, less when the content is smaller.
    return Size { std::isinf(available.width) || available.width > m_extent.width ? m_extent.width : available.width,
        std::isinf(available.height) || available.height > m_extent.height ? m_extent.height : available.height };
}

void ScrollContentPresenter::ArrangeOverride(const Rect& finalRect)
{
    const std::shared_ptr<Visual> child = GetPresentedChild();
    if (child == nullptr)
        return;
    const Point offset = GetOffset();
    const Size desired = child->GetDesiredSize();
    if (auto items = std::dynamic_pointer_cast<IScrollingItemsPresenter>(child)) {
        items->SetScrollHost(GetScrollHost());
        // The arranged size replaces the one passed in measure, which may have been infinite or
        // different from the final one.
        items->SetScrollViewport(offset, finalRect.GetSize());
    }
    // The content is at least as large as the presenter; scrolling only moves
    // its placement, so it is neither measured nor arranged again.
    const Rect slot { finalRect.x, finalRect.y, std::max(desired.width, finalRect.width),
        std::max(desired.height, finalRect.height) };
    // For a 300 x 200 rectangle at the origin, content of 300 x 500 and offset (0, 40), the slot
    // is 300 x 500 moved up by 40, so content row 40 appears at the top edge.
    ArrangeChildTransformed(*child, slot, Matrix::Translation(-offset.x, -offset.y));
}

void ScrollContentPresenter::OnRequestBringIntoView(RequestBringIntoViewEventArgs& args)
{
    const auto* target = dynamic_cast<const Visual*>(args.GetTarget());
    const std::shared_ptr<Visual> child = GetPresentedChild();
    if (target == nullptr || child == nullptr || !Visual::IsVisualAncestorOrSelf(child.get(), target))
        return;
    IScrollHost* host = GetScrollHost();
    if (host == nullptr)
        return;
    // Relative to the child, not the presenter, so the rectangle is in the same space as the
    // extent and the offset.
    const Rect rect = target->TransformRectToVisual(*child, args.GetTargetRect());
    // Handled only when the host reports a move; otherwise the request stays open for handlers
    // further up the route.
    if (host->BringIntoView(rect))
        args.SetHandled();
}

void ScrollContentPresenter::RegisterClassHandlers()
{
    static const bool registered = [] {
        Control::RequestBringIntoViewEvent()->RegisterClassHandler<ScrollContentPresenter>(
            [](ScrollContentPresenter& presenter, RequestBringIntoViewEventArgs& args) {
                presenter.OnRequestBringIntoView(args);
            },
            RoutingStrategies::Direct | RoutingStrategies::Bubble);
        return true;
    }();
    (void)registered;
}

} // namespace Tovalin
