/*
 * Describes a property whose value comes from calling a getter on the owner object at each read.
 * Register builds the descriptor and passes it to the PropertyRegistry, whose pointer it returns.
 * GetDirectValue checks the object's type and boxes the getter's result; CheckStoredType unpacks
 * such a box again as T.
 */
#pragma once

#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/PropertyRegistry.h"
#include "tovalin/properties/RuntimeTypeMemo.h"

#include <functional>
#include <memory>

namespace Tovalin {

namespace Detail {

[[noreturn]] void ThrowDirectPropertyRequiresGetter();
[[noreturn]] void ThrowDirectPropertyWrongObject();
[[noreturn]] void ThrowDirectPropertyValueTypeMismatch();
[[noreturn]] void ThrowDirectPropertyGetterWrongType();

} // namespace Detail

// A read-only property whose value the owner object computes through a getter;
// the value engine never stores it.
template <class Owner, class T>
class DirectProperty final : public PropertyBase {
public:
    using Getter = std::function<T(const Owner&)>;

    static const DirectProperty* Register(const char* simpleName, Getter getter)
    {
        std::string qualifiedName = MakeQualifiedName<Owner>(simpleName);
        if (!getter)
            Detail::ThrowDirectPropertyRequiresGetter();
        // The private constructor is out of reach for std::make_unique; the unique_ptr owns the
        // descriptor until the registry takes it.
        std::unique_ptr<DirectProperty> descriptor(new DirectProperty(simpleName, std::move(qualifiedName), std::move(getter)));
        return static_cast<const DirectProperty*>(PropertyRegistry::Instance().Register(std::move(descriptor)));
    }

    bool IsApplicableTo(const PropertyObject& object) const override
    {
        const std::type_info& type = Detail::DynamicTypeOf(object);
        // The answer depends on the runtime type alone, so the instance test runs once per type.
        // Find returns a pointer so that a remembered false differs from a type not seen yet.
        if (const bool* known = m_applicability.Find(type))
            return *known;
        return m_applicability.Add(type, Detail::IsInstanceOf<Owner>(object));
    }
    bool IsDirect() const override { return true; }
    bool IsReadOnly() const override { return true; }
    const std::type_info& OwnerType() const override { return typeid(Owner); }
    const std::type_info& HostType() const override { return typeid(Owner); }

    ValueBox GetDirectValue(const PropertyObject& object) const override
    {
        const Owner* owner = dynamic_cast<const Owner*>(&object);
        if (owner == nullptr)
            Detail::ThrowDirectPropertyWrongObject();
        return ValueBox::Box(m_getter(*owner));
    }

    ValueBox GetDefaultValue() const override { return ValueBox::BoxCopy(m_defaultValue); }
    bool AreEqual(const ValueBox& a, const ValueBox& b) const override { return Detail::BoxesHoldEqualValues<T>(a, b); }

    ValueBox UnboxExpressionResult(const std::any& value) const override
    {
        // The held type must be exactly T: with T = double, an any that holds the int 3 is
        // rejected, not converted.
        const T* typed = std::any_cast<T>(&value);
        if (typed == nullptr)
            Detail::ThrowDirectPropertyValueTypeMismatch();
        return ValueBox::BoxCopy(*typed);
    }

    std::any CheckStoredType(const ValueBox& value) const override
    {
        const T* typed = value.TryUnbox<T>();
        if (typed == nullptr)
            Detail::ThrowDirectPropertyGetterWrongType();
        return std::any(*typed);
    }

    const T& DefaultValue() const noexcept { return m_defaultValue; }

private:
    DirectProperty(std::string simpleName, std::string qualifiedName, Getter getter)
        : PropertyBase(std::move(simpleName), std::move(qualifiedName), typeid(T), PropertyFlags {}, DependencyList {})
        , m_getter(std::move(getter))
    {
    }

    // Value-initialized, so an int property defaults to 0, and T needs a default constructor.
    T m_defaultValue {};
    Getter m_getter;
    // Whether objects of a runtime type are Owners: layout publishes direct
    // properties of every element on every pass.
    Detail::RuntimeTypeMemo<bool> m_applicability;
};

} // namespace Tovalin
