#include "tovalin/styling/TemplateBindingExpression.h"

#include "tovalin/properties/StyledObject.h"

namespace Tovalin {

std::shared_ptr<TemplateBindingExpression> TemplateBindingExpression::Create(StyledObject& source,
    const PropertyBase& sourceProperty, const PropertyBase& targetProperty)
{
    return std::make_shared<TemplateBindingExpression>(CreationToken {}, source, sourceProperty, targetProperty);
}

TemplateBindingExpression::TemplateBindingExpression(CreationToken, StyledObject& source,
    const PropertyBase& sourceProperty, const PropertyBase& targetProperty)
    : m_source(&source)
    , m_sourceLifetime(source.GetWeakLifetime())
    , m_sourceProperty(&sourceProperty)
    , m_targetProperty(&targetProperty)
{
}

void TemplateBindingExpression::SetContext(const ExpressionContext& context)
{
    m_context = context;
}

StyledObject* TemplateBindingExpression::LockSource(std::shared_ptr<void>& keepAlive) const
{
    keepAlive = m_sourceLifetime.lock();
    return keepAlive ? m_source : nullptr;
}

void TemplateBindingExpression::Attach()
{
    std::shared_ptr<void> keepAlive;
    if (StyledObject* source = LockSource(keepAlive)) {
        m_subscription = source->SubscribePropertyChanged(*m_sourceProperty,
            [weak = weak_from_this()](const PropertyChangedEventArgs&) {
                if (const std::shared_ptr<TemplateBindingExpression> self = weak.lock())
                    self->Evaluate();
            });
    }
    Evaluate();
}

void TemplateBindingExpression::Detach()
{
    m_subscription.Reset();
    m_context.Detach();
}

void TemplateBindingExpression::Evaluate()
{
    std::shared_ptr<void> keepAlive;
    StyledObject* source = LockSource(keepAlive);
    if (source == nullptr) {
        m_context.PublishUnset();
        return;
    }
    m_context.PublishValue(source->GetValue(*m_sourceProperty).Value);
}

} // namespace Tovalin
