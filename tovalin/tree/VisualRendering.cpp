/*
 * Draws the children of a visual into a DrawingContext and works out the bounds that decide
 * whether a child needs drawing. RenderVisualChildren walks the children in z order, drops those
 * whose cached boxes miss the damage and hands the rest to RenderChild. RenderChild makes the
 * exact decision, sets up transform, clip and opacity, calls the child's Render and restores the
 * context. Subtree bounds and child boxes are cached in the children storage and are valid only
 * for the structure version they were built with. The quick box test may skip only what
 * RenderChild would cull without recording anything, so the two tests must change together.
 */
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/DamageRects.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/tree/Visual.h"

#include <cmath>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace Tovalin {

namespace {

using Flag = VisualLayoutFlags;

// Strict: rectangles that only touch do not overlap.
bool Overlaps(const Rect& a, const Rect& b) noexcept
{
    // A rectangle spanning 0 to 10 and one spanning 10 to 20 fail at 10 < 10. A NaN edge also
    // makes the result false.
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

// Gives the smallest rectangle around both: (0, 0, 10, 10) and (20, 5, 10, 10) give (0, 0, 30,
// 15). Callers must pass rectangles with area, since an empty one at the origin would stretch the
// result to the origin.
Rect EncloseBoth(const Rect& a, const Rect& b) noexcept
{
    const double left = a.x < b.x ? a.x : b.x;
    const double top = a.y < b.y ? a.y : b.y;
    const double right = a.Right() > b.Right() ? a.Right() : b.Right();
    const double bottom = a.Bottom() > b.Bottom() ? a.Bottom() : b.Bottom();
    return Rect { left, top, right - left, bottom - top };
}

using CullBox = Visual::ChildCullBox;

// Must keep the same strict comparisons as Overlaps, or the quick test could drop a child that
// RenderChild would draw.
bool EdgesOverlap(const CullBox& a, const CullBox& b) noexcept
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The edges as Overlaps reads them, so that a test on them decides alike.
CullBox MakeCullBox(const Rect& rect) noexcept
{
    CullBox box { rect.x, rect.y, rect.Right(), rect.Bottom(), false };
    // The edges are tested as well as the area, because a far position plus a large size can
    // overflow to infinity. An untestable box is never used to skip a child.
    box.testable = Rect::HasArea(rect) && std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right)
        && std::isfinite(box.bottom);
    return box;
}

// The frame's bounds and damage mapped into the space of a visual whose
// children are drawn. Only a transform that keeps rectangles axis-aligned
// maps them exactly, so any other one disables the test. Each mapped
// rectangle is grown a little so that rounding can only let more children
// through to RenderChild, which decides exactly.
class DamageInLocalSpace {
public:
    // Each early return leaves m_usable false, and the caller then sends all current children to
    // RenderChild.
    explicit DamageInLocalSpace(const DrawingContext& context)
    {
        if (!context.IsLimitedToDamage())
            return;
        const Matrix& toTarget = context.GetCurrentTransform();
        Matrix fromTarget;
        // Non-zero m12 or m21 means rotation or skew. A quarter turn is refused too, although it
        // keeps rectangles axis-aligned. A matrix that cannot be inverted, such as a scale of
        // zero, also ends here.
        if (toTarget.m12 != 0.0 || toTarget.m21 != 0.0 || !toTarget.IsFinite() || !toTarget.TryInvert(fromTarget)
            || !fromTarget.IsFinite())
            return;
        const std::span<const Rect> damage = context.GetDamageRects();
        // Misses may compare a child with each damage rectangle, so a long list disables the quick
        // test instead of making it slow.
        if (damage.size() > MaxDamageRects)
            return;
        // The area is judged in the target's space, as ShouldRenderBounds does, not on the mapped
        // and enlarged box.
        m_frameHasArea = Rect::HasArea(context.GetFrameBounds());
        m_frame = MapBack(toTarget, fromTarget, context.GetFrameBounds());
        for (const Rect& region : damage) {
            // Rectangles without area are left out because ShouldRenderBounds ignores them too. If
            // all of them are left out, m_damage is empty while m_damageLimits is true, and Misses
            // reports a miss.
            if (Rect::HasArea(region))
                m_damage.push_back(MapBack(toTarget, fromTarget, region));
        }
        // Without damage rectangles the frame's bounds alone limit it;
        // rectangles without area limit it to nothing.
        m_damageLimits = !damage.empty();
        m_usable = m_frame.testable;
    }

