/*
 * Bundles a property's default value and flags with three optional callbacks, filled in through
 * chained setters. Each setter is a pair: the lvalue form stores its argument and returns the same
 * object, and the rvalue form forwards to it, so a chain begun on a temporary can be moved from at
 * its end. Nothing here runs the callbacks or checks the default value against them.
 */
#pragma once

#include "tovalin/properties/PropertyFlags.h"

#include <functional>
#include <utility>

namespace Tovalin {

class PropertyObject;

// What a styled property, or a further owner of one, is created with.
template <class T>
struct StyledPropertyMetadata {
    using ValidatorFunction = std::function<bool(const T&)>;
    using NormalizerFunction = std::function<T(T)>;
    using CoercerFunction = std::function<T(const PropertyObject&, T)>;

    explicit StyledPropertyMetadata(T defaultValue = T {}, PropertyFlags flags = {})
        : DefaultValue(std::move(defaultValue))
        , Flags(flags)
    {
    }

    StyledPropertyMetadata& SetFlags(PropertyFlags flags) &
    {
        Flags = flags;
        return *this;
    }
    // Inside this overload *this is still an lvalue, so the inner call picks the & form instead of
    // recursing. The result refers to this object and must not outlive it.
    StyledPropertyMetadata&& SetFlags(PropertyFlags flags) && { return std::move(SetFlags(flags)); }

    StyledPropertyMetadata& SetValidator(ValidatorFunction validator) &
    {
        Validator = std::move(validator);
        return *this;
    }
    StyledPropertyMetadata&& SetValidator(ValidatorFunction validator) && { return std::move(SetValidator(std::move(validator))); }

    StyledPropertyMetadata& SetNormalizer(NormalizerFunction normalizer) &
    {
        Normalizer = std::move(normalizer);
        return *this;
    }
    StyledPropertyMetadata&& SetNormalizer(NormalizerFunction normalizer) && { return std::move(SetNormalizer(std::move(normalizer))); }

    StyledPropertyMetadata& SetCoercer(CoercerFunction coercer) &
    {
        Coercer = std::move(coercer);
        return *this;
    }
    StyledPropertyMetadata&& SetCoercer(CoercerFunction coercer) && { return std::move(SetCoercer(std::move(coercer))); }

    T DefaultValue;
    PropertyFlags Flags;
    // Empty until set; calling an empty std::function throws std::bad_function_call.
    ValidatorFunction Validator;
    NormalizerFunction Normalizer;
    CoercerFunction Coercer;
};

} // namespace Tovalin
