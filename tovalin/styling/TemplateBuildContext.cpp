/*
 * Forwards a template builder's calls to the instance being built and stores nothing itself: names
 * go to the instance's name scope, bindings and subscriptions to the instance. Both pointers are
 * non-owning, so the control and the instance must outlive the context.
 */
#include "tovalin/styling/TemplateBuildContext.h"

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/styling/TemplateBindingExpression.h"
#include "tovalin/styling/TemplateInstance.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

std::shared_ptr<NameScope> TemplateBuildContext::GetNameScope() const
{
    return m_instance->GetNameScope();
}

void TemplateBuildContext::RegisterPart(std::string_view name, std::shared_ptr<LogicalObject> element)
{
    m_instance->GetNameScope()->Register(name, std::move(element));
}

void TemplateBuildContext::RegisterName(StringInternerId name, std::shared_ptr<LogicalObject> element)
{
    m_instance->GetNameScope()->Register(name, std::move(element));
}

// A null target throws here at once, whereas Bind passes one through and, on an unattached
// instance, it is stored without a check.
void TemplateBuildContext::AddTemplateBinding(const PropertyBase& sourceProperty, std::shared_ptr<PropertyObject> target,
    const PropertyBase& targetProperty)
{
    m_instance->AddTemplateBinding(*m_templatedParent, sourceProperty, std::move(target), targetProperty);
}

void TemplateBuildContext::Bind(std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty,
    std::shared_ptr<IValueExpression> expression)
{
    m_instance->AddBinding(std::move(target), &targetProperty, std::move(expression));
}

void TemplateBuildContext::OwnSubscription(Subscription subscription)
{
    m_instance->OwnSubscription(std::move(subscription));
}

} // namespace Tovalin
