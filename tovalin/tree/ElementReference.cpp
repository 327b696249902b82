/*
 * Captures an element's address with the evidence needed to decide later whether that address may
 * still be handed out. Resolution tests lifetime first, then the generation, then, for visuals,
 * the recorded root and parent, because the later tests read through the raw pointer.
 * AdvanceGeneration changes the element's own counter, so existing captures stop matching without
 * being tracked or visited.
 */
#include "tovalin/tree/ElementReference.h"

#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

namespace {

// When neither control block orders before the other, both pointers share one or both are empty.
// This still works after expiry, when lock() would give null for both.
bool SameControlBlock(const std::weak_ptr<void>& left, const std::weak_ptr<void>& right) noexcept
{
    return !left.owner_before(right) && !right.owner_before(left);
}

} // namespace

ElementReference::ElementReference(LogicalObject* element)
{
    if (element == nullptr)
        return;
    m_element = element;
    m_lifetime = element->GetWeakLifetime();
    m_owner = element->weak_from_this();
    // False for an element no shared_ptr holds, so ResolveIfAlive does not mistake a never-owned
    // element for one whose last owner has gone.
    m_ownedAtCapture = !m_owner.expired();
    m_generation = static_cast<std::int32_t>(element->m_rootGeneration);
    // A top level is the root itself; only the elements placed in it can move.
    auto* visual = dynamic_cast<Visual*>(element);
    if (visual == nullptr || dynamic_cast<IVisualRoot*>(element) != nullptr)
        return;
    m_tracksPlacement = true;
    m_visualRoot = visual->GetVisualRoot();
    m_visualParent = visual->GetVisualParent();
}

LogicalObject* ElementReference::ResolveIfAlive() const noexcept
{
    if (m_element == nullptr || m_lifetime.expired())
        return nullptr;
    if (m_ownedAtCapture && m_owner.expired())
        return nullptr;
    return m_element;
}

LogicalObject* ElementReference::Resolve() const noexcept
{
    if (ResolveIfAlive() == nullptr)
        return nullptr;
    if (static_cast<std::int32_t>(m_element->m_rootGeneration) != m_generation)
        return nullptr;
    if (!m_tracksPlacement)
        return m_element;
    return IsStillPlaced() ? m_element : nullptr;
}

bool ElementReference::IsStillPlaced() const noexcept
{
    auto* visual = dynamic_cast<Visual*>(m_element);
    if (visual == nullptr)
        return false;
    try {
        return visual->GetVisualRoot() == m_visualRoot && visual->GetVisualParent() == m_visualParent;
    } catch (...) {
        // Asked off the owner thread: the place cannot be confirmed.
        return false;
    }
}

void ElementReference::Reset() noexcept
{
    *this = ElementReference();
}

void ElementReference::AdvanceGeneration(LogicalObject& element) noexcept
{
    element.m_rootGeneration = NextGeneration(element.m_rootGeneration);
}

bool operator==(const ElementReference& left, const ElementReference& right) noexcept
{
    // The lifetime is compared besides the address, since a new element may reuse the address of a
    // dead one.
    if (left.m_element != right.m_element || !SameControlBlock(left.m_lifetime, right.m_lifetime))
        return false;
    if (left.m_generation != right.m_generation || left.m_tracksPlacement != right.m_tracksPlacement)
        return false;
    if (!left.m_tracksPlacement)
        return true;
    return left.m_visualRoot == right.m_visualRoot && left.m_visualParent == right.m_visualParent;
}

} // namespace Tovalin
