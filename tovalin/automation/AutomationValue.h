#pragma once

#include "tovalin/automation/IToggleProvider.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace Tovalin {

// A value of an automation property as clients receive it: nothing, a flag,
// a number, a state or a text. Equal values raise no change.
class AutomationValue {
public:
    using Storage = std::variant<std::monostate, bool, std::int32_t, double, std::string>;

    AutomationValue() noexcept = default;

    static AutomationValue FromBool(bool value) { return AutomationValue(Storage(value)); }
    static AutomationValue FromInt32(std::int32_t value) { return AutomationValue(Storage(value)); }
    static AutomationValue FromDouble(double value) { return AutomationValue(Storage(value)); }
    static AutomationValue FromString(std::string value) { return AutomationValue(Storage(std::move(value))); }
    static AutomationValue FromToggleState(ToggleState state) { return FromInt32(static_cast<std::int32_t>(state)); }
    // 0 collapsed, 1 expanded, 3 a leaf node.
    static AutomationValue FromExpandCollapseState(std::int32_t state) { return FromInt32(state); }

    bool IsEmpty() const noexcept { return std::holds_alternative<std::monostate>(m_value); }
    const Storage& Get() const noexcept { return m_value; }
    // Null when the value holds another kind.
    template <class T>
    const T* TryGet() const noexcept
    {
        return std::get_if<T>(&m_value);
    }

    friend bool operator==(const AutomationValue&, const AutomationValue&) = default;

private:
    explicit AutomationValue(Storage value) noexcept : m_value(std::move(value)) {}

    Storage m_value;
};

// One raised automation property change.
struct AutomationPropertyChangedEventArgs {
    std::int32_t propertyId = 0;
    AutomationValue oldValue;
    AutomationValue newValue;
};

} // namespace Tovalin
