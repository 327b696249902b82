#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/SteadyClock.h"
#include "tovalin/services/storage/StorageResult.h"
#include "tovalin/services/storage/StorageTransferOptions.h"

#include <memory>

namespace Tovalin {

class LocalStorageItemHandle;
class StorageItem;

namespace Internal {

// Copies or moves the source item into the destination folder. A move is a
// rename where the volume allows; a copy is built whole under a staging name
// in a private temporary folder inside the destination and put in place by
// one rename, so the target name never holds a partial item. A replaced item
// is set aside until the new one is in place, and put back if that fails.
// `progress` runs on this thread; it is empty when nobody listens. Reports
// between the forced ones come at most once per 50 ms of `clock`.
StorageResult<StorageItem> TransferWork(const std::shared_ptr<LocalStorageItemHandle>& source,
    const std::shared_ptr<LocalStorageItemHandle>& destination, const StorageTransferOptions& options,
    const StorageTransferProgressHandler& progress, const CancellationToken& cancellation,
    const SteadyClock& clock = SteadyClock::System());

} // namespace Internal

} // namespace Tovalin
