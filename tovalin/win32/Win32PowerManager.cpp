/*
 * Combines the live tokens into one SetThreadExecutionState request. Acquiring or destroying a
 * token changes a count in the shared state and, under the same lock, sends Windows the flags
 * worked out from both counts.
 */
#include "tovalin/win32/Win32PowerManager.h"

#include "tovalin/platform/win32/compat/Windows.h"

namespace Tovalin::Platform::Win32 {

namespace {

// Called with the state's lock held, so that the last call Windows sees
// matches the last counts.
void ApplyPowerRequestExecutionState(const Internal::PowerRequestState& state)
{
    // With both counts at zero ES_CONTINUOUS goes out alone, which clears the flags the calling
    // thread set earlier. A display request includes the system one, so the system count matters
    // only without it.
    EXECUTION_STATE flags = ES_CONTINUOUS;
    if (state.displayCount > 0)
        flags |= ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
    else if (state.systemCount > 0)
        flags |= ES_SYSTEM_REQUIRED;
    SetThreadExecutionState(flags);
}

} // namespace

Win32PowerManager::Win32PowerManager()
    : m_state(std::make_shared<Internal::PowerRequestState>())
{
}

std::int32_t Win32PowerManager::GetAvailability()
{
    return 0;
}

PlatformValueResult<std::unique_ptr<IPowerInhibitionToken>> Win32PowerManager::AcquireInhibition(std::int32_t kind)
{
    // The token is allocated before anything is counted, so a failed allocation leaves the counts
    // unchanged.
    auto token = std::make_unique<PowerInhibitionToken>(m_state, kind);
    {
        std::lock_guard guard(m_state->lock);
        if (kind == DisplayRequiredKind)
            ++m_state->displayCount;
        else
            ++m_state->systemCount;
        ApplyPowerRequestExecutionState(*m_state);
    }
    PlatformValueResult<std::unique_ptr<IPowerInhibitionToken>> result;
    result.status = 0;
    result.value = std::move(token);
    return result;
}

PowerInhibitionToken::PowerInhibitionToken(std::shared_ptr<Internal::PowerRequestState> state, std::int32_t kind)
    : m_state(std::move(state))
    , m_kind(kind)
{
}

PowerInhibitionToken::~PowerInhibitionToken()
{
    std::lock_guard guard(m_state->lock);
    std::int32_t& count = m_kind == Win32PowerManager::DisplayRequiredKind ? m_state->displayCount : m_state->systemCount;
    // Two becomes 1 and 1 becomes 0; the count does not go below zero.
    count = count > 1 ? count - 1 : 0;
    ApplyPowerRequestExecutionState(*m_state);
}

} // namespace Tovalin::Platform::Win32
