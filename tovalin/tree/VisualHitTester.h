#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"

#include <cstdint>

namespace Tovalin {

class Visual;

// The hit-test walk over a visual subtree: the subtree hit bounds, cached in
// each visual's children storage; the topmost visual under a point, children
// in reverse z-order before their parent; and whether siblings later in
// z-order cover a visual. Owner thread only.
class VisualHitTester {
public:
    static Rect GetSubtreeHitBounds(Visual& visual);
    // The point is in the root's space.
    static Visual* HitTest(Visual& visual, Point point);
    // The point is in the space of the visual's parent.
    static Visual* HitTestSubtree(Visual& visual, Point point);
    static bool MayBeObscuredWithin(const Visual* ancestor, Visual* visual);
    static bool IsUnobscuredAt(const Visual* ancestor, Visual* visual, Point point, bool testObscuring);
    // Advances on every change that can move a visual's hit bounds in its
    // parent or reorder siblings without a structural change of the tree:
    // arranged bounds, placement, render transform, visibility, clipping,
    // z-index, flow direction.
    static std::uint64_t GeometryVersion() noexcept;
    static void NoteGeometryChanged() noexcept;

private:
    friend class VisualOcclusionCache;

    static Rect UniteChildHitBounds(Visual& visual, Rect bounds);
    static Rect ChildCandidateBounds(Visual& child);
    static bool IsCoveredBySiblingAt(Visual& parent, Visual& child, Point rootPoint);
};

} // namespace Tovalin
