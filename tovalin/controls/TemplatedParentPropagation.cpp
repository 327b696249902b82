#include "tovalin/controls/TemplatedControl.h"

#include "tovalin/runtime/CollectFirstException.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace Tovalin {

namespace {

using ChildSnapshot = std::shared_ptr<const LogicalObject::ChildList>;

// Callbacks run during the walk may change the tree, so one call keeps its
// own record of what it reached and holds every reached element alive.
struct PropagationWalk {
    LogicalObject* parent = nullptr;
    std::vector<LogicalObject*> stack;
    std::unordered_set<const LogicalObject*> visited;
    std::vector<LogicalObject*> visitingOrder;
    std::vector<std::shared_ptr<LogicalObject>> keepAlive;
    std::exception_ptr firstError;

    void SetTemplatedParentOf(LogicalObject& element, LogicalObject* value)
    {
        Internal::CollectFirstException(firstError, [&] { element.SetTemplatedParent(value); });
    }
};

bool Contains(const ChildSnapshot& children, const LogicalObject* element)
{
    if (children == nullptr)
        return false;
    for (const auto& child : *children) {
        if (child.get() == element)
            return true;
    }
    return false;
}

// The after-children, and when clearing also the before-children that left
// meanwhile but still belong to the same former templated parent.
std::vector<std::shared_ptr<LogicalObject>> CollectCandidates(const ChildSnapshot& before, const ChildSnapshot& after,
    const LogicalObject* oldParent, bool clearing)
{
    std::vector<std::shared_ptr<LogicalObject>> candidates;
    if (after != nullptr)
        candidates.assign(after->begin(), after->end());
    if (!clearing || before == nullptr)
        return candidates;
    for (const auto& child : *before) {
        if (child != nullptr && child->GetTemplatedParent() == oldParent && !Contains(after, child.get()))
            candidates.push_back(child);
    }
    return candidates;
}

void VisitElement(PropagationWalk& walk, LogicalObject& element)
{
    LogicalObject* const oldParent = element.GetTemplatedParent();
    const ChildSnapshot before = element.GetLogicalChildrenSnapshot();
    walk.SetTemplatedParentOf(element, walk.parent);
    const ChildSnapshot after = element.GetLogicalChildrenSnapshot();
    const bool clearing = walk.parent == nullptr;
    const auto candidates = CollectCandidates(before, after, oldParent, clearing);
    // Pushed last first, so that children are visited in order.
    for (auto child = candidates.rbegin(); child != candidates.rend(); ++child) {
        if (*child == nullptr)
            continue;
        // Clearing stops at elements of another template, such as a nested control's own.
        if (clearing && (*child)->GetTemplatedParent() != oldParent)
            continue;
        walk.stack.push_back(child->get());
        walk.keepAlive.push_back(*child);
    }
}

void SetOrClearSubtree(PropagationWalk& walk, LogicalObject& root)
{
    walk.stack.push_back(&root);
    while (!walk.stack.empty()) {
        LogicalObject* element = walk.stack.back();
        walk.stack.pop_back();
        if (!walk.visited.insert(element).second)
            continue;
        walk.visitingOrder.push_back(element);
        VisitElement(walk, *element);
    }
}

// The clean-up that follows runs callbacks that may drop reachable elements
// which the walk never reached, so they are held alive as well.
std::unordered_set<const LogicalObject*> CollectReachable(PropagationWalk& walk, LogicalObject& root)
{
    std::unordered_set<const LogicalObject*> reachable;
    std::vector<LogicalObject*> pending { &root };
    while (!pending.empty()) {
        LogicalObject* element = pending.back();
        pending.pop_back();
        if (!reachable.insert(element).second)
            continue;
        for (const auto& child : element->GetLogicalChildren()) {
            if (child == nullptr)
                continue;
            pending.push_back(child.get());
            walk.keepAlive.push_back(child);
        }
    }
    return reachable;
}

// Elements that left the subtree while keeping the parent lose it again;
// elements that joined without it are reported.
void ReconcileSubtree(PropagationWalk& walk, LogicalObject& root)
{
    const auto reachable = CollectReachable(walk, root);
    bool changed = false;
    for (LogicalObject* element : walk.visitingOrder) {
        if (reachable.count(element) != 0 || element->GetTemplatedParent() != walk.parent)
            continue;
        changed = true;
        walk.SetTemplatedParentOf(*element, nullptr);
    }
    for (const LogicalObject* element : reachable) {
        if (element->GetTemplatedParent() != walk.parent)
            changed = true;
    }
    if (changed && !walk.firstError)
        walk.firstError = std::make_exception_ptr(
            std::logic_error("ControlTemplate subtree changed outside the currently propagating branch."));
}

} // namespace

void TemplatedControl::PropagateTemplatedParent(LogicalObject& root, TemplatedControl* templatedParent)
{
    PropagationWalk walk;
    walk.parent = templatedParent;
    SetOrClearSubtree(walk, root);
    if (templatedParent != nullptr)
        ReconcileSubtree(walk, root);
    if (walk.firstError)
        std::rethrow_exception(walk.firstError);
}

} // namespace Tovalin