    bool IsUsable() const noexcept { return m_usable; }

    // True only when RenderChild would cull the child the box belongs to
    // before recording anything.
    bool Misses(const CullBox& box) const noexcept
    {
        // With nothing reliable to compare, the child is passed on to RenderChild.
        if (!box.testable)
            return false;
        if (!m_frameHasArea || !EdgesOverlap(box, m_frame))
            return true;
        if (!m_damageLimits)
            return false;
        // One overlap is enough to keep the child. With damage at 0 to 10 and 50 to 60 on one
        // axis, a box at 20 to 40 misses and one at 55 to 70 does not.
        for (const CullBox& region : m_damage) {
            if (EdgesOverlap(box, region))
                return false;
        }
        return true;
    }

private:
    static constexpr std::size_t MaxDamageRects = 64;

    // Rounding in the target's space counts too: far from its origin it
    // outweighs what this space's own coordinates would suggest.
    static CullBox MapBack(const Matrix& toTarget, const Matrix& fromTarget, const Rect& rect) noexcept
    {
        CullBox box = MakeCullBox(fromTarget.TransformBounds(rect));
        // The slack grows with the size of the coordinates. For an identity transform and the
        // rectangle (0, 0, 1000, 500), the target part is 1e-9 * 1501 and the local part is the
        // same, so each edge moves out by about 0.000003.
        const double targetSlack = 1e-9
            * (1.0 + std::fabs(rect.x) + std::fabs(rect.y) + std::fabs(rect.Right()) + std::fabs(rect.Bottom())
                + std::fabs(toTarget.offsetX) + std::fabs(toTarget.offsetY));
        // Converts the target slack into local units: where the target is scaled by 2, the inverse
        // factor 0.5 halves it.
        const double localPerTarget = std::fmax(std::fabs(fromTarget.m11), std::fabs(fromTarget.m22));
        const double slack = targetSlack * localPerTarget
            + 1e-9 * (1.0 + std::fabs(box.left) + std::fabs(box.top) + std::fabs(box.right) + std::fabs(box.bottom));
        box.left -= slack;
        box.top -= slack;
        box.right += slack;
        box.bottom += slack;
        return box;
    }

    CullBox m_frame;
    std::vector<CullBox> m_damage;
    bool m_frameHasArea = false;
    bool m_damageLimits = false;
    bool m_usable = false;
};

} // namespace

// Helpers for bounds and child drawing. Being nested in Visual gives them a member's access to
// m_layout and m_childrenStorage.
struct Visual::RenderOperations {
    // What RenderChild changes on the context and puts back afterwards.
    struct SavedContextState {
        Matrix transform;
        Rect clipBounds;
        bool clipActive = false;
        std::uint8_t edgeMode = 0;
        std::int32_t saveCount = 0;
    };

    // The bounds are in the target's space. A clip can be active through an ancestor alone;
    // fromChild is true only when the child clips itself, and then DrawWithState must push that
    // clip.
    struct ChildClip {
        Rect bounds;
        bool active = false;
        bool fromChild = false;
    };

    // Stores the bounds with the current structure version and returns them. A visual without
    // children storage has nowhere to keep them, so its bounds are worked out on each call.
    static Rect CacheRenderBounds(Visual& visual, const Rect& bounds) noexcept
    {
        if (ChildrenStorage* storage = visual.m_childrenStorage.get()) {
            storage->renderBounds = bounds;
            storage->renderBoundsVersion = storage->structureVersion;
            storage->renderBoundsValid = true;
        }
        return bounds;
    }

