/*
 * Finds the visual under a point and tells whether later siblings cover a visual. A hit test maps
 * the point from the root's space into the parent's, then goes down the tree, mapping it again at
 * each level and using subtree bounds to pass over children the point cannot touch. Those bounds
 * are computed recursively and cached in the children storage under its structure version.
 * Overrides called on the way may change the tree, so the walks work on snapshots and ask
 * IsCurrent before and after such calls.
 */
#include "tovalin/tree/VisualHitTester.h"

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/Visual.h"

#include <cstddef>
#include <optional>

namespace Tovalin {

namespace {

// Counted per thread, so a version can be compared only with one read on the same thread.
thread_local std::uint64_t t_hitGeometryVersion = 0;

// Gives the position of the visual among entries that are still current. No value means that it is
// not in the snapshot or has left its place since; callers then assume that it is covered.
std::optional<std::size_t> FindCurrentIndex(const Visual::VisualChildrenSnapshot& snapshot, const Visual* visual)
{
    for (std::size_t index = 0; index < snapshot.Size(); ++index) {
        if (snapshot.At(index).child.get() == visual && snapshot.IsCurrent(index))
            return index;
    }
    return std::nullopt;
}

// Rectangles that merely touch do not overlap: if a ends at x = 10 and b starts at x = 10, the
// test 10 < 10 fails.
bool OverlapsStrictly(const Rect& a, const Rect& b)
{
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

} // namespace

std::uint64_t VisualHitTester::GeometryVersion() noexcept
{
    return t_hitGeometryVersion;
}

void VisualHitTester::NoteGeometryChanged() noexcept
{
    ++t_hitGeometryVersion;
}

// The result is in the visual's own space, before its transform to the parent. It recurses through
// UniteChildHitBounds, and a visual without children storage is computed afresh on each call.
Rect VisualHitTester::GetSubtreeHitBounds(Visual& visual)
{
    VerifyOwnerThread(visual);
    Visual::ChildrenStorage* storage = visual.m_childrenStorage.get();
    if (storage != nullptr && storage->hitBoundsValid && storage->hitBoundsVersion == storage->structureVersion)
        return storage->hitBounds;
    // Read before the walk, so that a structural change during it shows up as a different version
    // below.
    const std::uint64_t version = storage != nullptr ? storage->structureVersion : 0;
    const Size extent = visual.m_layout.GetArrangedExtent();
    Rect bounds { 0.0, 0.0, extent.width, extent.height };
    // A hidden visual, or one closed to hit tests, empties the bounds for its whole subtree. A
    // clipping visual keeps its own extent, since children outside it cannot be hit.
    if (!visual.GetIsVisible() || !visual.GetIsHitTestVisible())
        bounds = Rect {};
    else if (!visual.GetIsClipToBoundsEnabled())
        bounds = UniteChildHitBounds(visual, bounds);
    // A hit-test override that changed the tree meanwhile makes the result stale.
    storage = visual.m_childrenStorage.get();
    if (storage != nullptr && storage->structureVersion == version) {
        storage->hitBounds = bounds;
        storage->hitBoundsVersion = version;
        storage->hitBoundsValid = true;
    }
    return bounds;
}

Rect VisualHitTester::UniteChildHitBounds(Visual& visual, Rect bounds)
{
    const Visual::VisualChildrenSnapshot snapshot = visual.SnapshotVisualChildren();
    for (std::size_t index = 0; index < snapshot.Size(); ++index) {
        if (!snapshot.IsCurrent(index))
            continue;
        Visual& child = *snapshot.At(index).child;
        const Rect childBounds = GetSubtreeHitBounds(child);
        // The recursive call may have changed the tree, so the entry is checked again before its
        // transform is used.
        if (!Rect::HasArea(childBounds) || !snapshot.IsCurrent(index))
            continue;
        // Children may reach outside the parent: with a parent 100 wide, a child 20 wide moved to
        // x = 90 stretches the bounds to 110.
        bounds = Rect::Union(bounds, child.GetTransformToParent().TransformBounds(childBounds));
    }
    return bounds;
}

// A child with children of its own is bounded by its whole subtree.
Rect VisualHitTester::ChildCandidateBounds(Visual& child)
{
    Rect bounds;
    if (child.VisualChildCount() > 0) {
        bounds = GetSubtreeHitBounds(child);
    } else {
        // The extent of a leaf is taken without asking whether it is visible; HitTestSubtree makes
        // that test itself.
        const Size extent = child.m_layout.GetArrangedExtent();
        bounds = Rect::AtOrigin(extent);
    }
    return child.GetTransformToParent().TransformBounds(bounds);
}

// Returns null for a visual that is not attached to a root. Without a visual parent the point is
// passed on unchanged.
Visual* VisualHitTester::HitTest(Visual& visual, Point point)
{
    VerifyOwnerThread(visual);
    if (visual.m_visualRoot == nullptr)
        return nullptr;
    Point local = point;
    if (visual.m_visualParent != nullptr) {
        Matrix parentToRoot;
        Matrix rootToParent;
        // A transform that cannot be inverted, such as a scale by zero, leaves no way to map the
        // point back, so nothing is hit.
        if (!visual.m_visualParent->TryGetTransformToRoot(parentToRoot) || !parentToRoot.TryInvert(rootToParent))
            return nullptr;
        local = rootToParent.Transform(point);
    }
    return HitTestSubtree(visual, local);
}

Visual* VisualHitTester::HitTestSubtree(Visual& visual, Point point)
{
    VerifyOwnerThread(visual);
    if (!visual.GetIsVisible() || !visual.GetIsHitTestVisible())
        return nullptr;
    Matrix fromParent;
    if (!visual.GetTransformToParent().TryInvert(fromParent))
        return nullptr;
    const Point local = fromParent.Transform(point);
    const Size extent = visual.m_layout.GetArrangedExtent();
    // The right and bottom edges are outside: at width 100, x = 99.9 is inside and x = 100 is not.
    // The negated form also turns away a NaN coordinate.
    if (visual.GetIsClipToBoundsEnabled()
        && !(local.x >= 0.0 && local.x < extent.width && local.y >= 0.0 && local.y < extent.height))
        return nullptr;
    const Visual::VisualChildrenSnapshot children = visual.SnapshotVisualChildrenInZOrder();
    // Runs from the topmost child down; three children are visited as 2, 1, 0, and an empty
    // snapshot skips the loop.
    for (std::size_t index = children.Size(); index-- > 0;) {
        if (!children.IsCurrent(index))
            continue;
        Visual& child = *children.At(index).child;
        if (!ChildCandidateBounds(child).Contains(local))
            continue;
        Visual* hit = HitTestSubtree(child, local);
        // A hit in a child that was removed or moved during the walk is dropped, and the next
        // lower sibling is tried.
        if (hit != nullptr && children.IsCurrent(index))
            return hit;
    }
    return visual.HitTestCore(local) ? &visual : nullptr;
}

// A cautious answer from bounds alone: false means no overlap was found up to the ancestor, true
// means there may be one or it could not be told. If the ancestor is not on the path, the walk
// ends at a visual without a parent and gives true.
bool VisualHitTester::MayBeObscuredWithin(const Visual* ancestor, Visual* visual)
{
    for (Visual* current = visual; current != nullptr && current != ancestor; current = current->m_visualParent) {
        Visual* parent = current->GetVisualParent();
        if (parent == nullptr)
            return true;
        const Visual::VisualChildrenSnapshot siblings = parent->SnapshotVisualChildrenInZOrder();
        const std::optional<std::size_t> position = FindCurrentIndex(siblings, current);
        if (!position)
            return true;
        const Rect bounds = ChildCandidateBounds(*current);
        if (!Rect::HasArea(bounds))
            return true;
        // Visits just the siblings above the current visual: at position 1 of 4, the indexes 3 and
        // 2. Both rectangles are in the parent's space, so they compare directly.
        for (std::size_t index = siblings.Size(); index-- > *position + 1;) {
            if (!siblings.IsOwnerAlive() || !siblings.IsCurrent(index))
                return true;
            const Rect siblingBounds = ChildCandidateBounds(*siblings.At(index).child);
            if (Rect::HasArea(siblingBounds) && OverlapsStrictly(bounds, siblingBounds))
                return true;
        }
    }
    return false;
}

// Checks a single root point, where MayBeObscuredWithin compares whole rectangles. Without
// testObscuring it tells just whether the ancestor is the visual itself or above it.
bool VisualHitTester::IsUnobscuredAt(const Visual* ancestor, Visual* visual, Point point, bool testObscuring)
{
    for (Visual* current = visual; current != nullptr; current = current->m_visualParent) {
        if (current == ancestor)
            return true;
        Visual* parent = current->GetVisualParent();
        if (parent == nullptr)
            return false;
        if (testObscuring && IsCoveredBySiblingAt(*parent, *current, point))
            return false;
    }
    return false;
}

// Whether a later sibling of the child, in z-order, is hit at the root point.
// A point that cannot be mapped counts as covered.
bool VisualHitTester::IsCoveredBySiblingAt(Visual& parent, Visual& child, Point rootPoint)
{
    Point local;
    if (!parent.TryTransformPointFromRoot(rootPoint, local))
        return true;
    const Visual::VisualChildrenSnapshot siblings = parent.SnapshotVisualChildrenInZOrder();
    const std::optional<std::size_t> position = FindCurrentIndex(siblings, &child);
    if (!position)
        return true;
    for (std::size_t index = siblings.Size(); index-- > *position + 1;) {
        if (!siblings.IsCurrent(index))
            continue;
        Visual& sibling = *siblings.At(index).child;
        // The bounds are a quick first test; the full walk decides, because a point inside them
        // may still hit nothing.
        if (ChildCandidateBounds(sibling).Contains(local) && HitTestSubtree(sibling, local) != nullptr)
            return true;
    }
    return false;
}

} // namespace Tovalin
