#pragma once

#include "tovalin/runtime/Subscription.h"
#include "tovalin/services/storage/StorageFolderChange.h"
#include "tovalin/services/storage/StorageItem.h"
#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin::Platform::Win32 {

// Watches folders for IStorageProvider::WatchFolder: one completion port and
// one worker thread for all folders, one directory handle per distinct folder
// however many subscribe to it. Changes reach subscribers on the UI thread in
// batches, 25 ms after the first change of a burst.
// Constructed, used and destroyed on the UI thread; the wake function is
// called from the worker thread whenever DispatchPending has work.
class Win32StorageWatcher final : public std::enable_shared_from_this<Win32StorageWatcher> {
public:
    using ChangeCallback = std::function<void(const StorageFolderChangeSet&)>;

    class State;

    // Creates the completion port; without one the watcher is unavailable,
    // which is not an error.
    explicit Win32StorageWatcher(std::function<void()> wake);
    // Stops the worker and closes every directory once the last subscription
    // holding the state has ended too.
    ~Win32StorageWatcher();

    Win32StorageWatcher(const Win32StorageWatcher&) = delete;
    Win32StorageWatcher& operator=(const Win32StorageWatcher&) = delete;

    bool IsAvailable() const;

    // UI thread only. Failures are results (status and message); the callback
    // is dropped uncalled then. Ending the subscription ends the watch; a
    // batch with a non-zero status is a subscription's last delivery.
    StorageResult<Subscription> Watch(const StorageFolder& folder, ChangeCallback callback);

    // UI thread only: delivers the batches the worker has made ready.
    void DispatchPending();

private:
    std::shared_ptr<State> m_state;
};

} // namespace Tovalin::Platform::Win32
