/*
 * Brings the layout of one visual tree up to date. RunFrameLayout takes a snapshot of the dirty
 * flags and calls RunLayoutRounds, which alternates layout passes with style flushes, because
 * applied styles can invalidate layout again. RunLayoutPass handles the root first and drains the
 * measure queue before the arrange queue, since an element is arranged only once its measure is
 * valid. Both loops stop after MaxLayoutRounds, so the results report whether the work was
 * finished. An exception from an element's layout passes out through all three functions.
 */
#include "tovalin/presentation/LayoutRounds.h"

#include "tovalin/presentation/FrameDirtyState.h"
#include "tovalin/presentation/LayoutManager.h"
#include "tovalin/styling/StyleApplicationQueue.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>

namespace Tovalin {

namespace {

// A drain never runs more iterations than this, so elements that queue
// themselves again cannot hang a frame.
std::size_t LayoutDrainLimit(const LayoutQueue& queue) noexcept
{
    // 300 queued elements allow 1204 iterations; 100 would allow 404 and so get 1024.
    return std::max<std::size_t>(4 * queue.GetQueuedCount() + 4, 1024);
}

// The working state of a single RunLayoutPass call. It holds references only, so the manager and
// the root must outlive it.
class LayoutPassRunner {
public:
    LayoutPassRunner(LayoutManager& manager, Visual& root, Size size)
        : m_manager(manager)
        , m_root(root)
        , m_size(size)
    {
    }

    // Both counters cover just the steps started by this class, and go up after a step returns, so
    // one that throws is not counted.
    std::uint32_t measured = 0;
    std::uint32_t arranged = 0;

    // A valid root still needs measuring when the window size differs from its last constraint or
    // when it waits in the queue.
    bool RootNeedsMeasure() const
    {
        return !(m_root.IsMeasureValid() && m_root.HasMeasureConstraint() && m_root.GetLastMeasureConstraint() == m_size
            && !m_manager.GetMeasureQueue().Contains(m_root));
    }

    bool RootNeedsArrange() const
    {
        return !(m_root.IsArrangeValid() && m_root.HasArrangeSlot() && m_root.GetLastArrangeSlot() == RootSlot()
            && !m_manager.GetArrangeQueue().Contains(m_root));
    }

    void MeasureRoot()
    {
        // Taken off the queue before the step, so that a request made during the step, or the
        // retry after a failure, stays queued.
        m_manager.GetMeasureQueue().Remove(m_root);
        MeasureStep(m_root, m_size);
        ++measured;
    }

    void ArrangeRoot()
    {
        m_manager.GetArrangeQueue().Remove(m_root);
        ArrangeStep(m_root, RootSlot());
        ++arranged;
    }

    bool DrainMeasureQueue()
    {
        return DrainQueue(m_manager.GetMeasureQueue(), [this](Visual& visual) {
            if (!MeasureElement(visual))
                return false;
            // Measured elements go on to the arrange queue, also when their measure turned out to
            // be valid already, for instance through their parent.
            m_manager.GetArrangeQueue().Enqueue(visual);
            return true;
        });
    }

    bool DrainArrangeQueue()
    {
        return DrainQueue(m_manager.GetArrangeQueue(), [this](Visual& visual) { return ArrangeElement(visual); });
    }

    Rect RootSlot() const noexcept { return Rect::AtOrigin(m_size); }

private:
    // Takes at most the drain limit of entries, skipping those no longer laid
    // out under this root; true when the step did work for any of them.
    template <class Step>
    bool DrainQueue(LayoutQueue& queue, Step step)
    {
        // Fixed at the start: elements queued during the drain do not raise it, and what is left
        // over stays in the queue.
        const std::size_t limit = LayoutDrainLimit(queue);
        bool any = false;
        for (std::size_t iteration = 0; !queue.IsEmpty() && iteration < limit; ++iteration) {
            const std::shared_ptr<LogicalObject> element = queue.Dequeue();
            // Null both for an element that is not a Visual and for an empty result, which Dequeue
            // can give although IsEmpty was false, when the remaining elements have been
            // destroyed.
            auto* visual = dynamic_cast<Visual*>(element.get());
            if (visual == nullptr || !IsLaidOutUnderRoot(*visual))
                continue;
            // The step stands on the left of the `||`; the other way round, it would be skipped
            // after the first success.
            any = step(*visual) || any;
        }
        return any;
    }

    // Same window, under the root, and no hidden ancestor up to the root.
    bool IsLaidOutUnderRoot(const Visual& element) const
    {
        if (element.GetVisualRoot() != m_root.GetVisualRoot() || !Visual::IsVisualAncestorOrSelf(&m_root, &element))
            return false;
        if (&element == &m_root)
            return true;
        // Starts at the parent, so an element that is itself hidden still passes. The root's
        // visibility is tested before the loop ends there.
        for (const Visual* ancestor = element.GetVisualParent(); ancestor != nullptr; ancestor = ancestor->GetVisualParent()) {
            if (!ancestor->GetIsVisible())
                return false;
            if (ancestor == &m_root)
                break;
        }
        return true;
    }

