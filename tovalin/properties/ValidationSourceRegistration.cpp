/*
 * Ties a source id to a shared validation state: SetResult passes results to that state, and
 * releasing removes the id from it. A released or moved-from object has no state and id 0, so
 * releasing it again does nothing, while SetResult and Clear throw std::logic_error.
 */
#include "tovalin/properties/ValidationSourceRegistration.h"

#include "tovalin/controls/ValidationState.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

ValidationSubscription::ValidationSubscription(std::shared_ptr<Internal::ValidationTargetState> state, std::uint64_t sourceId) noexcept
    : m_state(std::move(state))
    , m_sourceId(m_state ? sourceId : 0)
{
}

ValidationSubscription::ValidationSubscription(ValidationSubscription&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_sourceId(std::exchange(other.m_sourceId, 0))
{
}

ValidationSubscription& ValidationSubscription::operator=(ValidationSubscription&& other) noexcept
{
    if (this == &other)
        return *this;
    // The registration held so far must be removed before its state and id are overwritten, or
    // nothing could remove it later.
    ReleaseNoThrow();
    m_state = std::move(other.m_state);
    m_sourceId = std::exchange(other.m_sourceId, 0);
    return *this;
}

ValidationSubscription::~ValidationSubscription()
{
    ReleaseNoThrow();
}

void ValidationSubscription::SetResult(ValidationResult result)
{
    if (!m_state)
        throw std::logic_error("Validation source is empty.");
    m_state->SetSourceResult(m_sourceId, std::move(result));
}

void ValidationSubscription::Clear()
{
    SetResult(ValidationResult());
}

void ValidationSubscription::Release()
{
    if (!m_state)
        return;
    // The local keeps the state alive through the call, and m_state is already null if
    // RemoveSource throws or leads back here.
    const std::shared_ptr<Internal::ValidationTargetState> state = std::move(m_state);
    state->RemoveSource(std::exchange(m_sourceId, 0));
}

void ValidationSubscription::ReleaseNoThrow() noexcept
{
    if (!m_state)
        return;
    const std::shared_ptr<Internal::ValidationTargetState> state = std::move(m_state);
    state->RemoveSourceNoThrow(std::exchange(m_sourceId, 0));
}

} // namespace Tovalin
