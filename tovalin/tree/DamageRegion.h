#pragma once

#include "tovalin/properties/Rect.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace Tovalin {

// A rectangle in device pixels. Sums such as X + Width are formed in 64 bits.
struct PixelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // What is left of the rectangle on a width × height surface; {0, 0, 0, 0} when nothing is.
    static PixelRect ClipToSurface(const PixelRect& rect, std::int32_t width, std::int32_t height) noexcept;
    // Every pixel the rectangle touches at the scale, limited to the surface.
    // A scale that is not finite and positive counts as 1.
    static PixelRect FromScaledRect(
        const Rect& rect, double scaleX, double scaleY, std::int32_t width, std::int32_t height) noexcept;

    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

bool CanMergeExactly(const Rect& a, const Rect& b) noexcept;
bool CanMergeExactly(const PixelRect& a, const PixelRect& b) noexcept;
// The area the bounding box adds to the union of the two; never negative.
double MergeCost(const Rect& a, const Rect& b) noexcept;
double MergeCost(const PixelRect& a, const PixelRect& b) noexcept;

// A small sorted set of rectangles that never holds one inside another and
// merges neighbours that combine exactly; when full, the cheapest merge
// makes room. Inline storage only.
template <typename R, std::size_t Capacity>
class BasicDamageRegion {
public:
    static constexpr std::size_t MaxCount = Capacity;

    // Rectangles without area are ignored.
    void Add(const R& rect) noexcept;
    void Clear() noexcept { m_count = 0; }

    std::size_t Count() const noexcept { return static_cast<std::size_t>(m_count); }
    bool IsEmpty() const noexcept { return m_count == 0; }
    std::span<const R> Rects() const noexcept { return { m_rects, static_cast<std::size_t>(m_count) }; }
    const R& operator[](std::size_t index) const noexcept { return m_rects[index]; }

private:
    void Sort() noexcept;
    void Normalize() noexcept;
    void RemoveAt(std::size_t index) noexcept;

    R m_rects[Capacity] {};
    std::uint64_t m_count = 0;
};

// Up to 32 rectangles in device-independent units.
class DamageRegion : public BasicDamageRegion<Rect, 32> {
public:
    // The area covered, each point counted once.
    double UnionArea() const noexcept;
};

// Up to 16 rectangles in device pixels.
using PixelDamageRegion = BasicDamageRegion<PixelRect, 16>;

// What a frame presents: everything, or the listed pixel rectangles.
struct FrameDamage {
    std::uint8_t full = 0;
    PixelDamageRegion rects;

    bool IsEmpty() const noexcept { return !full && rects.IsEmpty(); }

    static FrameDamage Build(bool full, std::span<const Rect> rects, double scaleX, double scaleY,
        std::int32_t width, std::int32_t height, std::span<const PixelRect> extraDamage) noexcept;
};

extern template class BasicDamageRegion<Rect, 32>;
extern template class BasicDamageRegion<PixelRect, 16>;

} // namespace Tovalin
