#include "tovalin/styling/ResourceExpression.h"

#include "tovalin/properties/FrameworkExpressionServices.h"

namespace Tovalin {

std::shared_ptr<ResourceExpression> ResourceExpression::Create(StyleResourceReference reference)
{
    return std::make_shared<ResourceExpression>(CreationToken {}, reference);
}

ResourceExpression::ResourceExpression(CreationToken, StyleResourceReference reference)
    : m_reference(reference)
{
}

void ResourceExpression::SetContext(const ExpressionContext& context)
{
    m_context = context;
}

void ResourceExpression::Attach()
{
    if (m_reference.dynamic != 0) {
        // The callback must not keep the expression alive: the target owns it.
        m_subscription = Internal::FrameworkExpressionServices::SubscribeResourceChanged(
            m_context, m_reference.key, [weak = weak_from_this()](const ResourceChangedEventArgs&) {
                if (const std::shared_ptr<ResourceExpression> self = weak.lock())
                    self->Evaluate();
            });
    }
    Evaluate();
}

void ResourceExpression::Detach()
{
    m_subscription.Reset();
    m_context.Detach();
}

// A missing resource, or one of another type, is not an error: the target
// simply gets no value from this expression. A value published earlier is
// withdrawn then, so that a value of another theme variant does not linger.
void ResourceExpression::Evaluate()
{
    ValueBox value;
    const ResourceLookupStatus status
        = Internal::FrameworkExpressionServices::TryFindResource(m_context, m_reference.key, m_reference.valueType, value);
    if (status == ResourceLookupStatus::Found && !value.IsEmpty()
        && ValueBox::IsSameType(value.Type(), m_reference.valueType)) {
        m_context.PublishValue(std::move(value));
        return;
    }
    m_context.PublishUnset();
}

} // namespace Tovalin
