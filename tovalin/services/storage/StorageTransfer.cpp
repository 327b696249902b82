/*
 * Copies or moves one storage item into a folder. A run checks names and paths first, then tries a
 * plain rename for a move; a copy, or a move across volumes, is built in a temporary folder inside
 * the destination and renamed to its final name once complete, so a half-written item stays out of
 * sight. A move deletes its source last, and only the object whose device and inode were recorded
 * while copying. The lower steps hand failures up as a status with an error code, and one progress
 * reporter serves the whole run.
 */
#include "tovalin/services/storage/StorageTransfer.h"

#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/services/storage/LocalStorageItemHandle.h"
#include "tovalin/services/storage/StorageFileSystem.h"
#include "tovalin/services/storage/StoragePathHelpers.h"
#include "tovalin/services/storage/StorageTreeRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tovalin::Internal {

namespace {

namespace fs = std::filesystem;
using Win32Compat::FileOperation;

// The most one chunk carries, 256 KiB. Cancellation is looked at between chunks, so this also
// bounds how much is still copied after a request to cancel.
constexpr std::size_t CopyBufferSize = 262144;
constexpr std::int64_t ProgressIntervalNanoseconds = 50'000'000;
// Ends the search for a free name when others keep taking each new candidate.
constexpr int MaximumPlacementAttempts = 1024;
constexpr std::string_view CancelledMessage = "The storage transfer was cancelled.";

// Tests against the maximum minus the addition, because the sum itself would already have wrapped.
// With value at max - 1 and addition 3, max - 1 > max - 3 holds and the result is max.
std::uint64_t SaturatingAdd(std::uint64_t value, std::uint64_t addition)
{
    return value > std::numeric_limits<std::uint64_t>::max() - addition ? std::numeric_limits<std::uint64_t>::max()
                                                                          : value + addition;
}

// Keeps the running counts of one transfer and passes them to the handler. The handler and the
// clock are held by reference, so both must outlive the reporter. Nothing here is locked: the
// counts belong to the one thread that runs the transfer.
class TransferProgressReporter {
public:
    TransferProgressReporter(const StorageTransferProgressHandler& handler, const SteadyClock& clock)
        : m_handler(handler), m_clock(clock)
    {
    }

    // Writable access, through which the totals are filled in once they are known.
    StorageTransferProgress& Progress() { return m_progress; }

    void AddBytes(std::uint64_t count) { m_progress.bytesTransferred = SaturatingAdd(m_progress.bytesTransferred, count); }
    void AddItem() { m_progress.itemsTransferred = SaturatingAdd(m_progress.itemsTransferred, 1); }

