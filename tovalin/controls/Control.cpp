#include "tovalin/controls/Control.h"

#include "tovalin/runtime/Dispatcher.h"

#include <utility>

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
    if (m_validationState)
        return m_validationState;
    auto state = std::make_shared<ValidationState>(*this, GetOwnerThreadId());
    // A result set before the first source must show from the start.
    state->Revalidate();
    m_validationState = std::move(state);
    return m_validationState;
}

} // namespace Tovalin
