/*
 * Places children by attached offsets instead of by a flow. Measuring gives each current child
 * unlimited room, and arranging then reads the desired sizes this produced, so it relies on the
 * measure pass having run. Both passes walk a snapshot of the children and skip entries that are
 * no longer current.
 */
#include "tovalin/controls/Canvas.h"

#include <cmath>
#include <limits>

namespace Tovalin {

namespace {

// Each call registers a property, so callers keep the result in a static and call once per name.
const AttachedProperty<Canvas, Visual, double>* RegisterCanvasOffset(const char* name)
{
    // NaN marks an offset as not set, which leaves 0 usable as a real offset. An offset moves a
    // child without changing its desired size, so no new measure is requested.
    return AttachedProperty<Canvas, Visual, double>::Register(
        name, StyledPropertyMetadata<double>(std::numeric_limits<double>::quiet_NaN(), ArrangeAndRenderFlags));
}

// The near edge's offset when set, else the far edge's measured back from
// the far side, else 0.
double CanvasOffset(double nearOffset, double farOffset, double extent, double desired)
{
    if (!std::isnan(nearOffset))
        return nearOffset;
    if (!std::isnan(farOffset))
        return extent - desired - farOffset;
    return 0.0;
}

} // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

const AttachedProperty<Canvas, Visual, double>& Canvas::LeftProperty()
{
    static const auto* property = RegisterCanvasOffset("Left");
    return *property;
}

const AttachedProperty<Canvas, Visual, double>& Canvas::TopProperty()
{
    static const auto* property = RegisterCanvasOffset("Top");
    return *property;
}

const AttachedProperty<Canvas, Visual, double>& Canvas::RightProperty()
{
    static const auto* property = RegisterCanvasOffset("Right");
    return *property;
}

const AttachedProperty<Canvas, Visual, double>& Canvas::BottomProperty()
{
    static const auto* property = RegisterCanvasOffset("Bottom");
    return *property;
}

double Canvas::GetLeft(const Visual& element) { return element.GetValue<double>(LeftProperty()); }
void Canvas::SetLeft(Visual& element, double value) { element.SetValue(LeftProperty(), value); }
double Canvas::GetTop(const Visual& element) { return element.GetValue<double>(TopProperty()); }
void Canvas::SetTop(Visual& element, double value) { element.SetValue(TopProperty(), value); }
double Canvas::GetRight(const Visual& element) { return element.GetValue<double>(RightProperty()); }
void Canvas::SetRight(Visual& element, double value) { element.SetValue(RightProperty(), value); }
double Canvas::GetBottom(const Visual& element) { return element.GetValue<double>(BottomProperty()); }
void Canvas::SetBottom(Visual& element, double value) { element.SetValue(BottomProperty(), value); }

Size Canvas::MeasureOverride(Size)
{
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    for (std::size_t index = 0; index < children.Size(); ++index) {
        // Checked at each step, because measuring one child can change the list while the loop
        // runs.
        if (children.IsCurrent(index))
            children.At(index).child->Measure(Size { unlimited, unlimited });
    }
    // Zero whatever the children need; they are measured above only so that ArrangeOverride has
    // their desired sizes.
    return Size {};
}

void Canvas::ArrangeOverride(const Rect& finalRect)
{
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    for (std::size_t index = 0; index < children.Size(); ++index) {
        if (!children.IsCurrent(index))
            continue;
        Visual& child = *children.At(index).child;
        const Size desired = child.GetDesiredSize();
        const double x = CanvasOffset(GetLeft(child), GetRight(child), finalRect.width, desired.width);
        const double y = CanvasOffset(GetTop(child), GetBottom(child), finalRect.height, desired.height);
        // Neither position nor size is clamped to finalRect, so a child may extend past the
        // canvas.
        child.Arrange(Rect { finalRect.x + x, finalRect.y + y, desired.width, desired.height });
    }
}

} // namespace Tovalin
