#include "tovalin/styling/ResourceExpression.h"

#include "tovalin/properties/StyledObject.h"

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
        if (auto* target = dynamic_cast<StyledObject*>(&m_context.GetTarget())) {
            m_subscription = target->SubscribeResourceChanged(
                m_reference.key, [weak = weak_from_this()](const ResourceChangedEventArgs&) {
                    if (const std::shared_ptr<ResourceExpression> self = weak.lock())
                        self->Evaluate();
                });
        }
    }
    Evaluate();
}

void ResourceExpression::Detach()
{
    m_subscription.Reset();
    m_context.Detach();
}

// A missing resource, or one of another type, is not an error: the target
// simply gets no value from this expression.
void ResourceExpression::Evaluate()
{
    auto* target = dynamic_cast<StyledObject*>(&m_context.GetTarget());
    ValueBox value;
    const ResourceLookupStatus status = target != nullptr
        ? target->TryFindResource(m_reference.key, m_reference.valueType, value)
        : ResourceLookupStatus::NotFound;
    if (status == ResourceLookupStatus::Found && !value.IsEmpty()
        && ValueBox::IsSameType(value.Type(), m_reference.valueType)) {
        m_context.PublishValue(std::move(value));
        return;
    }
    m_context.PublishUnset();
}

} // namespace Tovalin
