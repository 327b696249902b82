#include "tovalin/controls/ValidationState.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/runtime/Dispatcher.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Tovalin {

ValidationState::ValidationState(Control& control, std::uint32_t ownerThreadId) noexcept
    : m_control(&control)
    , m_ownerThreadId(ownerThreadId)
{
}

std::vector<std::shared_ptr<const ValidationError>> ValidationState::GetErrors() const
{
    VerifyOwnerThread(m_ownerThreadId);
    std::vector<std::shared_ptr<const ValidationError>> errors;
    if (m_ownError)
        errors.push_back(m_ownError);
    for (const SourceSlot& slot : m_sources) {
        if (slot.error)
            errors.push_back(slot.error);
    }
    return errors;
}

bool ValidationState::HasErrors() const
{
    VerifyOwnerThread(m_ownerThreadId);
    if (m_ownError)
        return true;
    return std::any_of(m_sources.begin(), m_sources.end(), [](const SourceSlot& slot) { return slot.error != nullptr; });
}

ValidationState::SourceId ValidationState::AddSource()
{
    if (m_lastSourceId == std::numeric_limits<SourceId>::max())
        throw std::overflow_error("Validation source identity space is exhausted.");
    SourceId id = ++m_lastSourceId;
    m_sources.push_back(SourceSlot { id, nullptr });
    return id;
}

ValidationState::SourceSlot* ValidationState::FindSource(SourceId id)
{
    auto found = std::find_if(m_sources.begin(), m_sources.end(), [id](const SourceSlot& slot) { return slot.id == id; });
    return found == m_sources.end() ? nullptr : &*found;
}

void ValidationState::RemoveSource(SourceId id)
{
    std::erase_if(m_sources, [id](const SourceSlot& slot) { return slot.id == id; });
}

void ValidationState::VerifyTargetAlive() const
{
    if (m_control == nullptr)
        throw std::logic_error("Validation target is no longer alive.");
}

void ValidationState::Revalidate()
{
    VerifyTargetAlive();
    VerifyOwnerThread(m_ownerThreadId);
    m_ownError = m_control->GetValue<std::shared_ptr<const ValidationError>>(Validation::ValidationResultProperty());
}

} // namespace Tovalin
