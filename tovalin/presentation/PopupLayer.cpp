#include "tovalin/presentation/PopupLayer.h"

#include "tovalin/presentation/OverlayPopupHost.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/CollectFirstException.h"

#include <stdexcept>

namespace Tovalin {

PopupLayer::PopupLayer(PopupManager* popupManager) : m_popupManager(popupManager)
{
    SetIsFocusable(false);
}

void PopupLayer::AddPopup(std::shared_ptr<Popup> popup)
{
    if (!popup)
        throw std::invalid_argument("PopupLayer popup cannot be null.");
    if (popup->GetVisualParent() != nullptr)
        throw std::invalid_argument("Popup already has a visual parent.");
    AddVisualChild(std::make_shared<OverlayPopupHost>(m_popupManager, std::move(popup)));
    InvalidateMeasure();
}

std::shared_ptr<OverlayPopupHost> PopupLayer::FindHost(const Popup& popup) const
{
    for (const std::shared_ptr<Visual>& child : GetVisualChildren()) {
        auto host = std::dynamic_pointer_cast<OverlayPopupHost>(child);
        if (host && host->GetPopup() == &popup)
            return host;
    }
    return nullptr;
}

void PopupLayer::RemoveHost(const std::shared_ptr<OverlayPopupHost>& host)
{
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { host->DetachPopup(); });
    Internal::CollectFirstException(failure, [&] { RemoveVisualChild(host); });
    Internal::CollectFirstException(failure, [&] { InvalidateMeasure(); });
    Internal::RethrowIfFailed(failure);
}

bool PopupLayer::RemovePopup(Popup& popup)
{
    const std::shared_ptr<OverlayPopupHost> host = FindHost(popup);
    if (!host)
        return false;
    RemoveHost(host);
    return true;
}

bool PopupLayer::ContainsPopup(const Popup& popup) const
{
    return FindHost(popup) != nullptr;
}

bool PopupLayer::InvalidatePopupPlacement(const Popup& popup)
{
    const std::shared_ptr<OverlayPopupHost> host = FindHost(popup);
    if (!host)
        return false;
    host->InvalidatePlacement();
    return true;
}

Visual* PopupLayer::HitTest(Point point)
{
    if (!GetIsVisible() || !GetIsHitTestVisible())
        return nullptr;
    Point local = point;
    if (GetVisualRoot() != nullptr && !TryTransformPointFromRoot(point, local))
        return nullptr;
    if (GetIsClipToBoundsEnabled() && !HitTestCore(local))
        return nullptr;
    // Shares the child list instead of copying it: this runs for every press.
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    for (std::size_t index = children.Size(); index-- > 0;) {
        Visual& child = *children.At(index).child;
        auto* host = dynamic_cast<OverlayPopupHost*>(&child);
        if (host == nullptr) {
            if (Visual* hit = Visual::HitTestSubtree(child, local); hit != nullptr)
                return hit;
            continue;
        }
        Popup* popup = host->GetPopup();
        if (popup == nullptr)
            continue;
        // Hosts cover the layer at its origin, so layer points are host points.
        if (Visual* hit = Visual::HitTestSubtree(*popup, local); hit != nullptr)
            return hit;
        // A light-dismissable popup hides every popup beneath it: presses
        // there reach only what it lets them through to, else the
        // light-dismiss layer.
        if (popup->IsLightDismissEnabled())
            return FindPassThroughHit(*popup, point);
    }
    return nullptr;
}

Visual* PopupLayer::FindPassThroughHit(Popup& popup, Point point) const
{
    auto* window = dynamic_cast<Window*>(GetVisualRoot());
    if (window == nullptr || m_popupManager == nullptr)
        return nullptr;
    return m_popupManager->FindPassThroughTarget(&popup, window, point).element;
}

void PopupLayer::DetachPopups()
{
    std::exception_ptr failure;
    for (const std::shared_ptr<Visual>& child : GetVisualChildren()) {
        if (auto host = std::dynamic_pointer_cast<OverlayPopupHost>(child))
            Internal::CollectFirstException(failure, [&] { RemoveHost(host); });
    }
    Internal::CollectFirstException(failure, [&] { InvalidateMeasure(); });
    Internal::RethrowIfFailed(failure);
}

Size PopupLayer::MeasureOverride(Size available)
{
    for (const std::shared_ptr<Visual>& child : GetVisualChildren())
        child->Measure(available);
    return available;
}

void PopupLayer::ArrangeOverride(const Rect& finalRect)
{
    for (const std::shared_ptr<Visual>& child : GetVisualChildren())
        child->Arrange(Rect { 0.0, 0.0, finalRect.width, finalRect.height });
}

} // namespace Tovalin
