/*
 * Builds the data context for a content value, naming either the shared observable object inside
 * it or the boxed copy itself.
 */
#include "tovalin/properties/DataContextValue.h"

#include "tovalin/runtime/ObservableObject.h"

namespace Tovalin {

DataContextValue DataContextValue::FromContent(const ValueBox& content)
{
    DataContextValue context;
    if (content.IsEmpty())
        return context;
    context.value = std::make_shared<ValueBox>(content);
    if (const auto* observable = content.TryUnbox<std::shared_ptr<ObservableObject>>(); observable && *observable) {
        context.owner = *observable;
        // Dereferenced first: typeid of a polymorphic object evaluates its operand.
        const ObservableObject& object = **observable;
        context.type = &typeid(object);
        context.identity = observable->get();
        return context;
    }
    context.type = content.Type();
    // Each call makes a new box, so plain data converted twice gives two contexts that compare
    // unequal.
    context.identity = context.value.get();
    return context;
}

} // namespace Tovalin
