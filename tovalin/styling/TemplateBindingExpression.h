#pragma once

#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/IValueExpression.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>

namespace Tovalin {

class PropertyBase;

// Gives a template element's property the value of a property of its
// templated parent, and keeps following it. The parent is held through its
// expression target state, so the expression never keeps it alive; once it
// is gone the expression supplies no value.
class TemplateBindingExpression final : public IValueExpression,
                                        public std::enable_shared_from_this<TemplateBindingExpression> {
    struct CreationToken {};

public:
    static std::shared_ptr<IValueExpression> Create(PropertyObject& parent, const PropertyBase& sourceProperty);

    TemplateBindingExpression(CreationToken, PropertyObject& parent, const PropertyBase& sourceProperty);

    const PropertyBase& GetSourceProperty() const noexcept { return *m_sourceProperty; }
    bool IsAttached() const noexcept { return m_attached; }

    void SetContext(const ExpressionContext& context) override;
    // Once; a second attach does nothing. A failure leaves it detached.
    void Attach() override;
    void Detach() override;

private:
    void Evaluate();

    std::weak_ptr<PropertyObject::ExpressionTargetState> m_parent;
    const PropertyBase* m_sourceProperty;
    ExpressionContext m_context;
    Subscription m_connection;
    bool m_attached = false;
};

} // namespace Tovalin
