/*
 * Turns a panel's children into a list of focus stops and moves through it one step at a time. A
 * direct child yields at most one stop, however many focusable controls it holds. Stepping locates
 * the current element by the panel child that contains it, so focus deep inside a child still has
 * a position.
 */
#include "tovalin/controls/NavigationCandidates.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/FocusEligibility.h"

#include <cstddef>

namespace Tovalin {

namespace {

std::shared_ptr<Control> FindFirstFocusable(Visual& visual)
{
    // A control that can take focus ends the search here, so its focusable descendants are not
    // considered.
    if (auto* control = dynamic_cast<Control*>(&visual); control != nullptr && CanFocus(*control))
        return std::static_pointer_cast<Control>(control->GetSharedSelf());
    for (const std::shared_ptr<Visual>& child : visual.GetVisualChildren()) {
        if (child == nullptr)
            continue;
        if (std::shared_ptr<Control> found = FindFirstFocusable(*child))
            return found;
    }
    return nullptr;
}

} // namespace

NavigationCandidateList CollectNavigationCandidates(const Visual& panel)
{
    NavigationCandidateList candidates;
    const Visual::VisualChildrenSnapshot children = panel.SnapshotVisualChildren();
    for (std::size_t index = 0; index < children.Size(); ++index) {
        if (!children.IsCurrent(index))
            continue;
        Visual& child = *children.At(index).child;
        // The candidate shares ownership of the element but only points at the panel child, which
        // must outlive the list's use.
        if (std::shared_ptr<Control> element = FindFirstFocusable(child))
            candidates.push_back(NavigationCandidate { std::move(element), &child });
    }
    return candidates;
}

std::shared_ptr<Control> StepThroughCandidates(const NavigationCandidateList& candidates, const Control* current,
    bool forward, bool wrap)
{
    if (candidates.empty())
        return nullptr;
    const std::size_t count = candidates.size();
    // The count marks "not found", as no valid index equals it.
    std::size_t position = count;
    if (current != nullptr) {
        for (std::size_t index = 0; index < count; ++index) {
            if (Visual::IsVisualAncestorOrSelf(candidates[index].panelChild, current)) {
                position = index;
                break;
            }
        }
    }
    if (position == count)
        return forward ? candidates.front().element : candidates.back().element;
    if (forward) {
        // With three candidates and position 2, 2 + 1 < 3 fails, so the step wraps to the first or
        // answers null.
        if (position + 1 < count)
            return candidates[position + 1].element;
        return wrap ? candidates.front().element : nullptr;
    }
    // The position is unsigned, so zero must be ruled out before subtracting.
    if (position > 0)
        return candidates[position - 1].element;
    return wrap ? candidates.back().element : nullptr;
}

} // namespace Tovalin
