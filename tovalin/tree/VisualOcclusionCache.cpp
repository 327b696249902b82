#include "tovalin/tree/VisualOcclusionCache.h"

#include "tovalin/tree/TreeVersion.h"
#include "tovalin/tree/Visual.h"
#include "tovalin/tree/VisualHitTester.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Tovalin {

namespace {

std::optional<std::size_t> FindChildInZOrder(const Visual::VisualChildrenSnapshot& snapshot, const Visual* child)
{
    for (std::size_t index = 0; index < snapshot.Size(); ++index) {
        if (snapshot.At(index).child.get() == child && snapshot.IsCurrent(index))
            return index;
    }
    return std::nullopt;
}

// Levels with fewer siblings above are scanned whole.
constexpr std::size_t GridMinimumSiblings = 32;
// A sibling over more cells than this is tried at every point of its level.
constexpr std::size_t GridMostCellsPerSibling = 16;

// Monotone in the value, so a rectangle registered from the cell of its left
// edge to the cell of its right edge is registered in the cell of every
// point it contains.
std::size_t GridCellOf(double value, double origin, double cellSize, std::size_t count) noexcept
{
    const double position = std::floor((value - origin) / cellSize);
    if (!(position > 0.0))
        return 0;
    if (position >= static_cast<double>(count - 1))
        return count - 1;
    return static_cast<std::size_t>(position);
}

// A rectangle that Rect::Contains answers true for at some point.
bool CanContainAPoint(const Rect& rect) noexcept
{
    return !rect.IsEmpty() && !std::isnan(rect.x) && !std::isnan(rect.y) && !std::isnan(rect.x + rect.width)
        && !std::isnan(rect.y + rect.height);
}

// Marks the cache in use while a hit-test override may run, so that a nested
// test takes the uncached road instead of rebuilding what is being read.
class OcclusionCacheUse {
public:
    explicit OcclusionCacheUse(bool& busy) noexcept : m_busy(busy) { m_busy = true; }
    ~OcclusionCacheUse() { m_busy = false; }
    OcclusionCacheUse(const OcclusionCacheUse&) = delete;
    OcclusionCacheUse& operator=(const OcclusionCacheUse&) = delete;

private:
    bool& m_busy;
};

} // namespace

// Only rectangles that Rect::Contains can ever answer true for take part, so
// a point outside the union lies in none of them.
void VisualOcclusionCache::Extent::Add(const Rect& rect) noexcept
{
    if (!CanContainAPoint(rect))
        return;
    const double rectRight = rect.x + rect.width;
    const double rectBottom = rect.y + rect.height;
    if (!any) {
        *this = Extent { rect.x, rect.y, rectRight, rectBottom, true };
        return;
    }
    left = rect.x < left ? rect.x : left;
    top = rect.y < top ? rect.y : top;
    right = rectRight > right ? rectRight : right;
    bottom = rectBottom > bottom ? rectBottom : bottom;
}

bool VisualOcclusionCache::Extent::Contains(Point point) const noexcept
{
    return any && point.x >= left && point.x < right && point.y >= top && point.y < bottom;
}

void VisualOcclusionCache::Clear() noexcept
{
    m_valid = false;
    m_ancestor = nullptr;
    m_element = nullptr;
    m_levels.clear();
    m_siblings.clear();
    m_cellStarts.clear();
    m_cellEntries.clear();
    m_wide.clear();
}

bool VisualOcclusionCache::IsStillCurrent() const noexcept
{
    return m_valid && m_treeVersion == TreeVersion::Current()
        && m_geometryVersion == VisualHitTester::GeometryVersion();
}

bool VisualOcclusionCache::IsCurrentFor(const Visual* ancestor, const Visual& element) const noexcept
{
    return IsStillCurrent() && m_ancestor == ancestor && m_element == &element;
}

// The way up from the element to the ancestor (or to the top when the
// ancestor is not on it); maps and siblings are filled when first asked.
void VisualOcclusionCache::Prepare(const Visual* ancestor, Visual& element)
{
    if (IsCurrentFor(ancestor, element))
        return;
    Clear();
    const std::uint64_t treeVersion = TreeVersion::Current();
    const std::uint64_t geometryVersion = VisualHitTester::GeometryVersion();
    m_reachesAncestor = false;
    m_siblingsCollected = false;
    for (Visual* current = &element; current != nullptr;) {
        if (current == ancestor) {
            m_reachesAncestor = true;
            break;
        }
        Visual* parent = current->GetVisualParent();
        if (parent == nullptr)
            break;
        Level level;
        level.parent = parent;
        m_levels.push_back(level);
        current = parent;
    }
    m_ancestor = ancestor;
    m_element = &element;
    m_treeVersion = treeVersion;
    m_geometryVersion = geometryVersion;
    m_valid = true;
}

