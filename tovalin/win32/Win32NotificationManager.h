#pragma once

#include "tovalin/platform/INotificationManager.h"
#include "tovalin/runtime/Dispatcher.h"

#include <memory>

namespace Tovalin::Platform::Win32 {

// Desktop notifications as notification-area balloons: each notification
// gets a hidden icon of its own on one message-only window, which carries
// its balloon and goes when the balloon is clicked, closed or times out, or
// when the notification is withdrawn, replaced or pushed out by newer ones.
// UI thread only.
class Win32NotificationManager final : public INotificationManager {
public:
    // Throws std::runtime_error when the window class or window cannot be made.
    explicit Win32NotificationManager(DispatcherHandle dispatcher);
    ~Win32NotificationManager() override;

    Win32NotificationManager(const Win32NotificationManager&) = delete;
    Win32NotificationManager& operator=(const Win32NotificationManager&) = delete;

    std::int32_t GetAvailability() override;
    bool SupportsActions() override;
    Subscription SubscribeActivated(std::function<void(const NotificationActivation&)> callback) override;
    AsyncOperation Show(const NotificationRequest& request, std::function<void(NotificationShowResult)> completed) override;
    void Withdraw(const std::string& id) override;

    class Impl;

private:
    DispatcherHandle m_dispatcher;
    std::shared_ptr<Impl> m_impl;
};

} // namespace Tovalin::Platform::Win32
