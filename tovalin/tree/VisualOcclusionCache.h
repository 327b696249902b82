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
        // The grid over the union of the siblings above: side cells along
        // each axis, none when 0.
        std::size_t gridSide = 0;
        double cellWidth = 0.0;
        double cellHeight = 0.0;
        std::size_t firstCellStart = 0;
        std::size_t firstWide = 0;
        std::size_t endWide = 0;
    };
    // The cells a rectangle reaches, inclusive.
    struct CellSpan {
        std::size_t left = 0;
        std::size_t top = 0;
        std::size_t right = 0;
        std::size_t bottom = 0;

        std::size_t Count() const noexcept { return (right - left + 1) * (bottom - top + 1); }
    };
    struct Sibling {
        Rect bounds;
        Visual* visual = nullptr;
    };

    bool IsCurrentFor(const Visual* ancestor, const Visual& element) const noexcept;
    void Prepare(const Visual* ancestor, Visual& element);
    void CollectSiblings();
    void IndexLevel(Level& level);
    bool FindCells(const Level& level, const Rect& bounds, CellSpan& span) const noexcept;
    bool IsCoveredAt(const Level& level, Point local, bool& changed);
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
    // Per grid cell, where its list starts in the entries; one more at the
    // end of each level's grid.
    std::vector<std::size_t> m_cellStarts;
    std::vector<std::size_t> m_cellEntries;
    std::vector<std::size_t> m_wide;
};

} // namespace Tovalin
