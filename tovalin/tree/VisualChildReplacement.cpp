/*
 * Swaps the single child of a visual, in the logical and visual trees at once, in separate steps.
 * Construction does the checks, builds both new child lists and reserves the visuals involved.
 * Apply then installs those lists and links without calling the parent-change handlers, and
 * Complete runs the handlers and rethrows the first failure. Cancel gives up a replacement that
 * has not been applied, and the destructor releases whatever reservations are still held. The
 * flags m_prepared and m_applied enforce this order: a step called at the wrong time returns
 * without effect.
 */
#include "tovalin/tree/VisualChildReplacement.h"

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/CollectFirstException.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// The qualified call runs the base class's guard, which the plain call on a Visual would not
// select, so both trees are checked.
void VerifyBothGuards(const Visual& visual)
{
    visual.LogicalObject::VerifyTreeMutationAllowed();
    visual.VerifyTreeMutationAllowed();
}

} // namespace

std::unique_ptr<Visual::ChildReplacement> Visual::PrepareChildReplacement(std::shared_ptr<Visual> oldChild,
    std::shared_ptr<Visual> newChild)
{
    return std::make_unique<ChildReplacement>(*this, std::move(oldChild), std::move(newChild));
}

Visual::ChildReplacement::ChildReplacement(Visual& owner, std::shared_ptr<Visual> oldChild,
    std::shared_ptr<Visual> newChild)
    : m_owner(&owner)
    , m_ownerReference(owner.GetSharedSelf())
    , m_oldChild(std::move(oldChild))
    , m_newChild(std::move(newChild))
{
    VerifyOwnerThread(owner);
    VerifyBothGuards(owner);
    // Two null children also compare equal and are refused, so at least one child exists from here
    // on.
    if (m_oldChild == m_newChild)
        throw std::logic_error("A prepared child replacement must change the child.");
    VerifyOwnerHoldsOnlyOldChild();
    if (m_oldChild)
        PrepareOldChild();
    m_preparedLogicalChildren = std::make_shared<LogicalObject::ChildList>();
    m_preparedVisualChildren = std::make_shared<VisualChildrenSnapshot::State>();
    if (m_newChild)
        PrepareNewChild();
    // Reserving comes after every check and allocation: a constructor that throws gets no
    // destructor call, so an earlier reservation would never be released.
    SetReserved(true, true);
    m_prepared = true;
}

Visual::ChildReplacement::~ChildReplacement()
{
    if (!m_prepared)
        return;
    // An applied replacement that never completed keeps its tree as applied;
    // the changes' destructors write the final states without callbacks.
    if (m_applied)
        SetReserved(false, false);
    else
        SetReserved(false, true);
}

void Visual::ChildReplacement::VerifyOwnerHoldsOnlyOldChild() const
{
    const LogicalObject::ChildList& logicalChildren = m_owner->GetLogicalChildren();
    // Going from null to A needs both lists empty; going from A to B or to null needs exactly one
    // entry in each, and that entry must be A.
    const std::size_t expected = m_oldChild ? 1 : 0;
    bool consistent = logicalChildren.size() == expected && m_owner->VisualChildCount() == expected;
    if (consistent && m_oldChild) {
        const ChildEntry& entry = (*m_owner->VisualChildList())[0];
        consistent = logicalChildren[0].get() == m_oldChild.get() && entry.child == m_oldChild
            && m_oldChild->GetLogicalParent() == m_owner && m_oldChild->m_visualParent == m_owner;
    }
    if (!consistent)
        throw std::logic_error("Property and child trees are inconsistent before replacement.");
}

void Visual::ChildReplacement::PrepareOldChild()
{
    VerifyBothGuards(*m_oldChild);
    m_logicalChange.Prepare(*m_oldChild, nullptr);
    m_visualChange.Prepare(*m_oldChild, nullptr);
}

