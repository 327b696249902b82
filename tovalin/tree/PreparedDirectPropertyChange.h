#pragma once

#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/PropertyObject.h"

namespace Tovalin {

namespace Detail {

[[noreturn]] void ThrowDirectPropertyChangeAlreadyPublished();

} // namespace Detail

// A getter-backed property change prepared before the field behind it
// changes: preparing checks that the property is a direct property of T on
// the object, and Publish raises the change once, only when the value moved.
template <class T>
class PreparedDirectPropertyChange {
public:
    PreparedDirectPropertyChange(PropertyObject& object, const PropertyBase& property)
        : m_object(&object)
        , m_property(&property)
    {
        object.ValidateDirectPropertyChange(property, typeid(T));
    }

    PreparedDirectPropertyChange(const PreparedDirectPropertyChange&) = delete;
    PreparedDirectPropertyChange& operator=(const PreparedDirectPropertyChange&) = delete;

    // Components compare exactly. Exceptions of the change handlers reach the caller.
    void Publish(const T& oldValue, const T& newValue)
    {
        if (m_object == nullptr)
            Detail::ThrowDirectPropertyChangeAlreadyPublished();
        PropertyObject* object = m_object;
        m_object = nullptr;
        if (oldValue == newValue)
            return;
        // Snapshots the handlers borrow: a caller's reference may name a field they change.
        const T before = oldValue;
        const T after = newValue;
        object->RaiseDirectPropertyChanged(*m_property, ValueBox::Borrow(before), ValueBox::Borrow(after));
    }

private:
    PropertyObject* m_object;
    const PropertyBase* m_property;
};

} // namespace Tovalin
