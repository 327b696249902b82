/*
 * Moves visual subtrees into or out of a visual root in three steps that must run in order.
 * Prepare checks and lists the subtrees and may refuse them, Apply writes the new roots and
 * transitional states without throwing, and RunCallbacks calls the hooks, writes the final states
 * and queues styles. The steps share the node list in m_scratch, which also holds references that
 * keep the listed visuals alive. Errors from hooks are gathered in the caller's exception pointer,
 * so the states are completed before they are reported.
 */
#include "tovalin/tree/VisualTreeChange.h"

#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/TreeVersion.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace Tovalin {

// If Apply ran but the final states were not written, they are written here; otherwise visuals
// would stay Attaching or Detaching. This must come before the release, since it reads the node
// list.
VisualTreeChange::~VisualTreeChange()
{
    if (m_statesSet)
        WriteFinalStates();
    m_scratch.Release();
}

void VisualTreeChange::Prepare(Visual& top, IVisualRoot* newRoot)
{
    VerifyOwnerThread(top);
    top.VerifyTreeMutationAllowed();
    IVisualRoot* current = top.m_visualRoot;
    // Nothing to do, which includes a subtree without a root that is asked to have none.
    if (newRoot == current)
        return;
    // Kept for the rollback below, because RecordRoots may overwrite one of them.
    IVisualRoot* previousAttachRoot = m_attachRoot;
    IVisualRoot* previousDetachRoot = m_detachRoot;
    RecordRoots(top, newRoot);
    m_scratch.Acquire();
    // One change can take several subtrees, so a rollback cuts the lists back to these sizes and
    // keeps what earlier calls added.
    const std::size_t listed = m_scratch->nodes.size();
    const std::size_t kept = m_scratch->keepAlive.size();
    try {
        if (std::shared_ptr<Visual> self = top.GetSharedSelf())
            m_scratch->keepAlive.push_back(std::move(self));
        ListSubtree(top, newRoot != nullptr, current);
    } catch (...) {
        // A refused subtree leaves the change as it was before this call.
        m_scratch->nodes.resize(listed);
        m_scratch->keepAlive.resize(kept);
        m_scratch->work.clear();
        m_attachRoot = previousAttachRoot;
        m_detachRoot = previousDetachRoot;
        throw;
    }
}

// A change holds at most one root to attach to and one to detach from. A move between roots
// therefore needs the subtree detached before it is prepared for attachment. Both kinds of
// conflict throw before a member is written.
void VisualTreeChange::RecordRoots(Visual& top, IVisualRoot* newRoot)
{
    if (newRoot != nullptr) {
        if (top.m_visualRoot != nullptr)
            throw std::logic_error("Visual subtree must be detached before attachment.");
        if (m_attachRoot != nullptr && m_attachRoot != newRoot)
            throw std::logic_error("One visual tree change cannot attach to different roots.");
        m_attachRoot = newRoot;
        return;
    }
    if (m_detachRoot != nullptr && m_detachRoot != top.m_visualRoot)
        throw std::logic_error("One visual tree change cannot detach from different roots.");
    m_detachRoot = top.m_visualRoot;
}

void VisualTreeChange::Scratch::Clear() noexcept
{
    Internal::ClearKeepingSmallCapacity(keepAlive);
    Internal::ClearKeepingSmallCapacity(nodes);
    Internal::ClearKeepingSmallCapacity(work);
    Internal::ClearKeepingSmallCapacity(sorted);
}

