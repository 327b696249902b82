/*
 * Moves whole subtrees onto or off a root through one shared list. Prepare, called once per
 * subtree, validates and fills the list in the scratch; Apply, the callbacks and Finalise then
 * walk it, so leaving and joining subtrees can share one change. The tree checks throw during
 * Prepare, before any element is altered, which lets Apply be noexcept. The destructor settles the
 * states if Apply ran but RunCallbacks did not finish.
 */
#include "tovalin/tree/LogicalTreeChange.h"

#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/LogicalObject.h"

#include <stdexcept>

namespace Tovalin {

namespace {

void VerifyNodeMayChange(const LogicalObject& node)
{
    VerifyOwnerThread(node);
    node.VerifyTreeMutationAllowed();
}

} // namespace

LogicalTreeChange::~LogicalTreeChange()
{
    if (m_applied)
        Finalise();
    // Released last, because Finalise still reads the list.
    m_scratch.Release();
}

void LogicalTreeChange::Prepare(LogicalObject& element, IRoot* newRoot)
{
    VerifyNodeMayChange(element);
    IRoot* formerRoot = element.m_logicalRoot;
    // Nothing to move, as with a null root for a detached element; the scratch stays untouched and
    // this call adds no entries.
    if (newRoot == formerRoot)
        return;
    const bool attach = newRoot != nullptr;
    IRoot* previousTarget = m_targetRoot;
    IRoot* previousSource = m_sourceRoot;
    const DispatcherHandle* previousDispatcher = m_targetDispatcher;
    RecordRoots(element, newRoot);
    m_scratch.Acquire();
    // Marks where earlier subtrees end: with 5 elements listed, a failure after 3 more shrinks the
    // list back to 5.
    const std::size_t listed = m_scratch->elements.size();
    const std::size_t kept = m_scratch->keepAlive.size();
    try {
        ListSubtree(element, attach, formerRoot);
    } catch (...) {
        // A refused subtree leaves the change as it was before this call.
        m_scratch->elements.resize(listed);
        m_scratch->keepAlive.resize(kept);
        m_scratch->work.clear();
        m_targetRoot = previousTarget;
        m_sourceRoot = previousSource;
        m_targetDispatcher = previousDispatcher;
        throw;
    }
}

void LogicalTreeChange::RecordRoots(LogicalObject& element, IRoot* newRoot)
{
    if (newRoot != nullptr) {
        // Prepare leaves m_logicalRoot alone, so listing the same element for detachment in this
        // change is not enough; a detachment must have been applied first.
        if (element.m_logicalRoot != nullptr)
            throw std::logic_error("Logical subtree must be detached before attachment.");
        if (m_targetRoot != nullptr && m_targetRoot != newRoot)
            throw std::logic_error("One logical tree change cannot attach to different roots.");
        // Asked before either field is written, so a throw here leaves both unchanged.
        const DispatcherHandle* dispatcher = newRoot->GetDispatcher();
        m_targetRoot = newRoot;
        m_targetDispatcher = dispatcher;
        return;
    }
    if (m_sourceRoot != nullptr && m_sourceRoot != element.m_logicalRoot)
        throw std::logic_error("One logical tree change cannot detach from different roots.");
    // Kept for the detach callbacks, since Apply nulls the element's own root before they run.
    m_sourceRoot = element.m_logicalRoot;
}

void LogicalTreeChange::Scratch::Clear() noexcept
{
    Internal::ClearKeepingSmallCapacity(elements);
    Internal::ClearKeepingSmallCapacity(work);
    Internal::ClearKeepingSmallCapacity(keepAlive);
}

void LogicalTreeChange::ListSubtree(LogicalObject& element, bool attach, IRoot* formerRoot)
{
    const LogicalRootState expected = attach ? LogicalRootState::Detached : LogicalRootState::Attached;
    // Entries hold raw pointers; these strong references keep them valid while callbacks drop
    // elements from the tree. An element without a shared owner gives null here and has to outlive
    // the change by other means.
    m_scratch->keepAlive.push_back(element.weak_from_this().lock());
    m_scratch->work.push_back(Entry { &element, attach });
    // A stack instead of recursion, with children pushed in reverse so they pop in order. If A has
    // children B and C, and B has child D, the list becomes A, B, D, C, and detach callbacks run
    // C, D, B, A.
    while (!m_scratch->work.empty()) {
        const Entry entry = m_scratch->work.back();
        m_scratch->work.pop_back();
        LogicalObject& node = *entry.element;
        VerifyNodeMayChange(node);
        // The whole subtree must share the top element's root and be settled, so a node still
        // Attaching or Detaching in another change is refused.
        if (node.m_logicalRoot != formerRoot || node.m_rootState != expected)
            throw std::logic_error("Logical subtree root state is inconsistent during preparation.");
        m_scratch->elements.push_back(entry);
        const LogicalObject::ChildList& children = node.GetLogicalChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            // A child that names another logical parent is not part of this subtree, so it is
            // skipped along with its descendants.
            if (*child == nullptr || (*child)->m_logicalParent != &node)
                continue;
            m_scratch->keepAlive.push_back(*child);
            m_scratch->work.push_back(Entry { child->get(), attach });
        }
    }
}