    // Unforced reports come at most once per 50 ms, so a copy of many small
    // files does not flood the UI thread.
    void Report(bool force)
    {
        if (!m_handler)
            return;
        const std::int64_t now = m_clock.NowNanoseconds();
        // Zero means that nothing was reported yet, so the first report always passes. After one
        // at 100 ms, an unforced one at 130 ms is dropped and one at 150 ms goes out. A dropped
        // report loses nothing, since the counts are running sums.
        if (!force && m_lastReport != 0 && now - m_lastReport < ProgressIntervalNanoseconds)
            return;
        // Set for forced reports too, so an unforced one that follows closely is held back.
        m_lastReport = now;
        try {
            m_handler(m_progress);
        } catch (...) {
            // A listener's failure never stops the transfer.
        }
    }

private:
    const StorageTransferProgressHandler& m_handler;
    const SteadyClock& m_clock;
    StorageTransferProgress m_progress;
    std::int64_t m_lastReport = 0;
};

// How an attempt to put an item under its final name ended. Either `placed` is set, or `error`
// says why not. With `retained` set as well as `error`, the old target could not be put back and
// now lies at `retainedPath`, so the folder around it must be kept.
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

// One attempt at exactly this target name. `backupFolder` is used only with ReplaceExisting, and
// must then exist on the target's volume so that the old item can be renamed into it.
Placement PlaceByRename(const fs::path& source, const fs::path& target, TransferCollisionOption option,
    const fs::path& backupFolder)
{
    std::error_code error;
    const bool targetExists = PathExists(target, error);
    if (error)
        return PlacementError(error);
    // An early answer for the plain case. The name can still be taken after this check, which is
    // why the moves further down must not replace anything either.
    if (targetExists && option != TransferCollisionOption::ReplaceExisting)
        return PlacementError(std::make_error_code(std::errc::file_exists));

    Placement placement;
    if (option == TransferCollisionOption::ReplaceExisting) {
        fs::file_status status;
        if (std::error_code statusError = QueryLinkStatus(source, status))
            return PlacementError(statusError);
        // A regular file takes the target's place in a single call, so there is no moment without
        // a target and no backup to restore. Folders and links go through the steps below.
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
        // The new item could not be placed, so the old one goes back under its name. If that fails
        // too, its place in the backup folder is all that is left of it, and the restore's error
        // is reported instead of the first one.
        if (std::error_code restoreError = MoveWithoutReplacing(backup, target)) {
            placement.retained = true;
            placement.retainedPath = backup;
            placement.error = restoreError;
            return placement;
        }
        // The old item is back in place here, so the caller finds the destination as it was and
        // may try another way.
        return PlacementError(placeError);
    }
    // Reached when the target was absent at the check above, whatever the collision option.
    placement.error = MoveWithoutReplacing(source, target);
    placement.placed = !placement.error;
    return placement;
}

// Places the item and, with GenerateUniqueName, moves on to a new name as long as the present one
// turns out to be taken. `target` is both input and output: afterwards the caller must read the
// final path from it and not rebuild it from `name`.
Placement PlaceItem(const fs::path& source, const fs::path& destinationFolder, const std::string& name,
    StorageItemKind kind, TransferCollisionOption option, const fs::path& backupFolder, fs::path& target)
{
    for (int attempt = 0; attempt < MaximumPlacementAttempts; ++attempt) {
        Placement placement = PlaceByRename(source, target, option, backupFolder);
        // Only a name collision under GenerateUniqueName is worth another attempt; other errors,
        // such as a cross-device rename, would come back under a new name as well.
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
// bits here) and last-write time over to a finished copy. The source is read
// through its open descriptor, never again by name.
std::error_code CopyMetadata(int source, const fs::path& target)
{
    // An injected error is returned in place of the step, before the target is touched.
    if (std::error_code injected = InjectedError(FileOperation::SetAttributes, target))
        return injected;
    struct stat status {};
    if (::fstat(source, &status) != 0)
        return ErrnoError(errno);
    // The mask keeps the read, write and execute bits and drops set-user-ID, set-group-ID and
    // sticky: 04755 arrives as 0755.
    if (::chmod(target.c_str(), status.st_mode & 0777) != 0)
        return ErrnoError(errno);
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
    // modification time, taken over with its nanoseconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0)
        return ErrnoError(errno);
    return {};
}

// Owns one file descriptor and closes it at the end of the scope; -1 stands for none. It cannot be
// copied, since two owners would close the same number twice, and the second close could hit a
// file opened in between.
class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~ScopedDescriptor() { Reset(); }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;

    int Get() const { return m_descriptor; }
    // Hands the descriptor to the caller, who must close it from then on.
    int Release() { return std::exchange(m_descriptor, -1); }
    void Reset(int descriptor = -1)
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = descriptor;
    }

private:
    int m_descriptor;
};

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

// An entry of the source as the copy reaches it: `name` inside the open
// folder `folder`, or the item itself (AT_FDCWD and its whole path).
// Opening through the folder's descriptor keeps a folder that was swapped
// for a link after it was opened from redirecting its children.
struct SourceEntry {
    // Borrowed, not owned: the folder's stream has to stay open for as long as the entry is used.
    int folder = AT_FDCWD;
    fs::path name;
    fs::path path; // for injected errors and the names of copies
};

// Stores the error and returns its status, so that a caller can leave with one return statement
// and the two always match.
StorageStatus Fail(std::error_code failure, std::error_code& error)
{
    error = failure;
    return ClassifyStorageError(failure);
}

// The entry was exchanged for something of another kind after its kind was
// read: a writer of the source is at work, and the copy stops.
StorageStatus KindChanged(std::error_code& error)
{
    // The code only supplies the message. Classified by the table it would read InvalidArgument,
    // as if the caller had passed something wrong, so the status is given as Failed directly.
    error = std::make_error_code(std::errc::invalid_argument);
    return StorageStatus::Failed;
}

// Never follows a final link: a link swapped in after the kind was read
// fails with ELOOP instead of opening what it points to.
int OpenEntry(int folder, const fs::path& name, int flags, std::error_code& error)
{
    for (;;) {
        // The mode 0666 counts only when O_CREAT is among the flags, and the process's umask still
        // reduces it. CopyMetadata later sets the source's own bits.
        const int descriptor = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            return descriptor;
        if (errno != EINTR) {
            // Callers tell failure by a non-empty error, so an errno of zero is turned into EIO
            // rather than into a code that reads as success.
            error = ErrnoError(errno != 0 ? errno : EIO);
            return -1;
        }
    }
}

// Opens the entry and checks, on the open descriptor, that it is a regular file. On success
// `input` owns the descriptor and `status` describes the very object that will be read.
StorageStatus OpenSourceFile(const SourceEntry& entry, ScopedDescriptor& input, struct stat& status,
    std::error_code& error)
{
    if (std::error_code injected = InjectedError(FileOperation::Open, entry.path))
        return Fail(injected, error);
    std::error_code openError;
    // Non-blocking, so that a pipe swapped in cannot stall the copy before it is refused.
    input.Reset(OpenEntry(entry.folder, entry.name, O_RDONLY | O_NONBLOCK, openError));
    // ELOOP here means that the name now holds a link.
    if (openError == std::errc::too_many_symbolic_link_levels)
        return KindChanged(error);
    if (openError)
        return Fail(openError, error);
    if (::fstat(input.Get(), &status) != 0)
        return Fail(ErrnoError(errno), error);
    if (!S_ISREG(status.st_mode))
        return KindChanged(error);
    return StorageStatus::Success;
}

StorageStatus OpenSourceFolder(const SourceEntry& entry, DirectoryStream& entries, std::error_code& error)
{
    if (std::error_code injected = InjectedError(FileOperation::ReadDirectory, entry.path))
        return Fail(injected, error);
    std::error_code openError;
    const int descriptor = OpenEntry(entry.folder, entry.name, O_RDONLY | O_DIRECTORY, openError);
    // Together with O_DIRECTORY, a link swapped in may be answered with ENOTDIR instead of ELOOP,
    // so both count as a changed kind.
    if (openError == std::errc::too_many_symbolic_link_levels || openError == std::errc::not_a_directory)
        return KindChanged(error);
    if (openError)
        return Fail(openError, error);
    // From success on, the stream owns the descriptor and closedir closes it. On failure it is
    // still ours and has to be closed here.
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        // Saved before close, which may overwrite errno.
        const int failure = errno;
        ::close(descriptor);
        return Fail(ErrnoError(failure), error);
    }
    entries.reset(directory);
    return StorageStatus::Success;
}

