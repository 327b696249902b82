#include "tovalin/services/storage/StorageTransfer.h"

#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/services/storage/LocalStorageItemHandle.h"
#include "tovalin/services/storage/StorageFileSystem.h"
#include "tovalin/services/storage/StoragePathHelpers.h"

#include <chrono>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tovalin::Internal {

namespace {

namespace fs = std::filesystem;
using Win32Compat::FileOperation;

constexpr std::size_t CopyBufferSize = 262144;
constexpr std::int64_t ProgressIntervalNanoseconds = 50'000'000;
constexpr int MaximumPlacementAttempts = 1024;
constexpr std::string_view CancelledMessage = "The storage transfer was cancelled.";

std::uint64_t SaturatingAdd(std::uint64_t value, std::uint64_t addition)
{
    return value > std::numeric_limits<std::uint64_t>::max() - addition ? std::numeric_limits<std::uint64_t>::max()
                                                                          : value + addition;
}

class TransferProgressReporter {
public:
    explicit TransferProgressReporter(const StorageTransferProgressHandler& handler) : m_handler(handler) {}

    StorageTransferProgress& Progress() { return m_progress; }

    void AddBytes(std::uint64_t count) { m_progress.bytesTransferred = SaturatingAdd(m_progress.bytesTransferred, count); }
    void AddItem() { m_progress.itemsTransferred = SaturatingAdd(m_progress.itemsTransferred, 1); }

    // Unforced reports come at most once per 50 ms, so a copy of many small
    // files does not flood the UI thread.
    void Report(bool force)
    {
        if (!m_handler)
            return;
        const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        if (!force && m_lastReport != 0 && now - m_lastReport < ProgressIntervalNanoseconds)
            return;
        m_lastReport = now;
        try {
            m_handler(m_progress);
        } catch (...) {
            // A listener's failure never stops the transfer.
        }
    }

private:
    const StorageTransferProgressHandler& m_handler;
    StorageTransferProgress m_progress;
    std::int64_t m_lastReport = 0;
};

struct Placement {
    bool placed = false;
    bool retained = false;
    fs::path retainedPath;
    std::error_code error;
};

Placement PlacementError(std::error_code error)
{
    Placement placement;
    placement.error = error;
    return placement;
}

Placement PlaceByRename(const fs::path& source, const fs::path& target, TransferCollisionOption option,
    const fs::path& backupFolder)
{
    std::error_code error;
    const bool targetExists = PathExists(target, error);
    if (error)
        return PlacementError(error);
    if (targetExists && option != TransferCollisionOption::ReplaceExisting)
        return PlacementError(std::make_error_code(std::errc::file_exists));

    Placement placement;
    if (option == TransferCollisionOption::ReplaceExisting) {
        fs::file_status status;
        if (std::error_code statusError = QueryLinkStatus(source, status))
            return PlacementError(statusError);
        if (fs::is_regular_file(status)) {
            placement.error = RenameReplacing(source, target);
            placement.placed = !placement.error;
            return placement;
        }
    }
    if (option == TransferCollisionOption::ReplaceExisting && targetExists) {
        // The old item is set aside first and deleted only once the new one is in place.
        const fs::path backup = backupFolder / RetainedItemName;
        if (std::error_code asideError = MoveWithoutReplacing(target, backup))
            return PlacementError(asideError);
        const std::error_code placeError = MoveWithoutReplacing(source, target);
        if (!placeError) {
            placement.placed = true;
            return placement;
        }
        if (std::error_code restoreError = MoveWithoutReplacing(backup, target)) {
            placement.retained = true;
            placement.retainedPath = backup;
            placement.error = restoreError;
            return placement;
        }
        return PlacementError(placeError);
    }
    placement.error = MoveWithoutReplacing(source, target);
    placement.placed = !placement.error;
    return placement;
}

Placement PlaceItem(const fs::path& source, const fs::path& destinationFolder, const std::string& name,
    StorageItemKind kind, TransferCollisionOption option, const fs::path& backupFolder, fs::path& target)
{
    for (int attempt = 0; attempt < MaximumPlacementAttempts; ++attempt) {
        Placement placement = PlaceByRename(source, target, option, backupFolder);
        if (placement.placed || placement.retained || option != TransferCollisionOption::GenerateUniqueName
            || placement.error != std::errc::file_exists)
            return placement;
        // Someone took the name meanwhile.
        std::error_code error;
        fs::path next = MakeUniqueChildPath(destinationFolder, name, kind, error);
        if (error)
            return PlacementError(error);
        target = std::move(next);
    }
    return PlacementError(std::make_error_code(std::errc::file_exists));
}

std::string MakeRetainedItemMessage(const std::error_code& error, const fs::path& path)
{
    return error.message() + ". The replaced item was retained for recovery at " + path.native() + ".";
}

// Carries the source's permissions (the read-only attribute is the write
// bits here) and last-write time over to a finished copy.
std::error_code CopyMetadata(const fs::path& source, const fs::path& target)
{
    if (std::error_code injected = InjectedError(FileOperation::SetAttributes, target))
        return injected;
    struct stat status {};
    if (::stat(source.c_str(), &status) != 0)
        return ErrnoError(errno);
    if (::chmod(target.c_str(), status.st_mode & 0777) != 0)
        return ErrnoError(errno);
    const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0)
        return ErrnoError(errno);
    return {};
}