// Lists the subtree with an explicit stack, parents before their children, so deep trees do not
// use up the call stack. The order matters: attach hooks follow it and detach hooks run against
// it.
void VisualTreeChange::ListSubtree(Visual& top, bool attaching, IVisualRoot* current)
{
    const VisualAttachState expected = attaching ? VisualAttachState::Detached : VisualAttachState::Attached;
    std::vector<Visual*>& work = m_scratch->work;
    work.clear();
    work.push_back(&top);
    while (!work.empty()) {
        Visual* node = work.back();
        work.pop_back();
        VerifyOwnerThread(*node);
        node->VerifyTreeMutationAllowed();
        // Inconsistencies must be found here, because Apply is noexcept and has no way to refuse a
        // node.
        if (node->m_visualRoot != current || node->m_attachState != expected)
            throw std::logic_error("Visual subtree root state is inconsistent during preparation.");
        m_scratch->nodes.push_back(Node { node, attaching, node == &top });
        const auto* list = node->VisualChildList();
        if (list == nullptr)
            continue;
        // Pushed from last to first, so that children A, B, C are popped and listed as A, B, C.
        for (std::size_t index = list->size(); index-- > 0;) {
            const Visual::ChildEntry& entry = (*list)[index];
            if (!entry.IsCurrentFor(node))
                continue;
            // The node list holds raw pointers; this reference keeps the child alive if a hook
            // drops it from its parent.
            m_scratch->keepAlive.push_back(entry.child);
            work.push_back(entry.child.get());
        }
    }
}

// Changes all nodes before a single hook runs, so a hook sees the whole subtree in its new root
// state. Without a prepared list it does nothing.
void VisualTreeChange::Apply() noexcept
{
    if (!m_scratch.IsHeld())
        return;
    for (const Node& node : m_scratch->nodes) {
        Visual& visual = *node.visual;
        if (node.attaching) {
            visual.m_visualRoot = m_attachRoot;
            // True only for the visual that is itself the root. For one that is not an IVisualRoot
            // the cast gives null, which differs from the attach root.
            visual.m_isRoot = dynamic_cast<IVisualRoot*>(&visual) == m_attachRoot;
            visual.m_attachState = VisualAttachState::Attaching;
        } else {
            visual.m_visualRoot = nullptr;
            visual.m_isRoot = false;
            visual.m_attachState = VisualAttachState::Detaching;
        }
    }
    FocusOrderVersion::Increment();
    m_statesSet = true;
}

void VisualTreeChange::RunCallbacks(std::exception_ptr& failure)
{
    if (!m_statesSet)
        return;
    // Set only after BeginStyleUpdateBatch has returned, so a batch that failed to open is not
    // closed later.
    bool batchOpened = false;
    if (m_detachRoot != nullptr) {
        Internal::CollectFirstException(failure, [&] {
            m_detachRoot->BeginStyleUpdateBatch();
            batchOpened = true;
        });
    }
    RunDetachHooks(failure);
    NotifyAttachedTops(failure);
    RunAttachHooks(failure);
    // Comes after the attach hooks, which rely on the Attaching state, and before the completed
    // hooks, which run when the visuals are already Detached.
    WriteFinalStates();
    RunDetachCompletedHooks(failure);
    if (batchOpened)
        Internal::CollectFirstException(failure, [&] { m_detachRoot->EndStyleUpdateBatch(); });
    // Styles are not queued once a step has failed.
    if (m_attachRoot != nullptr && !failure)
        QueueStyles(failure);
}

void VisualTreeChange::RunDetachHooks(std::exception_ptr& failure)
{
    const std::vector<Node>& nodes = m_scratch->nodes;
    // Runs backward so that children are told before their parents. The two calls for a visual are
    // guarded separately, so an error in the first does not keep the second from running.
    for (std::size_t index = nodes.size(); index-- > 0;) {
        if (nodes[index].attaching)
            continue;
        Visual& visual = *nodes[index].visual;
        Internal::CollectFirstException(failure, [&] { m_detachRoot->OnVisualDetached(visual); });
        Internal::CollectFirstException(failure, [&] {
            visual.OnDetachedFromVisualTree(VisualTreeAttachmentArgs { m_detachRoot, visual.m_visualParent });
        });
    }
}

