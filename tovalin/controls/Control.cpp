#include "tovalin/controls/Control.h"

#include "tovalin/runtime/Dispatcher.h"

namespace Tovalin {

Control::Control() = default;

Control::~Control()
{
    ReleaseLifecycleStateOnDestruction();
    // Registrations may outlive the control; they must not reach it.
    if (m_validationState)
        m_validationState->DetachControl();
}

std::shared_ptr<ValidationState> Control::GetValidationState() const
{
    VerifyOwnerThread(*this);
    return m_validationState;
}

std::shared_ptr<ValidationState> Control::GetOrCreateValidationState()
{
    VerifyOwnerThread(*this);
    if (!m_validationState)
        m_validationState = std::make_shared<ValidationState>(*this, GetOwnerThreadId());
    return m_validationState;
}

} // namespace Tovalin