class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~ScopedDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;

    int Get() const { return m_descriptor; }
    int Release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};

int OpenForCopy(const fs::path& path, int flags, std::error_code& error)
{
    if ((error = InjectedError(FileOperation::Open, path)))
        return -1;
    for (;;) {
        const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            return descriptor;
        if (errno != EINTR) {
            error = ErrnoError(errno != 0 ? errno : EIO);
            return -1;
        }
    }
}

// One chunk from `source` to `target`: in the kernel where the file systems
// allow it, else through `buffer`. Returns the bytes copied, 0 at the end.
std::int64_t CopyChunk(int source, int target, std::vector<char>& buffer, bool& kernelCopy, const fs::path& sourcePath,
    const fs::path& targetPath, std::error_code& error)
{
    if ((error = InjectedError(FileOperation::Read, sourcePath)))
        return -1;
    if ((error = InjectedError(FileOperation::Write, targetPath)))
        return -1;
    if (kernelCopy) {
        for (;;) {
            const ssize_t copied = ::copy_file_range(source, nullptr, target, nullptr, CopyBufferSize, 0);
            if (copied >= 0)
                return copied;
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) {
                kernelCopy = false;
                break;
            }
            error = ErrnoError(errno);
            return -1;
        }
    }
    if (buffer.empty())
        buffer.resize(CopyBufferSize);
    const std::int64_t read = ReadRetrying(source, buffer.data(), buffer.size());
    if (read < 0) {
        error = ErrnoError(errno != 0 ? errno : EIO);
        return -1;
    }
    if (read == 0)
        return 0;
    errno = 0;
    if (WriteFully(target, buffer.data(), static_cast<std::size_t>(read)) != static_cast<std::size_t>(read)) {
        error = ErrnoError(errno != 0 ? errno : EIO);
        return -1;
    }
    return read;
}

// The copy is flushed to disk before it is put in place: a move deletes its
// source right after, and the copy must not be lost to a crash then.
std::error_code FinishCopiedFile(ScopedDescriptor& target, const fs::path& targetPath)
{
    std::error_code error = InjectedError(FileOperation::Flush, targetPath);
    if (!error && ::fsync(target.Get()) != 0)
        error = ErrnoError(errno);
    if (::close(target.Release()) != 0 && !error && errno != EINTR)
        error = ErrnoError(errno);
    return error;
}

StorageStatus Fail(std::error_code failure, std::error_code& error)
{
    error = failure;
    return ClassifyStorageError(failure);
}