void Visual::ChildReplacement::PrepareNewChild()
{
    Visual& child = *m_newChild;
    VerifyOwnerThread(child);
    VerifyBothGuards(child);
    m_owner->VerifyChildMakesNoParentCycle(child);
    if (child.GetLogicalParent() != nullptr || child.m_visualParent != nullptr || child.GetLogicalRoot() != nullptr
        || child.m_visualRoot != nullptr)
        throw std::invalid_argument("Replacement child must be detached before adoption.");
    StyledObject::ValidateLogicalParent(child, m_owner);
    m_logicalChange.Prepare(child, m_owner->GetLogicalRoot());
    m_visualChange.Prepare(child, m_owner->m_visualRoot);
    // The same token goes into the list entry here and into the child when Apply links it, which
    // is how an entry is matched to its child.
    m_token = m_owner->NextChildToken();
    m_preparedLogicalChildren->push_back(m_newChild);
    m_preparedVisualChildren->push_back(ChildEntry { m_newChild, m_token });
}

// The second flag only selects whether the children are touched; they receive the first flag's
// value. So (false, true) frees everyone, while (false, false) frees the owner alone.
void Visual::ChildReplacement::SetReserved(bool owner, bool children) noexcept
{
    m_owner->SetBothReserved(owner);
    if (!children)
        return;
    if (m_oldChild)
        m_oldChild->SetBothReserved(owner);
    if (m_newChild)
        m_newChild->SetBothReserved(owner);
}

void Visual::ChildReplacement::Apply()
{
    if (!m_prepared || m_applied)
        return;
    if (m_oldChild) {
        SetLogicalParentOf(*m_oldChild, nullptr);
        m_owner->UnlinkVisualChild(*m_oldChild);
    }
    // Whole lists are swapped in rather than edited, so a snapshot holding the old visual list
    // still reads it unchanged.
    m_owner->m_children = m_preparedLogicalChildren;
    ChildrenStorage& storage = m_owner->GetOrCreateChildrenStorage();
    storage.children = m_preparedVisualChildren;
    // The cached z order describes the old list and must go with it.
    storage.zOrdered.reset();
    storage.zOrderedVersion = ChildrenStorage::NoVersion;
    m_owner->AdvanceStructureVersion();
    LinkNewChild();
    m_logicalChange.Apply();
    m_visualChange.Apply();
    m_owner->InvalidateBoundsCachesUpward();
    // The children are released here, but the owner stays reserved until Complete or the
    // destructor.
    if (m_oldChild)
        m_oldChild->SetBothReserved(false);
    if (m_newChild)
        m_newChild->SetBothReserved(false);
    m_applied = true;
}

void Visual::ChildReplacement::LinkNewChild() noexcept
{
    if (!m_newChild)
        return;
    SetLogicalParentOf(*m_newChild, m_owner);
    m_owner->LinkVisualChild(*m_newChild, m_token);
}

void Visual::ChildReplacement::Cancel()
{
    if (!m_prepared || m_applied)
        return;
    SetReserved(false, true);
    m_prepared = false;
}

void Visual::ChildReplacement::Complete()
{
    if (!m_prepared || !m_applied)
        return;
    std::exception_ptr failure;
    // Each child is passed its former parent: the owner for the old child, null for the new one,
    // which was verified to have none. If the old child's handler throws, the new child's is
    // skipped, yet the later callbacks still run.
    if (m_oldChild)
        Internal::CollectFirstException(failure, [&] { m_oldChild->OnLogicalParentChanged(m_owner); });
    if (m_newChild && !failure)
        Internal::CollectFirstException(failure, [&] { m_newChild->OnLogicalParentChanged(nullptr); });
    m_logicalChange.RunCallbacks(failure);
    m_visualChange.RunCallbacks(failure);
    m_owner->SetBothReserved(false);
    // Cleared before the rethrow below, so the destructor has nothing left to release even when a
    // callback failed.
    m_prepared = false;
    m_owner->FinishChildrenChange(failure, Visual::CombinedStructureChange);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Tovalin
