/*
 * Replaces a file by writing the new bytes to a temporary directory in the destination's folder
 * and renaming the result over the old file. ReplaceFileAtomically runs the steps in a fixed
 * order: inspect, create, write, prepare, flush and close, copy permissions, rename. Each helper
 * returns an empty optional to go on or a result that ends the work. Until the rename nothing
 * touches the destination, and scope guards close the handle and remove the directory on each
 * early return or cancellation.
 */
#include "tovalin/services/storage/ReplaceFileAtomically.h"

#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/services/storage/StorageFileSystem.h"
#include "tovalin/services/storage/StoragePathHelpers.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace Tovalin {

namespace {

// Cancellation is checked once per chunk, so this bounds how much is written after a request.
constexpr std::size_t ChunkSize = 65536;

// What the destination was before the replacement; the permissions mean nothing while exists is
// false.
struct DestinationState {
    bool exists = false;
    std::filesystem::perms permissions = std::filesystem::perms::none;
};

// Closes the handle on every way out unless the owner closed it first.
class ScopedFileHandle {
public:
    explicit ScopedFileHandle(HANDLE handle) : m_handle(handle) {}
    ~ScopedFileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    ScopedFileHandle(const ScopedFileHandle&) = delete;
    ScopedFileHandle& operator=(const ScopedFileHandle&) = delete;

    HANDLE Get() const { return m_handle; }

    std::error_code Close()
    {
        // The member is cleared before the call, so the destructor does not close the handle a
        // second time even when this close fails.
        const BOOL closed = CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE));
        return closed ? std::error_code() : Internal::LastSystemError();
    }

private:
    HANDLE m_handle;
};

StorageOperationResult Refuse(std::errc condition)
{
    return StorageOperationResult::FromError(std::make_error_code(condition));
}

bool HasWritePermission(std::filesystem::perms permissions)
{
    using std::filesystem::perms;
    // One write bit of any class is enough: 0644 passes, 0444 is refused.
    return (permissions & (perms::owner_write | perms::group_write | perms::others_write)) != perms::none;
}

// Reads the destination without following a final link and refuses what a
// rename must not replace: a read-only file, a directory, a link or any
// other kind of object.
std::optional<StorageOperationResult> InspectDestination(const std::filesystem::path& destination,
    DestinationState& state)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(destination, error);
    if (error) {
        // A missing destination is no error: exists stays false and the file is simply created by
        // the rename.
        if (Internal::IsMissing(error))
            return std::nullopt;
        return StorageOperationResult::FromError(error);
    }
    state.exists = true;
    state.permissions = status.permissions();
    if (status.type() != std::filesystem::file_type::regular)
        return Refuse(std::errc::operation_not_supported);
    if (!HasWritePermission(state.permissions))
        return Refuse(std::errc::permission_denied);
    return std::nullopt;
}

// Staying in the destination's own folder lets the commit be a plain rename within one directory
// tree. A bare file name gives an empty parent, which leaves the temporary path relative; the size
// test keeps the root "/" whole.
std::filesystem::path TemporaryDirectoryParent(const std::filesystem::path& destination)
{
    std::string parent = destination.parent_path().native();
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    return parent;
}

