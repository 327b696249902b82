#pragma once

#include "tovalin/platform/INotificationManager.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A notification manager that keeps every request it was asked to show.
class FakeNotificationManager final : public INotificationManager {
public:
    std::int32_t availability = 0;
    std::vector<NotificationRequest> shown;

    std::int32_t GetAvailability() override { return availability; }
    bool SupportsActions() override { return false; }
    Subscription SubscribeActivated(std::function<void(const NotificationActivation&)>) override { return {}; }
    AsyncOperation Show(const NotificationRequest& request, std::function<void(NotificationShowResult)>) override
    {
        shown.push_back(request);
        return {};
    }
    void Withdraw(const std::string&) override {}
};

} // namespace Tovalin::Testing
