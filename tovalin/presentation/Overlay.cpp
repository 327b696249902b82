/*
 * Lays out, draws and hit-tests one presenter child over an optional backdrop brush. Measuring
 * claims the whole available size when both extents are finite and positive, and otherwise falls
 * back to the presenter's desired size. Arranging then fills the area with the presenter or
 * centres it. The setters ignore an unchanged value and invalidate only what they affect: the
 * arrangement for the placement, the drawing for the backdrop and the barrier.
 */
#include "tovalin/presentation/Overlay.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <algorithm>
#include <cmath>

namespace Tovalin {

namespace {

bool IsPositiveFiniteExtent(double extent)
{
    return std::isfinite(extent) && extent > 0.0;
}

} // namespace

Overlay::Overlay()
{
    m_ownPresenter = AdoptOwnPresenter(true);
    // Cycle makes Tab wrap from the last stop inside the overlay to the first instead of leaving
    // it.
    KeyboardNavigation::SetTabNavigation(*this, KeyboardNavigationMode::Cycle);
}

Overlay::~Overlay()
{
    ReleaseOwnPresenter(m_ownPresenter);
    m_backdrop.reset();
}

RoutedEvent<Overlay, RoutedEventArgs>* Overlay::OpenedEvent()
{
    static auto* const event = RoutedEvent<Overlay, RoutedEventArgs>::Register("Overlay.Opened", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Overlay, RoutedEventArgs>* Overlay::ClosedEvent()
{
    static auto* const event = RoutedEvent<Overlay, RoutedEventArgs>::Register("Overlay.Closed", RoutingStrategies::Bubble);
    return event;
}

void Overlay::SetVisualOption(bool hitTestBarrier)
{
    if (hitTestBarrier == m_hitTestBarrier)
        return;
    m_hitTestBarrier = hitTestBarrier;
    InvalidateVisual();
}

void Overlay::SetContentPlacement(std::uint32_t placement)
{
    if (placement == m_contentPlacement)
        return;
    m_contentPlacement = placement;
    InvalidateArrange();
}

void Overlay::SetBackdrop(std::shared_ptr<Brush> backdrop)
{
    if (backdrop == m_backdrop)
        return;
    m_backdrop = std::move(backdrop);
    InvalidateVisual();
}

void Overlay::DismissThroughHost(IOverlayHost& host, Overlay& overlay)
{
    host.DismissOverlay(overlay);
}

void Overlay::Render(DrawingContext& context)
{
    if (m_backdrop != nullptr) {
        const Rect bounds = GetLocalBounds();
        context.FillRectangle(Rect { 0.0, 0.0, bounds.width, bounds.height }, m_backdrop);
    }
    if (m_ownPresenter != nullptr)
        RenderChild(*m_ownPresenter, context);
}

bool Overlay::HitTestCore(Point)
{
    // The point is ignored; the barrier flag alone decides whether the overlay itself counts as
    // hit.
    return m_hitTestBarrier;
}

Size Overlay::MeasureOverride(Size available)
{
    if (m_ownPresenter != nullptr)
        m_ownPresenter->Measure(available);
    // Both extents must qualify: offered 800 by infinity, the overlay takes the presenter's
    // desired size on both axes and does not keep the 800.
    if (IsPositiveFiniteExtent(available.width) && IsPositiveFiniteExtent(available.height))
        return available;
    return m_ownPresenter != nullptr ? m_ownPresenter->GetDesiredSize() : Size {};
}

void Overlay::ArrangeOverride(const Rect& finalRect)
{
    if (m_ownPresenter == nullptr)
        return;
    if (m_contentPlacement == ContentPlacementFill) {
        m_ownPresenter->Arrange(finalRect);
        return;
    }
    // The final size can differ from the one offered in MeasureOverride, so the desired size is
    // taken afresh before centring.
    m_ownPresenter->Measure(Size { finalRect.width, finalRect.height });
    const Size desired = m_ownPresenter->GetDesiredSize();
    const double width
        = IsPositiveFiniteExtent(finalRect.width) ? std::min(finalRect.width, desired.width) : desired.width;
    const double height
        = IsPositiveFiniteExtent(finalRect.height) ? std::min(finalRect.height, desired.height) : desired.height;
    // Half of the free space goes on each side: content 200 wide in an area 800 wide at x 0 starts
    // at 300. Content wishing for 1000 was cut to 800 above and starts at 0.
    m_ownPresenter->Arrange(Rect { finalRect.x + (finalRect.width - width) * 0.5,
        finalRect.y + (finalRect.height - height) * 0.5, width, height });
}

Control::ControlThemeKey Overlay::GetStyleKey() const
{
    // Names Overlay and not the dynamic type, so a derived class shares this key unless it
    // overrides the method.
    return ControlThemeKey::ForType(typeid(Overlay));
}

} // namespace Tovalin
