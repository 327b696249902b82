/*
 * Turns the raw records of a directory change buffer into a StorageFolderChangeSet.
 * ParseFolderNotifications walks the buffer and hands each readable name to
 * RecordFolderNotification, which adds changes through AppendFolderChange. The pending old name
 * belongs to the caller and outlives a call, so a rename split over two buffers still pairs up; a
 * caller that expects no further half settles it with EndPendingRename. Whenever detail is lost,
 * rescanRequired is set, and nothing here clears it.
 */
#include "tovalin/win32/Win32FolderChangeRecords.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Tovalin::Platform::Win32 {

namespace {

// Three DWORDs come before the name: the offset to the next record, the action and the name's
// length in bytes.
constexpr std::size_t NotifyHeaderBytes = 12;

// Copies the bytes because a byte span promises no DWORD alignment. The caller must have checked
// that four bytes follow the offset.
DWORD ReadDword(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

} // namespace

void AppendFolderChange(StorageFolderChangeSet& batch, StorageFolderChange change)
{
    if (std::find(batch.changes.begin(), batch.changes.end(), change) != batch.changes.end())
        return;
    // The flag outlasts the emptying: later changes gather in the list again, but
    // MergeFolderChangeSet discards them because the flag is set.
    if (batch.changes.size() >= StorageFolderChangeSet::MaxChanges) {
        batch.changes.clear();
        batch.rescanRequired = true;
        return;
    }
    batch.changes.push_back(std::move(change));
}

void RecordFolderNotification(StorageFolderChangeSet& batch, std::optional<std::string>& pendingOldName,
    DWORD action, std::string name)
{
    switch (action) {
    case FILE_ACTION_ADDED:
        AppendFolderChange(batch, {StorageFolderChangeKind::Added, std::move(name), {}, std::nullopt});
        return;
    case FILE_ACTION_REMOVED:
        AppendFolderChange(batch, {StorageFolderChangeKind::Removed, std::move(name), {}, std::nullopt});
        return;
    case FILE_ACTION_MODIFIED:
        AppendFolderChange(batch, {StorageFolderChangeKind::Modified, std::move(name), {}, std::nullopt});
        return;
    case FILE_ACTION_RENAMED_OLD_NAME:
        // Two old names in a row mean the first lost its partner. Old "a", old "b", new "c" gives
        // Removed "a", then Renamed "c" from "b".
        EndPendingRename(batch, pendingOldName);
        pendingOldName = std::move(name);
        return;
    case FILE_ACTION_RENAMED_NEW_NAME:
        if (pendingOldName) {
            std::string previous = std::move(*pendingOldName);
            // Moving the string out leaves the optional engaged, so without the reset the next new
            // name would pair with a leftover.
            pendingOldName.reset();
            AppendFolderChange(
                batch, {StorageFolderChangeKind::Renamed, std::move(name), std::move(previous), std::nullopt});
            return;
        }
        // A new name without an old half has nothing to be renamed from, so it counts as an
        // addition.
        AppendFolderChange(batch, {StorageFolderChangeKind::Added, std::move(name), {}, std::nullopt});
        return;
    default:
        batch.rescanRequired = true;
        return;
    }
}

void EndPendingRename(StorageFolderChangeSet& batch, std::optional<std::string>& pendingOldName)
{
    if (!pendingOldName)
        return;
    std::string oldName = std::move(*pendingOldName);
    pendingOldName.reset();
    AppendFolderChange(batch, {StorageFolderChangeKind::Removed, std::move(oldName), {}, std::nullopt});
}

void ParseFolderNotifications(std::span<const std::uint8_t> bytes, StorageFolderChangeSet& batch,
    std::optional<std::string>& pendingOldName)
{
    std::size_t offset = 0;
    // The offset never passes the end, because a step leaves room for at least one more header;
    // the unsigned subtraction therefore cannot wrap. With 40 bytes remaining, a step of 28 is the
    // largest accepted.
    while (bytes.size() - offset >= NotifyHeaderBytes) {
        const std::size_t remaining = bytes.size() - offset;
        const DWORD next = ReadDword(bytes, offset);
        const DWORD action = ReadDword(bytes, offset + 4);
        const DWORD nameLength = ReadDword(bytes, offset + 8);
        // A step shorter than a header would overlap the record being read. Zero is allowed and
        // marks the last record.
        if (next != 0 && (next < NotifyHeaderBytes || next > remaining - NotifyHeaderBytes)) {
            batch.rescanRequired = true;
            return;
        }
        // The name must end before the next record, or before the buffer's end for the last one. A
        // step of 24 leaves 12 bytes, so six UTF-16 units at most.
        const std::size_t extent = next != 0 ? next : remaining;
        if (nameLength % 2 != 0 || nameLength > extent - NotifyHeaderBytes) {
            batch.rescanRequired = true;
            return;
        }
        std::u16string wide(nameLength / 2, u'\0');
        std::memcpy(wide.data(), bytes.data() + offset + NotifyHeaderBytes, nameLength);
        std::string name = WideToUtf8(wide);
        // An empty result from a non-empty name means the conversion failed. Only this record is
        // skipped; the walk goes on to the next.
        if (!wide.empty() && name.empty())
            batch.rescanRequired = true;
        else
            RecordFolderNotification(batch, pendingOldName, action, std::move(name));
        if (next == 0)
            return;
        offset += next;
    }
}

void MergeFolderChangeSet(StorageFolderChangeSet& ready, StorageFolderChangeSet incoming)
{
    if (ready.rescanRequired || incoming.rescanRequired) {
        ready.changes.clear();
        ready.rescanRequired = true;
    }
    // Copied before the early return below, so a failure is reported even when a rescan replaces
    // the changes. An incoming success leaves an earlier failure in place.
    if (incoming.status != StorageStatus::Success) {
        ready.status = incoming.status;
        ready.message = std::move(incoming.message);
    }
    if (ready.rescanRequired)
        return;
    // Going through AppendFolderChange applies the duplicate check and the size limit across both
    // batches.
    for (StorageFolderChange& change : incoming.changes)
        AppendFolderChange(ready, std::move(change));
}

// Codes not listed become Failed, and so does ERROR_SUCCESS; call this only after a failure.
StorageStatus StorageStatusFromWin32Error(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
    case ERROR_DIRECTORY:
        return StorageStatus::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
        return StorageStatus::AccessDenied;
    case ERROR_INVALID_NAME:
        return StorageStatus::InvalidArgument;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return StorageStatus::NotSupported;
    default:
        return StorageStatus::Failed;
    }
}

std::string Win32ErrorText(std::string_view operation, DWORD error)
{
    std::string text(operation);
    text += ": ";
    LPWSTR message = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer, hence
    // the cast, and the block must go back through LocalFree. Ignoring inserts keeps placeholders
    // such as %1 as text, since no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, error,
        0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    if (length == 0 || message == nullptr) {
        if (message != nullptr)
            LocalFree(message);
        return text + "Windows error " + std::to_string(error);
    }
    std::u16string wide(message, length);
    LocalFree(message);
    while (!wide.empty() && (wide.back() == u' ' || wide.back() == u'\r' || wide.back() == u'\n'))
        wide.pop_back();
    // A message that does not convert is left out rather than guessed at.
    return text + WideToUtf8(wide);
}

} // namespace Tovalin::Platform::Win32
