/*
 * Catches presses anywhere in its bounds while visible, except where the layers below would hit
 * the pass-through target or something inside it; it draws nothing and asks for no space.
 */
#include "tovalin/presentation/LightDismissOverlayLayer.h"

namespace Tovalin {

LightDismissOverlayLayer::LightDismissOverlayLayer()
{
    SetIsFocusable(false);
    SetIsVisible(false);
}

Visual* LightDismissOverlayLayer::HitTest(Point point, const std::function<Visual*(Point)>& below)
{
    Point local;
    if (!GetIsVisible() || !GetIsHitTestVisible() || !TryTransformPointFromRoot(point, local) || !HitTestCore(local))
        return nullptr;
    if (m_passThroughTarget == nullptr)
        return this;
    Visual* under = below ? below(point) : nullptr;
    // Descendants of the target count as well, so a press on a label inside a target button also
    // passes through.
    return Visual::IsVisualAncestorOrSelf(m_passThroughTarget, under) ? nullptr : this;
}

void LightDismissOverlayLayer::Render(DrawingContext&) {}

Size LightDismissOverlayLayer::MeasureOverride(Size)
{
    return Size {};
}

void LightDismissOverlayLayer::ArrangeOverride(const Rect&) {}

bool LightDismissOverlayLayer::HitTestCore(Point point)
{
    const Rect bounds = GetLocalBounds();
    // The right and bottom edges lie outside: with x 0 and width 100, 99.9 hits and 100 does not.
    return point.x >= bounds.x && point.y >= bounds.y && point.x < bounds.x + bounds.width
        && point.y < bounds.y + bounds.height;
}

} // namespace Tovalin