    // Works from the top down: ancestors with an invalid measure come first, as their measure may
    // change this element's constraint or already cover it. False means the element could not be
    // measured now.
    bool MeasureElement(Visual& element)
    {
        const bool isRoot = &element == &m_root;
        if (!isRoot) {
            if (Visual* parent = element.GetVisualParent()) {
                if (!element.HasMeasureConstraint()) {
                    // Never measured by its parent: the parent has to measure it.
                    parent->InvalidateMeasureLocal();
                    // The parent is measured right here by the recursion, so its queued request
                    // would be a repeat. The call succeeds only if the parent's measure reached
                    // this element.
                    m_manager.GetMeasureQueue().Remove(*parent);
                    return MeasureElement(*parent) && element.IsMeasureValid();
                }
                if (!parent->IsMeasureValid() && !MeasureElement(*parent))
                    return false;
            }
        }
        if (!element.IsMeasureValid()) {
            const Size before = element.GetDesiredSize();
            // Below the root the last constraint is used again, so one changed element can be
            // measured without starting from the root.
            MeasureStep(element, isRoot ? m_size : element.GetLastMeasureConstraint());
            ++measured;
            Visual* parent = element.GetVisualParent();
            // A new desired size can change the parent's as well. Queuing the invalid parent lets
            // the drain climb one level at a time, for as long as sizes keep changing.
            if (!isRoot && !(element.GetDesiredSize() == before) && parent != nullptr && !parent->IsMeasureValid())
                m_manager.GetMeasureQueue().Enqueue(*parent);
        }
        return true;
    }

    bool ArrangeElement(Visual& element)
    {
        const bool isRoot = &element == &m_root;
        if (!isRoot) {
            Visual* parent = element.GetVisualParent();
            if (parent != nullptr && !parent->IsArrangeValid() && !ArrangeElement(*parent))
                return false;
        }
        // Goes back to the measure queue; RunLayoutPass then sees that queue filled and measures
        // again in its next iteration.
        if (!element.IsMeasureValid()) {
            m_manager.GetMeasureQueue().Enqueue(element);
            return false;
        }
        if (!element.IsArrangeValid()) {
            // Without an earlier slot there is nothing to arrange the element in, so the whole
            // tree is arranged from the root, which counts as one step.
            if (isRoot || !element.HasArrangeSlot())
                ArrangeStep(m_root, RootSlot());
            else
                ArrangeStep(element, element.GetLastArrangeSlot());
            ++arranged;
        }
        return true;
    }

    // A failed element under the root goes back into its queue, so the next frame retries it.
    void MeasureStep(Visual& element, Size size)
    {
        try {
            element.Measure(size);
        } catch (...) {
            // The step may have taken the element out of the tree; then it is not queued again.
            // The exception is passed on either way.
            if (Visual::IsVisualAncestorOrSelf(&m_root, &element))
                m_manager.GetMeasureQueue().Enqueue(element);
            throw;
        }
    }

    void ArrangeStep(Visual& element, Rect slot)
    {
        try {
            Visual* parent = element.GetVisualParent();
            // Other elements are arranged through their parent, which receives their layout
            // placement along with the slot.
            if (&element == &m_root || parent == nullptr)
                element.Arrange(slot);
            else
                parent->ArrangeChildTransformed(element, slot, element.GetLayoutPlacement());
        } catch (...) {
            if (Visual::IsVisualAncestorOrSelf(&m_root, &element))
                m_manager.GetArrangeQueue().Enqueue(element);
            throw;
        }
    }

