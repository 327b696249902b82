/*
 * Holds subscriptions until the group is cleared or destroyed, then ends them newest first.
 */
#include "tovalin/properties/SubscriptionGroup.h"

#include <utility>

namespace Tovalin {

SubscriptionGroup::~SubscriptionGroup()
{
    // Set before Clear, so that a subscription added while the others are ending is reset by Add
    // instead of stored.
    m_closed = true;
    Clear();
    std::vector<Subscription>().swap(m_subscriptions);
}

void SubscriptionGroup::Add(Subscription subscription)
{
    if (m_closed || !subscription) {
        subscription.Reset();
        return;
    }
    m_subscriptions.push_back(std::move(subscription));
}

void SubscriptionGroup::Clear() noexcept
{
    // Moved out first: ending one may add to the group again.
    std::vector<Subscription> ending = std::move(m_subscriptions);
    m_subscriptions.clear();
    for (auto it = ending.rbegin(); it != ending.rend(); ++it)
        it->Reset();
}

} // namespace Tovalin
