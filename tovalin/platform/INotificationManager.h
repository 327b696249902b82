#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/DesktopIcon.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

struct NotificationAction {
    std::string Id;
    std::string Label;
};

struct NotificationRequest {
    // Empty: the service makes one up.
    std::string Id;
    std::string Title;
    std::string Body;
    // May be empty.
    std::shared_ptr<DesktopIcon> Icon;
    std::vector<NotificationAction> Actions;
    // 0 information, 2 warning, anything else no standard icon.
    std::int32_t Kind = 0;
};

struct NotificationShowResult {
    // 0 shown, 1 the request is not valid, 3 actions are not supported, 6 showing failed.
    std::int32_t Status = 0;
    // The id the notification is shown under; on failure the request's id.
    std::string Id;
};

struct NotificationActivation {
    std::string NotificationId;
    std::optional<std::string> ActionId;
};

// Desktop notifications. Called on the UI thread.
class INotificationManager {
public:
    virtual ~INotificationManager() = default;

    // 0 available.
    virtual std::int32_t GetAvailability() = 0;
    virtual bool SupportsActions() = 0;
    // The user clicked a notification. An empty callback gives an empty subscription.
    virtual Subscription SubscribeActivated(std::function<void(const NotificationActivation&)> callback) = 0;
    // The result reaches `completed` later on the dispatcher's thread, never inside the call.
    virtual AsyncOperation Show(const NotificationRequest& request, std::function<void(NotificationShowResult)> completed) = 0;
    // Takes a shown notification away; an unknown id does nothing.
    virtual void Withdraw(const std::string& id) = 0;
};

} // namespace Tovalin