StorageStatus CopyFileContents(const fs::path& source, const fs::path& target, const CancellationToken& cancellation,
    TransferProgressReporter& reporter, std::error_code& error)
{
    std::error_code openError;
    ScopedDescriptor input(OpenForCopy(source, O_RDONLY, openError));
    if (openError)
        return Fail(openError, error);
    ScopedDescriptor output(OpenForCopy(target, O_WRONLY | O_CREAT | O_TRUNC, openError));
    if (openError)
        return Fail(openError, error);

    std::vector<char> buffer;
    bool kernelCopy = true;
    for (;;) {
        if (cancellation.IsCancellationRequested())
            return Fail(std::make_error_code(std::errc::operation_canceled), error);
        std::error_code chunkError;
        const std::int64_t copied = CopyChunk(input.Get(), output.Get(), buffer, kernelCopy, source, target, chunkError);
        if (copied < 0)
            return Fail(chunkError, error);
        if (copied == 0)
            break;
        reporter.AddBytes(static_cast<std::uint64_t>(copied));
        reporter.Report(false);
    }
    if (std::error_code finishError = FinishCopiedFile(output, target))
        return Fail(finishError, error);
    if (std::error_code metadataError = CopyMetadata(source, target))
        return Fail(metadataError, error);
    reporter.AddItem();
    reporter.Report(false);
    return StorageStatus::Success;
}

StorageStatus CopyLink(const fs::path& source, const fs::path& target, TransferProgressReporter& reporter,
    std::error_code& error)
{
    std::error_code readError;
    const fs::path stored = fs::read_symlink(source, readError);
    if (readError)
        return Fail(readError, error);
    // POSIX links do not tell file links from folder links, and their target
    // text keeps '/' separators; the text is copied as it is.
    if (std::error_code injected = InjectedError(FileOperation::CreateLink, target))
        return Fail(injected, error);
    std::error_code linkError;
    fs::create_symlink(stored, target, linkError);
    if (linkError)
        return Fail(linkError, error);
    reporter.AddItem();
    reporter.Report(false);
    return StorageStatus::Success;
}

std::error_code CreateFolder(const fs::path& path)
{
    std::u16string systemPath;
    if (std::error_code error = ToSystemPath(path, systemPath))
        return error;
    if (!CreateDirectoryW(systemPath.c_str(), nullptr))
        return LastSystemError();
    return {};
}

struct CopyFrame {
    fs::path source;
    fs::path target;
    fs::directory_iterator entries;
};

StorageStatus CopyFolder(const fs::path& source, const fs::path& staging, const CancellationToken& cancellation,
    TransferProgressReporter& reporter, std::error_code& error)
{
    if (std::error_code createError = CreateFolder(staging))
        return Fail(createError, error);
    reporter.AddItem();
    reporter.Report(false);
    reporter.Report(true);

    std::vector<CopyFrame> stack;
    stack.push_back({source, staging, {}});
    if (std::error_code openError = OpenEnumeration(source, stack.back().entries))
        return Fail(openError, error);

    while (!stack.empty()) {
        if (cancellation.IsCancellationRequested())
            return Fail(std::make_error_code(std::errc::operation_canceled), error);
        CopyFrame& frame = stack.back();
        if (frame.entries == fs::directory_iterator()) {
            // Children first: writing them would change the folder's time again.
            if (std::error_code metadataError = CopyMetadata(frame.source, frame.target))
                return Fail(metadataError, error);
            stack.pop_back();
            continue;
        }
        const fs::path child = frame.entries->path();
        const fs::path childTarget = frame.target / child.filename();
        std::error_code advanceError;
        frame.entries.increment(advanceError);
        if (advanceError)
            return Fail(advanceError, error);
        fs::file_status status;
        if (std::error_code statusError = QueryLinkStatus(child, status))
            return Fail(statusError, error);

        StorageStatus result = StorageStatus::Success;
        switch (KindOfStatus(status)) {
        case StorageItemKind::Link:
            result = CopyLink(child, childTarget, reporter, error);
            break;
        case StorageItemKind::File:
            result = CopyFileContents(child, childTarget, cancellation, reporter, error);
            break;
        case StorageItemKind::Folder: {
            if (std::error_code createError = CreateFolder(childTarget))
                return Fail(createError, error);
            reporter.AddItem();
            reporter.Report(false);
            fs::directory_iterator entries;
            if (std::error_code openError = OpenEnumeration(child, entries))
                return Fail(openError, error);
            stack.push_back({child, childTarget, std::move(entries)});
            break;
        }
        default:
            return Fail(std::make_error_code(std::errc::not_supported), error);
        }
        if (result != StorageStatus::Success)
            return result;
    }
    return StorageStatus::Success;
}

