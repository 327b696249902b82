/*
 * Works out where an in-window popup goes and how large it may be. ComputeOverlayPlacement gathers
 * the popup's settings, its target's rectangle, its scaled desired size and the bounds, hands them
 * to PopupPositioner::Place, and writes the chosen side and rectangle back to the popup as well as
 * returning the rectangle. The const overloads first find the host window from the popup's visual
 * root and then call the overloads that take it as an argument. Geometry that can't be mapped or
 * scaled falls back to a plainer value instead of failing.
 */
#include "tovalin/presentation/PopupManager.h"

#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupPositioner.h"
#include "tovalin/presentation/PresentationServices.h"

#include <cmath>

namespace Tovalin {

namespace {

constexpr double kPopupMargin = 4.0;
constexpr double kMinContentScale = 0.00001;
constexpr double kMaxContentScale = 100000.0;

bool IsUsableContentScale(double scale) noexcept
{
    return std::isfinite(scale) && scale >= kMinContentScale && scale <= kMaxContentScale;
}

// One axis of an in-window popup: its scaled desired length while that fits
// the bounds, else the bounds.
double FitPopupLength(double desired, double bounds, double scale) noexcept
{
    // The negated comparisons also catch NaN, which fails every ordering test, so a NaN length
    // gives 0 here.
    if (!(desired > 0.0) || !(bounds > 0.0))
        return 0.0;
    // With bounds 400 and scale 1.5, a desired 200 gives 300, while 300 would need 450 and gets
    // 400. Dividing first keeps a huge desired length from overflowing in the product.
    if (std::isfinite(desired) && desired < bounds / scale && desired * scale <= bounds)
        return desired * scale;
    return bounds;
}

Rect TargetRectInPopupSpace(const Popup& popup)
{
    const Visual* target = popup.GetPlacementTarget();
    if (target == nullptr)
        return Rect {};
    const Visual* parent = popup.GetVisualParent();
    // Popup and target share a root here, so the rectangle is expressed in the coordinates of the
    // popup's parent. Otherwise the root's coordinates are the fallback.
    if (parent != nullptr && parent->GetVisualRoot() != nullptr && parent->GetVisualRoot() == target->GetVisualRoot())
        return target->TransformRectToVisual(*parent, target->GetLocalBounds());
    return target->TransformRectToRoot(target->GetLocalBounds());
}

} // namespace

Rect PopupPositioner::GetTargetRect(const Popup& popup)
{
    // A pointer popup has no target area, so its point becomes a rectangle of zero size.
    if (popup.GetPlacement() == PlacementMode::Pointer)
        return Rect { popup.GetPlacementPoint().x, popup.GetPlacementPoint().y, 0.0, 0.0 };
    const Visual* target = popup.GetPlacementTarget();
    return target != nullptr ? target->TransformRectToRoot(target->GetLocalBounds()) : Rect {};
}

PopupPlacementParameters PopupManager::MakePlacementParameters(const Popup& popup)
{
    PopupPlacementParameters parameters;
    parameters.mode = popup.GetPlacement();
    parameters.alignment = popup.GetPlacementAlignment();
    parameters.flowDirection = static_cast<std::int32_t>(popup.GetFlowDirection());
    parameters.offset = popup.GetPlacementOffset();
    parameters.margin = kPopupMargin;
    return parameters;
}

Point PopupManager::GetPlacementPointInHost(const Popup& popup, const Visual& hostWindow)
{
    const Point point = popup.GetPlacementPoint();
    const Visual* parent = popup.GetVisualParent();
    // The point is taken as root coordinates and mapped into the parent's space, to agree with the
    // target rectangle. It stays as given if the parent is absent, sits under another root or
    // can't map it.
    if (parent == nullptr || parent->GetVisualRoot() != dynamic_cast<const IVisualRoot*>(&hostWindow))
        return point;
    Point mapped;
    return parent->TryTransformPointFromRoot(point, mapped) ? mapped : point;
}

PopupContentScale PopupManager::GetContentScale(const Popup& popup, const Visual& hostWindow)
{
    if (!Popup::GetInheritsTransform(popup))
        return {};
    const Visual* element = popup.GetPlacementTarget();
    // The owner stands in for a missing target, so a popup without a target can still follow a
    // scaled element.
    if (element == nullptr)
        element = popup.GetOwner();
    if (element == nullptr)
        return {};

    Matrix transform;
    if (element != &hostWindow && !element->TryGetTransformToVisual(hostWindow, transform))
        return {};
    // The inverse itself is not used. Inverting only rejects a transform that collapses an axis,
    // for which no scale makes sense.
    Matrix inverse;
    if (!transform.TryInvert(inverse))
        return {};
    // The length of each matrix row gives that axis's scale even under rotation: a quarter turn at
    // scale 2 has m11 = 0 and m12 = 2, and still yields 2.
    const PopupContentScale scale { std::hypot(transform.m11, transform.m12), std::hypot(transform.m21, transform.m22) };
    if (!IsUsableContentScale(scale.x) || !IsUsableContentScale(scale.y))
        return {};
    return scale;
}

bool PopupManager::IsPlacementTargetRectUsable(const Popup& popup, const Rect& rect)
{
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return false;
    // Only pointer placement accepts an empty rectangle, since its target is a point; other modes
    // need a real area to sit beside.
    return popup.GetPlacement() == PlacementMode::Pointer || (rect.width > 0.0 && rect.height > 0.0);
}

Rect PopupManager::ComputeOverlayPlacement(Popup& popup, const Rect& slot, const Visual& hostWindow,
    const Rect& clientContentRect)
{
    // Fill takes the whole slot, so the margin, the content scale and the client area play no
    // part.
    if (popup.GetPlacement() == PlacementMode::Fill) {
        popup.SetActualPlacement(PlacementMode::Fill);
        popup.SetPlacementRect(slot);
        return slot;
    }

    // The popup must stay inside both the client content and its slot, so sizing and positioning
    // work with their overlap.
    const Rect bounds = Rect::Intersect(clientContentRect, slot);
    const PopupContentScale scale = GetContentScale(popup, hostWindow);
    const Size desired = popup.GetDesiredSize();

    PopupPlacementParameters parameters = MakePlacementParameters(popup);
    parameters.targetRect = TargetRectInPopupSpace(popup);
    parameters.placementPoint = GetPlacementPointInHost(popup, hostWindow);
    parameters.popupSize
        = Size { FitPopupLength(desired.width, bounds.width, scale.x), FitPopupLength(desired.height, bounds.height, scale.y) };
    parameters.bounds = bounds;
    parameters.margin = kPopupMargin;

    const PopupPlacementResult result = PopupPositioner::Place(parameters);
    popup.SetActualPlacement(result.placement);
    popup.SetPlacementRect(result.rect);
    return result.rect;
}

// An in-window popup's host window is its visual root: the popup layer lives in it.
PopupContentScale PopupManager::GetContentScale(const Popup& popup) const
{
    const auto* hostWindow = dynamic_cast<const Visual*>(popup.GetVisualRoot());
    return hostWindow != nullptr ? GetContentScale(popup, *hostWindow) : PopupContentScale {};
}

Rect PopupManager::ComputeOverlayPlacement(Popup& popup, const Rect& slot) const
{
    IVisualRoot* root = popup.GetVisualRoot();
    const auto* hostWindow = dynamic_cast<const Visual*>(root);
    // Without a visual root that is itself a Visual, the popup serves as its own host and the slot
    // as the client area.
    if (hostWindow == nullptr)
        return ComputeOverlayPlacement(popup, slot, popup, slot);
    const PresentationServices* services = root->GetPresentationServices();
    const Rect clientContent = services != nullptr ? services->GetClientContentRect() : slot;
    return ComputeOverlayPlacement(popup, slot, *hostWindow, clientContent);
}

} // namespace Tovalin
