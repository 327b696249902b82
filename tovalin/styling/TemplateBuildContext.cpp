#include "tovalin/styling/TemplateBuildContext.h"

#include "tovalin/styling/TemplateInstance.h"

#include <utility>

namespace Tovalin {

TemplatedControl& TemplateBuildContext::GetOwner() const noexcept
{
    return m_instance->GetOwner();
}

void TemplateBuildContext::RegisterPart(std::string_view name, std::shared_ptr<LogicalObject> element)
{
    m_instance->GetNameScope()->Register(name, std::move(element));
}

void TemplateBuildContext::RegisterName(StringInternerId name, std::shared_ptr<LogicalObject> element)
{
    m_instance->GetNameScope()->Register(name, std::move(element));
}

void TemplateBuildContext::BindTemplate(std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty,
    const PropertyBase& sourceProperty)
{
    m_instance->AddBinding(std::move(target), targetProperty, sourceProperty);
}

} // namespace Tovalin