StorageStatus CopyItem(const fs::path& source, StorageItemKind expectedKind, const fs::path& staging,
    const CancellationToken& cancellation, TransferProgressReporter& reporter, std::error_code& error)
{
    fs::file_status status;
    if (std::error_code statusError = QueryLinkStatus(source, status))
        return Fail(IsMissing(statusError) ? std::make_error_code(std::errc::no_such_file_or_directory) : statusError,
            error);
    const StorageItemKind kind = KindOfStatus(status);
    if (kind != expectedKind) {
        error = std::make_error_code(std::errc::invalid_argument);
        return StorageStatus::Failed;
    }
    switch (kind) {
    case StorageItemKind::Link:
        reporter.Progress().totalItems = 1;
        reporter.Report(true);
        return CopyLink(source, staging, reporter, error);
    case StorageItemKind::File: {
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(source, sizeError);
        if (sizeError)
            return Fail(sizeError, error);
        reporter.Progress().totalBytes = size;
        reporter.Progress().totalItems = 1;
        reporter.Report(true);
        return CopyFileContents(source, staging, cancellation, reporter, error);
    }
    case StorageItemKind::Folder:
        return CopyFolder(source, staging, cancellation, reporter, error);
    default:
        return Fail(std::make_error_code(std::errc::operation_not_supported), error);
    }
}

// Removes what a move copied from; a folder with everything below it, links
// as links.
std::error_code RemoveSource(const fs::path& source, StorageItemKind kind, bool& removed)
{
    removed = false;
    if (std::error_code injected = InjectedError(FileOperation::Remove, source))
        return injected;
    std::error_code error;
    if (kind == StorageItemKind::Folder) {
        const std::uintmax_t count = fs::remove_all(source, error);
        removed = !error && count != static_cast<std::uintmax_t>(-1) && count > 0;
    } else {
        removed = fs::remove(source, error);
    }
    return error;
}

bool IsWithin(const fs::path& path, const fs::path& other, std::error_code& error)
{
    const fs::path first = fs::weakly_canonical(path, error);
    if (error)
        return false;
    const fs::path second = fs::weakly_canonical(other, error);
    if (error)
        return false;
    struct stat secondStatus {};
    if (::stat(second.c_str(), &secondStatus) != 0) {
        if (!IsMissing(ErrnoError(errno)))
            error = ErrnoError(errno);
        return false;
    }
    for (fs::path current = first;;) {
        struct stat currentStatus {};
        if (::stat(current.c_str(), &currentStatus) == 0) {
            if (currentStatus.st_dev == secondStatus.st_dev && currentStatus.st_ino == secondStatus.st_ino)
                return true;
        } else if (errno != ENOENT) {
            error = ErrnoError(errno);
            return false;
        }
        fs::path parent = current.parent_path();
        if (parent.empty() || parent == current)
            return false;
        current = std::move(parent);
    }
}

using ItemResult = StorageResult<StorageItem>;

ItemResult FailWith(StorageStatus status, std::string message)
{
    return ItemResult::Failure(status, std::move(message));
}

ItemResult FailWith(const std::error_code& error)
{
    return ItemResult::FromError(error);
}

ItemResult Cancelled()
{
    return ItemResult::Failure(StorageStatus::Cancelled, std::string(CancelledMessage));
}

ItemResult Succeeded(StorageItem item)
{
    return ItemResult::Succeeded(std::move(item));
}

struct TemporaryFolder {
    fs::path path;
    TemporaryPathGuard guard;
};

