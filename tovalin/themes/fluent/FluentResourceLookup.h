#pragma once

#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/runtime/ThemeVariant.h"

#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace Tovalin {
class Brush;
class ControlTheme;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

// A typed lookup's answer: the status and, only when found, the value.
struct FluentResourceLookup {
    ResourceLookupStatus status = ResourceLookupStatus::NotFound;
    ValueBox value;
};

// Both go through the dictionary's lookup, so a key of a deferred group not yet built builds it first.
FluentResourceLookup TryGetControlThemeResource(ResourceDictionary& dictionary, const ResourceKey<>& key);
std::shared_ptr<ControlTheme> GetControlThemeResource(ResourceDictionary& dictionary, const ResourceKey<>& key);

FluentResourceLookup TryGetBrushResourceForVariant(
    ResourceDictionary& dictionary, const ResourceKey<>& key, ThemeVariant variant);
std::shared_ptr<Brush> GetBrushResourceForVariant(
    ResourceDictionary& dictionary, const ResourceKey<>& key, ThemeVariant variant);

namespace Detail {
FluentResourceLookup TryGetFluentResource(
    ResourceDictionary& dictionary, const ResourceKey<>& key, const std::type_info& type, ThemeVariant variant);
// Throws for every status but found.
void ThrowUnlessFound(ResourceLookupStatus status, const char* notFoundMessage);
} // namespace Detail

// The value stored for the key and variant: out_of_range when missing, bad_cast for another type.
template <typename T>
T GetThemeResourceForVariant(ResourceDictionary& dictionary, const ResourceKey<>& key, ThemeVariant variant)
{
    FluentResourceLookup result = Detail::TryGetFluentResource(dictionary, key, typeid(T), variant);
    Detail::ThrowUnlessFound(result.status, "Resource was not found for the requested theme variant.");
    return result.value.template Unbox<T>();
}

} // namespace Tovalin::Themes::Fluent
