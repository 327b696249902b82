/*
 * Keeps a target property equal to a parent's property by publishing through an expression
 * context. SetContext must run before Attach, because Attach publishes the first value at once.
 * After that each change notification runs Evaluate, which reads the parent's current value again,
 * until Detach drops the subscription and the context.
 */
#include "tovalin/styling/TemplateBindingExpression.h"

#include "tovalin/properties/PropertyChangedEventArgs.h"

namespace Tovalin {

std::shared_ptr<IValueExpression> TemplateBindingExpression::Create(PropertyObject& parent, const PropertyBase& sourceProperty)
{
    return std::make_shared<TemplateBindingExpression>(CreationToken {}, parent, sourceProperty);
}

TemplateBindingExpression::TemplateBindingExpression(CreationToken, PropertyObject& parent, const PropertyBase& sourceProperty)
    : m_parent(parent.GetExpressionTargetState())
    , m_sourceProperty(&sourceProperty)
{
}

void TemplateBindingExpression::SetContext(const ExpressionContext& context)
{
    m_context = context;
}

void TemplateBindingExpression::Attach()
{
    if (m_attached)
        return;
    // Set before the first evaluation, because Evaluate returns early while the flag is false.
    m_attached = true;
    try {
        if (PropertyObject* parent = PropertyObject::ExpressionTargetState::TryGetTarget(m_parent)) {
            parent->EnsurePropertyApplicable(*m_sourceProperty);
            m_connection = parent->SubscribePropertyChanged(*m_sourceProperty,
                [weak = weak_from_this()](const PropertyChangedEventArgs&) {
                    // The callback holds only a weak reference, so the subscription cannot keep
                    // the expression that owns it alive.
                    if (const std::shared_ptr<TemplateBindingExpression> self = weak.lock())
                        self->Evaluate();
                });
        }
        Evaluate();
    } catch (...) {
        Detach();
        throw;
    }
}

void TemplateBindingExpression::Detach()
{
    m_attached = false;
    m_connection.Reset();
    m_context.Detach();
}

void TemplateBindingExpression::Evaluate()
{
    if (!m_attached)
        return;
    PropertyObject* parent = PropertyObject::ExpressionTargetState::TryGetTarget(m_parent);
    if (parent == nullptr) {
        m_context.CompleteEvaluation();
        return;
    }
    m_context.PublishValue(parent->GetValue(*m_sourceProperty).value);
}

} // namespace Tovalin
