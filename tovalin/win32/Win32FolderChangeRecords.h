#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/services/storage/StorageFolderChange.h"
#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Tovalin::Platform::Win32 {

// How the folder watcher turns the system's change records into batches.
// The watcher's worker keeps one batch and one pending old name per watch.

// A change equal to one already in the batch is dropped; beyond
// StorageFolderChangeSet::MaxChanges the batch is emptied and marked for a
// rescan, and the change is dropped too.
void AppendFolderChange(StorageFolderChangeSet& batch, StorageFolderChange change);

// One FILE_NOTIFY_INFORMATION action with its UTF-8 name; a rename's old name
// waits in `pendingOldName` for its new name.
void RecordFolderNotification(StorageFolderChangeSet& batch, std::optional<std::string>& pendingOldName,
    DWORD action, std::string name);

// The old half of a rename that never got its new half is a removal.
void EndPendingRename(StorageFolderChangeSet& batch, std::optional<std::string>& pendingOldName);

// Reads the records of a change buffer filled by ReadDirectoryChangesW. The
// bytes come from the system and are checked as untrusted: malformed records
// and names that are not valid UTF-16 ask for a rescan instead.
void ParseFolderNotifications(std::span<const std::uint8_t> bytes, StorageFolderChangeSet& batch,
    std::optional<std::string>& pendingOldName);

// Merges a newer batch of the same watch into one still waiting for delivery.
void MergeFolderChangeSet(StorageFolderChangeSet& ready, StorageFolderChangeSet incoming);

StorageStatus StorageStatusFromWin32Error(DWORD error);

// "<operation>: <the system's message>", the message trimmed of trailing
// spaces and line breaks; "Windows error <n>" when the system has none.
std::string Win32ErrorText(std::string_view operation, DWORD error);

} // namespace Tovalin::Platform::Win32
