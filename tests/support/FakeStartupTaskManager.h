#pragma once

#include "tovalin/platform/IStartupTaskManager.h"
#include "tovalin/runtime/Dispatcher.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// A startup task manager whose operations wait until the test answers them;
// the answer reaches the caller through the dispatcher, as the platform's does.
class FakeStartupTaskManager final : public IStartupTaskManager {
public:
    struct Change {
        StartupTaskRequest request;
        bool enabled = false;
    };

    std::int32_t availability = 0;
    // Where answers are delivered; set before the first operation.
    DispatcherHandle dispatcher;
    std::vector<std::string> queries;
    std::vector<Change> changes;

    std::int32_t GetAvailability() override { return availability; }

    AsyncOperation GetEnabledAsync(
        const std::string& taskId, std::function<void(PlatformValueResult<bool>)> callback) override
    {
        queries.push_back(taskId);
        return Begin(std::move(callback));
    }

    AsyncOperation SetEnabledAsync(const StartupTaskRequest& request, bool enabled,
        std::function<void(PlatformValueResult<bool>)> callback) override
    {
        changes.push_back({ request, enabled });
        return Begin(std::move(callback));
    }

    bool HasWaitingOperation() const { return m_waiting.has_value(); }

    // Answers the waiting operation; the caller hears it when the dispatcher runs.
    void Answer(PlatformValueResult<bool> result)
    {
        if (!m_waiting)
            return;
        Waiting waiting = std::move(*m_waiting);
        m_waiting.reset();
        waiting.completer.Complete(AsyncOperationStatus::Completed,
            [callback = std::move(waiting.callback), result] { callback(result); });
    }

private:
    struct Waiting {
        AsyncOperationCompleter completer;
        std::function<void(PlatformValueResult<bool>)> callback;
    };

    AsyncOperation Begin(std::function<void(PlatformValueResult<bool>)> callback)
    {
        AsyncOperationCompleter completer = Internal::AsyncOperationState::Create(dispatcher);
        AsyncOperation operation = completer.GetOperation();
        m_waiting = Waiting { std::move(completer), std::move(callback) };
        return operation;
    }

    std::optional<Waiting> m_waiting;
};

} // namespace Tovalin::Testing
