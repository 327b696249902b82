#pragma once

#include "tovalin/properties/CompilerTypeName.h"
#include "tovalin/properties/PropertyFlags.h"
#include "tovalin/properties/PropertyId.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/runtime/InlineVector.h"

#include <any>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>

namespace Tovalin {

class PropertyObject;

// Describes one property that UI objects can carry. Descriptors are created
// once, owned by the registry and never destroyed; after registration only the
// id, the coercion dependents and a styled property's owner metadata change.
class PropertyBase {
public:
    using DependencyList = Internal::InlineVector<const PropertyBase*, 0>;

    // "When this property changes, coerce Dependent again", for objects whose
    // owner registration is OwnerKey (null: every object the property applies to).
    struct CoercionDependent {
        const PropertyBase* Dependent;
        const void* OwnerKey;
        CoercionDependent* Next;
    };

    struct CoercionDependencyGroup {
        const DependencyList* dependencies;
        const void* ownerKey;
    };

    PropertyBase(const PropertyBase&) = delete;
    PropertyBase& operator=(const PropertyBase&) = delete;
    virtual ~PropertyBase();

    virtual PropertyFlags GetOwnerFlags(const PropertyObject& object) const;
    virtual bool IsApplicableTo(const PropertyObject& object) const = 0;
    // GetOwnerFlags where the property applies to the object, else nothing.
    virtual std::optional<PropertyFlags> FindApplicableOwnerFlags(const PropertyObject& object) const;
    virtual bool IsAttached() const;
    virtual bool IsDirect() const;
    virtual bool IsReadOnly() const;
    virtual const std::type_info& OwnerType() const = 0;
    virtual const std::type_info& HostType() const = 0;
    virtual bool IsInheritable() const;
    // True when every object the property applies to inherits it, so that an
    // inherited-value walk may pass an object holding no value for it without
    // asking its owner flags. False where that is not known.
    virtual bool InheritsWhereverApplicable() const;
    virtual ValueBox GetDirectValue(const PropertyObject& object) const;
    virtual ValueBox GetDefaultValue() const = 0;
    virtual ValueBox GetDefaultValueFor(const PropertyObject& object) const;
    virtual bool AreEqual(const ValueBox& a, const ValueBox& b) const = 0;
    virtual ValueBox Coerce(const PropertyObject& object, const ValueBox& value) const;
    virtual ValueBox CoerceForOwner(const PropertyObject& object, const ValueBox& value) const;
    // True when reading the property on the object runs a coercion callback.
    virtual bool HasCoercerFor(const PropertyObject& object) const;
    virtual ValueBox NormalizeValue(const PropertyObject& object, const ValueBox& value) const;
    virtual bool IsValidValue(const ValueBox& value) const;
    virtual bool IsValidValueFor(const PropertyObject& object, const ValueBox& value) const;
    virtual ValueBox UnboxExpressionResult(const std::any& value) const = 0;
    virtual std::any CheckStoredType(const ValueBox& value) const = 0;
    virtual bool MatchesOwnerRegistration(const PropertyObject& object, const void* ownerKey) const;

    const char* SimpleName() const noexcept { return m_simpleName.c_str(); }
    const char* QualifiedName() const noexcept { return m_qualifiedName.c_str(); }
    PropertyId Id() const noexcept { return m_id; }
    const std::type_info& ValueType() const noexcept { return *m_valueType; }
    const PropertyFlags& Flags() const noexcept { return m_flags; }

    // Read without a lock: nodes are complete before they are published at the
    // front of the list and are never removed.
    bool HasCoercionDependents() const noexcept { return m_hasCoercionDependents.load(std::memory_order_acquire); }
    const CoercionDependent* CoercionDependents() const noexcept { return m_coercionDependents.load(std::memory_order_acquire); }

    // Links each group's sources to this property, all or nothing.
    static void RegisterCoercionDependencies(const PropertyBase& property, std::span<const CoercionDependencyGroup> groups);

    // The owner's namespace-qualified type name, a dot and the simple name.
    template <class Owner>
    static std::string MakeQualifiedName(const char* simpleName);

protected:
    PropertyBase(std::string simpleName, std::string qualifiedName, const std::type_info& valueType, PropertyFlags flags,
        DependencyList&& coercionDependencies);

private:
    friend class PropertyRegistry;

    void AssignId(PropertyId id);
    void FinishRegistration();

    std::string m_simpleName;
    std::string m_qualifiedName;
    PropertyId m_id = 0;
    const std::type_info* m_valueType;
    PropertyFlags m_flags;
    DependencyList m_coercionDependencies;
    mutable std::atomic<CoercionDependent*> m_coercionDependents { nullptr };
    mutable std::atomic<bool> m_hasCoercionDependents { false };
};

namespace Detail {

std::string JoinQualifiedName(std::string_view ownerTypeName, const char* simpleName);

[[noreturn]] void ThrowPropertyValueTypeMismatch();
[[noreturn]] void ThrowStoredPropertyValueTypeMismatch();
[[noreturn]] void ThrowCoercionCycle();

// Marks one property's coercion on one object as running on this thread for
// the guard's life. Coercion callbacks that read each other's property would
// otherwise recurse until the stack overflows: a second entry throws instead.
class CoercionReentryGuard {
public:
    CoercionReentryGuard(const PropertyObject& object, const PropertyBase& property);
    CoercionReentryGuard(const CoercionReentryGuard&) = delete;
    CoercionReentryGuard& operator=(const CoercionReentryGuard&) = delete;
    ~CoercionReentryGuard();

private:
    const PropertyObject* m_object;
    const PropertyBase* m_property;
    CoercionReentryGuard* m_outer;
};

// Equality as the descriptors see it: two empty boxes are equal; otherwise both
// must hold T and compare equal with T's equality.
template <class T>
bool BoxesHoldEqualValues(const ValueBox& a, const ValueBox& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    const T* first = a.TryUnbox<T>();
    const T* second = b.TryUnbox<T>();
    if (first == nullptr || second == nullptr)
        return false;
    return ValueBoxEquals(*first, *second);
}

// The object's test is a template so that it is only compiled where the
// object's class is complete.
template <class Owner, class Object>
bool IsInstanceOf(const Object& object) noexcept
{
    return dynamic_cast<const Owner*>(&object) != nullptr;
}

template <class Object>
const std::type_info& DynamicTypeOf(const Object& object) noexcept
{
    return typeid(object);
}

} // namespace Detail

template <class Owner>
std::string PropertyBase::MakeQualifiedName(const char* simpleName)
{
    return Detail::JoinQualifiedName(Detail::CompilerTypeName<Owner>(), simpleName);
}

} // namespace Tovalin
