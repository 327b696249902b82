/*
 * Gives expressions access to what their target knows as a styled element: data context, templated
 * parent, focus, named template parts, resources, inheritance parents and validation. Calls that
 * take a context first turn it into the styled target, which the context hands out only on its
 * owner thread and only while it is attached and the target lives. Without such a target they
 * answer with null, an empty value or an empty subscription, so callers need no check of their own
 * beforehand. The rest is forwarded to the target, except that the inheritance chain subscription
 * is put together here from one subscription per object.
 */
#include "tovalin/properties/FrameworkExpressionServices.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/SubscriptionGroup.h"
#include "tovalin/tree/LogicalObject.h"

#include <utility>

namespace Tovalin::Internal {

namespace {

// What the answered Subscription owns: ending it ends the whole chain.
struct InheritanceChainPayload {
    // Shared ownership lets Release keep the group alive in a local while it is being cleared.
    std::shared_ptr<SubscriptionGroup> group;

    void Release() noexcept
    {
        // Emptying the member before Clear makes a repeated or nested Release find nothing and do
        // nothing.
        std::shared_ptr<SubscriptionGroup> released = std::move(group);
        if (released)
            released->Clear();
    }
};

// The template name scope that names are looked up in: the templated
// parent's, or the target's own when it is a templated control outside any template.
const TemplatedControl* FindNameScopeOwner(const LogicalObject& target)
{
    // A templated parent settles the matter: if it is not a TemplatedControl the answer is null,
    // and the target's own scope is not tried instead.
    if (LogicalObject* templatedParent = target.GetTemplatedParent())
        return dynamic_cast<const TemplatedControl*>(templatedParent);
    return dynamic_cast<const TemplatedControl*>(&target);
}

} // namespace

StyledObject* FrameworkExpressionServices::TryGetStyledTarget(const ExpressionContext& context)
{
    // The type of this class serves as the key under which a target offers itself. The pointer
    // comes back as void*, so the cast is unchecked: the target must answer this key with exactly
    // a StyledObject pointer, since one to another base or a derived class could be misread.
    return static_cast<StyledObject*>(context.TryGetService(&typeid(FrameworkExpressionServices)));
}

DataContextValue FrameworkExpressionServices::GetDataContext(const ExpressionContext& context)
{
    StyledObject* target = TryGetStyledTarget(context);
    if (target == nullptr)
        return {};
    // GetProperty throws on a detached context, so the target is looked up first; a context that
    // is already detached then gives an empty answer instead of an exception.
    return target->GetDataContextFor(context.GetProperty());
}

Subscription FrameworkExpressionServices::SubscribeDataContextChanged(const ExpressionContext& context, NotifyCallback callback)
{
    StyledObject* target = TryGetStyledTarget(context);
    if (target == nullptr)
        return {};
    return target->SubscribeExpressionDataContextChanged(context.GetProperty(), std::move(callback));
}

LogicalObject* FrameworkExpressionServices::GetTemplatedParent(const ExpressionContext& context)
{
    StyledObject* target = TryGetStyledTarget(context);
    return target == nullptr ? nullptr : target->GetTemplatedParent();
}

Subscription FrameworkExpressionServices::SubscribeTemplatedParentChanged(const ExpressionContext& context, NotifyCallback callback)
{
    StyledObject* target = TryGetStyledTarget(context);
    if (target == nullptr)
        return {};
    return target->SubscribeTemplatedParentChanged(std::move(callback));
}

Subscription FrameworkExpressionServices::SubscribeLostFocus(const ExpressionContext& context, NotifyCallback callback)
{
    StyledObject* target = TryGetStyledTarget(context);
    if (target == nullptr)
        return {};
    return target->SubscribeLostFocus(std::move(callback));
}

std::shared_ptr<LogicalObject> FrameworkExpressionServices::FindNamedElement(const ExpressionContext& context, std::string_view name)
{
    if (name.empty())
        return {};
    // A dynamic_cast of null gives null, so the test below covers both a missing target and one
    // that is not a LogicalObject.
    auto* target = dynamic_cast<LogicalObject*>(TryGetStyledTarget(context));
    if (target == nullptr)
        return {};
    const TemplatedControl* scopeOwner = FindNameScopeOwner(*target);
    if (scopeOwner == nullptr)
        return {};
    return scopeOwner->FindTemplatePart(name);
}

ResourceLookupStatus FrameworkExpressionServices::TryFindResource(const ExpressionContext& context, const ResourceKey<>& key,
    const std::type_info* valueType, ValueBox& value)
{
    StyledObject* target = TryGetStyledTarget(context);
    // Without a target the caller's value is left as it was, so the status must be checked before
    // the value is used.
    if (target == nullptr)
        return ResourceLookupStatus::NotFound;
    return target->TryFindResource(key, valueType, value);
}

Subscription FrameworkExpressionServices::SubscribeResourceChanged(const ExpressionContext& context, const ResourceKey<>& key,
    StyledObject::ResourceChangedCallback callback)
{
    StyledObject* target = TryGetStyledTarget(context);
    if (target == nullptr)
        return {};
    return target->SubscribeResourceChanged(key, std::move(callback));
}

PropertyObject* FrameworkExpressionServices::GetInheritanceParent(const ExpressionContext& context)
{
    StyledObject* target = TryGetStyledTarget(context);
    return target == nullptr ? nullptr : target->GetInheritanceParent();
}

// Takes any object rather than a context, so a caller can climb on from a parent it already has.
// Null means either the top of the chain or an object that is not styled.
PropertyObject* FrameworkExpressionServices::GetInheritanceParent(PropertyObject& object)
{
    auto* styled = dynamic_cast<StyledObject*>(&object);
    return styled == nullptr ? nullptr : styled->GetInheritanceParent();
}

Subscription FrameworkExpressionServices::SubscribeInheritanceChainChanged(const ExpressionContext& context, NotifyCallback callback)
{
    if (!callback)
        return {};
    StyledObject* target = TryGetStyledTarget(context);
    if (target == nullptr)
        return {};
    auto group = std::make_shared<SubscriptionGroup>();
    // The chain is walked once, as it stands now, starting with the target itself: a target with a
    // parent and a grandparent gets three subscriptions. The callback is passed on without being
    // moved, because the next object needs it too. Ancestors that join the chain later are not
    // covered by this group.
    for (StyledObject* object = target; object != nullptr; object = object->GetInheritanceParent())
        group->Add(object->SubscribeInheritanceParentChanged(callback));
    // The payload becomes the only owner of the group once this function returns, so the
    // subscriptions last as long as the answered one.
    return Subscription::Create(InheritanceChainPayload { std::move(group) });
}

ValidationSubscription FrameworkExpressionServices::RegisterValidationSource(const ExpressionContext& context)
{
    // Validation works on controls only; a styled target of another kind gets an empty
    // subscription, just like a missing one.
    auto* control = dynamic_cast<Control*>(TryGetStyledTarget(context));
    if (control == nullptr)
        return {};
    return Validation::RegisterSource(*control);
}

} // namespace Tovalin::Internal
