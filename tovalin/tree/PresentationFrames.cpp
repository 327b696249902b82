/*
 * Hands the duty to commit or abort a presentation pass from the prepared frame to the
 * transaction. Whichever object still holds the host's shared state when destroyed aborts the
 * pass; moving the state out ends that duty. After the host is destroyed its back pointer is null,
 * so later commits and aborts do nothing.
 */
#include "tovalin/tree/PresentationFrames.h"

#include <utility>

namespace Tovalin {

PresentationTransactionHost::PresentationTransactionHost()
    : m_state(std::make_shared<PresentationTransactionDetail::PresentationTransactionState>())
{
    m_state->host = this;
}

PresentationTransactionHost::~PresentationTransactionHost()
{
    if (m_state->host == this)
        m_state->host = nullptr;
}

PreparedPresentationFrame::PreparedPresentationFrame(
    const FrameDamage& damage, const PresentationRenderFrame& renderFrame, const PresentationTransactionHost& host)
    : damage(damage)
    , renderFrame(renderFrame)
    , m_state(host.GetState())
{
}

PreparedPresentationFrame& PreparedPresentationFrame::operator=(PreparedPresentationFrame&& other) noexcept
{
    if (this != &other) {
        // The pass being replaced is aborted first, since its state is overwritten below.
        if (IsLive())
            m_state->host->Abort();
        damage = other.damage;
        renderFrame = other.renderFrame;
        m_state = std::move(other.m_state);
    }
    return *this;
}

PreparedPresentationFrame::~PreparedPresentationFrame()
{
    if (IsLive())
        m_state->host->Abort();
}

PresentationTransaction::PresentationTransaction(PreparedPresentationFrame& prepared)
    : damage(prepared.damage)
    , m_state(std::move(prepared.m_state))
{
}

PresentationTransaction& PresentationTransaction::operator=(PresentationTransaction&& other)
{
    if (this != &other) {
        Abort();
        damage = other.damage;
        m_state = std::move(other.m_state);
    }
    return *this;
}

PresentationTransaction::~PresentationTransaction()
{
    if (m_state)
        Abort();
}

void PresentationTransaction::Commit()
{
    // Moved out before the call, so a later Commit, Abort or destructor finds no state and does
    // nothing.
    const auto state = std::move(m_state);
    if (state && state->host)
        state->host->Commit();
}

void PresentationTransaction::Abort()
{
    const auto state = std::move(m_state);
    if (state && state->host)
        state->host->Abort();
}

} // namespace Tovalin
