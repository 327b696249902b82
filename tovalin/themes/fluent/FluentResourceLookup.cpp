/*
 * Looks up control themes and brushes in a resource dictionary with a check on the stored type.
 * The Try functions return a status with the value, while the Get functions turn any status but
 * found into an exception before unboxing. Both kinds go through TryGetFluentResource.
 */
#include "tovalin/themes/fluent/FluentResourceLookup.h"

#include "tovalin/styling/ControlTheme.h"
#include "tovalin/tree/Brush.h"

#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {

namespace Detail {

FluentResourceLookup TryGetFluentResource(
    ResourceDictionary& dictionary, const ResourceKey<>& key, const std::type_info& type, ThemeVariant variant)
{
    FluentResourceLookup result;
    ValueBox value;
    result.status = dictionary.TryGetResource(key, &type, value, variant).status;
    // Throws when the two sides are equal: found with an empty box, or not found with a filled
    // one. Callers can therefore unbox after checking the status alone.
    if ((result.status == ResourceLookupStatus::Found) == value.IsEmpty())
        throw std::logic_error("Resource lookup status and value disagree.");
    result.value = std::move(value);
    return result;
}

void ThrowUnlessFound(ResourceLookupStatus status, const char* notFoundMessage)
{
    switch (status) {
    case ResourceLookupStatus::Found:
        return;
    case ResourceLookupStatus::TypeMismatch:
        throw std::bad_cast();
    case ResourceLookupStatus::NotFound:
        throw std::out_of_range(notFoundMessage);
    }
    // Reached only by a status that none of the cases names.
    throw std::logic_error("A resource lookup without a value was accessed.");
}

} // namespace Detail

FluentResourceLookup TryGetControlThemeResource(ResourceDictionary& dictionary, const ResourceKey<>& key)
{
    // Control themes are asked for with a default-constructed variant, so callers have no variant
    // to choose.
    return Detail::TryGetFluentResource(dictionary, key, typeid(std::shared_ptr<ControlTheme>), ThemeVariant());
}

std::shared_ptr<ControlTheme> GetControlThemeResource(ResourceDictionary& dictionary, const ResourceKey<>& key)
{
    FluentResourceLookup result = TryGetControlThemeResource(dictionary, key);
    Detail::ThrowUnlessFound(result.status, "Resource was not found.");
    return result.value.Unbox<std::shared_ptr<ControlTheme>>();
}

FluentResourceLookup TryGetBrushResourceForVariant(
    ResourceDictionary& dictionary, const ResourceKey<>& key, ThemeVariant variant)
{
    return Detail::TryGetFluentResource(dictionary, key, typeid(std::shared_ptr<Brush>), variant);
}

std::shared_ptr<Brush> GetBrushResourceForVariant(
    ResourceDictionary& dictionary, const ResourceKey<>& key, ThemeVariant variant)
{
    return GetThemeResourceForVariant<std::shared_ptr<Brush>>(dictionary, key, variant);
}

} // namespace Tovalin::Themes::Fluent