    static Rect UniteChildrenBounds(Visual& visual, Rect result)
    {
        const VisualChildrenSnapshot children = visual.SnapshotVisualChildren();
        for (std::size_t index = 0; index < children.Size(); ++index) {
            if (!children.IsCurrent(index))
                continue;
            Visual& child = *children.At(index).child;
            const Rect childBounds = child.GetSubtreeRenderBounds();
            // Checked a second time because computing the child's bounds may have changed the
            // list.
            if (!children.IsCurrent(index) || !Rect::HasArea(childBounds))
                continue;
            const Rect box = child.GetTransformToParent().TransformBounds(childBounds);
            // An empty result is replaced, not enclosed. A parent of zero size with a 20 by 20
            // child at (100, 100) gives (100, 100, 20, 20), not a box reaching back to the origin.
            result = Rect::HasArea(result) ? EncloseBoth(result, box) : box;
        }
        return result;
    }

    static ChildClip ComputeClip(const Visual& child, const DrawingContext& context, const Matrix& toTarget)
    {
        if (!child.GetIsClipToBoundsEnabled())
            return ChildClip { context.GetClipBounds(), context.IsClipActive(), false };
        // Under rotation this is the rectangle around the turned child, so it can be larger than
        // the real clip. The precise clip is pushed in the child's own space by DrawWithState.
        const Rect own = toTarget.TransformBounds(Rect::AtOrigin(child.m_layout.GetArrangedExtent()));
        const Rect bounds = context.IsClipActive() ? Rect::Intersect(own, context.GetClipBounds()) : own;
        return ChildClip { bounds, true, true };
    }

    static SavedContextState SaveContextState(const DrawingContext& context)
    {
        return SavedContextState { context.GetCurrentTransform(), context.GetClipBounds(), context.IsClipActive(),
            context.GetEdgeMode(), context.GetSaveCount() };
    }

    static void RestoreContextState(DrawingContext& context, const SavedContextState& saved, std::exception_ptr& failure)
    {
        // An error here goes into failure instead of leaving the function, so the edge mode,
        // transform and clip below are still put back.
        try {
            context.RestoreToCount(saved.saveCount);
        } catch (...) {
            Internal::KeepFirstException(failure);
        }
        context.SetEdgeMode(saved.edgeMode);
        context.SetCurrentTransform(saved.transform);
        context.SetClip(saved.clipBounds, saved.clipActive);
    }

    // Pushes only what differs from the parent's state, lets the child draw,
    // and pops in reverse order.
    static void DrawWithState(Visual& child, DrawingContext& context, const Matrix& toParent, const ChildClip& clip,
        double opacity)
    {
        const bool pushesTransform = !(toParent == Matrix::Identity());
        const bool pushesOpacity = opacity < 1.0;
        // Set without a matching pop; RestoreContextState puts the parent's mode back.
        context.SetEdgeMode(static_cast<std::uint8_t>(child.GetValue<EdgeMode>(EdgeModeProperty())));
        if (pushesTransform)
            context.PushTransform(toParent);
        if (clip.fromChild)
            context.PushClipRoundedRect(Rect::AtOrigin(child.m_layout.GetArrangedExtent()), child.GetClipCornerRadius());
        if (pushesOpacity)
            context.PushOpacity(opacity, child.GetSubtreeRenderBounds());
        // If Render throws, the pops below are skipped and RestoreToCount in RestoreContextState
        // has to undo the pushes.
        child.Render(context);
        if (pushesOpacity)
            context.PopOpacity();
        if (clip.fromChild)
            context.PopClip();
        if (pushesTransform)
            context.PopTransform();
    }

    static void RecordHidden(Visual& child) noexcept
    {
        child.m_layout.RecordRendered(Rect {});
    }

