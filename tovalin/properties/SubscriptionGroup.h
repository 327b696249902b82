#pragma once

#include "tovalin/runtime/Subscription.h"

#include <vector>

namespace Tovalin {

// The subscriptions of one expression, ended together. Shared-owned by the
// expression that fills it.
class SubscriptionGroup {
public:
    SubscriptionGroup() = default;
    SubscriptionGroup(const SubscriptionGroup&) = delete;
    SubscriptionGroup& operator=(const SubscriptionGroup&) = delete;
    ~SubscriptionGroup();

    // A subscription added to a group that is being destroyed ends at once.
    void Add(Subscription subscription);
    // Ends the stored subscriptions, the last added first.
    void Clear() noexcept;
    bool IsEmpty() const noexcept { return m_subscriptions.empty(); }

private:
    std::vector<Subscription> m_subscriptions;
    bool m_closed = false;
};

} // namespace Tovalin
