#pragma once

#include "tovalin/platform/PlatformValueResult.h"
#include "tovalin/runtime/AsyncOperationState.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

// What to register as a startup task. An empty command line means the
// running executable.
struct StartupTaskRequest {
    std::string TaskId;
    std::string DisplayName;
    std::string CommandLine;
};

// Whether the application starts when the user signs in. Both operations
// return at once and deliver on the dispatcher thread: the enabled state
// with status 0, else 2 not found, 4 invalid argument, 5 access denied or
// blocked by the user or by policy (with the current state), 6 cancelled,
// 7 failure.
class IStartupTaskManager {
public:
    virtual ~IStartupTaskManager() = default;

    virtual std::int32_t GetAvailability() = 0;
    virtual AsyncOperation GetEnabledAsync(
        const std::string& taskId, std::function<void(PlatformValueResult<bool>)> callback)
        = 0;
    virtual AsyncOperation SetEnabledAsync(
        const StartupTaskRequest& request, bool enabled, std::function<void(PlatformValueResult<bool>)> callback)
        = 0;
};

} // namespace Tovalin
