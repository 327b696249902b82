#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/tree/DamageRegion.h"
#include "tovalin/runtime/InlineVector.h"

#include <cstdint>
#include <span>

namespace Tovalin {

class Visual;

// How much of the window a frame repaints: everything, or the damage region
// (device-independent units, root coordinates) inside the bounds.
struct RenderFramePlan {
    bool full = false;
    DamageRegion damage;
    Rect bounds;
};

// The render work of one window between two frames: the top-most visuals
// that asked to be re-rendered, the area freed by visuals that left the
// tree, and whether the next frame must repaint everything.
class RenderManager {
public:
    static constexpr std::int64_t DefaultDirtyVisualLimit = 128;
    static constexpr std::int64_t DefaultDamageRectLimit = 32;
    static constexpr double DefaultFullFrameAreaRatio = 0.75;

    virtual ~RenderManager() = default;

    // Records the visual unless a recorded visual contains it; recorded
    // visuals inside it are dropped. A list that already holds as many
    // visuals as the limit allows gives up tracking: the next frame is full.
    virtual void AddDirtyVisual(Visual& visual);
    // The visual left the tree: what it last drew becomes damage, and the
    // recorded visuals inside it are forgotten.
    virtual void RemoveVisual(Visual& visual);
    // The next frame repaints everything.
    void InvalidateAll() noexcept;
    // 0 for a count limit means no limit; a ratio that is not positive
    // disables the area rule.
    void SetLimits(std::int64_t dirtyVisualLimit, std::int64_t damageRectLimit, double fullFrameAreaRatio) noexcept;

    RenderFramePlan BeginFrame(bool forceFull, const Rect& root);
    void EndFrame() noexcept { m_frameInProgress = false; }
    // A frame that ended early: the next one repaints everything.
    void AbortFrame() noexcept;

    std::span<Visual* const> GetDirtyVisuals() const noexcept { return { m_dirty.data(), m_dirty.size() }; }
    const Rect& GetDirtyRect() const noexcept { return m_dirtyRect; }
    bool IsFullFramePending() const noexcept { return m_fullPending; }
    bool IsFrameInProgress() const noexcept { return m_frameInProgress; }

private:
    void RemoveDirtyWithin(const Visual& visual);
    void ApplyFullFrameRules(RenderFramePlan& plan, const Rect& root) const noexcept;

    Internal::InlineVector<Visual*, 8> m_dirty;
    Rect m_dirtyRect;
    std::int64_t m_dirtyVisualLimit = DefaultDirtyVisualLimit;
    std::int64_t m_damageRectLimit = DefaultDamageRectLimit;
    double m_fullFrameAreaRatio = DefaultFullFrameAreaRatio;
    bool m_fullPending = true;
    bool m_frameInProgress = false;
};

} // namespace Tovalin
