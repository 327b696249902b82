#pragma once

#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/IValueExpression.h"
#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>
#include <string>

namespace Tovalin {

// Gives a text property the current culture's translation of a message key and
// follows every culture change. Reaches translations only through the published
// framework application scope, so without one the property shows the key.
class LocalizedExpression final : public IValueExpression, public std::enable_shared_from_this<LocalizedExpression> {
private:
    struct CreationToken {};

public:
    static std::shared_ptr<IValueExpression> Create(std::string key, MessageArguments arguments);

    LocalizedExpression(CreationToken, std::string key, MessageArguments arguments);
    ~LocalizedExpression() override;

    void SetContext(const ExpressionContext& context) override;
    void Attach() override;
    void Detach() override;
    bool UpdateSource() override { return false; }
    bool ProvidesValue() const override { return true; }

private:
    void SubscribeToCulture();
    void Evaluate();

    std::string m_key;
    MessageArguments m_arguments;
    ExpressionContext m_context;
    Subscription m_scopeSubscription;
    Subscription m_cultureSubscription;
};

} // namespace Tovalin
