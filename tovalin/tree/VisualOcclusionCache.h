#pragma once

#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tovalin {

class Visual;

// What the hover test of one element below an ancestor reads from the tree at
// every move of a pointer that stays on it: on each level of the way up, the
// map from root coordinates into the parent and the hit bounds of the
// siblings above the level's child in z-order, with their union. Kept while
// the tree's structure and the geometry, z-order and flow direction of every
// visual stay as they were, so a move costs the depth and not the siblings;
// the answers are those of Visual::HitTest and Visual::IsUnobscuredAt.
// Owner thread only.
class VisualOcclusionCache {
public:
    // Visual::HitTest (element, point in root coordinates).
    Visual* HitTest(const Visual* ancestor, Visual& element, Point point);
    // Visual::IsUnobscuredAt (ancestor, element, point, true).
    bool IsUnobscuredAt(const Visual* ancestor, Visual& element, Point point);
    void Clear() noexcept;

private:
    // The corners of a union of rectangles, compared as Rect::Contains does.
    struct Extent {
        double left = 0.0;
        double top = 0.0;
        double right = 0.0;
        double bottom = 0.0;
        bool any = false;

        void Add(const Rect& rect) noexcept;
        bool Contains(Point point) const noexcept;
    };
    struct Level {
        Visual* parent = nullptr;
        Matrix fromRoot;
        bool mapKnown = false;
        bool mapped = false;
        // The child was not found among the parent's current children.
        bool childMissing = false;
        Extent above;
        std::size_t firstSibling = 0;
        std::size_t endSibling = 0;
    };
    struct Sibling {
        Rect bounds;
        Visual* visual = nullptr;
    };

    bool IsCurrentFor(const Visual* ancestor, const Visual& element) const noexcept;
    void Prepare(const Visual* ancestor, Visual& element);
    void CollectSiblings();
    bool MapFromRoot(Level& level);
    bool IsStillCurrent() const noexcept;

    const Visual* m_ancestor = nullptr;
    const Visual* m_element = nullptr;
    std::uint64_t m_treeVersion = 0;
    std::uint64_t m_geometryVersion = 0;
    bool m_valid = false;
    bool m_reachesAncestor = false;
    bool m_siblingsCollected = false;
    bool m_busy = false;
    std::vector<Level> m_levels;
    std::vector<Sibling> m_siblings;
};

} // namespace Tovalin