// Reads the kind without following a link, so a link to a folder is a Link. Pipes, sockets and
// devices become Other, which the folder copy refuses.
std::error_code QueryEntryKind(const SourceEntry& entry, StorageItemKind& kind)
{
    if (std::error_code injected = InjectedError(FileOperation::QueryStatus, entry.path))
        return injected;
    struct stat status {};
    if (::fstatat(entry.folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return ErrnoError(errno);
    kind = S_ISREG(status.st_mode) ? StorageItemKind::File
        : S_ISDIR(status.st_mode)  ? StorageItemKind::Folder
        : S_ISLNK(status.st_mode)  ? StorageItemKind::Link
                                   : StorageItemKind::Other;
    return {};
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
    // `kernelCopy` belongs to the caller and stays false once cleared, so a pair of files that
    // cannot be copied in the kernel is tried that way only once.
    if (kernelCopy) {
        for (;;) {
            // With null offsets the call reads and writes at the descriptors' own positions and
            // advances them. The buffered way below can therefore take over in the middle of a
            // file, right where the last kernel chunk ended.
            const ssize_t copied = ::copy_file_range(source, nullptr, target, nullptr, CopyBufferSize, 0);
            if (copied >= 0)
                return copied;
            if (errno == EINTR)
                continue;
            // These errors are taken to mean that the kernel cannot copy between these two files,
            // for example across file systems. Others, such as a full disk, are real failures and
            // end the copy.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) {
                kernelCopy = false;
                break;
            }
            error = ErrnoError(errno);
            return -1;
        }
    }
    // Allocated on first need and kept by the caller for later chunks, so a file copied wholly in
    // the kernel costs no buffer.
    if (buffer.empty())
        buffer.resize(CopyBufferSize);
    const std::int64_t read = ReadRetrying(source, buffer.data(), buffer.size());
    if (read < 0) {
        error = ErrnoError(errno != 0 ? errno : EIO);
        return -1;
    }
    if (read == 0)
        return 0;
    // Cleared so that a short write that sets no errno is reported as EIO and not as some older
    // error.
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
    if (!error)
        Win32Compat::RecordFileSynced(targetPath.native());
    // Release comes first so that the destructor does not close the number again. The result
    // counts, since some file systems report a failed write only at close; EINTR is ignored
    // because Linux has freed the descriptor by then. An earlier error is kept.
    if (::close(target.Release()) != 0 && !error && errno != EINTR)
        error = ErrnoError(errno);
    return error;
}

// Copies from the descriptor `input` into a new file at `target`. `source` serves only for
// injected errors and is not opened again, so the bytes come from the object the caller checked.
// The descriptor stays the caller's.
StorageStatus CopyFileContents(int input, const fs::path& source, const fs::path& target,
    const CancellationToken& cancellation, TransferProgressReporter& reporter, std::error_code& error)
{
    std::error_code openError = InjectedError(FileOperation::Open, target);
    // The open is skipped when an error was injected; the wrapper then holds -1 and closes
    // nothing.
    ScopedDescriptor output(openError ? -1 : OpenEntry(AT_FDCWD, target, O_WRONLY | O_CREAT | O_TRUNC, openError));
    if (openError)
        return Fail(openError, error);

    std::vector<char> buffer;
    bool kernelCopy = true;
    for (;;) {
        // Asked before each chunk. The partial file is left in the staging folder and is not
        // placed.
        if (cancellation.IsCancellationRequested())
            return Fail(std::make_error_code(std::errc::operation_canceled), error);
        std::error_code chunkError;
        const std::int64_t copied = CopyChunk(input, output.Get(), buffer, kernelCopy, source, target, chunkError);
        if (copied < 0)
            return Fail(chunkError, error);
        if (copied == 0)
            break;
        reporter.AddBytes(static_cast<std::uint64_t>(copied));
        reporter.Report(false);
    }
    if (std::error_code finishError = FinishCopiedFile(output, target))
        return Fail(finishError, error);
    // Must follow the last write, which would set the modification time to now again.
    if (std::error_code metadataError = CopyMetadata(input, target))
        return Fail(metadataError, error);
    reporter.AddItem();
    reporter.Report(false);
    return StorageStatus::Success;
}

StorageStatus CopyFile(const SourceEntry& entry, const fs::path& target, const CancellationToken& cancellation,
    TransferProgressReporter& reporter, std::error_code& error)
{
    ScopedDescriptor input;
    struct stat status {};
    const StorageStatus opened = OpenSourceFile(entry, input, status, error);
    if (opened != StorageStatus::Success)
        return opened;
    return CopyFileContents(input.Get(), entry.path, target, cancellation, reporter, error);
}

// Reads the link's own text without resolving it. readlinkat does not say how long the full text
// is, so the buffer grows until the text fits with room to spare.
std::error_code ReadLinkText(const SourceEntry& entry, std::string& text)
{
    constexpr std::size_t LongestLinkText = 1 << 16;
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(entry.folder, entry.name.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return ErrnoError(errno);
        // A completely filled buffer may hold a truncated text, so only a shorter length is
        // accepted. A text of 300 bytes first returns 256, the buffer doubles to 512, and the
        // second call returns 300.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            text = std::move(buffer);
            return {};
        }
        // Once 65536 bytes were filled the text is refused, so the longest one accepted has 65535
        // bytes.
        if (buffer.size() >= LongestLinkText)
            return std::make_error_code(std::errc::filename_too_long);
        buffer.resize(buffer.size() * 2);
    }
}

