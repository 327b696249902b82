/*
 * Default hooks that let style application hold back a templated control's template changes and
 * tell any control, templated or not, that its styles are in place; other elements are passed
 * over.
 */
#include "tovalin/presentation/PresentationStyleHost.h"

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/properties/MemoizedCast.h"

namespace Tovalin::Internal {

void PresentationStyleHost::BeginTemplateDeferral(TemplatedControl& control)
{
    control.BeginTemplateUpdate();
}

void PresentationStyleHost::EndTemplateDeferral(TemplatedControl& control)
{
    control.EndTemplateUpdate();
}

void PresentationStyleHost::OnStylesApplied(LogicalObject& element)
{
    if (auto* control = Detail::MemoizedCast<Control>(&element))
        control->OnStylesApplied();
}

} // namespace Tovalin::Internal
