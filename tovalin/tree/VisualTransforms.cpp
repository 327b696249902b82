/*
 * Builds the matrices that lead from a visual to its parent, to the top of its tree and to other
 * visuals, and maps points and rectangles with them. ComputeTransformToParent supplies one step,
 * TryGetTransformToRoot multiplies the steps up the parent chain, and the other mappings build on
 * that product. Matrices apply from left to right. Failure shows as false, an empty rectangle or,
 * in one method, the unchanged point.
 */
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/Visual.h"

#include <cmath>

namespace Tovalin {

namespace {

// Returns the visual itself if it has no parent. Two visuals with the same top are in the same
// tree, even if it has no root.
const Visual* TopOf(const Visual& visual)
{
    const Visual* top = &visual;
    while (Visual* parent = top->GetVisualParent())
        top = parent;
    return top;
}

} // namespace

// The render transform about its origin, then the layout placement.
Matrix Visual::GetTransformToParent() const
{
    return ComputeTransformToParent(nullptr);
}

// The origin becomes a pivot in local units: (0.5, 0.5) on a 100 by 50 extent gives (50, 25).
// Scaling by 2 about it takes the corner (0, 0) to (-50, -25), and the placement is applied last.
// The walk pointer is null for a single step and shared when climbing the tree.
Matrix Visual::ComputeTransformToParent(FlowDirectionWalk* walk) const
{
    VerifyOwnerThread(*this);
    const Size extent = m_layout.GetArrangedExtent();
    const Matrix render = GetValue<Matrix>(RenderTransformProperty());
    const Point origin = GetValue<Point>(RenderTransformOriginProperty());
    const double originX = origin.x * extent.width;
    const double originY = origin.y * extent.height;
    return Matrix::Translation(-originX, -originY) * render * Matrix::Translation(originX, originY)
        * ComputePlacementTransform(walk);
}

bool Visual::TryGetTransformToRoot(Matrix& transform) const
{
    VerifyOwnerThread(*this);
    FlowDirectionWalk flowWalk;
    Matrix product = ComputeTransformToParent(&flowWalk);
    for (const Visual* ancestor = m_visualParent;; ancestor = ancestor->m_visualParent) {
        // Tested before the end of the chain is checked, so the complete product is covered as
        // well.
        if (!product.IsFinite()) {
            transform = Matrix::Identity();
            return false;
        }
        if (ancestor == nullptr)
            break;
        product = product * ancestor->ComputeTransformToParent(&flowWalk);
    }
    transform = product;
    return true;
}

bool Visual::TryGetTransformToVisual(const Visual& target, Matrix& transform) const
{
    VerifyOwnerThread(*this);
    VerifyOwnerThread(target);
    transform = Matrix::Identity();
    const bool sameRoot = m_visualRoot != nullptr && m_visualRoot == target.m_visualRoot;
    // A shared root settles the question without climbing; otherwise the tops are compared, which
    // also works for detached trees.
    if (!sameRoot && TopOf(*this) != TopOf(target))
        return false;
    Matrix toTop;
    Matrix targetToTop;
    Matrix fromTarget;
    if (!TryGetTransformToRoot(toTop) || !target.TryGetTransformToRoot(targetToTop) || !targetToTop.TryInvert(fromTarget))
        return false;
    // Goes up from this visual and down into the target. With plain offsets of 30 and 10 from the
    // top, the result is an offset of 20.
    const Matrix result = toTop * fromTarget;
    if (!result.IsFinite())
        return false;
    transform = result;
    return true;
}

Rect Visual::TransformRectToVisual(const Visual& target, const Rect& rect) const
{
    Matrix transform;
    if (!TryGetTransformToVisual(target, transform))
        return Rect {};
    return transform.TransformBounds(rect);
}

// Requires a root, unlike TransformRectToTop, which also works in a detached tree.
Rect Visual::TransformRectToRoot(const Rect& rect) const
{
    VerifyOwnerThread(*this);
    if (m_visualRoot == nullptr)
        return Rect {};
    return TransformRectToTop(rect);
}

Rect Visual::TransformRectToTop(const Rect& rect) const
{
    Matrix transform;
    if (!TryGetTransformToRoot(transform))
        return Rect {};
    return transform.TransformBounds(rect);
}

bool Visual::TryTransformPointFromRoot(Point point, Point& result) const
{
    VerifyOwnerThread(*this);
    if (m_visualRoot == nullptr)
        return false;
    Matrix toRoot;
    Matrix fromRoot;
    if (!TryGetTransformToRoot(toRoot) || !toRoot.TryInvert(fromRoot))
        return false;
    result = fromRoot.Transform(point);
    // The result has been written even if this returns false, so callers may use it only on true.
    return std::isfinite(result.x) && std::isfinite(result.y);
}

Point Visual::TransformPointFromRootOrSelf(Point point) const
{
    Point mapped;
    return TryTransformPointFromRoot(point, mapped) ? mapped : point;
}

// Intersects the rectangle with the area of each clipping visual from this one upward, itself
// included. Under rotation the mapped areas are enclosing rectangles, so the result can be larger
// than what is really visible.
Rect Visual::GetVisibleRectInVisual(const Visual& target, const Rect& rect) const
{
    Rect visible = TransformRectToVisual(target, rect);
    for (const Visual* clipper = this; clipper != nullptr; clipper = clipper->GetVisualParent()) {
        if (!clipper->GetIsClipToBoundsEnabled())
            continue;
        visible = Rect::Intersect(visible, clipper->TransformRectToVisual(target, Rect::AtOrigin(clipper->m_layout.GetArrangedExtent())));
        if (!Rect::HasArea(visible))
            return visible;
    }
    return visible;
}

Rect Visual::GetVisibleRectInRoot(const Rect& rect) const
{
    Rect visible = TransformRectToRoot(rect);
    for (const Visual* clipper = this; clipper != nullptr; clipper = clipper->GetVisualParent()) {
        if (!clipper->GetIsClipToBoundsEnabled())
            continue;
        visible = Rect::Intersect(visible, clipper->TransformRectToRoot(Rect::AtOrigin(clipper->m_layout.GetArrangedExtent())));
        // Once nothing is left, further clips cannot bring anything back, so the climb ends.
        if (!Rect::HasArea(visible))
            return Rect {};
    }
    return visible;
}

} // namespace Tovalin