void VisualTreeChange::NotifyAttachedTops(std::exception_ptr& failure)
{
    for (const Node& node : m_scratch->nodes) {
        // One notification per attached subtree, not one per node.
        if (node.attaching && node.isTop)
            Internal::CollectFirstException(failure, [&] { m_attachRoot->NotifyVisualInvalidated(*node.visual, VisualInvalidationKind::Render); });
    }
}

void VisualTreeChange::RunAttachHooks(std::exception_ptr& failure)
{
    for (const Node& node : m_scratch->nodes) {
        // Stops at the first error, including one left by the detach hooks, whereas the detach
        // loops run to the end. Nodes not reached still become Attached in WriteFinalStates.
        if (failure)
            return;
        Visual& visual = *node.visual;
        // A visual discarded silently by an earlier hook has left the root already.
        if (!node.attaching || visual.m_attachState != VisualAttachState::Attaching)
            continue;
        Internal::CollectFirstException(failure, [&] {
            visual.OnAttachedToVisualTree(VisualTreeAttachmentArgs { m_attachRoot, visual.m_visualParent });
        });
    }
}

void VisualTreeChange::WriteFinalStates() noexcept
{
    // Only visuals still in transition: a silent discard from a hook has
    // already reset its subtree to Detached without a root, which must stay so.
    for (const Node& node : m_scratch->nodes) {
        Visual& visual = *node.visual;
        if (visual.m_attachState == VisualAttachState::Attaching)
            visual.m_attachState = VisualAttachState::Attached;
        else if (visual.m_attachState == VisualAttachState::Detaching)
            visual.m_attachState = VisualAttachState::Detached;
    }
    // Raised again after Apply, since a hook may have worked out a focus order while the states
    // were still transitional.
    FocusOrderVersion::Increment();
    m_statesSet = false;
}

void VisualTreeChange::RunDetachCompletedHooks(std::exception_ptr& failure)
{
    const std::vector<Node>& nodes = m_scratch->nodes;
    for (std::size_t index = nodes.size(); index-- > 0;) {
        if (!nodes[index].attaching)
            Internal::CollectFirstException(failure, [&] { nodes[index].visual->OnVisualTreeDetachCompleted(); });
    }
}

// Queues each attached control whose logical ancestors within the change hold
// no control: styling that control's subtree covers the ones below it.
void VisualTreeChange::QueueStyles(std::exception_ptr& failure)
{
    std::vector<Visual*>& sorted = m_scratch->sorted;
    sorted.clear();
    for (const Node& node : m_scratch->nodes) {
        if (node.attaching)
            sorted.push_back(node.visual);
    }
    // Sorted by address for the binary search below. std::less gives a total order for unrelated
    // pointers, which the built-in < does not promise.
    std::sort(sorted.begin(), sorted.end(), std::less<Visual*>());
    const auto contains = [&sorted](Visual* visual) {
        return std::binary_search(sorted.begin(), sorted.end(), visual, std::less<Visual*>());
    };
    for (const Node& node : m_scratch->nodes) {
        Visual& visual = *node.visual;
        // The root is checked again because a hook may have removed the visual after Apply.
        if (!node.attaching || visual.m_visualRoot != m_attachRoot || !visual.QueuesStylesOnAttach())
            continue;
        bool coveredByAncestor = false;
        // Climbs the logical parents until one queues styles or lies outside this change. If panel
        // P and button B both queue styles and a plain visual T stands between them, B's climb
        // passes T and finds P, so only P is queued.
        for (LogicalObject* parent = visual.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
            auto* parentVisual = dynamic_cast<Visual*>(parent);
            if (parentVisual == nullptr || !contains(parentVisual))
                break;
            if (parentVisual->QueuesStylesOnAttach()) {
                coveredByAncestor = true;
                break;
            }
        }
        if (coveredByAncestor)
            continue;
        Internal::CollectFirstException(failure, [&] {
            m_attachRoot->QueueStyleUpdate(visual, StyleUpdateScope::Subtree, StyleUpdateReason::Scope, StyleStateChange {});
        });
    }
    sorted.clear();
}

} // namespace Tovalin
