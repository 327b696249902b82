/*
 * Keeps a bounded list of damaged rectangles and turns it into what a frame presents. Add drops
 * what is already covered, merges what combines without waste and, once the list is full, accepts
 * the cheapest merge; Normalize then folds pairs until nothing changes, since a grown box may
 * cover or line up with others. Edges lets the same templates serve floating-point and pixel
 * rectangles. FrameDamage::Build feeds scaled and clipped rectangles through a pixel region, while
 * UnionArea measures a region without counting overlaps twice.
 */
#include "tovalin/tree/DamageRegion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

namespace Tovalin {

namespace {

// Edges of either rectangle kind in a common form, integers widened to 64 bits.
template <typename R>
struct Edges;

template <>
struct Edges<Rect> {
    using T = double;
    static T Left(const Rect& r) noexcept { return r.x; }
    static T Top(const Rect& r) noexcept { return r.y; }
    static T Right(const Rect& r) noexcept { return r.x + r.width; }
    static T Bottom(const Rect& r) noexcept { return r.y + r.height; }
    static bool HasArea(const Rect& r) noexcept { return r.width > 0.0 && r.height > 0.0; }
    static Rect Make(T left, T top, T right, T bottom) noexcept { return Rect { left, top, right - left, bottom - top }; }
};

template <>
struct Edges<PixelRect> {
    using T = std::int64_t;
    static T Left(const PixelRect& r) noexcept { return r.x; }
    static T Top(const PixelRect& r) noexcept { return r.y; }
    static T Right(const PixelRect& r) noexcept { return T { r.x } + r.width; }
    static T Bottom(const PixelRect& r) noexcept { return T { r.y } + r.height; }
    static bool HasArea(const PixelRect& r) noexcept { return r.width > 0 && r.height > 0; }
    static PixelRect Make(T left, T top, T right, T bottom) noexcept
    {
        // Narrowing needs edges and size to fit 32 bits. Rectangles limited to a surface meet
        // this, and so do their bounding boxes.
        return PixelRect { std::int32_t(left), std::int32_t(top), std::int32_t(right - left), std::int32_t(bottom - top) };
    }
};

// Inclusive on all four edges, so equal rectangles lie inside each other and a duplicate is
// dropped by Add.
template <typename R>
bool Inside(const R& inner, const R& outer) noexcept
{
    using E = Edges<R>;
    return E::Left(inner) >= E::Left(outer) && E::Top(inner) >= E::Top(outer) && E::Right(outer) >= E::Right(inner)
        && E::Bottom(outer) >= E::Bottom(inner);
}

template <typename R>
R Bounding(const R& a, const R& b) noexcept
{
    using E = Edges<R>;
    return E::Make(std::min(E::Left(a), E::Left(b)), std::min(E::Top(a), E::Top(b)), std::max(E::Right(a), E::Right(b)),
        std::max(E::Bottom(a), E::Bottom(b)));
}

// True when the union is itself a rectangle: one covers the other, or both share two opposite
// edges and overlap or touch along the other axis. {0, 0, 10, 5} and {0, 5, 10, 5} touch at 5 and
// give {0, 0, 10, 10}. Edges are compared without tolerance.
template <typename R>
bool MergesExactly(const R& a, const R& b) noexcept
{
    using E = Edges<R>;
    if (Inside(b, a) || Inside(a, b))
        return true;
    if (E::Left(a) == E::Left(b) && E::Right(a) == E::Right(b)
        && std::max(E::Top(a), E::Top(b)) <= std::min(E::Bottom(a), E::Bottom(b)))
        return true;
    return E::Top(a) == E::Top(b) && E::Bottom(a) == E::Bottom(b)
        && std::max(E::Left(a), E::Left(b)) <= std::min(E::Right(a), E::Right(b));
}

template <typename R>
double Area(const R& r) noexcept
{
    using E = Edges<R>;
    const double width = double(E::Right(r) - E::Left(r));
    const double height = double(E::Bottom(r) - E::Top(r));
    return width > 0.0 && height > 0.0 ? width * height : 0.0;
}

template <typename R>
double Cost(const R& a, const R& b) noexcept
{
    using E = Edges<R>;
    const double overlapWidth
        = std::max(0.0, double(std::min(E::Right(a), E::Right(b))) - double(std::max(E::Left(a), E::Left(b))));
    const double overlapHeight
        = std::max(0.0, double(std::min(E::Bottom(a), E::Bottom(b))) - double(std::max(E::Top(a), E::Top(b))));
    // The union is the sum of both areas less the overlap. Two 10 by 10 squares at (0, 0) and (20,
    // 0) have a bounding area of 300 and a union of 200, so merging them costs 100.
    const double cost = Area(Bounding(a, b)) - (Area(a) + Area(b) - overlapWidth * overlapHeight);
    // Rounding in the floating-point areas can leave a result slightly below zero.
    return cost > 0.0 ? cost : 0.0;
}

template <typename R>
bool SortsBefore(const R& a, const R& b) noexcept
{
    using E = Edges<R>;
    return std::make_tuple(E::Top(a), E::Left(a), E::Bottom(a), E::Right(a))
        < std::make_tuple(E::Top(b), E::Left(b), E::Bottom(b), E::Right(b));
}

} // namespace

bool CanMergeExactly(const Rect& a, const Rect& b) noexcept
{
    return MergesExactly(a, b);
}

bool CanMergeExactly(const PixelRect& a, const PixelRect& b) noexcept
{
    return MergesExactly(a, b);
}

double MergeCost(const Rect& a, const Rect& b) noexcept
{
    return Cost(a, b);
}

double MergeCost(const PixelRect& a, const PixelRect& b) noexcept
{
    return Cost(a, b);
}

template <typename R, std::size_t Capacity>
void BasicDamageRegion<R, Capacity>::Sort() noexcept
{
    // Stable insertion sort by (top, left, bottom, right).
    for (std::size_t i = 1; i < m_count; ++i) {
        const R moving = m_rects[i];
        std::size_t j = i;
        while (j > 0 && SortsBefore(moving, m_rects[j - 1])) {
            m_rects[j] = m_rects[j - 1];
            --j;
        }
        m_rects[j] = moving;
    }
}

// Shifts the tail down instead of moving the last element into the gap, so the sort order
// survives. The index must be below the count.
template <typename R, std::size_t Capacity>
void BasicDamageRegion<R, Capacity>::RemoveAt(std::size_t index) noexcept
{
    for (std::size_t k = index + 1; k < m_count; ++k)
        m_rects[k - 1] = m_rects[k];
    --m_count;
}

// Folds one pair per pass and starts over, because the removal shifts indexes and the grown
// rectangle may now combine with ones already compared. Each pass that changes something shortens
// the list by one, so the loop ends.
template <typename R, std::size_t Capacity>
void BasicDamageRegion<R, Capacity>::Normalize() noexcept
{
    for (;;) {
        Sort();
        bool changed = false;
        for (std::size_t i = 0; i < m_count && !changed; ++i) {
            for (std::size_t j = i + 1; j < m_count; ++j) {
                if (Inside(m_rects[j], m_rects[i])) {
                    RemoveAt(j);
                } else if (Inside(m_rects[i], m_rects[j])) {
                    // The larger rectangle may sort later than slot i; the next pass restores the
                    // order.
                    m_rects[i] = m_rects[j];
                    RemoveAt(j);
                } else if (MergesExactly(m_rects[i], m_rects[j])) {
                    m_rects[i] = Bounding(m_rects[i], m_rects[j]);
                    RemoveAt(j);
                } else {
                    continue;
                }
                changed = true;
                break;
            }
        }
        if (!changed) {
            Sort();
            return;
        }
    }
}

template <typename R, std::size_t Capacity>
void BasicDamageRegion<R, Capacity>::Add(const R& rect) noexcept
{
    if (!Edges<R>::HasArea(rect))
        return;
    for (std::size_t j = 0; j < m_count;) {
        R& existing = m_rects[j];
        if (Inside(rect, existing))
            return;
        if (Inside(existing, rect)) {
            // The next rectangle has moved into slot j, so j must not advance.
            RemoveAt(j);
            continue;
        }
        if (MergesExactly(existing, rect)) {
            existing = Bounding(existing, rect);
            // The grown rectangle may cover or line up with any other entry, including those this
            // loop has not reached.
            Normalize();
            return;
        }
        ++j;
    }
    if (m_count < Capacity) {
        m_rects[m_count++] = rect;
        Sort();
        return;
    }

    // Full: make the merge that adds the least area, first found on ties.
    std::size_t bestFirst = 0;
    std::size_t bestSecond = Capacity; // Capacity stands for the new rectangle
    double bestCost = std::numeric_limits<double>::infinity();
    double bestArea = std::numeric_limits<double>::infinity();
    const auto consider = [&](std::size_t first, std::size_t second, const R& a, const R& b) {
        const double cost = Cost(a, b);
        const double area = Area(Bounding(a, b));
        // Equal cost is settled by the smaller bounding box before the search order decides.
        if (cost < bestCost || (cost == bestCost && area < bestArea)) {
            bestFirst = first;
            bestSecond = second;
            bestCost = cost;
            bestArea = area;
        }
    };
    // Stored pairs compete with pairs that include the new rectangle, as two old neighbours may be
    // cheaper to join. A full list of 16 gives 16 + 120 = 136 candidates.
    for (std::size_t k = 0; k < m_count; ++k) {
        consider(k, Capacity, m_rects[k], rect);
        for (std::size_t l = k + 1; l < m_count; ++l)
            consider(k, l, m_rects[k], m_rects[l]);
    }
    if (bestSecond == Capacity) {
        m_rects[bestFirst] = Bounding(m_rects[bestFirst], rect);
    } else {
        // The first index is below the second here, so the removal leaves the merged slot in place
        // and frees the last one for the new rectangle.
        m_rects[bestFirst] = Bounding(m_rects[bestFirst], m_rects[bestSecond]);
        RemoveAt(bestSecond);
        m_rects[m_count++] = rect;
    }
    Normalize();
}

// The member bodies are not in the header, whose extern declarations rely on these two
// instantiations.
template class BasicDamageRegion<Rect, 32>;
template class BasicDamageRegion<PixelRect, 16>;

// Cuts the plane into vertical strips at every left and right edge; within a strip a rectangle
// spans the full width or is absent, so covered height times strip width is exact. For 10 by 10
// squares at (0, 0) and (5, 5) the edges are 0, 5, 10, 15 and the covered heights 10, 15, 10,
// giving 50 + 75 + 50 = 175.
double DamageRegion::UnionArea() const noexcept
{
    const std::span<const Rect> rects = Rects();
    if (rects.empty())
        return 0.0;
    if (rects.size() == 1)
        return Rect::HasArea(rects[0]) ? rects[0].height * rects[0].width : 0.0;

    // Two edges for each of at most 32 rectangles; a larger region capacity needs both arrays
    // enlarged.
    std::array<double, 64> edges {};
    std::size_t edgeCount = 0;
    for (const Rect& r : rects) {
        if (!Rect::HasArea(r))
            continue;
        edges[edgeCount++] = r.x;
        edges[edgeCount++] = r.Right();
    }
    std::sort(edges.begin(), edges.begin() + edgeCount);
    edgeCount = std::size_t(std::unique(edges.begin(), edges.begin() + edgeCount) - edges.begin());

    double total = 0.0;
    std::array<std::pair<double, double>, 32> extents {};
    for (std::size_t e = 0; e + 1 < edgeCount; ++e) {
        const double left = edges[e];
        const double right = edges[e + 1];
        std::size_t extentCount = 0;
        for (const Rect& r : rects) {
            if (Rect::HasArea(r) && r.x < right && r.Right() > left)
                extents[extentCount++] = { r.y, r.Bottom() };
        }
        std::sort(extents.begin(), extents.begin() + extentCount);
        double covered = 0.0;
        for (std::size_t k = 0; k < extentCount;) {
            double top = extents[k].first;
            double bottom = extents[k].second;
            // With extents sorted by top, a run ends at the first one that starts below the bottom
            // reached so far.
            for (++k; k < extentCount && extents[k].first <= bottom; ++k)
                bottom = std::max(bottom, extents[k].second);
            covered += bottom - top;
        }
        total += covered * (right - left);
    }
    return total;
}

PixelRect PixelRect::ClipToSurface(const PixelRect& rect, std::int32_t width, std::int32_t height) noexcept
{
    if (rect.width <= 0 || rect.height <= 0 || width <= 0 || height <= 0)
        return {};
    // The far edges come from the original position, so the part cut off at 0 is lost: x -5 with
    // width 10 leaves x 0 and width 5.
    const std::int64_t left = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t { rect.x } + rect.width, width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t { rect.y } + rect.height, height);
    if (right <= left || bottom <= top)
        return {};
    return PixelRect { std::int32_t(left), std::int32_t(top), std::int32_t(right - left), std::int32_t(bottom - top) };
}

