#include "tovalin/platform/win32/Win32StorageWatcher.h"

namespace Tovalin::Platform::Win32 {

// Placeholder until the completion port is in place: the watcher reports
// itself unavailable.
class Win32StorageWatcher::State {
};

Win32StorageWatcher::Win32StorageWatcher(std::function<void()>) { }

Win32StorageWatcher::~Win32StorageWatcher() = default;

bool Win32StorageWatcher::IsAvailable() const { return false; }

StorageResult<Subscription> Win32StorageWatcher::Watch(const StorageFolder&, ChangeCallback)
{
    return StorageResult<Subscription>::Failure(StorageStatus::Failed,
        "The Windows directory completion port is unavailable.");
}

void Win32StorageWatcher::DispatchPending() { }

} // namespace Tovalin::Platform::Win32
