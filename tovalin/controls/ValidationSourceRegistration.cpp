/*
 * Ties one validation source to a slot in a control's validation state. Register adds the slot and
 * keeps the shared state together with the slot's id; setting or clearing an error looks the slot
 * up by that id, and Withdraw removes it. A registration without a state is empty: Withdraw
 * accepts it, while the error calls throw.
 */
#include "tovalin/controls/ValidationSourceRegistration.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/ValidationState.h"
#include "tovalin/runtime/Dispatcher.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {
constexpr const char* kEmptySource = "Validation source is empty.";
} // namespace

ValidationSourceRegistration::ValidationSourceRegistration(ValidationSourceRegistration&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_sourceId(std::exchange(other.m_sourceId, 0))
{
}

ValidationSourceRegistration& ValidationSourceRegistration::operator=(ValidationSourceRegistration&& other) noexcept
{
    if (this == &other)
        return *this;
    m_state = std::move(other.m_state);
    m_sourceId = std::exchange(other.m_sourceId, 0);
    return *this;
}

ValidationSourceRegistration ValidationSourceRegistration::Register(Control& control)
{
    VerifyOwnerThread(control);
    std::shared_ptr<ValidationState> state = control.GetOrCreateValidationState();
    state->VerifyTargetAlive();
    ValidationState::SourceId id = state->AddSource();
    return ValidationSourceRegistration(std::move(state), id);
}

// Returns a reference into the state's own slot, so callers write through it at once and do not
// keep it.
std::shared_ptr<const ValidationError>& ValidationSourceRegistration::SlotError() const
{
    if (!m_state)
        throw std::logic_error(kEmptySource);
    VerifyOwnerThread(m_state->GetOwnerThreadId());
    ValidationState::SourceSlot* slot = m_state->FindSource(m_sourceId);
    if (slot == nullptr)
        throw std::logic_error(kEmptySource);
    return slot->error;
}

void ValidationSourceRegistration::SetError(std::shared_ptr<const ValidationError> error)
{
    SlotError() = std::move(error);
}

void ValidationSourceRegistration::ClearError()
{
    SlotError().reset();
}

void ValidationSourceRegistration::Withdraw()
{
    if (!m_state)
        return;
    // Checked before the state is moved out, so a call on the wrong thread leaves the registration
    // intact.
    VerifyOwnerThread(m_state->GetOwnerThreadId());
    // Emptying the registration before the removal keeps it empty even if the removal throws.
    std::shared_ptr<ValidationState> state = std::move(m_state);
    state->RemoveSource(std::exchange(m_sourceId, 0));
}

} // namespace Tovalin
