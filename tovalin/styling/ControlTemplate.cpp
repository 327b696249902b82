#include "tovalin/styling/ControlTemplate.h"

#include "tovalin/controls/TemplatedControl.h"

#include <stdexcept>

namespace Tovalin {

std::unique_ptr<TemplateInstance> IControlTemplate::Instantiate(TemplatedControl& owner) const
{
    if (!IsCompatibleWith(owner))
        ThrowIncompatibleOwner();
    auto instance = std::make_unique<TemplateInstance>();
    TemplateBuildContext context(owner, *instance);
    // Code inside the builder reaches the instance through its owner.
    owner.m_instanceUnderConstruction = instance.get();
    try {
        instance->SetRoot(Build(owner, context));
    } catch (...) {
        owner.m_instanceUnderConstruction = nullptr;
        throw;
    }
    owner.m_instanceUnderConstruction = nullptr;
    instance->GetNameScope()->Seal();
    return instance;
}

void IControlTemplate::ThrowIncompatibleOwner()
{
    throw std::invalid_argument("ControlTemplate target type is incompatible with the owner.");
}

} // namespace Tovalin
