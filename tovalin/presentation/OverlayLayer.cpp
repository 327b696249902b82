/*
 * Stacks overlays as visual children, offers each the full available size and hit-tests them from
 * the last child to the first. AddOverlay accepts only a visual that has no visual parent yet, and
 * RemoveOverlay answers false for one that is not a direct child.
 */
#include "tovalin/presentation/OverlayLayer.h"

#include "tovalin/presentation/Overlay.h"

#include <stdexcept>

namespace Tovalin {

OverlayLayer::OverlayLayer()
{
    SetIsFocusable(false);
}

void OverlayLayer::AddOverlay(std::shared_ptr<Visual> overlay)
{
    if (!overlay)
        throw std::invalid_argument("OverlayLayer overlay cannot be null.");
    if (overlay->GetVisualParent() != nullptr)
        throw std::invalid_argument("Overlay already has a visual parent.");
    AddVisualChild(std::move(overlay));
    InvalidateMeasure();
}

bool OverlayLayer::RemoveOverlay(Visual& overlay)
{
    if (overlay.GetVisualParent() != this)
        return false;
    for (const std::shared_ptr<Visual>& child : GetVisualChildren()) {
        if (child.get() == &overlay) {
            RemoveVisualChild(child);
            break;
        }
    }
    InvalidateMeasure();
    return true;
}

void OverlayLayer::DetachOverlays()
{
    for (const std::shared_ptr<Visual>& child : GetVisualChildren()) {
        auto* overlay = dynamic_cast<Overlay*>(child.get());
        // Children that are not Overlay objects stay, and so do overlays whose logical parent is
        // this layer.
        if (overlay != nullptr && overlay->GetLogicalParent() != this)
            RemoveVisualChild(child);
    }
    InvalidateMeasure();
}

Visual* OverlayLayer::HitTest(Point point)
{
    if (!GetIsVisible() || !GetIsHitTestVisible())
        return nullptr;
    // Without a visual root there is nothing to convert from, so the point is used as given.
    if (GetVisualRoot() != nullptr && !TryTransformPointFromRoot(point, point))
        return nullptr;
    if (GetIsClipToBoundsEnabled() && !HitTestCore(point))
        return nullptr;
    // The copied list holds references to the children, so they stay alive and the iterators valid
    // while hit-test code runs.
    const std::vector<std::shared_ptr<Visual>> children = GetVisualChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Visual* hit = Visual::HitTestSubtree(**it, point);
        // A hit that is not under this layer is passed over, and the search goes on with the next
        // child below.
        if (hit != nullptr && Visual::IsVisualAncestorOrSelf(this, hit))
            return hit;
    }
    return nullptr;
}

Size OverlayLayer::MeasureOverride(Size available)
{
    for (const std::shared_ptr<Visual>& child : GetVisualChildren())
        child->Measure(available);
    return available;
}

} // namespace Tovalin
