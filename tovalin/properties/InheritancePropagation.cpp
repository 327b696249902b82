/*
 * Carries a change of an inherited value down the tree without recursion. A publication opens a
 * walk on its own stack frame, links it to the walk that was current on the thread, queues the
 * object's children and drains the queue; re-evaluating a child either leads to another
 * publication, which finds the current walk and queues the next level, or queues that level
 * directly. What travels with each queued object is the old inherited value, since the new one can
 * be read from the tree. Reparenting enters separately, comparing the old and new ancestor chains
 * property by property.
 */
#include "tovalin/properties/InheritancePropagation.h"

#include "tovalin/properties/EffectiveValueTransaction.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/HashPointer.h"

#include <algorithm>
#include <exception>

namespace Tovalin {

namespace {

using PropertyList = Internal::InlineVector<const PropertyBase*, 8>;

} // namespace

// ---- Visited set ----

bool InheritancePropagation::VisitedSet::Contains(const void* object) const noexcept
{
    if (m_table.empty())
        return std::find(m_flat.begin(), m_flat.end(), object) != m_flat.end();
    return m_table[FindSlot(object)] == object;
}

// The first 16 distinct objects stay in the flat array; the 17th moves them all into the table.
// Null marks an empty slot there, so a null pointer must not be inserted.
bool InheritancePropagation::VisitedSet::Insert(const void* object)
{
    if (Contains(object))
        return false;
    if (m_table.empty() && m_flat.size() < FlatCapacity) {
        m_flat.push_back(object);
        return true;
    }
    if (m_table.empty())
        MoveToTable();
    InsertIntoTable(object);
    return true;
}

void InheritancePropagation::VisitedSet::MoveToTable()
{
    m_table.assign(InitialTableSize, nullptr);
    for (const void* object : m_flat)
        InsertIntoTable(object);
    m_flat.clear();
}

// With 32 slots the 24th object still fits (96 > 96 is false) and the 25th doubles the table to
// 64.
void InheritancePropagation::VisitedSet::InsertIntoTable(const void* object)
{
    // At most three quarters full, so a probe always ends at an empty slot.
    if ((m_tableCount + 1) * 4 > m_table.size() * 3) {
        std::vector<const void*> previous(m_table.size() * 2, nullptr);
        previous.swap(m_table);
        // The nested inserts count every kept object again. They cannot trigger another growth,
        // because the doubled table starts less than half full.
        m_tableCount = 0;
        for (const void* kept : previous) {
            if (kept != nullptr)
                InsertIntoTable(kept);
        }
    }
    m_table[FindSlot(object)] = object;
    ++m_tableCount;
}

// Returns the slot holding the object, or the empty slot where it belongs. The mask works as a
// modulo only while the table size is a power of two, which starting at 32 and doubling preserves.
std::size_t InheritancePropagation::VisitedSet::FindSlot(const void* object) const noexcept
{
    const std::size_t mask = m_table.size() - 1;
    std::size_t slot = static_cast<std::size_t>(HashPointer(object)) & mask;
    while (m_table[slot] != nullptr && m_table[slot] != object)
        slot = (slot + 1) & mask;
    return slot;
}

// ---- Walk ----

InheritancePropagation::InheritancePropagation(const PropertyBase& property, InheritancePropagation* previous) noexcept
    : m_property(property)
    , m_previous(previous)
{
}

// Looks at the innermost walk only. If a walk of another property is nested in between, a change
// of this property starts a fresh walk with its own visited set.
InheritancePropagation* InheritancePropagation::CurrentWalkFor(const PropertyBase& property) noexcept
{
    InheritancePropagation* walk = Internal::CurrentEngineThreadState().currentPropagation;
    return walk != nullptr && &walk->m_property == &property ? walk : nullptr;
}

void InheritancePropagation::PropagateInheritedChange(
    PropertyObject& object, const PropertyBase& property, const ValueBox& value, ValueKind kind)
{
    // A descendant's own publication inside the walk only queues its children.
    if (InheritancePropagation* walk = CurrentWalkFor(property)) {
        walk->VisitChildren(object, value, kind);
        return;
    }
    InheritancePropagation*& current = Internal::CurrentEngineThreadState().currentPropagation;
    InheritancePropagation walk(property, current);
    current = &walk;
    // Nothing below escapes before the previous walk is current again.
    std::exception_ptr failure;
    try {
        walk.VisitChildren(object, value, kind);
    } catch (...) {
        failure = std::current_exception();
    }
    // Drains even when queuing failed partway, so children already on the stack still get
    // re-evaluated; the earlier exception is the one kept.
    try {
        walk.Drain();
    } catch (...) {
        Internal::KeepFirstException(failure);
    }
    // The walk is a local object, so leaving the thread state pointing at it would dangle after
    // return.
    current = walk.m_previous;
    if (failure)
        std::rethrow_exception(failure);
}

// Queuing does not mark a child as visited; Drain does. A child queued twice is therefore handled
// once, with the entry popped first, and a child already handled is not queued again.
void InheritancePropagation::VisitChildren(PropertyObject& object, const ValueBox& value, ValueKind kind)
{
    auto visit = [&](PropertyObject& child) {
        if (m_visited.Contains(&child))
            return;
        // A child's own value shields its subtree.
        if (m_property.IsApplicableTo(child) && HasShieldingValue(child, m_property))
            return;
        m_stack.push_back({ child.EnsureExpressionTargetState(), value, kind });
    };
    object.VisitInheritanceChildren(visit);
}

// Animation and inherited entries do not count: an animation covers the inherited value without
// replacing it, so the subtree must still be walked.
bool InheritancePropagation::HasShieldingValue(const PropertyObject& child, const PropertyBase& property)
{
    const PropertyStore::Slot* slot = PropertyStore::FindSlot(child.m_store, property);
    if (slot == nullptr)
        return false;
    for (const PropertyStore::Entry& entry : slot->GetEntries()) {
        if (entry.IsCandidate() && entry.Source != ValueSource::Animation && entry.Source != ValueSource::Inherited)
            return true;
    }
    return false;
}

void InheritancePropagation::Drain()
{
    while (!m_stack.empty()) {
        // Moved out before any handler runs, because re-evaluation may push onto the same stack.
        PendingItem item = std::move(m_stack.back());
        m_stack.pop_back();
        // A descendant destroyed while the walk runs is skipped; one that its
        // own handlers release stays alive until the walk has left it.
        PropertyObject* target = item.target->GetTarget();
        if (target == nullptr || !m_visited.Insert(target))
            continue;
        const Internal::ObjectInUseScope inUse(*target);
        ReevaluateInheritedValue(*target, m_property, item.value, item.kind);
    }
}

void InheritancePropagation::ReevaluateInheritedValue(
    PropertyObject& child, const PropertyBase& property, const ValueBox& value, ValueKind kind)
{
    InheritancePropagation* walk = CurrentWalkFor(property);
    // An object the property does not apply to is transparent: its children receive the same old
    // value and kind. One that applies but does not inherit ends the branch.
    if (!property.IsApplicableTo(child)) {
        if (walk != nullptr)
            walk->VisitChildren(child, value, kind);
        return;
    }
    if (!property.GetOwnerFlags(child).Inherits)
        return;

    // Rebuilds what the child had before the change. If the parent showed a default, the child's
    // own default is used, which may differ from the parent's.
    const bool parentShowedDefault = kind == ValueKind::Default;
    EffectiveValue old;
    old.source = parentShowedDefault ? ValueSource::Default : ValueSource::Inherited;
    old.kind = parentShowedDefault ? ValueKind::Default : ValueKind::Inherited;
    old.uncoercedValue = parentShowedDefault ? property.GetDefaultValueFor(child) : value;
    if (const ValueBox* current = PropertyStore::FindValue(child.m_store, property, 0, old.source, old.kind)) {
        old.uncoercedValue = *current;
        old.overridden = true;
    }
    old.value = property.CoerceForOwner(child, old.uncoercedValue);

    // A child whose shown value comes from an entry of its own (an animation)
    // keeps showing it; only the value beneath changes.
    EffectiveValueChangeRecord record { &property, ValueSource::Inherited, { old, old }, std::nullopt };
    // Must be read before the current value is cleared below, or the record would lose what was
    // shown.
    if (!PropertyStore::GetEffectiveEntry(child.m_store, property).IsEmpty())
        record.before.current = child.GetValue(property);

    PropertyStore::ClearCurrentValue(child.m_store, property);
    const bool changed = EffectiveValueTransaction::NotifyEffectiveValueChange(child, record);
    // An unchanged child publishes nothing, so its children are queued here. If the old value 10
    // and the new value 20 both coerce to 5 on this child, its children are still visited, with 10
    // as their old value.
    if (!changed && walk != nullptr)
        walk->VisitChildren(child, old.uncoercedValue, old.kind);
}

// Expects the new parent to be in place already, as the second chain is read from the object
// itself. Both chains matter: a property set only on the old one must fall back, and one set only
// on the new one must take effect.
void InheritancePropagation::ReevaluateInheritedValues(PropertyObject& object, PropertyObject* oldParent)
{
    const Internal::ObjectInUseScope inUse(object);
    PropertyList properties;
    auto collectFromChain = [&](const PropertyObject* first) {
        for (const PropertyObject* ancestor = first; ancestor != nullptr; ancestor = ancestor->GetInheritanceParent()) {
            if (!ancestor->m_store)
                continue;
            for (const PropertyStore::Slot& slot : ancestor->m_store->Slots()) {
                const PropertyBase* property = slot.Property;
                if (std::find(properties.begin(), properties.end(), property) != properties.end())
                    continue;
                if (property->IsInheritable() && PropertyStore::HasAnyValue(ancestor->m_store, *property))
                    properties.push_back(property);
            }
        }
    };
    collectFromChain(oldParent);
    collectFromChain(object.GetInheritanceParent());

    std::exception_ptr failure;
    for (const PropertyBase* property : properties) {
        // Each property is guarded separately, so one failing handler does not leave the remaining
        // properties stale; the first failure is rethrown after the loop.
        try {
            if (!property->IsApplicableTo(object) || !property->GetOwnerFlags(object).Inherits)
                continue;
            object.EnsurePropertyApplicable(*property);
            if (PropertyStore::HasAnyValue(object.m_store, *property))
                continue;
            ValueBox old;
            const bool found = object.FindInheritedValue(*property, oldParent, old);
            ReevaluateInheritedValue(object, *property, old, found ? ValueKind::Inherited : ValueKind::Default);
        } catch (...) {
            Internal::KeepFirstException(failure);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void PropertyObject::ReevaluateInheritedValues(PropertyObject* oldParent)
{
    InheritancePropagation::ReevaluateInheritedValues(*this, oldParent);
}

} // namespace Tovalin
