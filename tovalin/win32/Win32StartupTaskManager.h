#pragma once

#include "tovalin/platform/IStartupTaskManager.h"
#include "tovalin/runtime/Dispatcher.h"

#include <mutex>

namespace Tovalin::Platform::Win32 {

// Start with the system: a packaged process asks the Windows Runtime's
// startup task, an unpackaged one writes a value named after the task id
// under the per-user Run key. The work runs one operation at a time on a
// process-wide worker thread; results reach the callback on the
// dispatcher thread.
class Win32StartupTaskManager final : public IStartupTaskManager {
public:
    explicit Win32StartupTaskManager(DispatcherHandle dispatcher);

    // Operations started afterwards deliver through this dispatcher.
    void SetDispatcher(DispatcherHandle dispatcher);

    std::int32_t GetAvailability() override;
    AsyncOperation GetEnabledAsync(
        const std::string& taskId, std::function<void(PlatformValueResult<bool>)> callback) override;
    AsyncOperation SetEnabledAsync(const StartupTaskRequest& request, bool enabled,
        std::function<void(PlatformValueResult<bool>)> callback) override;

private:
    DispatcherHandle CopyDispatcher();

    std::mutex m_mutex;
    DispatcherHandle m_dispatcher;
};

} // namespace Tovalin::Platform::Win32