std::error_code CreateTemporaryFolder(const fs::path& parent, TemporaryFolder& folder)
{
    TemporaryDirectoryLock lock;
    std::error_code error;
    if (!CreateUniqueTemporaryDirectory(parent, folder.path, lock, error))
        return error;
    folder.guard.SetPath(folder.path, std::move(lock));
    return {};
}

class Transfer {
public:
    Transfer(const std::shared_ptr<LocalStorageItemHandle>& source, const StorageTransferOptions& options,
        const StorageTransferProgressHandler& progress, const CancellationToken& cancellation)
        : m_sourceHandle(source), m_options(options), m_cancellation(cancellation), m_reporter(progress)
    {
    }

    StorageResult<StorageItem> Run(const LocalStorageItemHandle& destination)
    {
        const LocalStorageItemSnapshot source = m_sourceHandle->Snapshot();
        const LocalStorageItemSnapshot folder = destination.Snapshot();
        if (folder.kind != StorageItemKind::Folder)
            return FailWith(std::make_error_code(std::errc::not_a_directory));
        m_name = m_options.newName.empty() ? ItemDisplayName(source.path) : m_options.newName;
        if (!IsValidStorageItemName(m_name))
            return FailWith(std::make_error_code(std::errc::invalid_argument));
        if (m_cancellation.IsCancellationRequested())
            return Cancelled();

        m_kind = source.kind;
        m_source = ToFileSystemPath(source.path);
        m_folder = ToFileSystemPath(folder.path);
        m_target = m_folder / m_name;
        if (std::optional<StorageResult<StorageItem>> refusal = CheckSource())
            return std::move(*refusal);
        if (std::optional<StorageResult<StorageItem>> answer = CheckTarget())
            return std::move(*answer);
        if (std::optional<StorageResult<StorageItem>> failure = StartProgress())
            return std::move(*failure);

        if (m_options.operation == StorageTransferOperation::Move) {
            if (std::optional<StorageResult<StorageItem>> result = MoveByRename())
                return std::move(*result);
        }
        return CopyAndPlace();
    }

private:
    std::optional<StorageResult<StorageItem>> CheckSource()
    {
        fs::file_status status;
        if (std::error_code error = QueryLinkStatus(m_source, status))
            return FailWith(IsMissing(error) ? std::make_error_code(std::errc::no_such_file_or_directory) : error);
        if (KindOfStatus(status) != m_kind)
            return FailWith(StorageStatus::Failed, "The storage entry kind changed before transfer.");
        return std::nullopt;
    }

    std::optional<StorageResult<StorageItem>> CheckTarget()
    {
        std::error_code error;
        if (m_options.operation == StorageTransferOperation::Move) {
            const bool exists = PathExists(m_target, error);
            if (error)
                return FailWith(error);
            const bool samePath = exists && m_target.lexically_normal() == m_source.lexically_normal();
            if (exists && (samePath || IsSameObject(m_target, m_source, error)))
                return Succeeded(StorageItem(m_sourceHandle));
            if (error)
                return FailWith(error);
        }
        if (m_options.collisionOption == TransferCollisionOption::GenerateUniqueName) {
            m_target = MakeUniqueChildPath(m_folder, m_name, m_kind, error);
            if (error)
                return FailWith(error);
        } else if (PathExists(m_target, error) && m_options.collisionOption == TransferCollisionOption::FailIfExists) {
            return FailWith(std::make_error_code(std::errc::file_exists));
        }
        if (error)
            return FailWith(error);
        if (IsSameObject(m_source, m_target, error))
            return FailWith(std::make_error_code(std::errc::invalid_argument));
        if (error)
            return FailWith(error);
        if (m_kind == StorageItemKind::Folder && IsWithin(m_target, m_source, error))
            return FailWith(StorageStatus::InvalidArgument, "A folder cannot be transferred into itself.");
        if (error)
            return FailWith(error);
        if (IsWithin(m_source, m_target, error))
            return FailWith(StorageStatus::InvalidArgument, "The transfer destination cannot contain the source item.");
        if (error)
            return FailWith(error);
        return std::nullopt;
    }