StorageStatus CopyLink(const SourceEntry& entry, const fs::path& target, TransferProgressReporter& reporter,
    std::error_code& error)
{
    std::string stored;
    // readlinkat answers EINVAL for an entry that is not a link, which means it was exchanged
    // after its kind was read.
    if (std::error_code readError = ReadLinkText(entry, stored))
        return readError == std::errc::invalid_argument ? KindChanged(error) : Fail(readError, error);
    // POSIX links do not tell file links from folder links, and their target
    // text keeps '/' separators; the text is copied as it is.
    if (std::error_code injected = InjectedError(FileOperation::CreateLink, target))
        return Fail(injected, error);
    std::error_code linkError;
    // The target of the link need not exist, so a dangling link is copied like any other. A
    // relative text is from now on read from the link's new place.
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
    // The error has to be fetched straight after the failed call, before another call can change
    // it.
    if (!CreateDirectoryW(systemPath.c_str(), nullptr))
        return LastSystemError();
    return {};
}

// One folder of the source that is being read, with the folder its copy goes to. The open stream
// keeps alive the descriptor through which the children are opened, so one descriptor stays open
// for each level of nesting.
struct CopyFrame {
    DirectoryStream entries;
    fs::path source;
    fs::path target;
};

// Kinds are read without following links, and every entry is opened through
// its folder's descriptor without following a final link; what was opened
// is checked again. A writer of the source that swaps an entry for a link
// meanwhile thus gets the link copied as a link, or the copy stopped, never
// a file or folder from outside the source copied into it.
StorageStatus CopyFolder(const fs::path& source, const fs::path& staging, const CancellationToken& cancellation,
    TransferProgressReporter& reporter, StorageEntryIdentity& copied, std::error_code& error)
{
    // The new folder starts with ordinary permissions, and the source's bits follow once its
    // children are written. Set now, a read-only source folder would give a copy that cannot be
    // filled.
    if (std::error_code createError = CreateFolder(staging))
        return Fail(createError, error);
    reporter.AddItem();
    reporter.Report(false);
    reporter.Report(true);

    std::vector<CopyFrame> stack;
    DirectoryStream rootEntries;
    const StorageStatus opened = OpenSourceFolder({AT_FDCWD, source, source}, rootEntries, error);
    if (opened != StorageStatus::Success)
        return opened;
    struct stat rootStatus {};
    // Taken from the open stream and not from the path, so the identity is that of the folder
    // whose entries are really read. A move later removes this object and no other.
    if (::fstat(::dirfd(rootEntries.get()), &rootStatus) != 0)
        return Fail(ErrnoError(errno), error);
    copied = {rootStatus.st_dev, rootStatus.st_ino};
    stack.push_back({std::move(rootEntries), source, staging});

    while (!stack.empty()) {
        // Asked once per entry; the copy of a file asks again for each chunk.
        if (cancellation.IsCancellationRequested())
            return Fail(std::make_error_code(std::errc::operation_canceled), error);
        // A reference into the vector, so a push_back may invalidate it. The push below is the
        // last thing its round does, and it uses the local `child` and `childTarget` instead.
        CopyFrame& frame = stack.back();
        const int folder = ::dirfd(frame.entries.get());
        std::string name;
        std::error_code readError;
        // False means either the end of the folder or a read failure; only `readError` tells them
        // apart.
        if (!NextFolderEntryName(frame.entries.get(), name, readError)) {
            if (readError)
                return Fail(readError, error);
            // Children first: writing them would change the folder's time again.
            if (std::error_code metadataError = CopyMetadata(folder, frame.target))
                return Fail(metadataError, error);
            // Also closes the folder's descriptor, so neither `folder` nor `frame` may be used
            // from here on.
            stack.pop_back();
            continue;
        }
        const SourceEntry child {folder, name, frame.source / name};
        const fs::path childTarget = frame.target / name;
        StorageItemKind kind = StorageItemKind::Other;
        if (std::error_code statusError = QueryEntryKind(child, kind))
            return Fail(statusError, error);

        StorageStatus result = StorageStatus::Success;
        switch (kind) {
        case StorageItemKind::Link:
            result = CopyLink(child, childTarget, reporter, error);
            break;
        case StorageItemKind::File:
            result = CopyFile(child, childTarget, cancellation, reporter, error);
            break;
        case StorageItemKind::Folder: {
            if (std::error_code createError = CreateFolder(childTarget))
                return Fail(createError, error);
            reporter.AddItem();
            reporter.Report(false);
            DirectoryStream entries;
            result = OpenSourceFolder(child, entries, error);
            // Its children are handled in the next rounds, before the rest of the present folder.
            // The explicit stack takes the place of recursion, so deep trees do not use up the
            // thread's call stack.
            if (result == StorageStatus::Success)
                stack.push_back({std::move(entries), child.path, childTarget});
            break;
        }
        // A single pipe, socket or device below the folder stops the whole copy; it is not
        // skipped, since the result would then be incomplete without notice.
        default:
            return Fail(std::make_error_code(std::errc::not_supported), error);
        }
        if (result != StorageStatus::Success)
            return result;
    }
    return StorageStatus::Success;
}