namespace {

std::int32_t ClampEdge(double value, std::int32_t limit) noexcept
{
    // NaN and negative infinity become 0, positive infinity the limit. Finite values are clamped
    // before the cast, since converting a double outside the integer range is undefined.
    if (!std::isfinite(value))
        return value > 0.0 ? limit : 0;
    return static_cast<std::int32_t>(std::clamp(value, 0.0, double(limit)));
}

} // namespace

PixelRect PixelRect::FromScaledRect(
    const Rect& rect, double scaleX, double scaleY, std::int32_t width, std::int32_t height) noexcept
{
    const double sx = std::isfinite(scaleX) && scaleX > 0.0 ? scaleX : 1.0;
    const double sy = std::isfinite(scaleY) && scaleY > 0.0 ? scaleY : 1.0;
    const std::int32_t w = std::max(width, 0);
    const std::int32_t h = std::max(height, 0);
    // Near edges round down and far edges up, so partly touched pixels count. At scale 1.5, x 1
    // and width 3 give edges 1.5 and 6, hence pixel 1 and width 5.
    const std::int32_t left = ClampEdge(std::floor(rect.x * sx), w);
    const std::int32_t top = ClampEdge(std::floor(rect.y * sy), h);
    const std::int32_t right = ClampEdge(std::ceil((rect.x + rect.width) * sx), w);
    const std::int32_t bottom = ClampEdge(std::ceil((rect.y + rect.height) * sy), h);
    // A right edge before the left one, as from a negative width, yields width 0, which Add
    // ignores.
    return PixelRect { left, top, std::max(right, left) - left, std::max(bottom, top) - top };
}

FrameDamage FrameDamage::Build(bool full, std::span<const Rect> rects, double scaleX, double scaleY,
    std::int32_t width, std::int32_t height, std::span<const PixelRect> extraDamage) noexcept
{
    FrameDamage damage;
    damage.full = full ? 1 : 0;
    if (full)
        return damage;
    for (const Rect& rect : rects)
        damage.rects.Add(PixelRect::FromScaledRect(rect, scaleX, scaleY, width, height));
    // Extra damage is already in pixels, so it is clipped but not scaled.
    for (const PixelRect& rect : extraDamage)
        damage.rects.Add(PixelRect::ClipToSurface(rect, width, height));
    // Damage that merged into the whole surface is reported as a full frame, which carries an
    // empty list.
    if (damage.rects.Count() == 1 && damage.rects[0] == PixelRect { 0, 0, width, height }) {
        damage.full = 1;
        damage.rects.Clear();
    }
    return damage;
}

} // namespace Tovalin