    std::optional<StorageResult<StorageItem>> StartProgress()
    {
        if (m_kind == StorageItemKind::File) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(m_source, error);
            if (error)
                return FailWith(error);
            m_reporter.Progress().totalBytes = size;
            m_reporter.Progress().totalItems = 1;
        }
        m_reporter.Report(true);
        return std::nullopt;
    }

    StorageResult<StorageItem> MovedInPlace()
    {
        m_sourceHandle->SetPath(m_target.native());
        StorageTransferProgress& progress = m_reporter.Progress();
        if (progress.totalBytes)
            progress.bytesTransferred = *progress.totalBytes;
        progress.itemsTransferred = 1;
        m_reporter.Report(true);
        return Succeeded(StorageItem(m_sourceHandle));
    }

    // Empty when the rename crossed volumes and a copy has to follow.
    std::optional<StorageResult<StorageItem>> MoveByRename()
    {
        if (m_cancellation.IsCancellationRequested())
            return Cancelled();
        TemporaryFolder backup;
        if (m_options.collisionOption == TransferCollisionOption::ReplaceExisting) {
            if (std::error_code error = CreateTemporaryFolder(m_folder, backup))
                return FailWith(error);
        }
        const Placement placement =
            PlaceItem(m_source, m_folder, m_name, m_kind, m_options.collisionOption, backup.path, m_target);
        if (placement.placed)
            return MovedInPlace();
        if (placement.retained) {
            backup.guard.Disarm();
            return FailWith(StorageStatus::Failed, MakeRetainedItemMessage(placement.error, placement.retainedPath));
        }
        if (placement.error == std::errc::cross_device_link)
            return std::nullopt;
        return FailWith(placement.error);
    }

    StorageResult<StorageItem> CopyAndPlace()
    {
        TemporaryFolder temporary;
        if (std::error_code error = CreateTemporaryFolder(m_folder, temporary))
            return FailWith(error);
        const fs::path staging = temporary.path / "payload";
        std::error_code copyError;
        const StorageStatus copied = CopyItem(m_source, m_kind, staging, m_cancellation, m_reporter, copyError);
        if (copied != StorageStatus::Success)
            return FailWith(copied, copyError ? copyError.message() : "The storage transfer failed.");
        if (m_cancellation.IsCancellationRequested())
            return Cancelled();

        const Placement placement =
            PlaceItem(staging, m_folder, m_name, m_kind, m_options.collisionOption, temporary.path, m_target);
        if (placement.retained) {
            temporary.guard.Disarm();
            return FailWith(StorageStatus::Failed, MakeRetainedItemMessage(placement.error, placement.retainedPath));
        }
        if (!placement.placed)
            return FailWith(placement.error);
        if (m_options.operation == StorageTransferOperation::Copy) {
            m_reporter.Report(true);
            return Succeeded(MakeLocalStorageItem(m_target.native(), m_kind));
        }
        return RemoveMovedSource();
    }

    StorageResult<StorageItem> RemoveMovedSource()
    {
        bool removed = false;
        std::error_code error = RemoveSource(m_source, m_kind, removed);
        if (removed && !error)
            return MovedInPlace();
        if (!error)
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        return ItemResult::PartiallySucceeded(
            "The destination contains a complete copy, but the source could not be removed completely: "
                + error.message(),
            MakeLocalStorageItem(m_target.native(), m_kind));
    }

    std::shared_ptr<LocalStorageItemHandle> m_sourceHandle;
    const StorageTransferOptions& m_options;
    const CancellationToken& m_cancellation;
    TransferProgressReporter m_reporter;
    std::string m_name;
    StorageItemKind m_kind = StorageItemKind::File;
    fs::path m_source;
    fs::path m_folder;
    fs::path m_target;
};

} // namespace

StorageResult<StorageItem> TransferWork(const std::shared_ptr<LocalStorageItemHandle>& source,
    const std::shared_ptr<LocalStorageItemHandle>& destination, const StorageTransferOptions& options,
    const StorageTransferProgressHandler& progress, const CancellationToken& cancellation)
{
    return Transfer(source, options, progress, cancellation).Run(*destination);
}

} // namespace Tovalin::Internal
