/*
 * Moves a type-erased payload from token to token and ends it when its holder is reset. A non-null
 * m_ops marks the token that holds a payload.
 */
#include "tovalin/runtime/Subscription.h"

namespace Tovalin {

Subscription::Subscription(Subscription&& other) noexcept
{
    TakeFrom(other);
}

// The old subscription ends only after the new one is in place.
Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this == &other)
        return *this;
    Subscription previous(std::move(*this));
    TakeFrom(other);
    return *this;
}

void Subscription::Reset() noexcept
{
    const SubscriptionOperations* ops = m_ops;
    if (ops == nullptr)
        return;
    // Cleared first, so a release that resets this token again finds it empty.
    m_ops = nullptr;
    ops->release(m_payload);
}

void Subscription::TakeFrom(Subscription& other) noexcept
{
    m_ops = other.m_ops;
    if (m_ops == nullptr)
        return;
    m_ops->move(other.m_payload, m_payload);
    other.m_ops = nullptr;
}

} // namespace Tovalin