void LogicalTreeChange::Apply() noexcept
{
    if (!m_scratch.IsHeld())
        return;
    // All entries switch here, so the first callback already finds every listed element moved.
    for (const Entry& entry : m_scratch->elements) {
        LogicalObject& element = *entry.element;
        element.m_logicalRoot = entry.attach ? m_targetRoot : nullptr;
        element.m_rootState = entry.attach ? LogicalRootState::Attaching : LogicalRootState::Detaching;
        element.SetExpressionTargetRoot(entry.attach ? m_targetDispatcher : nullptr);
        // Leaving the root, with callbacks or without, ends every reference taken in it.
        if (!entry.attach)
            ElementReference::AdvanceGeneration(element);
    }
    m_applied = true;
}

void LogicalTreeChange::RunCallbacks(std::exception_ptr& firstException)
{
    if (!m_applied)
        return;
    RunDetachCallbacks(firstException);
    RunAttachCallbacks(firstException);
    Finalise();
}

void LogicalTreeChange::RunDetachCallbacks(std::exception_ptr& firstException)
{
    const auto& elements = m_scratch->elements;
    for (auto entry = elements.rbegin(); entry != elements.rend(); ++entry) {
        if (entry->attach)
            continue;
        LogicalObject& element = *entry->element;
        try {
            element.OnDetachedFromLogicalTree(LogicalTreeAttachmentArgs { m_sourceRoot, element.m_logicalParent });
        } catch (...) {
            // The elements have already lost their root, so a throwing callback does not keep the
            // remaining ones from being told.
            Internal::KeepFirstException(firstException);
        }
    }
}

void LogicalTreeChange::RunAttachCallbacks(std::exception_ptr& firstException)
{
    for (const Entry& entry : m_scratch->elements) {
        // Tested before each element, so a failure from the detach callbacks stops the first
        // attach callback too. Skipped elements still become Attached in Finalise.
        if (firstException)
            return;
        LogicalObject& element = *entry.element;
        // An element detached silently by an earlier callback (its root or an
        // ancestor destroyed, say) has left the root already.
        if (!entry.attach || element.m_rootState != LogicalRootState::Attaching)
            continue;
        try {
            element.OnAttachedToLogicalTree(LogicalTreeAttachmentArgs { m_targetRoot, element.m_logicalParent });
        } catch (...) {
            firstException = std::current_exception();
        }
    }
}

void LogicalTreeChange::Finalise() noexcept
{
    // Only elements still in transition: one detached silently meanwhile stays
    // Detached without a root.
    for (const Entry& entry : m_scratch->elements) {
        LogicalObject& element = *entry.element;
        if (element.m_rootState == LogicalRootState::Attaching)
            element.m_rootState = LogicalRootState::Attached;
        else if (element.m_rootState == LogicalRootState::Detaching)
            element.m_rootState = LogicalRootState::Detached;
    }
    // Keeps the destructor from finalising again and makes a repeated RunCallbacks return at once.
    m_applied = false;
}


} // namespace Tovalin