    LayoutManager& m_manager;
    Visual& m_root;
    Size m_size;
};

bool HasPendingStyleWork(const StyleApplicationQueue* styles) noexcept
{
    return styles != nullptr && styles->HasPending();
}

} // namespace

LayoutPassResult RunLayoutPass(LayoutManager& manager, Visual& root, const LayoutPassOptions& options,
                               const std::function<void(Size)>* onArranged)
{
    LayoutPassRunner runner(manager, root, options.size);
    // Queued measure work starts a pass by itself, but queued arrange work does not: it needs
    // options.arrange.
    bool measurePending = options.measure || !manager.GetMeasureQueue().IsEmpty();
    bool arrangeNeeded = options.arrange;
    for (int iteration = 0; iteration < MaxLayoutRounds; ++iteration) {
        if (!measurePending && !arrangeNeeded)
            break;
        if (measurePending && runner.RootNeedsMeasure()) {
            runner.MeasureRoot();
            arrangeNeeded = options.arrange;
        }
        if (measurePending) {
            runner.DrainMeasureQueue();
            arrangeNeeded = options.arrange;
        }
        // The callback comes after the root's arrange and before the queue is drained. It is also
        // called when the root was already up to date, and again in each further iteration that
        // arranges.
        if (arrangeNeeded) {
            if (runner.RootNeedsArrange()) {
                runner.ArrangeRoot();
                if (onArranged != nullptr && *onArranged)
                    (*onArranged)(options.size);
            } else if (options.arrange && onArranged != nullptr && *onArranged) {
                (*onArranged)(options.size);
            }
            runner.DrainArrangeQueue();
        }
        measurePending = !manager.GetMeasureQueue().IsEmpty();
        // Arrange waits while measure work is left; the next iteration measures first and then
        // sets arrangeNeeded again.
        arrangeNeeded = options.arrange && manager.GetMeasureQueue().IsEmpty() && !manager.GetArrangeQueue().IsEmpty();
    }

    LayoutPassResult result;
    result.measured = runner.measured;
    result.arranged = runner.arranged;
    // If arrange was not asked for, entries in the arrange queue do not count against completion.
    result.completed = manager.GetMeasureQueue().IsEmpty() && (!options.arrange || manager.GetArrangeQueue().IsEmpty())
        && (!options.measure || root.IsMeasureValid()) && (!options.arrange || root.IsArrangeValid());
    return result;
}

LayoutRoundsResult RunLayoutRounds(LayoutManager& manager, Visual& root, Size size, StyleApplicationQueue* styles,
                                   const LayoutOptions& options)
{
    LayoutRoundsResult result;
    bool measure = options.measure;
    bool arrange = options.arrange;
    // Captures `arrange` by reference, so once styles force an arrange, the arrange queue counts
    // as pending work too.
    const auto layoutPending = [&] { return manager.HasPendingWork(options.drainQueues || arrange); };

    for (int round = 0; round < MaxLayoutRounds; ++round) {
        const bool pending = layoutPending();
        LayoutPassOptions pass { measure, arrange, size };
        if (options.drainQueues) {
            pass.measure = measure || pending;
            pass.arrange = arrange || pending;
        }
        const LayoutPassResult passResult = RunLayoutPass(manager, root, pass);
        result.measured += passResult.measured;
        result.arranged += passResult.arranged;
        result.completed = passResult.completed;
        if (!result.completed)
            break;

        const bool stylesPending = HasPendingStyleWork(styles);
        // With stopWhenStylesIdle the rounds end as soon as no style waits, even if layout work is
        // left; otherwise both must be idle.
        if (options.stopWhenStylesIdle ? !stylesPending : !(stylesPending || layoutPending()))
            break;
        if (styles != nullptr)
            styles->Flush();
        // The flush left nothing to lay out, so stylesApplied keeps its value and no further pass
        // runs.
        if (!layoutPending() && !HasPendingStyleWork(styles))
            break;
        result.stylesApplied = true;
        if (options.forceAfterStyles) {
            measure = true;
            arrange = true;
        }
    }
    // Checked afresh because the last permitted round may end with a flush that queued new layout
    // work, which `completed` from the pass before it does not show.
    result.stable = result.completed && !layoutPending() && !HasPendingStyleWork(styles);
    return result;
}

FrameLayoutResult RunFrameLayout(FrameDirtyState& dirty, LayoutManager& manager, Visual& root, Size size,
                                 StyleApplicationQueue* styles)
{
    const FrameDirtyState::LayoutSnapshot snapshot = dirty.BeginLayout(size);
    LayoutOptions options;
    options.measure = snapshot.measure;
    options.arrange = snapshot.arrange;
    options.drainQueues = true;
    options.stopWhenStylesIdle = true;
    options.forceAfterStyles = true;
    const LayoutRoundsResult rounds = RunLayoutRounds(manager, root, size, styles, options);

    FrameLayoutResult result;
    // Applied styles force a full measure and arrange in the next round, so both count as done
    // even if the snapshot did not ask for them.
    result.measure = snapshot.measure || rounds.stylesApplied;
    result.arrange = snapshot.arrange || rounds.stylesApplied;
    result.render = snapshot.render;
    result.size = snapshot.size;
    result.measured = rounds.measured;
    result.arranged = rounds.arranged;
    result.completed = rounds.completed;
    result.stylesApplied = rounds.stylesApplied;
    result.stable = rounds.stable;
    // After an unstable or failed layout the dirty state is not cleared here, so the unfinished
    // work is not marked as done.
    if (rounds.stable)
        dirty.ClearIfInFrame();
    return result;
}

} // namespace Tovalin
