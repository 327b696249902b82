#pragma once

#include <cstdint>

namespace Tovalin {

// The layer a value comes from; a higher number takes precedence.
enum class ValueSource : std::uint8_t {
    Default = 0,
    Inherited = 10,
    Presenter = 15,
    ControlTheme = 20,
    Style = 30,
    Template = 40,
    Trigger = 50,
    Local = 60,
    Animation = 70,
};

// What kind of value an entry holds; never affects precedence.
enum class ValueKind : std::uint8_t {
    Default = 0,
    Inherited = 1,
    Presenter = 2,
    Constant = 3,
    Binding = 4,
    Resource = 5,
    Style = 6,
    Template = 7,
    Animation = 8,
};

// The kind a write uses when its caller passes ValueKind::Default.
ValueKind DefaultValueKind(ValueSource source) noexcept;

// Names for diagnostics; values outside the enumerations read "Unknown".
const char* ValueSourceName(ValueSource source) noexcept;
const char* ValueKindName(ValueKind kind) noexcept;

// Throws std::invalid_argument when either byte is not one of the values
// above: an undefined source would otherwise outrank every real layer.
void EnsureDefinedValueLayer(ValueSource source, ValueKind kind);

} // namespace Tovalin
