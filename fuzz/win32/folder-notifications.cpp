// The folder watcher's reader of change buffers: any bytes must parse without
// reading outside them, and what comes out obeys the batch rules: at most 256
// changes, no two alike, every path valid UTF-8, a rename always with its
// previous name and never anything but a rename with one.

#include "tovalin/win32/Win32FolderChangeRecords.h"
#include "tovalin/platform/Utf8ToWide.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsValidUtf8(const std::string& text)
{
    return text.empty() || !Tovalin::Platform::Win32::Utf8ToWide(text).empty();
}

void CheckBatch(const Tovalin::StorageFolderChangeSet& batch)
{
    Require(batch.changes.size() <= Tovalin::StorageFolderChangeSet::MaxChanges);
    for (std::size_t index = 0; index < batch.changes.size(); ++index) {
        const Tovalin::StorageFolderChange& change = batch.changes[index];
        Require(IsValidUtf8(change.path) && IsValidUtf8(change.previousPath));
        Require(!change.value.has_value());
        if (change.kind != Tovalin::StorageFolderChangeKind::Renamed)
            Require(change.previousPath.empty());
        Require(std::count(batch.changes.begin(), batch.changes.end(), change) == 1);
    }
    Require(batch.status == Tovalin::StorageStatus::Success && batch.message.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Tovalin::Platform::Win32;
    const std::span<const std::uint8_t> bytes(data, size);
    Tovalin::StorageFolderChangeSet batch;
    std::optional<std::string> pendingOldName;
    ParseFolderNotifications(bytes, batch, pendingOldName);
    // The same buffer again, as the next read of one burst: the old name of
    // an unfinished rename carries over, duplicates fold away.
    ParseFolderNotifications(bytes, batch, pendingOldName);
    EndPendingRename(batch, pendingOldName);
    Require(!pendingOldName.has_value());
    CheckBatch(batch);
    return 0;
}