// `copied` receives which object the copy was taken from, so that a move
// removes that object and nothing swapped in at its path since.
StorageStatus CopyItem(const fs::path& source, StorageItemKind expectedKind, const fs::path& staging,
    const CancellationToken& cancellation, TransferProgressReporter& reporter, StorageEntryIdentity& copied,
    std::error_code& error)
{
    fs::file_status status;
    if (std::error_code statusError = QueryLinkStatus(source, status))
        return Fail(IsMissing(statusError) ? std::make_error_code(std::errc::no_such_file_or_directory) : statusError,
            error);
    const StorageItemKind kind = KindOfStatus(status);
    // The kind comes from the item handle, so an entry that was replaced by another kind in the
    // meantime is not copied.
    if (kind != expectedKind)
        return KindChanged(error);
    const SourceEntry item {AT_FDCWD, source, source};
    switch (kind) {
    case StorageItemKind::Link: {
        struct stat linkStatus {};
        if (::lstat(source.c_str(), &linkStatus) != 0)
            return Fail(ErrnoError(errno), error);
        // The link could have been exchanged since its kind was read a moment ago, and the
        // identity recorded below must be that of a link.
        if (!S_ISLNK(linkStatus.st_mode))
            return KindChanged(error);
        copied = {linkStatus.st_dev, linkStatus.st_ino};
        reporter.Progress().totalItems = 1;
        reporter.Report(true);
        return CopyLink(item, staging, reporter, error);
    }
    case StorageItemKind::File: {
        ScopedDescriptor input;
        struct stat opened {};
        const StorageStatus openStatus = OpenSourceFile(item, input, opened, error);
        if (openStatus != StorageStatus::Success)
            return openStatus;
        // Identity, size and contents all come from the same open descriptor, so they belong
        // together even if the path is given to another file during the copy.
        copied = {opened.st_dev, opened.st_ino};
        reporter.Progress().totalBytes = static_cast<std::uint64_t>(opened.st_size);
        reporter.Progress().totalItems = 1;
        reporter.Report(true);
        return CopyFileContents(input.Get(), source, staging, cancellation, reporter, error);
    }
    case StorageItemKind::Folder:
        // Totals stay unset for a folder, since its contents are not counted beforehand.
        return CopyFolder(source, staging, cancellation, reporter, copied, error);
    default:
        return Fail(std::make_error_code(std::errc::operation_not_supported), error);
    }
}

