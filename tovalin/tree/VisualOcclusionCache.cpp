#include "tovalin/tree/VisualOcclusionCache.h"

#include "tovalin/tree/TreeVersion.h"
#include "tovalin/tree/Visual.h"
#include "tovalin/tree/VisualHitTester.h"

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
    if (rect.IsEmpty())
        return;
    const double rectRight = rect.x + rect.width;
    const double rectBottom = rect.y + rect.height;
    if (std::isnan(rect.x) || std::isnan(rect.y) || std::isnan(rectRight) || std::isnan(rectBottom))
        return;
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
        child = level.parent;
    }
    m_siblingsCollected = true;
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
        for (std::size_t index = level.firstSibling; index < level.endSibling; ++index) {
            const Sibling& sibling = m_siblings[index];
            if (!sibling.bounds.Contains(local))
                continue;
            if (Visual::HitTestSubtree(*sibling.visual, local) != nullptr)
                return false;
            // An override that changed the tree: start over on the tree as it is now.
            if (!IsStillCurrent()) {
                Clear();
                return Visual::IsUnobscuredAt(ancestor, &element, point, true);
            }
        }
    }
    return m_reachesAncestor;
}

} // namespace Tovalin
