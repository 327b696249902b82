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
        context.type = &typeid(**observable);
        context.identity = observable->get();
        return context;
    }
    context.type = content.Type();
    context.identity = context.value.get();
    return context;
}

} // namespace Tovalin
