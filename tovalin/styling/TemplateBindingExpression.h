#pragma once

#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/IValueExpression.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>

namespace Tovalin {

class PropertyBase;
class StyledObject;

// Gives a template element's property the value of a property of its
// templated control, and keeps following it. The control is held weakly: once
// it is gone the expression supplies no value.
class TemplateBindingExpression final : public IValueExpression,
                                        public std::enable_shared_from_this<TemplateBindingExpression> {
public:
    static std::shared_ptr<TemplateBindingExpression> Create(StyledObject& source, const PropertyBase& sourceProperty,
        const PropertyBase& targetProperty);

    const PropertyBase& GetSourceProperty() const noexcept { return *m_sourceProperty; }
    const PropertyBase& GetTargetProperty() const noexcept { return *m_targetProperty; }

    void SetContext(const ExpressionContext& context) override;
    void Attach() override;
    void Detach() override;

private:
    struct CreationToken {};

public:
    TemplateBindingExpression(CreationToken, StyledObject& source, const PropertyBase& sourceProperty,
        const PropertyBase& targetProperty);

private:
    StyledObject* LockSource(std::shared_ptr<void>& keepAlive) const;
    void Evaluate();

    StyledObject* m_source;
    std::weak_ptr<void> m_sourceLifetime;
    const PropertyBase* m_sourceProperty;
    const PropertyBase* m_targetProperty;
    ExpressionContext m_context;
    Subscription m_subscription;
};

} // namespace Tovalin
