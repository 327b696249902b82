#pragma once

#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Rect.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Tovalin {

struct CornerRadius;

// The drawing interface a visual renders into. Besides the drawing
// operations it carries state that the visual tree's rendering reads and
// writes directly between pushes: where the visual being drawn sits in the
// target, the clip in effect there, the edge mode, and the frame's extent
// and damage, by which children outside the damage are culled.
class DrawingContext {
public:
    DrawingContext() = default;
    virtual ~DrawingContext();

    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;

    // Each push saves drawing state that its pop restores; pops come in
    // reverse order.
    virtual void PushTransform(const Matrix& transform) = 0;
    virtual void PopTransform() = 0;
    virtual void PushClipRoundedRect(const Rect& rect, const CornerRadius& radii) = 0;
    virtual void PopClip() = 0;
    // The layer bounds are in the current local space.
    virtual void PushOpacity(double opacity, const Rect& bounds) = 0;
    virtual void PopOpacity() = 0;

    virtual std::int32_t GetSaveCount() const = 0;
    // Pops saved states down to a depth GetSaveCount answered earlier.
    virtual void RestoreToCount(std::int32_t count) = 0;

    // From the local space of the visual being drawn to the target.
    const Matrix& GetCurrentTransform() const noexcept { return m_currentTransform; }
    void SetCurrentTransform(const Matrix& transform) noexcept { m_currentTransform = transform; }

    // In target space; meaningful only while the clip is active.
    const Rect& GetClipBounds() const noexcept { return m_clipBounds; }
    bool IsClipActive() const noexcept { return m_clipActive; }
    void SetClip(const Rect& bounds, bool active) noexcept
    {
        m_clipBounds = bounds;
        m_clipActive = active;
    }

    // 0 antialiased edges, anything else aliased.
    std::uint8_t GetEdgeMode() const noexcept { return m_edgeMode; }
    void SetEdgeMode(std::uint8_t edgeMode) noexcept { m_edgeMode = edgeMode; }

    const Rect& GetFrameBounds() const noexcept { return m_frameBounds; }
    bool IsLimitedToDamage() const noexcept { return m_limitedToDamage; }
    std::span<const Rect> GetDamageRects() const noexcept { return m_damageRects; }
    // A full redraw of the frame bounds.
    void SetFrame(const Rect& frameBounds) noexcept
    {
        m_frameBounds = frameBounds;
        m_limitedToDamage = false;
        m_damageRects.clear();
    }
    // A redraw limited to the damage inside the frame bounds.
    void SetDamagedFrame(const Rect& frameBounds, std::vector<Rect> damageRects)
    {
        m_frameBounds = frameBounds;
        m_limitedToDamage = true;
        m_damageRects = std::move(damageRects);
    }

private:
    Matrix m_currentTransform = Matrix::Identity();
    Rect m_clipBounds;
    bool m_clipActive = false;
    std::uint8_t m_edgeMode = 0;
    Rect m_frameBounds;
    bool m_limitedToDamage = false;
    std::vector<Rect> m_damageRects;
};

} // namespace Tovalin
