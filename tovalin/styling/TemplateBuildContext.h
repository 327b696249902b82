#pragma once

#include "tovalin/runtime/StringInterner.h"

#include <memory>
#include <string_view>

namespace Tovalin {

class LogicalObject;
class PropertyBase;
class PropertyObject;
class TemplateInstance;
class TemplatedControl;

// Handed to a control template's builder: the instance being built, in whose
// name scope the builder registers its parts and to which it adds template
// bindings.
class TemplateBuildContext {
public:
    explicit TemplateBuildContext(TemplateInstance& instance) noexcept : m_instance(&instance) {}

    TemplateInstance& GetInstance() const noexcept { return *m_instance; }
    TemplatedControl& GetOwner() const noexcept;

    void RegisterPart(std::string_view name, std::shared_ptr<LogicalObject> element);
    void RegisterName(StringInternerId name, std::shared_ptr<LogicalObject> element);
    // The target's property follows the templated control's source property
    // once the instance is attached.
    void BindTemplate(std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty,
        const PropertyBase& sourceProperty);

private:
    TemplateInstance* m_instance;
};

} // namespace Tovalin
