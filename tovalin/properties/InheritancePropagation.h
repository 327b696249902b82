#pragma once

#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/runtime/InlineVector.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Tovalin {

class PropertyBase;

// Pushes a change of an inheritable property down the inheritance tree: each
// descendant without its own value is re-evaluated once and notified when its
// effective value changed. The walk is iterative (an explicit stack) and
// depth-first; walks of other properties may nest inside a handler.
class InheritancePropagation {
public:
    // The last step of a publication for an inheritable property. The value
    // and kind are what the object's children saw as their inherited value
    // before the change.
    static void PropagateInheritedChange(
        PropertyObject& object, const PropertyBase& property, const ValueBox& value, ValueKind kind);
    // After the object's inheritance parent changed.
    static void ReevaluateInheritedValues(PropertyObject& object, PropertyObject* oldParent);

    InheritancePropagation(const InheritancePropagation&) = delete;
    InheritancePropagation& operator=(const InheritancePropagation&) = delete;

private:
    // Membership of object pointers within one walk: a flat array for the
    // first objects, then an open-addressing table.
    class VisitedSet {
    public:
        bool Contains(const void* object) const noexcept;
        // True when the object was not in the set yet.
        bool Insert(const void* object);

    private:
        static constexpr std::size_t FlatCapacity = 16;
        static constexpr std::size_t InitialTableSize = 32;

        void MoveToTable();
        void InsertIntoTable(const void* object);
        std::size_t FindSlot(const void* object) const noexcept;

        Internal::InlineVector<const void*, FlatCapacity> m_flat;
        std::vector<const void*> m_table;
        std::size_t m_tableCount = 0;
    };

    struct PendingItem {
        std::shared_ptr<PropertyObject::ExpressionTargetState> target;
        ValueBox value;
        ValueKind kind = ValueKind::Default;
    };

    InheritancePropagation(const PropertyBase& property, InheritancePropagation* previous) noexcept;

    static InheritancePropagation* CurrentWalkFor(const PropertyBase& property) noexcept;
    static bool HasShieldingValue(const PropertyObject& child, const PropertyBase& property);
    static void ReevaluateInheritedValue(
        PropertyObject& child, const PropertyBase& property, const ValueBox& value, ValueKind kind);
    void VisitChildren(PropertyObject& object, const ValueBox& value, ValueKind kind);
    void Drain();

    const PropertyBase& m_property;
    InheritancePropagation* m_previous;
    Internal::InlineVector<PendingItem, 8> m_stack;
    VisitedSet m_visited;
};

} // namespace Tovalin
