/*
 * Hosts a single popup as its visual child and turns layer coordinates into the popup's own scaled
 * ones. Measuring divides the available size by the content scale and remembers that scale;
 * arranging asks the manager for a rectangle and applies scale and position as one transform.
 * Without a manager, default scale and the slot's origin are used.
 */
#include "tovalin/presentation/OverlayPopupHost.h"

#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/properties/Matrix.h"

#include <cmath>
#include <stdexcept>

namespace Tovalin {

namespace {

// An unbounded length stays unbounded: the popup sizes itself on that axis.
double UnscaleOverlayLength(double length, double scale) noexcept
{
    return std::isfinite(length) ? length / scale : length;
}

// The host covers what it is given; on an unbounded axis it asks for nothing,
// since no layout can hold an infinite desired size.
double CoveredOverlayLength(double available) noexcept
{
    return std::isfinite(available) ? available : 0.0;
}

} // namespace

OverlayPopupHost::OverlayPopupHost(PopupManager* manager, std::shared_ptr<Popup> popup)
    : m_manager(manager)
    , m_popup(std::move(popup))
{
    if (!m_popup)
        throw std::invalid_argument("OverlayPopupHost popup cannot be null.");
    SetIsFocusable(false);
    AddVisualChild(m_popup);
}

OverlayPopupHost::~OverlayPopupHost()
{
    // A popup that has since been given another visual parent is left alone.
    if (m_popup && m_popup->GetVisualParent() == this)
        DiscardAllVisualChildren();
}

PopupContentScale OverlayPopupHost::CurrentContentScale() const
{
    return m_manager != nullptr ? m_manager->GetContentScale(*m_popup) : PopupContentScale {};
}

Rect OverlayPopupHost::PlacePopup(const Rect& slot) const
{
    if (m_manager != nullptr)
        return m_manager->ComputeOverlayPlacement(*m_popup, slot);
    // Without a manager the popup keeps its desired size at the slot's origin.
    const Size desired = m_popup->GetDesiredSize();
    return Rect { slot.x, slot.y, desired.width, desired.height };
}

// At scale 2, an available 800 by 600 measures the popup with 400 by 300, while the host still
// reports 800 by 600. With unbounded width it reports 0 for the width.
Size OverlayPopupHost::MeasurePopup(Size available)
{
    if (m_popup) {
        const PopupContentScale scale = CurrentContentScale();
        m_popup->Measure(
            Size { UnscaleOverlayLength(available.width, scale.x), UnscaleOverlayLength(available.height, scale.y) });
        m_measuredScale = scale;
        m_measured = true;
    }
    return Size { CoveredOverlayLength(available.width), CoveredOverlayLength(available.height) };
}

void OverlayPopupHost::ArrangePopup(const Rect& finalRect)
{
    if (!m_popup)
        return;
    const PopupContentScale scale = CurrentContentScale();
    const Rect placed = PlacePopup(finalRect);
    // The popup is arranged at its own origin in unscaled units, then scaled and moved. A
    // placement of 200 by 100 at (100, 50) with scale 2 arranges it as 100 by 50.
    const Matrix placement { scale.x, 0.0, 0.0, scale.y, placed.x, placed.y };
    ArrangeChildTransformed(*m_popup, Rect { 0.0, 0.0, placed.width / scale.x, placed.height / scale.y }, placement);
}

std::shared_ptr<Popup> OverlayPopupHost::DetachPopup()
{
    // The member is emptied before the child is removed, so calls arriving during removal find no
    // popup. A second detach returns null.
    std::shared_ptr<Popup> popup = std::move(m_popup);
    m_popup.reset();
    if (popup && popup->GetVisualParent() == this)
        RemoveVisualChild(popup);
    return popup;
}

void OverlayPopupHost::InvalidatePlacement()
{
    if (!m_popup)
        return;
    if (m_measured && CurrentContentScale() == m_measuredScale)
        InvalidateArrange();
    else
        InvalidateMeasure();
}

void OverlayPopupHost::Render(DrawingContext& context)
{
    if (m_popup)
        RenderChild(*m_popup, context);
}

Size OverlayPopupHost::MeasureOverride(Size available)
{
    return MeasurePopup(available);
}

void OverlayPopupHost::ArrangeOverride(const Rect& finalRect)
{
    ArrangePopup(finalRect);
}

} // namespace Tovalin