    // The boxes of the children in the z-ordered snapshot, built once per
    // bounds-cache lifetime; an entry that is not current gets an untestable box.
    static std::shared_ptr<const std::vector<ChildCullBox>> ChildBoxes(Visual& visual,
        const VisualChildrenSnapshot& children)
    {
        ChildrenStorage* storage = visual.m_childrenStorage.get();
        if (storage == nullptr)
            return nullptr;
        // The boxes are reused only if they are marked valid, belong to the current structure and
        // match the snapshot's length, because callers look them up by snapshot index.
        if (storage->childBoxesValid && storage->childBoxesVersion == storage->structureVersion && storage->childBoxes
            && storage->childBoxes->size() == children.Size())
            return storage->childBoxes;
        // Taken before the children are read, so that a change made during the loop shows up as a
        // different version.
        const std::uint64_t version = storage->structureVersion;
        auto boxes = std::make_shared<std::vector<ChildCullBox>>(children.Size());
        for (std::size_t index = 0; index < children.Size(); ++index) {
            if (!children.IsCurrent(index) || children.At(index).child == nullptr)
                continue;
            Visual& child = *children.At(index).child;
            const Rect bounds = child.GetSubtreeRenderBounds();
            // A child without area, such as a hidden one, keeps its default untestable box. It
            // therefore still reaches RenderChild, which records that it is no longer on the
            // target.
            if (Rect::HasArea(bounds))
                (*boxes)[index] = MakeCullBox(child.GetTransformToParent().TransformBounds(bounds));
        }
        // Reading the children may have changed them; such boxes serve this
        // call at most, never a later one.
        storage = visual.m_childrenStorage.get();
        if (storage != nullptr && storage->structureVersion == version) {
            storage->childBoxes = boxes;
            storage->childBoxesVersion = version;
            storage->childBoxesValid = true;
        }
        return boxes;
    }

    static bool ChildBoxesStillHeld(const Visual& visual, const std::vector<ChildCullBox>* boxes) noexcept
    {
        const ChildrenStorage* storage = visual.m_childrenStorage.get();
        // Comparing the pointer detects a cache rebuilt by a nested call. The caller holds a
        // shared pointer to its boxes, so a new vector cannot have the same address.
        return storage != nullptr && storage->childBoxesValid && storage->childBoxes.get() == boxes
            && storage->childBoxesVersion == storage->structureVersion;
    }
};

// Box and child share the same snapshot index, so the boxes must be built from this very snapshot.
// Once trust is lost it does not return during the walk, and the remaining current children all go
// to RenderChild.
void Visual::RenderVisualChildren(DrawingContext& context)
{
    const VisualChildrenSnapshot children = SnapshotVisualChildrenInZOrder();
    const std::size_t count = children.Size();
    const DamageInLocalSpace damage(context);
    std::shared_ptr<const std::vector<ChildCullBox>> boxes;
    if (damage.IsUsable())
        boxes = RenderOperations::ChildBoxes(*this, children);
    bool trusted = boxes != nullptr && RenderOperations::ChildBoxesStillHeld(*this, boxes.get());
    for (std::size_t index = 0; index < count; ++index) {
        if (trusted && damage.Misses((*boxes)[index]))
            continue;
        // An earlier child's drawing may have removed this one since the snapshot was taken.
        if (!children.IsCurrent(index) || children.At(index).child == nullptr)
            continue;
        RenderChild(*children.At(index).child, context);
        // Drawing a child may have moved a later one: the boxes are trusted
        // only while the cache they came from stands.
        trusted = trusted && RenderOperations::ChildBoxesStillHeld(*this, boxes.get());
    }
}

// Returns bounds in the visual's own space, from the cache if it matches the structure. A hidden
// or fully transparent visual gives an empty rectangle, and a clipping one gives its own rectangle
// without visiting the children.
Rect Visual::GetSubtreeRenderBounds()
{
    ChildrenStorage* storage = m_childrenStorage.get();
    if (storage != nullptr && storage->renderBoundsValid && storage->renderBoundsVersion == storage->structureVersion)
        return storage->renderBounds;
    if (!GetIsVisible() || GetValue<double>(OpacityProperty()) <= 0.0)
        return RenderOperations::CacheRenderBounds(*this, Rect {});
    if (GetIsClipToBoundsEnabled())
        return RenderOperations::CacheRenderBounds(*this, Rect::AtOrigin(m_layout.GetArrangedExtent()));

    const bool hadStorage = storage != nullptr;
    const std::uint64_t version = hadStorage ? storage->structureVersion : 0;
    const Rect result = RenderOperations::UniteChildrenBounds(*this, GetLocalBounds());
    // A child list changed during the walk leaves the cache invalid.
    storage = m_childrenStorage.get();
    // Nothing is stored if the storage first appeared during the walk, since there is no earlier
    // version to compare with.
    if (hadStorage && storage != nullptr && storage->structureVersion == version)
        RenderOperations::CacheRenderBounds(*this, result);
    return result;
}

