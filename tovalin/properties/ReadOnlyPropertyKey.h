#pragma once

#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/StyledProperty.h"

#include <utility>

namespace Tovalin {

// The right to write a read-only styled property: whoever holds the key may
// set and clear the property's local value; everyone else may only read it.
template <class T>
class ReadOnlyPropertyKey {
public:
    explicit ReadOnlyPropertyKey(const StyledProperty<T>& property) noexcept
        : m_property(&property)
    {
    }

    const StyledProperty<T>& GetProperty() const noexcept { return *m_property; }

    void SetValue(PropertyObject& object, T value) const
    {
        object.SetValueByKey(*m_property, ValueBox::Box(std::move(value)));
    }

    void ClearValue(PropertyObject& object) const { object.ClearValueByKey(*m_property); }

private:
    const StyledProperty<T>* m_property;
};

} // namespace Tovalin
