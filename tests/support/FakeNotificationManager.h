#pragma once

#include "tovalin/platform/INotificationManager.h"
#include "tovalin/runtime/Signal.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// A notification manager that keeps every request it was asked to show. With
// issueHandles set it answers each request with an operation handle and keeps
// the completion until the test answers it.
class FakeNotificationManager final : public INotificationManager {
public:
    struct Pending {
        AsyncOperationCompleter completer;
        std::function<void(NotificationShowResult)> completed;
        std::string id;
    };

    std::int32_t availability = 0;
    bool issueHandles = false;
    std::vector<NotificationRequest> shown;
    std::vector<Pending> pending;

    std::int32_t GetAvailability() override { return availability; }
    bool SupportsActions() override { return false; }
    Subscription SubscribeActivated(std::function<void(const NotificationActivation&)> callback) override
    {
        return m_activated.Connect(std::move(callback));
    }
    // The user clicks the notification shown under `id`.
    void Activate(const std::string& id) { m_activated.Emit(NotificationActivation { id, std::nullopt }); }
    AsyncOperation Show(const NotificationRequest& request, std::function<void(NotificationShowResult)> completed) override
    {
        shown.push_back(request);
        if (!issueHandles)
            return {};
        AsyncOperationCompleter completer = Internal::AsyncOperationState::Create({});
        AsyncOperation operation = completer.GetOperation();
        pending.push_back({ std::move(completer), std::move(completed), request.Id });
        return operation;
    }
    void Withdraw(const std::string&) override {}

    // Delivers a result to the request shown as number `index`, as the UI
    // thread would; nothing when its handle was dropped. False when not delivered.
    bool Answer(std::size_t index, std::int32_t status)
    {
        Pending& entry = pending.at(index);
        if (!entry.completed || entry.completer.IsCancellationRequested())
            return false;
        auto completed = std::move(entry.completed);
        entry.completed = nullptr;
        entry.completer.Complete(AsyncOperationStatus::Completed, nullptr);
        completed(NotificationShowResult { status, entry.id });
        return true;
    }

private:
    Signal<const NotificationActivation&> m_activated;
};

} // namespace Tovalin::Testing
