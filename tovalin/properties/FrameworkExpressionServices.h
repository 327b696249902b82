#pragma once

#include "tovalin/properties/DataContextValue.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/StyledObject.h"
#include "tovalin/properties/ValidationSourceRegistration.h"
#include "tovalin/runtime/SmallFunction.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>
#include <string_view>
#include <typeinfo>

namespace Tovalin {

class ExpressionContext;
class LogicalObject;
class PropertyObject;

namespace Internal {

// How expressions reach the element tree of their target: data context,
// templated parent, named elements, resources, the inheritance chain, focus
// and validation. A target that is no styled object does not offer the
// service, and every operation then answers "nothing". Owner thread only.
class FrameworkExpressionServices {
public:
    using NotifyCallback = SmallFunction<void(), 16>;

    FrameworkExpressionServices() = delete;

    static DataContextValue GetDataContext(const ExpressionContext& context);
    static Subscription SubscribeDataContextChanged(const ExpressionContext& context, NotifyCallback callback);

    static LogicalObject* GetTemplatedParent(const ExpressionContext& context);
    static Subscription SubscribeTemplatedParentChanged(const ExpressionContext& context, NotifyCallback callback);
    static Subscription SubscribeLostFocus(const ExpressionContext& context, NotifyCallback callback);
    static std::shared_ptr<LogicalObject> FindNamedElement(const ExpressionContext& context, std::string_view name);

    static ResourceLookupStatus TryFindResource(const ExpressionContext& context, const ResourceKey<>& key,
        const std::type_info* valueType, ValueBox& value);
    static Subscription SubscribeResourceChanged(const ExpressionContext& context, const ResourceKey<>& key,
        StyledObject::ResourceChangedCallback callback);

    static PropertyObject* GetInheritanceParent(const ExpressionContext& context);
    static PropertyObject* GetInheritanceParent(PropertyObject& object);
    // Calls back when the inheritance parent of the target or of any of its
    // ancestors changes. The chain is the one of the moment of subscribing:
    // followers of an ancestor subscribe again after each notification.
    static Subscription SubscribeInheritanceChainChanged(const ExpressionContext& context, NotifyCallback callback);

    static ValidationSubscription RegisterValidationSource(const ExpressionContext& context);

private:
    static StyledObject* TryGetStyledTarget(const ExpressionContext& context);
};

} // namespace Internal

} // namespace Tovalin
