#pragma once

namespace Tovalin {

class ExpressionContext;

// A value expression (binding, resource reference, localized text, template
// binding) computes one property's value from outside the property store and
// publishes it through its context. Always shared-owned.
class IValueExpression {
public:
    virtual ~IValueExpression() = default;

    // Called before Attach; implementations keep the context.
    virtual void SetContext(const ExpressionContext& context) = 0;
    // Subscribes to what the expression follows and evaluates it once.
    virtual void Attach() = 0;
    // Ends every subscription, then detaches the context.
    virtual void Detach() = 0;
    // Pushes the target's value to the expression's source now.
    virtual bool UpdateSource() { return false; }
    // Whether the expression publishes values for its target.
    virtual bool ProvidesValue() const { return true; }
};

} // namespace Tovalin
