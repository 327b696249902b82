/*
 * Keeps a property set to the translation of a key. Attach listens for a change of application
 * scope and, through the current scope, for culture changes; each notice evaluates again and
 * publishes through the context. SetContext therefore has to come before Attach, and Detach drops
 * both subscriptions before it detaches the context they publish to.
 */
#include "tovalin/services/localization/LocalizedExpression.h"

#include "tovalin/properties/ContentValue.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/runtime/FrameworkScopes.h"

#include <typeinfo>

namespace Tovalin {

std::shared_ptr<IValueExpression> LocalizedExpression::Create(std::string key, MessageArguments arguments)
{
    // weak_from_this works only on an object owned by a shared_ptr, so creation goes through
    // make_shared. That needs a public constructor, whose token parameter has a type private to
    // the class.
    return std::make_shared<LocalizedExpression>(CreationToken {}, std::move(key), std::move(arguments));
}

LocalizedExpression::LocalizedExpression(CreationToken, std::string key, MessageArguments arguments)
    : m_key(std::move(key))
    , m_arguments(std::move(arguments))
{
}

LocalizedExpression::~LocalizedExpression() = default;

void LocalizedExpression::SetContext(const ExpressionContext& context)
{
    m_context = context;
}

// Callbacks hold only weak references: a subscription that fires after the
// expression is gone does nothing.
void LocalizedExpression::Attach()
{
    m_scopeSubscription = FrameworkApplicationScope::Subscribe(
        [weak = weak_from_this()](IFrameworkApplicationScope*, std::uint64_t) {
            if (const std::shared_ptr<LocalizedExpression> self = weak.lock()) {
                self->SubscribeToCulture();
                self->Evaluate();
            }
        });
    SubscribeToCulture();
    Evaluate();
}

void LocalizedExpression::Detach()
{
    m_cultureSubscription.Reset();
    m_scopeSubscription.Reset();
    m_context.Detach();
}

void LocalizedExpression::SubscribeToCulture()
{
    // The old subscription belongs to the previous scope, so it is dropped even when no scope
    // replaces it.
    m_cultureSubscription.Reset();
    IFrameworkApplicationScope* scope = FrameworkApplicationScope::Current();
    if (scope == nullptr)
        return;
    m_cultureSubscription = scope->SubscribeCultureChanged([weak = weak_from_this()] {
        if (const std::shared_ptr<LocalizedExpression> self = weak.lock())
            self->Evaluate();
    });
}

void LocalizedExpression::Evaluate()
{
    IFrameworkApplicationScope* scope = FrameworkApplicationScope::Current();
    std::string text = scope != nullptr ? scope->Translate(m_key, m_arguments) : m_key;
    // The boxed type has to match the property's value type. For other types nothing is published,
    // and the evaluation is just completed.
    const std::type_info& type = m_context.GetProperty().ValueType();
    if (type == typeid(std::string)) {
        m_context.PublishValue(ValueBox::Box(std::move(text)));
        return;
    }
    if (type == typeid(ContentValue)) {
        m_context.PublishValue(ValueBox::Box(ContentValue(ValueBox::Box(std::move(text)))));
        return;
    }
    m_context.CompleteEvaluation();
}

} // namespace Tovalin
