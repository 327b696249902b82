#include "tovalin/controls/ControlReference.h"

#include "tovalin/controls/Control.h"
#include "tovalin/runtime/Dispatcher.h"

namespace Tovalin {

ControlReference::ControlReference(Control* control)
{
    if (control == nullptr)
        return;
    VerifyOwnerThread(control->GetOwnerThreadId());
    std::shared_ptr<LogicalObject> owner = control->weak_from_this().lock();
    if (owner == nullptr)
        return;
    m_control = control;
    // Aliasing keeps the Control address while sharing the object's count.
    m_weak = std::shared_ptr<Control>(std::move(owner), control);
}

} // namespace Tovalin
