#include "tovalin/presentation/PopupLayer.h"

namespace Tovalin {

PopupLayer::PopupLayer(PopupManager* popupManager) : m_popupManager(popupManager)
{
    SetIsFocusable(false);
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
    const std::vector<std::shared_ptr<Visual>> children = GetVisualChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Visual* hit = Visual::HitTestSubtree(**it, local); hit != nullptr)
            return hit;
    }
    return nullptr;
}

void PopupLayer::DetachPopups()
{
    for (const std::shared_ptr<Visual>& child : GetVisualChildren())
        RemoveVisualChild(child);
    InvalidateMeasure();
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
        child->Arrange(finalRect);
}

} // namespace Tovalin