// On success the caller owns the handle in opened; on failure opened is left unchanged and the
// handle is already closed.
std::optional<StorageOperationResult> OpenContents(const std::filesystem::path& contents, HANDLE& opened)
{
    std::u16string systemPath;
    if (std::error_code error = Internal::ToSystemPath(contents, systemPath))
        return StorageOperationResult::FromError(error);
    HANDLE handle = CreateFileW(systemPath.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return StorageOperationResult::FromError(Internal::LastSystemError());
    FILE_ATTRIBUTE_TAG_INFO info {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof(info))) {
        // Taken before CloseHandle can replace the last error.
        const std::error_code error = Internal::LastSystemError();
        CloseHandle(handle);
        return StorageOperationResult::FromError(error);
    }
    // OPEN_ALWAYS also accepts an object that already has this name, so a directory or link found
    // there is refused before a byte is written.
    if ((info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(handle);
        return Refuse(std::errc::operation_not_supported);
    }
    opened = handle;
    return std::nullopt;
}

// The handle counterpart of WriteFully: keeps writing until the chunk is
// complete or a write fails or stalls.
std::size_t WriteChunk(HANDLE handle, const std::uint8_t* data, std::size_t count)
{
    std::size_t written = 0;
    while (written < count) {
        DWORD done = 0;
        // The cast cannot lose anything here, since WriteContents passes at most ChunkSize bytes.
        const BOOL succeeded = WriteFile(handle, data + written, static_cast<DWORD>(count - written), &done, nullptr);
        written += done;
        // A call that succeeds without writing would otherwise repeat forever.
        if (!succeeded || done == 0)
            break;
    }
    return written;
}

std::optional<StorageOperationResult> WriteContents(HANDLE handle, std::span<const std::uint8_t> bytes,
    const CancellationToken& cancellation)
{
    // 150000 bytes go out as 65536, 65536 and 18928. An empty span skips the loop and leaves an
    // empty file, which still replaces the destination.
    for (std::size_t offset = 0; offset < bytes.size(); offset += ChunkSize) {
        cancellation.ThrowIfCancellationRequested();
        const std::size_t chunk = std::min(ChunkSize, bytes.size() - offset);
        // A stalled write may set no error. Clearing the old one first lets the code below tell
        // that case apart and report io_error instead of a leftover code.
        SetLastError(ERROR_SUCCESS);
        if (WriteChunk(handle, bytes.data() + offset, chunk) == chunk)
            continue;
        const std::error_code error = GetLastError() != ERROR_SUCCESS ? Internal::LastSystemError()
                                                                      : std::make_error_code(std::errc::io_error);
        return StorageOperationResult::FromError(error);
    }
    return std::nullopt;
}

std::optional<StorageOperationResult> RunPreparation(const ReplacementPreparation& prepare,
    const std::filesystem::path& contents)
{
    if (!prepare)
        return std::nullopt;
    if (const std::error_code error = prepare(contents))
        return StorageOperationResult::FromError(error, "Prepare replacement: ");
    return std::nullopt;
}

std::optional<StorageOperationResult> FlushAndClose(ScopedFileHandle& file)
{
    // The data is flushed before the rename, so that the destination's name does not come to stand
    // for content that was never written to disk.
    if (!FlushFileBuffers(file.Get()))
        return StorageOperationResult::FromError(Internal::LastSystemError());
    // Closed explicitly because the destructor would swallow an error that only the close reports.
    if (const std::error_code error = file.Close())
        return StorageOperationResult::FromError(error);
    return std::nullopt;
}

std::optional<StorageOperationResult> PreservePermissions(const std::filesystem::path& contents,
    const DestinationState& destination)
{
    std::error_code error;
    // The mode is replaced as a whole, so bits that creation gave but the old file lacked are
    // removed too.
    std::filesystem::permissions(contents, destination.permissions, std::filesystem::perm_options::replace, error);
    if (error)
        return StorageOperationResult::FromError(error, "Preserve permissions: ");
    return std::nullopt;
}

} // namespace

StorageOperationResult ReplaceFileAtomically(const std::filesystem::path& destination,
    std::span<const std::uint8_t> bytes, const CancellationToken& cancellation, const ReplacementPreparation& prepare)
{
    cancellation.ThrowIfCancellationRequested();

    DestinationState destinationState;
    // Refusals come before the temporary directory exists, so there is nothing to clean up yet.
    if (std::optional<StorageOperationResult> refusal = InspectDestination(destination, destinationState))
        return std::move(*refusal);

    std::filesystem::path directory;
    Internal::TemporaryDirectoryLock lock;
    std::error_code error;
    if (!Internal::CreateUniqueTemporaryDirectory(TemporaryDirectoryParent(destination), directory, lock, error))
        return StorageOperationResult::FromError(error);
    // Declared before the file handle so that it is destroyed after it: the handle is closed
    // first, then the directory is removed. The lock moves in here as well, because the directory
    // must stay claimed while it is in use.
    Internal::TemporaryPathGuard guard;
    guard.SetPath(directory, std::move(lock));

    const std::filesystem::path contents = directory / "contents";
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (std::optional<StorageOperationResult> failure = OpenContents(contents, handle))
        return std::move(*failure);
    ScopedFileHandle file(handle);

    if (std::optional<StorageOperationResult> failure = WriteContents(file.Get(), bytes, cancellation))
        return std::move(*failure);
    // Runs while the handle is still open, so changes made to the file here come before the flush.
    if (std::optional<StorageOperationResult> failure = RunPreparation(prepare, contents))
        return std::move(*failure);
    if (std::optional<StorageOperationResult> failure = FlushAndClose(file))
        return std::move(*failure);
    // A preparation callback takes over responsibility for the permissions, so the old ones are
    // copied only without it. A new destination keeps the mode its temporary file was created
    // with.
    if (!prepare && destinationState.exists) {
        if (std::optional<StorageOperationResult> failure = PreservePermissions(contents, destinationState))
            return std::move(*failure);
    }

    // The last point at which cancelling leaves the old file in place; once the rename has
    // succeeded, the result is success.
    cancellation.ThrowIfCancellationRequested();
    if (const std::error_code renameError = Internal::RenameReplacing(contents, destination))
        return StorageOperationResult::FromError(renameError, "Commit replacement: ");
    return StorageOperationResult::Succeeded();
}

} // namespace Tovalin
