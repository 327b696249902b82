/*
 * Collects what has to be repainted between frames and turns it into a plan for the next one.
 * Changed visuals and the area left by removed ones gather until BeginFrame converts them to
 * damage in root coordinates, or to a full repaint when tracking was given up or the damage is too
 * large. BeginFrame also empties the records, so each successful call must be followed by EndFrame
 * or AbortFrame before the next.
 */
#include "tovalin/presentation/RenderManager.h"

#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {
namespace {

// Antialiased edges and strokes reach a little past a visual's bounds.
constexpr double DamageOutset = 2.0;

// Where the visual draws now, in root coordinates, grown for antialiasing and
// cut by the clipping ancestors; united with where it drew last.
Rect ComputeVisualDamageRect(Visual& visual)
{
    // A drawn visual that invalidated only part of itself (and did not move,
    // which would have invalidated it wholly) repaints only that part.
    const bool partOnly = visual.HasDirtyRectOnly() && visual.HasRendered();
    Rect local = partOnly ? visual.GetDirtyRect() : visual.GetSubtreeRenderBounds();
    Rect damage;
    if (Rect::HasArea(local)) {
        // With an outset of 2, a 100 by 20 rectangle at (10, 10) becomes 104 by 24 at (8, 8).
        // Growing happens before clipping, so the margin cannot spill past a clipping ancestor.
        local = Rect { local.x - DamageOutset, local.y - DamageOutset, local.width + 2 * DamageOutset,
            local.height + 2 * DamageOutset };
        damage = visual.GetVisibleRectInRoot(local);
    }
    if (visual.HasRendered() && !partOnly)
        damage = Rect::Union(damage, visual.GetLastRenderedBounds());
    return damage;
}

} // namespace

void RenderManager::AddDirtyVisual(Visual& visual)
{
    if (m_fullPending)
        return;
    for (const Visual* listed : m_dirty) {
        if (Visual::IsVisualAncestorOrSelf(listed, &visual))
            return;
    }
    // Dropping the contained visuals before the limit check makes room: with 128 listed and 3 of
    // them inside this one, 125 remain and it still fits a limit of 128.
    RemoveDirtyWithin(visual);
    // The limit is the most visuals tracked; one more gives up tracking.
    if (m_dirtyVisualLimit != 0 && static_cast<std::int64_t>(m_dirty.size()) >= m_dirtyVisualLimit) {
        m_fullPending = true;
        m_dirty.clear();
        return;
    }
    m_dirty.push_back(&visual);
}

void RenderManager::RemoveVisual(Visual& visual)
{
    if (!m_fullPending && visual.HasRendered()) {
        const Rect last = visual.GetLastRenderedBounds();
        if (Rect::HasArea(last))
            m_dirtyRect = Rect::Union(m_dirtyRect, last);
    }
    // This runs even when a full frame is pending, because the list holds plain pointers and
    // BeginFrame would otherwise still call into a visual that has left.
    RemoveDirtyWithin(visual);
}

void RenderManager::RemoveDirtyWithin(const Visual& visual)
{
    Visual** end = std::remove_if(m_dirty.begin(), m_dirty.end(),
        [&visual](const Visual* listed) { return Visual::IsVisualAncestorOrSelf(&visual, listed); });
    m_dirty.erase(end, m_dirty.end());
}

void RenderManager::InvalidateAll() noexcept
{
    m_fullPending = true;
    // Visuals invalidated while a frame is drawn belong to the next frame.
    if (!m_frameInProgress)
        m_dirty.clear();
    m_dirtyRect = Rect {};
}

void RenderManager::SetLimits(std::int64_t dirtyVisualLimit, std::int64_t damageRectLimit, double fullFrameAreaRatio) noexcept
{
    m_dirtyVisualLimit = dirtyVisualLimit;
    m_damageRectLimit = damageRectLimit;
    m_fullFrameAreaRatio = fullFrameAreaRatio;
}

RenderFramePlan RenderManager::BeginFrame(bool forceFull, const Rect& root)
{
    if (m_frameInProgress)
        throw std::logic_error("RenderManager::BeginFrame cannot be nested before the current frame ends.");

    RenderFramePlan plan;
    plan.full = forceFull || m_fullPending;
    const bool rootHasArea = Rect::HasArea(root);
    if (plan.full) {
        if (rootHasArea)
            plan.bounds = root;
    } else {
        if (Rect::HasArea(m_dirtyRect)) {
            plan.bounds = m_dirtyRect;
            plan.damage.Add(m_dirtyRect);
        }
        for (Visual* visual : m_dirty) {
            if (visual == nullptr)
                continue;
            // The damage is read before the loop below clears the render invalidation, since it
            // depends on the visual's dirty rectangle.
            Rect damage = ComputeVisualDamageRect(*visual);
            if (rootHasArea)
                damage = Rect::Intersect(damage, root);
            if (!Rect::HasArea(damage))
                continue;
            plan.bounds = plan.damage.IsEmpty() ? damage : Rect::Union(plan.bounds, damage);
            plan.damage.Add(damage);
        }
        ApplyFullFrameRules(plan, root);
    }

    // The records are reset at the start of the frame and not at its end, so that visuals
    // invalidated during drawing are kept for the next frame.
    m_frameInProgress = true;
    m_fullPending = false;
    for (Visual* visual : m_dirty) {
        if (visual != nullptr)
            visual->ClearRenderInvalidation();
    }
    m_dirty.clear();
    m_dirtyRect = Rect {};
    return plan;
}

void RenderManager::ApplyFullFrameRules(RenderFramePlan& plan, const Rect& root) const noexcept
{
    if (plan.damage.IsEmpty())
        return;
    bool full = false;
    // With the default limit 32 rectangles stay partial and 33 force a full frame. By area, an 800
    // by 600 root has 480000 units, so at a ratio of 0.75 damage of 360000 or more does.
    if (m_damageRectLimit != 0 && static_cast<std::int64_t>(plan.damage.Count()) > m_damageRectLimit)
        full = true;
    else if (Rect::HasArea(root) && m_fullFrameAreaRatio > 0.0
        && plan.damage.UnionArea() / (root.width * root.height) >= m_fullFrameAreaRatio)
        full = true;
    if (full) {
        plan.full = true;
        plan.bounds = root;
        plan.damage.Clear();
    }
}

void RenderManager::AbortFrame() noexcept
{
    // BeginFrame has already emptied the records, so what the unfinished frame left undrawn is no
    // longer known, and a full repaint is what covers it.
    m_frameInProgress = false;
    m_fullPending = true;
    m_dirty.clear();
    m_dirtyRect = Rect {};
}

} // namespace Tovalin
