#pragma once

#include "tovalin/runtime/StringInterner.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>
#include <string_view>

namespace Tovalin {

class IValueExpression;
class LogicalObject;
class NameScope;
class PropertyBase;
class PropertyObject;
class TemplateInstance;
class TemplatedControl;

// Handed to a control template's builder: the control being templated and
// the instance being built, in whose name scope the builder registers its
// parts and to which it adds template bindings and subscriptions.
class TemplateBuildContext {
public:
    TemplateBuildContext(TemplatedControl& templatedParent, TemplateInstance& instance) noexcept
        : m_templatedParent(&templatedParent)
        , m_instance(&instance)
    {
    }

    TemplatedControl& GetTemplatedParent() const noexcept { return *m_templatedParent; }
    TemplateInstance& GetInstance() const noexcept { return *m_instance; }
    std::shared_ptr<NameScope> GetNameScope() const;

    // Part names follow "PART_" and PascalCase.
    void RegisterPart(std::string_view name, std::shared_ptr<LogicalObject> element);
    void RegisterName(StringInternerId name, std::shared_ptr<LogicalObject> element);
    // The target's property follows the templated parent's source property.
    void AddTemplateBinding(const PropertyBase& sourceProperty, std::shared_ptr<PropertyObject> target,
        const PropertyBase& targetProperty);
    void Bind(std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty,
        std::shared_ptr<IValueExpression> expression);
    void OwnSubscription(Subscription subscription);

private:
    TemplatedControl* m_templatedParent;
    TemplateInstance* m_instance;
};

} // namespace Tovalin
