/*
 * Gives each value source and value kind a diagnostic name, picks the kind that a source implies,
 * and rejects bytes outside either enumeration. The check is built on the two name functions, so a
 * new enumerator passes it only once it has a name case here.
 */
#include "tovalin/properties/ValueSource.h"

#include <stdexcept>

namespace Tovalin {

namespace {

constexpr const char* kUnknownName = "Unknown";
constexpr const char* kUndefinedValueLayer = "Property value source or kind is outside the defined values.";

} // namespace

// Default, Local and undefined bytes all end as Constant, so this function cannot serve as
// validation.
ValueKind DefaultValueKind(ValueSource source) noexcept
{
    switch (source) {
    case ValueSource::Inherited:
        return ValueKind::Inherited;
    case ValueSource::Presenter:
        return ValueKind::Presenter;
    case ValueSource::ControlTheme:
    case ValueSource::Style:
    case ValueSource::Trigger:
        return ValueKind::Style;
    case ValueSource::Template:
        return ValueKind::Template;
    case ValueSource::Animation:
        return ValueKind::Animation;
    default:
        return ValueKind::Constant;
    }
}

const char* ValueSourceName(ValueSource source) noexcept
{
    switch (source) {
    case ValueSource::Default:
        return "Default";
    case ValueSource::Inherited:
        return "Inherited";
    case ValueSource::Presenter:
        return "Presenter";
    case ValueSource::ControlTheme:
        return "ControlTheme";
    case ValueSource::Style:
        return "Style";
    case ValueSource::Template:
        return "Template";
    case ValueSource::Trigger:
        return "Trigger";
    case ValueSource::Local:
        return "Local";
    case ValueSource::Animation:
        return "Animation";
    }
    // The switch has no default label, so a byte between the spaced-out source numbers, such as
    // 35, falls through to here.
    return kUnknownName;
}

const char* ValueKindName(ValueKind kind) noexcept
{
    switch (kind) {
    case ValueKind::Default:
        return "Default";
    case ValueKind::Inherited:
        return "Inherited";
    case ValueKind::Presenter:
        return "Presenter";
    case ValueKind::Constant:
        return "Constant";
    case ValueKind::Binding:
        return "Binding";
    case ValueKind::Resource:
        return "Resource";
    case ValueKind::Style:
        return "Style";
    case ValueKind::Template:
        return "Template";
    case ValueKind::Animation:
        return "Animation";
    }
    return kUnknownName;
}

void EnsureDefinedValueLayer(ValueSource source, ValueKind kind)
{
    // This compares pointers, not text. It works because both name functions return this very
    // constant for an undefined value; returning another copy of the same text would let bad
    // values pass.
    if (ValueSourceName(source) == kUnknownName || ValueKindName(kind) == kUnknownName)
        throw std::invalid_argument(kUndefinedValueLayer);
}

} // namespace Tovalin