// Removes what a move copied from, and only that: a folder with everything
// below it, links as links.
std::error_code RemoveSource(const fs::path& source, const StorageEntryIdentity& copied, bool& removed)
{
    // Set before the first return, so an injected error also reports that nothing was removed.
    removed = false;
    if (std::error_code injected = InjectedError(FileOperation::Remove, source))
        return injected;
    return RemoveStorageTree(source, copied, removed);
}

// Tells whether `path` is `other` or lies below it. It walks from `path` up to the root and
// compares device and inode at each level, so two spellings of one folder are recognised. False
// may also mean a failure, so the caller must look at `error` afterwards.
bool IsWithin(const fs::path& path, const fs::path& other, std::error_code& error)
{
    // The weak form accepts a path whose last parts do not exist yet, as is usual for a target,
    // and resolves the links in the part that does.
    const fs::path first = fs::weakly_canonical(path, error);
    if (error)
        return false;
    const fs::path second = fs::weakly_canonical(other, error);
    if (error)
        return false;
    struct stat secondStatus {};
    if (::stat(second.c_str(), &secondStatus) != 0) {
        // Something that does not exist contains nothing, so this is a plain no without an error.
        if (!IsMissing(ErrnoError(errno)))
            error = ErrnoError(errno);
        return false;
    }
    for (fs::path current = first;;) {
        struct stat currentStatus {};
        // Levels that do not exist yet are passed over. With path /a/b/new and other /a, `new` is
        // missing, /a/b does not match, and /a does.
        if (::stat(current.c_str(), &currentStatus) == 0) {
            if (currentStatus.st_dev == secondStatus.st_dev && currentStatus.st_ino == secondStatus.st_ino)
                return true;
        } else if (errno != ENOENT) {
            error = ErrnoError(errno);
            return false;
        }
        fs::path parent = current.parent_path();
        // The root is its own parent, which ends the walk.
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

// A working folder with the guard that looks after it. Whoever wants something in the folder to
// outlive this object must disarm the guard first.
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
    // The lock moves into the guard together with the path; on the failure path above, the guard
    // has been given nothing to look after.
    folder.guard.SetPath(folder.path, std::move(lock));
    return {};
}

// The state of one transfer, good for a single Run: the target path and the counts change on the
// way. Options and cancellation token are held by reference and must outlive the object.
class Transfer {
public:
    Transfer(const std::shared_ptr<LocalStorageItemHandle>& source, const StorageTransferOptions& options,
        const StorageTransferProgressHandler& progress, const CancellationToken& cancellation, const SteadyClock& clock)
        : m_sourceHandle(source), m_options(options), m_cancellation(cancellation), m_reporter(progress, clock)
    {
    }

    StorageResult<StorageItem> Run(const LocalStorageItemHandle& destination)
    {
        // Both snapshots are taken once, so the whole run works with one path and one kind even if
        // a handle is changed meanwhile.
        const LocalStorageItemSnapshot source = m_sourceHandle->Snapshot();
        const LocalStorageItemSnapshot folder = destination.Snapshot();
        if (folder.kind != StorageItemKind::Folder)
            return FailWith(std::make_error_code(std::errc::not_a_directory));
        m_name = m_options.newName.empty() ? ItemDisplayName(source.path) : m_options.newName;
        // Checked for a name taken from the source as well, since that one also gets joined to the
        // destination path.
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

        // A rename moves any amount of data at once, so it is tried first. An empty result is the
        // one case that goes on to the copy.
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
        // The kind on disk must still be the one the handle recorded, because names and later
        // steps depend on it.
        if (KindOfStatus(status) != m_kind)
            return FailWith(StorageStatus::Failed, "The storage entry kind changed before transfer.");
        return std::nullopt;
    }

    std::optional<StorageResult<StorageItem>> CheckTarget()
    {
        std::error_code error;
        // Moving an item to where it already is counts as done and changes nothing. This has to
        // come before the collision rules, under which FailIfExists would refuse the item because
        // of itself.
        if (m_options.operation == StorageTransferOperation::Move) {
            const bool exists = PathExists(m_target, error);
            if (error)
                return FailWith(error);
            // Compares the spelling first, so /a/./x and /a/x are the same without asking the file
            // system.
            const bool samePath = exists && m_target.lexically_normal() == m_source.lexically_normal();
            if (exists && (samePath || IsSameObject(m_target, m_source, error)))
                return Succeeded(StorageItem(m_sourceHandle));
            if (error)
                return FailWith(error);
        }
        // Chosen before the checks below, so that they test the path that will be used. This is
        // also what lets an item be copied into its own folder.
        if (m_options.collisionOption == TransferCollisionOption::GenerateUniqueName) {
            m_target = MakeUniqueChildPath(m_folder, m_name, m_kind, error);
            if (error)
                return FailWith(error);
        } else if (PathExists(m_target, error) && m_options.collisionOption == TransferCollisionOption::FailIfExists) {
            return FailWith(std::make_error_code(std::errc::file_exists));
        }
        if (error)
            return FailWith(error);
        // In effect this catches a copy with ReplaceExisting onto itself, which would replace the
        // source by its own copy. A move has returned above, and FailIfExists has refused a target
        // that exists.
        if (IsSameObject(m_source, m_target, error))
            return FailWith(std::make_error_code(std::errc::invalid_argument));
        if (error)
            return FailWith(error);
        // Copying /a into /a/b gives the target /a/b/a, whose walk upwards meets /a. The copy
        // would otherwise find its own staging folder among the entries it reads.
        if (m_kind == StorageItemKind::Folder && IsWithin(m_target, m_source, error))
            return FailWith(StorageStatus::InvalidArgument, "A folder cannot be transferred into itself.");
        if (error)
            return FailWith(error);
        // Moving /x/a/a into /x gives the target /x/a, which holds the source. Replacing it would
        // set the source aside together with the old target.
        if (IsWithin(m_source, m_target, error))
            return FailWith(StorageStatus::InvalidArgument, "The transfer destination cannot contain the source item.");
        if (error)
            return FailWith(error);
        return std::nullopt;
    }

    std::optional<StorageResult<StorageItem>> StartProgress()
    {
        if (m_kind == StorageItemKind::File) {
            // The entry itself: a link swapped in meanwhile must not reveal its target's size.
            struct stat status {};
            if (::lstat(m_source.c_str(), &status) != 0)
                return FailWith(ErrnoError(errno));
            // Also needed when no copy follows: after a rename, this total is what the transferred
            // bytes are set to.
            m_reporter.Progress().totalBytes = static_cast<std::uint64_t>(status.st_size);
            m_reporter.Progress().totalItems = 1;
        }
        // Forced, so the listener hears of the transfer before any work is done.
        m_reporter.Report(true);
        return std::nullopt;
    }

    StorageResult<StorageItem> MovedInPlace()
    {
        // The handle is shared, so items that already hold it follow to the new path.
        m_sourceHandle->SetPath(m_target.native());
        StorageTransferProgress& progress = m_reporter.Progress();
        // A rename copies no bytes, so the count is raised to the total for the last report to
        // show a finished transfer. A folder has no total, and its count stays as it is.
        if (progress.totalBytes)
            progress.bytesTransferred = *progress.totalBytes;
        progress.itemsTransferred = 1;
        m_reporter.Report(true);
        return Succeeded(StorageItem(m_sourceHandle));
    }

    // Empty when the rename crossed volumes and a copy has to follow.
    std::optional<StorageResult<StorageItem>> MoveByRename()
    {
        // The last look at cancellation before the rename, which is then carried through.
        if (m_cancellation.IsCancellationRequested())
            return Cancelled();
        TemporaryFolder backup;
        // Created inside the destination folder so that setting the old item aside is a rename
        // too. With the other options the path stays empty, and PlaceByRename does not read it.
        if (m_options.collisionOption == TransferCollisionOption::ReplaceExisting) {
            if (std::error_code error = CreateTemporaryFolder(m_folder, backup))
                return FailWith(error);
        }
        const Placement placement =
            PlaceItem(m_source, m_folder, m_name, m_kind, m_options.collisionOption, backup.path, m_target);
        if (placement.placed)
            return MovedInPlace();
        if (placement.retained) {
            // The old item now exists only in this folder, so the folder must not be cleaned up.
            backup.guard.Disarm();
            return FailWith(StorageStatus::Failed, MakeRetainedItemMessage(placement.error, placement.retainedPath));
        }
        // An old target that was set aside is back in place by now, since a failed restore was
        // handled above. The copy therefore starts from an unchanged destination.
        if (placement.error == std::errc::cross_device_link)
            return std::nullopt;
        return FailWith(placement.error);
    }

    StorageResult<StorageItem> CopyAndPlace()
    {
        TemporaryFolder temporary;
        // Lies in the destination folder, and so on its volume, which keeps the final placement a
        // rename.
        if (std::error_code error = CreateTemporaryFolder(m_folder, temporary))
            return FailWith(error);
        // The temporary folder also serves as the backup folder, so this name must differ from
        // RetainedItemName.
        const fs::path staging = temporary.path / "payload";
        std::error_code copyError;
        const StorageStatus copied =
            CopyItem(m_source, m_kind, staging, m_cancellation, m_reporter, m_copiedSource, copyError);
        if (copied != StorageStatus::Success)
            return FailWith(copied, copyError ? copyError.message() : "The storage transfer failed.");
        // The last point where cancelling leaves the destination without the new item. Placement
        // and the removal of the source are not interrupted, so a move is not left half done by a
        // cancel.
        if (m_cancellation.IsCancellationRequested())
            return Cancelled();

        const Placement placement =
            PlaceItem(staging, m_folder, m_name, m_kind, m_options.collisionOption, temporary.path, m_target);
        if (placement.retained) {
            // Keeps the folder for the old item in it; the finished copy stays there as well,
            // since it was not placed.
            temporary.guard.Disarm();
            return FailWith(StorageStatus::Failed, MakeRetainedItemMessage(placement.error, placement.retainedPath));
        }
        if (!placement.placed)
            return FailWith(placement.error);
        if (m_options.operation == StorageTransferOperation::Copy) {
            m_reporter.Report(true);
            // A copy is a new item with a handle of its own, while a move goes on with the
            // source's handle.
            return Succeeded(MakeLocalStorageItem(m_target.native(), m_kind));
        }
        return RemoveMovedSource();
    }

    // Deletes the source only after its copy is in place, so a failure here leaves a duplicate and
    // not a loss.
    StorageResult<StorageItem> RemoveMovedSource()
    {
        bool removed = false;
        std::error_code error = RemoveSource(m_source, m_copiedSource, removed);
        if (removed && !error)
            return MovedInPlace();
        // Nothing was removed and no error was given, so a missing entry is named as the reason to
        // have a text for the message.
        if (!error)
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        // Part of the source may remain, so its handle keeps the old path and the result carries a
        // new item for the copy.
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
    // Filled by CopyItem and read by RemoveMovedSource; a move by rename does not use it.
    StorageEntryIdentity m_copiedSource;
    fs::path m_source;
    fs::path m_folder;
    // May differ from m_folder / m_name after a unique name was chosen, so results are built from
    // this path.
    fs::path m_target;
};

} // namespace

// Runs the whole transfer on the calling thread and returns when it is over. Both handles must be
// non-null. The options, handler, token and clock are borrowed for the length of the call.
StorageResult<StorageItem> TransferWork(const std::shared_ptr<LocalStorageItemHandle>& source,
    const std::shared_ptr<LocalStorageItemHandle>& destination, const StorageTransferOptions& options,
    const StorageTransferProgressHandler& progress, const CancellationToken& cancellation, const SteadyClock& clock)
{
    return Transfer(source, options, progress, cancellation, clock).Run(*destination);
}

} // namespace Tovalin::Internal