// Gives an empty rectangle if there is nothing to draw or the transform is not finite. Clips of
// ancestors are not applied.
Rect Visual::GetRenderBoundsInRoot()
{
    const Rect bounds = GetSubtreeRenderBounds();
    if (!Rect::HasArea(bounds))
        return Rect {};
    Matrix toRoot;
    if (!TryGetTransformToRoot(toRoot) || !toRoot.IsFinite())
        return Rect {};
    return toRoot.TransformBounds(bounds);
}

void Visual::SetLastRenderedBounds(const Rect& bounds)
{
    m_layout.RecordRendered(bounds);
}

// Expects bounds in the target's space. A context without a damage limit accepts even empty
// bounds; with a limit but no damage rectangles, overlapping the frame is enough.
bool Visual::ShouldRenderBounds(const DrawingContext& context, const Rect& bounds)
{
    if (!context.IsLimitedToDamage())
        return true;
    const Rect& frame = context.GetFrameBounds();
    if (!Rect::HasArea(bounds) || !Rect::HasArea(frame) || !Overlaps(bounds, frame))
        return false;
    const auto damage = context.GetDamageRects();
    if (damage.empty())
        return true;
    for (const Rect& region : damage) {
        if (Rect::HasArea(region) && Overlaps(bounds, region))
            return true;
    }
    return false;
}

CornerRadius Visual::GetClipCornerRadius() const
{
    return CornerRadius {};
}

void Visual::RenderChild(Visual& child, DrawingContext& context)
{
    VerifyOwnerThread(child);
    // Catches a Render that leads back to a visual still being drawn, which would otherwise
    // recurse without end.
    if (child.m_layout.Has(Flag::Rendering))
        throw std::logic_error("A visual cannot be rendered recursively.");
    const double opacity = child.GetValue<double>(OpacityProperty());
    if (!child.GetIsVisible() || opacity <= 0.0) {
        RenderOperations::RecordHidden(child);
        return;
    }

    // Render can take the child out of the tree; this reference keeps it alive for the steps after
    // drawing.
    const std::shared_ptr<Visual> keepAlive = child.GetSharedSelf();
    const Matrix toParent = child.GetTransformToParent();
    // The child's own step stands on the left because it is applied first, followed by the
    // transform already on the context.
    const Matrix toTarget = toParent * context.GetCurrentTransform();
    if (!toTarget.IsFinite()) {
        child.SetLastRenderedBounds(Rect {});
        return;
    }
    const Rect bounds = toTarget.TransformBounds(child.GetSubtreeRenderBounds());
    // Nothing is recorded here: the child was not redrawn, so its last rendered bounds and its
    // render invalidation stay as they are.
    if (!ShouldRenderBounds(context, bounds))
        return;
    const RenderOperations::ChildClip clip = RenderOperations::ComputeClip(child, context, toTarget);
    const Rect damage = InflateDamageRect(bounds, clip.bounds, clip.active);
    if (!Rect::HasArea(damage)) {
        child.SetLastRenderedBounds(Rect {});
        return;
    }
    // The clipped and inflated rectangle is tested only if it differs from the bounds, which have
    // already passed.
    if (!(damage == bounds) && !ShouldRenderBounds(context, damage))
        return;

    const RenderOperations::SavedContextState saved = RenderOperations::SaveContextState(context);
    context.SetCurrentTransform(toTarget);
    context.SetClip(clip.bounds, clip.active);
    // The flag must be cleared on every way out, so an error from drawing is caught, the context
    // is restored, the flag is reset, and only then is the error thrown again.
    child.m_layout.Set(Flag::Rendering, true);
    std::exception_ptr failure;
    try {
        RenderOperations::DrawWithState(child, context, toParent, clip, opacity);
    } catch (...) {
        failure = std::current_exception();
    }
    RenderOperations::RestoreContextState(context, saved, failure);
    child.m_layout.Set(Flag::Rendering, false);
    if (failure)
        std::rethrow_exception(failure);

    // Reached only after successful drawing. After an error the child keeps its invalidation and
    // its earlier recorded bounds.
    child.SetLastRenderedBounds(damage);
    child.ClearRenderInvalidation();
}

} // namespace Tovalin