// The later siblings of each level's child in z-order, topmost first: the
// order in which the uncached test tries them.
void VisualOcclusionCache::CollectSiblings()
{
    m_siblings.clear();
    m_cellStarts.clear();
    m_cellEntries.clear();
    m_wide.clear();
    const Visual* child = m_element;
    for (Level& level : m_levels) {
        level.above = Extent {};
        level.firstSibling = m_siblings.size();
        const Visual::VisualChildrenSnapshot siblings = level.parent->SnapshotVisualChildrenInZOrder();
        const std::optional<std::size_t> position = FindChildInZOrder(siblings, child);
        level.childMissing = !position.has_value();
        if (position) {
            for (std::size_t index = siblings.Size(); index-- > *position + 1;) {
                if (!siblings.IsCurrent(index))
                    continue;
                Visual& sibling = *siblings.At(index).child;
                const Rect bounds = VisualHitTester::ChildCandidateBounds(sibling);
                m_siblings.push_back(Sibling { bounds, &sibling });
                level.above.Add(bounds);
            }
        }
        level.endSibling = m_siblings.size();
        IndexLevel(level);
        child = level.parent;
    }
    m_siblingsCollected = true;
}

bool VisualOcclusionCache::FindCells(const Level& level, const Rect& bounds, CellSpan& span) const noexcept
{
    if (!CanContainAPoint(bounds))
        return false;
    const std::size_t side = level.gridSide;
    span.left = GridCellOf(bounds.x, level.above.left, level.cellWidth, side);
    span.right = GridCellOf(bounds.x + bounds.width, level.above.left, level.cellWidth, side);
    span.top = GridCellOf(bounds.y, level.above.top, level.cellHeight, side);
    span.bottom = GridCellOf(bounds.y + bounds.height, level.above.top, level.cellHeight, side);
    return true;
}

// A uniform grid over the union of the level's siblings: each cell lists, in
// the order they are tried, the siblings whose bounds reach into it; a
// sibling over many cells goes to the level's wide list instead.
void VisualOcclusionCache::IndexLevel(Level& level)
{
    level.gridSide = 0;
    const std::size_t count = level.endSibling - level.firstSibling;
    const double width = level.above.right - level.above.left;
    const double height = level.above.bottom - level.above.top;
    if (count < GridMinimumSiblings || !level.above.any || !(std::isfinite(width) && width > 0.0)
        || !(std::isfinite(height) && height > 0.0))
        return;
    const std::size_t side =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::sqrt(static_cast<double>(count))) / 2, 1, 256);
    level.cellWidth = width / static_cast<double>(side);
    level.cellHeight = height / static_cast<double>(side);
    if (!(level.cellWidth > 0.0) || !(level.cellHeight > 0.0))
        return;
    level.gridSide = side;
    const std::size_t cells = side * side;
    const std::size_t base = m_cellStarts.size();
    level.firstCellStart = base;
    level.firstWide = m_wide.size();
    m_cellStarts.resize(base + cells + 1, 0);
    m_cellStarts[base] = m_cellEntries.size();
    CellSpan span;
    for (std::size_t index = level.firstSibling; index < level.endSibling; ++index) {
        if (!FindCells(level, m_siblings[index].bounds, span))
            continue;
        if (span.Count() > GridMostCellsPerSibling) {
            m_wide.push_back(index);
            continue;
        }
        for (std::size_t row = span.top; row <= span.bottom; ++row) {
            for (std::size_t column = span.left; column <= span.right; ++column)
                ++m_cellStarts[base + 1 + row * side + column];
        }
    }
    level.endWide = m_wide.size();
    for (std::size_t cell = 0; cell < cells; ++cell)
        m_cellStarts[base + cell + 1] += m_cellStarts[base + cell];
    m_cellEntries.resize(m_cellStarts[base + cells]);
    std::vector<std::size_t> next(m_cellStarts.begin() + static_cast<std::ptrdiff_t>(base),
        m_cellStarts.begin() + static_cast<std::ptrdiff_t>(base + cells));
    for (std::size_t index = level.firstSibling; index < level.endSibling; ++index) {
        if (!FindCells(level, m_siblings[index].bounds, span) || span.Count() > GridMostCellsPerSibling)
            continue;
        for (std::size_t row = span.top; row <= span.bottom; ++row) {
            for (std::size_t column = span.left; column <= span.right; ++column)
                m_cellEntries[next[row * side + column]++] = index;
        }
    }
}

