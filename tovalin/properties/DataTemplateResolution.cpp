/*
 * Finds the data template for a content value by asking template collections from the nearest to
 * the most general: the start element and its logical ancestors, then the application's own
 * templates, then its theme templates. The first collection whose answer is anything but None ends
 * the search, so an ambiguous match close to the element hides a clear match further out. When no
 * collection decides, the caller gets a result that carries only the runtime type of the content.
 */
#include "tovalin/properties/DataTemplateResolution.h"

#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/ObservableObject.h"
#include "tovalin/tree/LogicalObject.h"

#include <memory>

namespace Tovalin {

namespace {

bool Decided(const DataTemplateResolution& resolution)
{
    return resolution.status != DataTemplateResolutionStatus::None;
}

bool ResolveInLogicalAncestors(LogicalObject* element, const ValueBox& content, DataTemplateResolution& result)
{
    while (element != nullptr) {
        // A template's Match may drop the last other reference to the element.
        std::shared_ptr<LogicalObject> keepAlive = element->weak_from_this().lock();
        if (DataTemplateCollection* own = element->GetDataTemplates()) {
            result = own->Resolve(content);
            if (Decided(result)) {
                result.source = element;
                return true;
            }
        }
        element = element->GetLogicalParent();
    }
    return false;
}

bool ResolveInApplication(const ValueBox& content, DataTemplateResolution& result)
{
    IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread();
    if (scope == nullptr)
        return false;
    result = scope->GetDataTemplates().Resolve(content);
    if (Decided(result))
        return true;
    result = scope->GetThemeDataTemplates().Resolve(content);
    return Decided(result);
}

} // namespace

const std::type_info* GetContentRuntimeType(const ValueBox& content)
{
    if (content.IsEmpty())
        return nullptr;
    // A box that holds a null pointer falls through and reports the boxed type.
    if (const auto* observable = content.TryUnbox<std::shared_ptr<ObservableObject>>(); observable && *observable) {
        // Dereferenced first: typeid of a polymorphic object evaluates its operand.
        const ObservableObject& object = **observable;
        return &typeid(object);
    }
    return content.Type();
}

DataTemplateResolution ResolveDataTemplate(StyledObject* start, const ValueBox& content)
{
    DataTemplateResolution result;
    // A start that is null or not a LogicalObject casts to null, which skips the ancestor loop.
    if (ResolveInLogicalAncestors(dynamic_cast<LogicalObject*>(start), content, result))
        return result;
    if (ResolveInApplication(content, result))
        return result;
    // A fresh object, because result may still hold what the last undecided collection wrote.
    DataTemplateResolution none;
    none.runtimeType = GetContentRuntimeType(content);
    return none;
}

} // namespace Tovalin