// As Visual::TryTransformPointFromRoot computes it, once.
bool VisualOcclusionCache::MapFromRoot(Level& level)
{
    if (!level.mapKnown) {
        Matrix toRoot;
        level.mapped = level.parent->TryGetTransformToRoot(toRoot) && toRoot.TryInvert(level.fromRoot);
        level.mapKnown = true;
    }
    return level.mapped;
}

Visual* VisualOcclusionCache::HitTest(const Visual* ancestor, Visual& element, Point point)
{
    if (m_busy || element.GetVisualRoot() == nullptr || element.GetVisualParent() == nullptr
        || &element == ancestor)
        return element.HitTest(point);
    Prepare(ancestor, element);
    // The first level's parent is the element's.
    Level& level = m_levels.front();
    const bool mapped = MapFromRoot(level);
    if (!IsStillCurrent()) {
        Clear();
        return element.HitTest(point);
    }
    if (!mapped)
        return nullptr;
    const OcclusionCacheUse use(m_busy);
    return Visual::HitTestSubtree(element, level.fromRoot.Transform(point));
}

bool VisualOcclusionCache::IsUnobscuredAt(const Visual* ancestor, Visual& element, Point point)
{
    if (m_busy)
        return Visual::IsUnobscuredAt(ancestor, &element, point, true);
    Prepare(ancestor, element);
    if (!m_siblingsCollected)
        CollectSiblings();
    if (!IsStillCurrent()) {
        Clear();
        return Visual::IsUnobscuredAt(ancestor, &element, point, true);
    }
    const OcclusionCacheUse use(m_busy);
    for (Level& level : m_levels) {
        // A point that cannot be mapped counts as covered.
        if (level.parent->GetVisualRoot() == nullptr || !MapFromRoot(level))
            return false;
        const Point local = level.fromRoot.Transform(point);
        if (!std::isfinite(local.x) || !std::isfinite(local.y) || level.childMissing)
            return false;
        if (!level.above.Contains(local))
            continue;
        bool changed = false;
        if (IsCoveredAt(level, local, changed))
            return false;
        // An override that changed the tree: start over on the tree as it is now.
        if (changed) {
            Clear();
            return Visual::IsUnobscuredAt(ancestor, &element, point, true);
        }
    }
    return m_reachesAncestor;
}

// Tries the siblings whose bounds contain the point, in the uncached order;
// stops when an override changed the tree.
bool VisualOcclusionCache::IsCoveredAt(const Level& level, Point local, bool& changed)
{
    auto covers = [&](std::size_t index) {
        const Sibling& sibling = m_siblings[index];
        if (!sibling.bounds.Contains(local))
            return false;
        if (Visual::HitTestSubtree(*sibling.visual, local) != nullptr)
            return true;
        changed = !IsStillCurrent();
        return false;
    };
    if (level.gridSide == 0) {
        for (std::size_t index = level.firstSibling; index < level.endSibling && !changed; ++index) {
            if (covers(index))
                return true;
        }
        return false;
    }
    const std::size_t side = level.gridSide;
    const std::size_t cell = GridCellOf(local.y, level.above.top, level.cellHeight, side) * side
        + GridCellOf(local.x, level.above.left, level.cellWidth, side);
    std::size_t listed = m_cellStarts[level.firstCellStart + cell];
    const std::size_t listedEnd = m_cellStarts[level.firstCellStart + cell + 1];
    std::size_t wide = level.firstWide;
    while ((listed < listedEnd || wide < level.endWide) && !changed) {
        const bool takeListed = wide == level.endWide || (listed < listedEnd && m_cellEntries[listed] < m_wide[wide]);
        const std::size_t index = takeListed ? m_cellEntries[listed++] : m_wide[wide++];
        if (covers(index))
            return true;
    }
    return false;
}

} // namespace Tovalin
