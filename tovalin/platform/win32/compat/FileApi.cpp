/*
 * Carries out Win32 file calls on Linux by turning UTF-16 names into native paths, access and
 * disposition values into open(2) flags, and errno values into Windows last errors. CreateFileW
 * opens a descriptor, wraps it in a FileObject and registers that as a kernel handle; calls that
 * take a handle look the object up again, and those that read, write, flush or rename check the
 * access it was opened with. A table of open regular files, guarded by shareAccessMutex, makes
 * opens, moves and deletes by path respect share modes within this process. Create, read and write
 * hand pipes over to the pipe code.
 */
#include "tovalin/platform/win32/compat/FileApi.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/DirectoryWatch.h"
#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/platform/win32/compat/KernelObjectTable.h"
#include "tovalin/platform/win32/compat/NamedPipes.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Declared early because FileObject's destructor and HandleClosed call it, while the table it
// works on is defined after the class.
void ReleaseShareAccess(const void* owner);

// Owns one descriptor together with the access it was opened for and the path it was opened by. A
// descriptor of -1 means ownership has ended, through HandleClosed or _open_osfhandle, and the
// destructor then closes nothing.
class FileObject final : public Win32Compat::Internal::KernelObject {
public:
    // Takes ownership of the descriptor: from here on the destructor closes it unless something
    // sets it to -1 first.
    FileObject(int descriptor, std::string path, DWORD access)
        : descriptor(descriptor), access(access), m_path(std::move(path))
    {
    }

    ~FileObject() override
    {
        // Needed as well as the release in HandleClosed: CreateFileW can drop an object that never
        // became a handle, for example when truncation fails after its share record was added.
        // Releasing twice does no harm, since the second pass finds no record.
        ReleaseShareAccess(this);
        if (descriptor >= 0)
            ::close(descriptor);
    }

    BOOL HandleClosed() override
    {
        // The share record goes at handle close and not with the last reference, so a call on
        // another thread that still holds the object does not keep the file locked against new
        // opens.
        ReleaseShareAccess(this);
        Win32Compat::Internal::EndDirectoryWatch(*this);
        // The descriptor is released even when close reports an error;
        // retrying could close an unrelated descriptor.
        if (::close(std::exchange(descriptor, -1)) != 0 && errno != EINTR)
            return FailWithLastError(Win32Compat::ErrorFromErrno(errno));
        return TRUE;
    }

    // Returns a copy, because a rename on another thread may replace the string as soon as the
    // lock is released.
    std::string Path() const
    {
        std::lock_guard lock(m_pathMutex);
        return m_path;
    }

    void SetPath(std::string path)
    {
        std::lock_guard lock(m_pathMutex);
        m_path = std::move(path);
    }

    int descriptor = -1;
    const DWORD access = 0;

private:
    mutable std::mutex m_pathMutex;
    std::string m_path; // absolute, so that a later rename does not depend on the current directory
};

// Share modes among this process's open handles to regular files, as
// Windows enforces them: each open names what it does to the file (read,
// write, delete) and what it lets other opens do. Other processes are not
// bound by these: Linux has no mandatory locking.
struct FileShareAccess {
    dev_t device = 0;
    ino_t inode = 0;
    DWORD access = 0;
    DWORD share = 0;
    // Serves as an identity to compare and is not dereferenced. The record must go before the
    // object does, or a later object at the same address would be taken for its owner.
    const void* owner = nullptr;
};

// Guards shareAccesses. It is not recursive, and destroying a FileObject locks it, so the last
// reference to one must not be dropped while this mutex is held.
std::mutex shareAccessMutex;
std::vector<FileShareAccess> shareAccesses;

// This and the two tests below also count the generic rights, so GENERIC_ALL reads, writes and
// deletes at once.
bool ReadsFileData(DWORD access)
{
    return (access & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA)) != 0;
}

bool WritesFileData(DWORD access)
{
    return (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

bool DeletesFile(DWORD access)
{
    return (access & (DELETE | GENERIC_ALL)) != 0;
}

// The test runs both ways: the new open must be allowed by the existing share mode, and the
// existing access by the new one. If a file is open with GENERIC_READ and FILE_SHARE_READ, a
// second open for GENERIC_WRITE conflicts because the first does not share writing, even if the
// second shares everything.
bool SharingConflicts(DWORD access, DWORD share, const FileShareAccess& open)
{
    return (ReadsFileData(access) && (open.share & FILE_SHARE_READ) == 0)
        || (WritesFileData(access) && (open.share & FILE_SHARE_WRITE) == 0)
        || (DeletesFile(access) && (open.share & FILE_SHARE_DELETE) == 0)
        || (ReadsFileData(open.access) && (share & FILE_SHARE_READ) == 0)
        || (WritesFileData(open.access) && (share & FILE_SHARE_WRITE) == 0)
        || (DeletesFile(open.access) && (share & FILE_SHARE_DELETE) == 0);
}

// Records the open unless it conflicts with one already there. An open that
// neither reads, writes nor deletes (attributes only) is not checked.
// Callers hold shareAccessMutex.
bool AcquireShareAccess(const struct stat& status, DWORD access, DWORD share, const void* owner)
{
    // Such an open returns before the push below, so it leaves no record and cannot block later
    // opens either.
    if (!ReadsFileData(access) && !WritesFileData(access) && !DeletesFile(access))
        return true;
    for (const FileShareAccess& open : shareAccesses) {
        if (open.device == status.st_dev && open.inode == status.st_ino && SharingConflicts(access, share, open))
            return false;
    }
    shareAccesses.push_back({status.st_dev, status.st_ino, access, share, owner});
    return true;
}

// Locks the mutex itself, unlike AcquireShareAccess and DeleteForbidden, which expect the caller
// to hold it.
void ReleaseShareAccess(const void* owner)
{
    std::lock_guard lock(shareAccessMutex);
    std::erase_if(shareAccesses, [owner](const FileShareAccess& open) { return open.owner == owner; });
}

// Whether an open handle to the file at `path` forbids deleting or renaming
// it. Callers hold shareAccessMutex, so no open slips in before they act.
bool DeleteForbidden(const std::string& path)
{
    // A missing path, a folder or a symbolic link counts as not forbidden. The rename or unlink
    // that follows then reports the real error, and a link can be removed while its target is
    // open.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return std::any_of(shareAccesses.begin(), shareAccesses.end(), [&status](const FileShareAccess& open) {
        return open.device == status.st_dev && open.inode == status.st_ino && (open.share & FILE_SHARE_DELETE) == 0
            && (ReadsFileData(open.access) || WritesFileData(open.access) || DeletesFile(open.access));
    });
}

// When false, SetFileInformationByHandle answers FileRenameInfoEx with ERROR_INVALID_PARAMETER, so
// a caller's fallback to FileRenameInfo can be exercised.
std::atomic<bool> renameInfoExSupported {true};
std::mutex syncedFoldersMutex;
// Folders synced successfully, in order and with repeats, until TakeSyncedFolders empties the
// list. Guarded by syncedFoldersMutex.
std::vector<std::string> syncedFolders;


BOOL FailWithErrno(int errnoValue)
{
    return FailWithLastError(Win32Compat::ErrorFromErrno(errnoValue));
}

std::shared_ptr<FileObject> FindFile(HANDLE handle)
{
    return Win32Compat::Internal::FindKernelObjectOf<FileObject>(handle);
}

// One matching bit is enough, so `wanted` lists alternatives and not a set of rights that are all
// required. A handle opened with just FILE_APPEND_DATA passes the write check in WriteFile.
bool HasAccess(DWORD granted, DWORD wanted)
{
    return (granted & (wanted | GENERIC_ALL)) != 0;
}

// Gives nullopt both for a null pointer and for text that does not convert; callers look at the
// original pointer again to choose between the two errors.
std::optional<std::string> NativePath(LPCWSTR path)
{
    if (path == nullptr)
        return std::nullopt;
    return Win32Compat::Detail::Utf16ToUtf8Strict(path);
}

// Joins the text without resolving "." or "..": "data/x" in /home/u becomes /home/u/data/x. If the
// current directory cannot be read, the path comes back still relative.
std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char buffer[4096];
    if (::getcwd(buffer, sizeof(buffer)) == nullptr)
        return path;
    return std::string(buffer) + "/" + path;
}

// Works on the text alone: "a" gives ".", "/a" gives "/" and "/a/b" gives "/a". The root needs its
// own case, since cutting at position 0 would leave an empty string.
std::string ParentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Windows tells a missing file from a missing folder on its way.
DWORD MissingPathError(const std::string& path)
{
    struct stat parentStatus {};
    if (::stat(ParentOf(path).c_str(), &parentStatus) != 0 || !S_ISDIR(parentStatus.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

DWORD ErrorForPath(int errnoValue, const std::string& path)
{
    if (errnoValue == ENOENT)
        return MissingPathError(path);
    return Win32Compat::ErrorFromErrno(errnoValue);
}

// Returns -1 with errno set on failure, whether the error is real or injected, so callers handle
// both alike. An open interrupted by a signal is tried again.
int OpenRetrying(const std::string& path, int flags, mode_t mode)
{
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::Open, path)) {
        errno = injected;
        return -1;
    }
    for (;;) {
        const int descriptor = ::open(path.c_str(), flags, mode);
        if (descriptor >= 0 || errno != EINTR)
            return descriptor;
    }
}

// Chooses the open(2) access mode. `creates` forces O_RDONLY for an open that asks for no data
// access, because O_PATH ignores O_CREAT and the file would not be made.
int AccessFlags(DWORD access, bool creates)
{
    const bool reads = HasAccess(access, GENERIC_READ | FILE_READ_DATA);
    const bool writes = HasAccess(access, GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA);
    if (reads && writes)
        return O_RDWR;
    if (writes)
        return O_WRONLY;
    if (reads || creates)
        return O_RDONLY;
    // Metadata-only access (attributes, DELETE) needs no permission on the data.
    return O_PATH;
}

struct OpenOutcome {
    int descriptor = -1;
    int error = 0;
    // True when the file was there before the call; CreateFileW turns it into ERROR_ALREADY_EXISTS
    // for the two ALWAYS dispositions.
    bool existed = false;
    // Truncation waits until the share modes have let the open through.
    bool truncate = false;
};

// Opens by disposition; OPEN_ALWAYS and CREATE_ALWAYS first try to create,
// so that they can tell whether the file was already there.
OpenOutcome OpenByDisposition(const std::string& path, int flags, DWORD disposition, mode_t mode)
{
    OpenOutcome outcome;
    if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
        // O_EXCL makes the kernel decide in one step whether this call created the file. Asking
        // first and creating afterwards could give the wrong answer if another process came in
        // between.
        outcome.descriptor = OpenRetrying(path, flags | O_CREAT | O_EXCL, mode);
        // Stops here on success, on an error other than EEXIST, and for CREATE_NEW, where an
        // existing file is the failure to report. OPEN_ALWAYS and CREATE_ALWAYS go on to open the
        // file that is there.
        if (outcome.descriptor >= 0 || errno != EEXIST || disposition == CREATE_NEW) {
            outcome.error = outcome.descriptor >= 0 ? 0 : errno;
            return outcome;
        }
        outcome.existed = true;
        outcome.truncate = disposition == CREATE_ALWAYS;
    }
    if (disposition == TRUNCATE_EXISTING)
        outcome.truncate = true;
    // Opens without O_CREAT, so OPEN_EXISTING and TRUNCATE_EXISTING fail with ENOENT when the file
    // is missing.
    outcome.descriptor = OpenRetrying(path, flags, mode);
    outcome.error = outcome.descriptor >= 0 ? 0 : errno;
    return outcome;
}

// Truncates the file a descriptor has open, also when the descriptor itself
// may not write (Windows overwrites on CREATE_ALWAYS whatever the access).
bool TruncateOpenedFile(int descriptor)
{
    if (::ftruncate(descriptor, 0) == 0)
        return true;
    // ftruncate gives EINVAL or EBADF when the descriptor is not open for writing, as with
    // O_RDONLY or O_PATH. Other errors are real failures and are left in errno for the caller.
    if (errno != EINVAL && errno != EBADF)
        return false;
    // Reopening through /proc reaches the file the descriptor already refers to, even if its path
    // has since been renamed or replaced. The kernel still checks write permission on the file.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    const int writer = ::open(self.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (writer < 0)
        return false;
    ::close(writer);
    return true;
}

// The five Windows dispositions have consecutive values, from CREATE_NEW (1) to TRUNCATE_EXISTING
// (5), so a range check covers them; 0 is refused.
bool IsValidDisposition(DWORD disposition)
{
    return disposition >= CREATE_NEW && disposition <= TRUNCATE_EXISTING;
}

// Returns one attribute, and the first match wins, so a folder without write permission is
// reported as a folder and not as read-only. A file is read-only when nobody has a write bit: 0444
// is, 0464 is not.
DWORD AttributesOf(const struct stat& status)
{
    if (S_ISLNK(status.st_mode))
        return FILE_ATTRIBUTE_REPARSE_POINT;
    if (S_ISDIR(status.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    if ((status.st_mode & 0222) == 0)
        return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

// Makes changes to a folder's entries, such as a rename, durable; syncing the file alone does not
// promise that. On failure the caller reads the reason from errno.
bool SyncDirectory(const std::string& directory)
{
    const int descriptor = OpenRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    if (synced) {
        std::lock_guard lock(syncedFoldersMutex);
        syncedFolders.push_back(directory);
    }
    return synced;
}

bool Rename(const std::string& source, const std::string& destination, bool replaceExisting)
{
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::Rename, source)) {
        errno = injected;
        return false;
    }
    if (replaceExisting)
        return ::rename(source.c_str(), destination.c_str()) == 0;
    // RENAME_NOREPLACE makes the kernel refuse an existing destination with EEXIST as part of the
    // rename itself, so no file created in the meantime is overwritten.
    return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0;
}

// Reads the new name out of the caller's variable-length structure. FileNameLength counts bytes,
// not characters, and no terminator is needed: a five-unit name has length 10 and needs a buffer
// of at least the name's offset plus 10.
std::optional<std::string> RenameDestination(const FILE_RENAME_INFO& info, DWORD bufferSize, const std::string& sourcePath)
{
    const std::size_t nameOffset = offsetof(FILE_RENAME_INFO, FileName);
    // The size is compared with the offset first because both are unsigned: with a smaller buffer,
    // bufferSize - nameOffset would wrap to a huge value and let a false length through.
    if (bufferSize < nameOffset || info.FileNameLength % sizeof(WCHAR) != 0
        || info.FileNameLength > bufferSize - nameOffset || info.FileNameLength == 0)
        return std::nullopt;
    const std::u16string_view name(info.FileName, info.FileNameLength / sizeof(WCHAR));
    std::optional<std::string> destination = Win32Compat::Detail::Utf16ToUtf8Strict(name);
    if (!destination || destination->empty())
        return std::nullopt;
    // A bare name stays in the source's folder: renaming /a/b.tmp to "c.txt" gives /a/c.txt. A
    // relative name containing a slash is resolved against the current directory instead.
    if (destination->find('/') == std::string::npos)
        return ParentOf(sourcePath) + "/" + *destination;
    return AbsolutePath(*destination);
}

// A rename on NTFS is journaled; here the destination's folder is synced so
// that a completed rename survives a power cut as well.
BOOL RenameByHandle(FileObject& object, const std::string& destination, bool replaceExisting)
{
    if (!Rename(object.Path(), destination, replaceExisting))
        return FailWithErrno(errno);
    // The path is updated before the sync because the rename has already happened. If the sync
    // then fails, the call reports failure, but the file has its new name and the object still
    // knows where it is.
    object.SetPath(destination);
    if (!SyncDirectory(ParentOf(destination)))
        return FailWithErrno(errno);
    return TRUE;
}

// Smallest buffer for a class. The default case stands for FileAttributeTagInfo, as
// GetFileInformationByHandleEx refuses unknown classes before asking.
DWORD FileInformationSize(FILE_INFO_BY_HANDLE_CLASS infoClass)
{
    switch (infoClass) {
    case FileStandardInfo:
        return sizeof(FILE_STANDARD_INFO);
    case FileIdInfo:
        return sizeof(FILE_ID_INFO);
    default:
        return sizeof(FILE_ATTRIBUTE_TAG_INFO);
    }
}

} // namespace

namespace Win32Compat::Internal {

// The descriptor in the view is a copy of the number and does not own it. HandleClosed closes that
// descriptor even if someone else still holds the object.
std::optional<FileHandleView> ViewFileHandle(HANDLE handle)
{
    const std::shared_ptr<FileObject> object = FindFile(handle);
    if (!object)
        return std::nullopt;
    return FileHandleView {object, object->descriptor, object->access};
}

} // namespace Win32Compat::Internal

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
    DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE)
{
    if (Win32Compat::Internal::IsPipeName(fileName)) {
        // A client can only connect to a pipe that is already there, so dispositions that create
        // or truncate are refused.
        if (creationDisposition != OPEN_EXISTING) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        return Win32Compat::Internal::OpenPipeClient(fileName, desiredAccess, flagsAndAttributes);
    }
    const std::optional<std::string> path = NativePath(fileName);
    if (!path || !IsValidDisposition(creationDisposition)) {
        // A null name or a bad disposition is an invalid parameter; a name that does not convert
        // is an invalid name, whatever the disposition.
        SetLastError(fileName == nullptr || path ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    if (path->empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const bool creates = creationDisposition != OPEN_EXISTING && creationDisposition != TRUNCATE_EXISTING;
    const bool openReparsePoint = (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    int flags = AccessFlags(desiredAccess, creates) | O_CLOEXEC;
    // A FIFO or device in a file's place would hold an open for data until a
    // peer came; it is refused below instead.
    const bool forData = (flags & O_PATH) == 0;
    // With O_NONBLOCK the open returns at once, so the type check after fstat gets its chance to
    // refuse the object.
    if (forData)
        flags |= O_NONBLOCK;
    if (openReparsePoint)
        flags |= O_NOFOLLOW;
    if ((flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) != 0)
        flags |= O_DSYNC;
    // These are the permissions before the umask: with umask 022, 0666 becomes 0644. A file
    // created with 0444 can still be written through the descriptor that created it, as the mode
    // applies to later opens.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;

    OpenOutcome outcome = OpenByDisposition(*path, flags, creationDisposition, mode);
    // O_NOFOLLOW makes a data open of a link fail with ELOOP. A metadata open already uses O_PATH,
    // which opens the link directly and does not come this way.
    if (outcome.descriptor < 0 && outcome.error == ELOOP && openReparsePoint) {
        // The final element is a symbolic link: open the link itself, as
        // Windows opens a reparse point.
        outcome.descriptor = OpenRetrying(*path, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        outcome.error = outcome.descriptor >= 0 ? 0 : errno;
        outcome.existed = true;
    }
    if (outcome.descriptor < 0) {
        // ENXIO: a FIFO with no reader opened for writing, or a device with no driver.
        const DWORD error = outcome.error == EEXIST ? ERROR_FILE_EXISTS
            : outcome.error == ENXIO                ? ERROR_CANT_ACCESS_FILE
                                                    : ErrorForPath(outcome.error, *path);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    struct stat status {};
    const bool statusKnown = ::fstat(outcome.descriptor, &status) == 0;
    // As on Windows, a folder opens only when the caller asks for it with
    // FILE_FLAG_BACKUP_SEMANTICS.
    if (statusKnown && S_ISDIR(status.st_mode) && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0) {
        ::close(outcome.descriptor);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // False for a link reopened with O_PATH above: `forData` describes the first attempt, while
    // that descriptor carries no data. Without this test the link would be refused below as
    // neither file nor folder.
    const bool dataDescriptor = forData && (!statusKnown || !S_ISLNK(status.st_mode));
    if (dataDescriptor && (!statusKnown || (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)))) {
        // As Windows answers for a Unix FIFO or socket on its own disks.
        ::close(outcome.descriptor);
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return INVALID_HANDLE_VALUE;
    }
    // Nonblocking mode was wanted just for the open. It is cleared so that it does not stay on a
    // descriptor that _open_osfhandle may later hand out.
    if (dataDescriptor && S_ISREG(status.st_mode))
        ::fcntl(outcome.descriptor, F_SETFL, ::fcntl(outcome.descriptor, F_GETFL) & ~O_NONBLOCK);
    // Declared outside the locked block below on purpose. On a sharing violation the lock is
    // released first and the object destroyed afterwards; its destructor locks the same mutex and
    // would otherwise deadlock. From here on, early returns leave closing the descriptor to the
    // object.
    auto object = std::make_shared<FileObject>(outcome.descriptor, AbsolutePath(*path), desiredAccess);
    if (statusKnown && S_ISREG(status.st_mode)) {
        std::lock_guard lock(shareAccessMutex);
        if (!AcquireShareAccess(status, desiredAccess, shareMode, object.get())) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    }
    // Runs after the share check, so a CREATE_ALWAYS refused with a sharing violation leaves the
    // file's contents untouched.
    if (outcome.truncate && !TruncateOpenedFile(object->descriptor)) {
        SetLastError(Win32Compat::ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    const bool reportsExisting = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    // The last error is set on success too: with CREATE_ALWAYS and OPEN_ALWAYS it is how the
    // caller learns, alongside a valid handle, that the file was already there.
    SetLastError(reportsExisting && outcome.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return Win32Compat::Internal::RegisterKernelObject(std::move(object));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead,
    LPOVERLAPPED overlapped)
{
    if (Win32Compat::Internal::IsPipeHandle(file))
        return Win32Compat::Internal::ReadPipe(file, buffer, numberOfBytesToRead, numberOfBytesRead, overlapped);
    // Cleared before the checks, so a failed call reports 0 bytes and not whatever the caller's
    // variable held.
    if (numberOfBytesRead != nullptr)
        *numberOfBytesRead = 0;
    const std::shared_ptr<FileObject> object = FindFile(file);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    // Files are read synchronously at the descriptor's own position, so an OVERLAPPED is refused.
    // A null buffer is accepted for a request of zero bytes.
    if (overlapped != nullptr || (buffer == nullptr && numberOfBytesToRead != 0))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (!HasAccess(object->access, GENERIC_READ | FILE_READ_DATA))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    // Repeats only after an interrupted call. A short read is returned as it is, and the end of
    // the file gives TRUE with 0 bytes, which is how Windows callers detect it.
    for (;;) {
        const ssize_t result = ::read(object->descriptor, buffer, numberOfBytesToRead);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return FailWithErrno(errno);
        if (numberOfBytesRead != nullptr)
            *numberOfBytesRead = static_cast<DWORD>(result);
        return TRUE;
    }
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite, LPDWORD numberOfBytesWritten,
    LPOVERLAPPED overlapped)
{
    if (Win32Compat::Internal::IsPipeHandle(file))
        return Win32Compat::Internal::WritePipe(file, buffer, numberOfBytesToWrite, numberOfBytesWritten, overlapped);
    if (numberOfBytesWritten != nullptr)
        *numberOfBytesWritten = 0;
    const std::shared_ptr<FileObject> object = FindFile(file);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (overlapped != nullptr || (buffer == nullptr && numberOfBytesToWrite != 0))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (!HasAccess(object->access, GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    // Tested before the first write, so an injected error leaves the file unchanged and the count
    // at 0.
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::Write, object->Path()))
        return FailWithErrno(injected);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    DWORD written = 0;
    // write(2) may accept fewer bytes than asked, so the loop goes on until everything is written.
    // If 4096 of 10000 bytes go out and the next call fails with ENOSPC, the result is FALSE with
    // a count of 4096. A request for zero bytes skips the loop and succeeds.
    while (written < numberOfBytesToWrite) {
        const ssize_t result = ::write(object->descriptor, bytes + written, numberOfBytesToWrite - written);
        if (result < 0 && errno == EINTR)
            continue;
        // A result of 0 is treated as EIO; continuing would repeat the same call without progress,
        // perhaps forever.
        if (result <= 0) {
            if (numberOfBytesWritten != nullptr)
                *numberOfBytesWritten = written;
            return FailWithErrno(result < 0 ? errno : EIO);
        }
        written += static_cast<DWORD>(result);
    }
    if (numberOfBytesWritten != nullptr)
        *numberOfBytesWritten = written;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    const std::shared_ptr<FileObject> object = FindFile(file);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    // A handle opened just for reading cannot flush, as on Windows.
    if (!HasAccess(object->access, GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::Flush, object->Path()))
        return FailWithErrno(injected);
    if (::fsync(object->descriptor) != 0)
        return FailWithErrno(errno);
    // Recorded after fsync succeeds, so failed and injected flushes do not show up as synced.
    Win32Compat::RecordFileSynced(object->Path());
    return TRUE;
}

BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD bufferSize)
{
    const std::shared_ptr<FileObject> object = FindFile(file);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    const bool known = infoClass == FileAttributeTagInfo || infoClass == FileStandardInfo || infoClass == FileIdInfo;
    if (!known || info == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // Checked before anything is stored, because the cases below write the whole structure into
    // the caller's buffer.
    if (bufferSize < FileInformationSize(infoClass))
        return FailWithLastError(ERROR_BAD_LENGTH);
    struct stat status {};
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::QueryStatus, object->Path()))
        return FailWithErrno(injected);
    if (::fstat(object->descriptor, &status) != 0)
        return FailWithErrno(errno);
    switch (infoClass) {
    case FileStandardInfo: {
        auto* standardInfo = static_cast<FILE_STANDARD_INFO*>(info);
        // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are
        // 4096 bytes. For a sparse file this can be less than EndOfFile.
        standardInfo->AllocationSize.QuadPart = static_cast<std::int64_t>(status.st_blocks) * 512;
        standardInfo->EndOfFile.QuadPart = S_ISDIR(status.st_mode) ? 0 : static_cast<std::int64_t>(status.st_size);
        standardInfo->NumberOfLinks = static_cast<DWORD>(status.st_nlink);
        standardInfo->DeletePending = FALSE;
        standardInfo->Directory = S_ISDIR(status.st_mode) ? TRUE : FALSE;
        return TRUE;
    }
    case FileIdInfo: {
        auto* idInfo = static_cast<FILE_ID_INFO*>(info);
        idInfo->VolumeSerialNumber = static_cast<ULONGLONG>(status.st_dev);
        const auto inode = static_cast<std::uint64_t>(status.st_ino);
        // Stores the inode number lowest byte first in the first 8 bytes and zeros the rest: inode
        // 0x1234 gives 0x34, 0x12, then zeros. The test for index < 8 also keeps the shift below
        // 64 bits, where it would be undefined.
        for (std::size_t index = 0; index < sizeof(idInfo->FileId.Identifier); ++index)
            idInfo->FileId.Identifier[index] = index < 8 ? static_cast<BYTE>(inode >> (8 * index)) : 0;
        return TRUE;
    }
    default: {
        auto* tagInfo = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(info);
        tagInfo->FileAttributes = AttributesOf(status);
        // fstat sees a link only when the handle was opened on the link itself, through
        // FILE_FLAG_OPEN_REPARSE_POINT; otherwise the status is that of the target.
        tagInfo->ReparseTag = S_ISLNK(status.st_mode) ? IO_REPARSE_TAG_SYMLINK : 0;
        return TRUE;
    }
    }
}

BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD bufferSize)
{
    const std::shared_ptr<FileObject> object = FindFile(file);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if ((infoClass != FileRenameInfo && infoClass != FileRenameInfoEx) || info == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (infoClass == FileRenameInfoEx && !renameInfoExSupported.load())
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // Renaming needs DELETE access given at open time, as on Windows; write access alone is not
    // enough.
    if (!HasAccess(object->access, DELETE))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    const auto& renameInfo = *static_cast<const FILE_RENAME_INFO*>(info);
    if (renameInfo.RootDirectory != nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const std::optional<std::string> destination = RenameDestination(renameInfo, bufferSize, object->Path());
    if (!destination)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // The class decides which field is read: the Ex form carries bits in Flags, of which just the
    // replace bit is looked at here, and the older form has a yes/no value.
    const bool replaceExisting = infoClass == FileRenameInfoEx
        ? (renameInfo.Flags & FILE_RENAME_FLAG_REPLACE_IF_EXISTS) != 0
        : renameInfo.ReplaceIfExists != 0;
    return RenameByHandle(*object, *destination, replaceExisting);
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags)
{
    const std::optional<std::string> source = NativePath(existingFileName);
    const std::optional<std::string> destination = NativePath(newFileName);
    if (!source || !destination || (flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    struct stat status {};
    // Establishes that the source exists, so that ENOENT from the rename further down can be
    // blamed on the destination's folder and reported as ERROR_PATH_NOT_FOUND.
    if (::lstat(source->c_str(), &status) != 0)
        return FailWithLastError(ErrorForPath(errno, *source));
    const bool replaceExisting = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    // Windows never replaces a directory.
    if (replaceExisting && ::lstat(destination->c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    // Held across both the check and the rename. The destination is checked only when it may be
    // replaced; without that flag, an existing one makes the rename fail anyway.
    std::unique_lock shareLock(shareAccessMutex);
    if (DeleteForbidden(*source) || (replaceExisting && DeleteForbidden(*destination)))
        return FailWithLastError(ERROR_SHARING_VIOLATION);
    if (!Rename(*source, *destination, replaceExisting)) {
        const int error = errno;
        return FailWithLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : Win32Compat::ErrorFromErrno(error));
    }
    // Released before the folder sync, which can be slow and does not touch the share table; opens
    // on other threads need not wait for the disk.
    shareLock.unlock();
    // The path is made absolute first, so a bare file name syncs the current directory. A failure
    // here returns FALSE although the move has already taken place.
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0 && !SyncDirectory(ParentOf(AbsolutePath(*destination))))
        return FailWithErrno(errno);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES)
{
    const std::optional<std::string> path = NativePath(pathName);
    if (!path)
        return FailWithLastError(pathName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::CreateDirectory, *path))
        return FailWithErrno(injected);
    if (::mkdir(path->c_str(), 0777) == 0)
        return TRUE;
    // For mkdir, ENOENT means that a folder on the way is missing, never the new folder itself, so
    // ErrorForPath's distinction is not needed.
    if (errno == ENOENT)
        return FailWithLastError(ERROR_PATH_NOT_FOUND);
    return FailWithErrno(errno);
}

BOOL DeleteFileW(LPCWSTR fileName)
{
    const std::optional<std::string> path = NativePath(fileName);
    if (!path)
        return FailWithLastError(fileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
    // Stays locked until the function returns, so CreateFileW cannot record a new open between the
    // check and the unlink.
    std::unique_lock shareLock(shareAccessMutex);
    if (DeleteForbidden(*path))
        return FailWithLastError(ERROR_SHARING_VIOLATION);
    if (::unlink(path->c_str()) == 0)
        return TRUE;
    // unlink(2) reports a directory as EISDIR, which Windows calls access denied.
    return FailWithLastError(ErrorForPath(errno, *path));
}

BOOL RemoveDirectoryW(LPCWSTR pathName)
{
    const std::optional<std::string> path = NativePath(pathName);
    if (!path)
        return FailWithLastError(pathName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
    if (::rmdir(path->c_str()) == 0)
        return TRUE;
    // Something that is not a folder gets its own Windows error. The share table is not consulted,
    // since it holds regular files only.
    if (errno == ENOTDIR)
        return FailWithLastError(ERROR_DIRECTORY);
    return FailWithLastError(ErrorForPath(errno, *path));
}

DWORD GetFileAttributesW(LPCWSTR fileName)
{
    const std::optional<std::string> path = NativePath(fileName);
    if (!path || path->empty()) {
        // A null or empty name gives ERROR_PATH_NOT_FOUND; a name that does not convert gives
        // ERROR_INVALID_NAME.
        SetLastError(!path && fileName != nullptr ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::QueryStatus, *path)) {
        SetLastError(ErrorForPath(injected, *path));
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat status {};
    if (::lstat(path->c_str(), &status) != 0) {
        SetLastError(ErrorForPath(errno, *path));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = AttributesOf(status);
    struct stat target {};
    // Windows marks a link to a folder as both reparse point and directory. lstat describes the
    // link alone, so the target is looked up separately; if it is missing, the link keeps just the
    // reparse attribute.
    if (S_ISLNK(status.st_mode) && ::stat(path->c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    return attributes;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes)
{
    const std::optional<std::string> path = NativePath(fileName);
    if (!path)
        return FailWithLastError(fileName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::SetAttributes, *path))
        return FailWithLastError(ErrorForPath(injected, *path));
    struct stat status {};
    if (::lstat(path->c_str(), &status) != 0)
        return FailWithLastError(ErrorForPath(errno, *path));
    // Folders and links are accepted but left as they are. This also keeps chmod, which follows
    // links, from changing a link's target.
    if (!S_ISREG(status.st_mode))
        return TRUE;
    const mode_t permissions = status.st_mode & 07777;
    // Setting read-only removes all write bits, so 0644 becomes 0444, which is what AttributesOf
    // tests for. Clearing it gives back the owner's bit alone, so 0444 becomes 0644, while 0664 is
    // already writable and stays as it is.
    const mode_t wanted = (fileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? permissions & ~mode_t {0222}
        : ((permissions & 0222) == 0 ? permissions | S_IWUSR : permissions);
    // Skipped when nothing changes, as chmod fails for a user who does not own the file even if
    // the mode is the same.
    if (wanted != permissions && ::chmod(path->c_str(), wanted) != 0)
        return FailWithErrno(errno);
    return TRUE;
}

// Turns a handle into a plain descriptor. On success the handle is gone and the caller must close
// the descriptor; on failure the result is -1 with errno set to EBADF.
int _open_osfhandle(std::intptr_t osfhandle, int flags)
{
    const auto handle = reinterpret_cast<HANDLE>(osfhandle);
    // Looks before removing, so that a handle to another kind of object stays in the table. The
    // result of the removal is tested again because another thread may have taken the handle in
    // between.
    if (!FindFile(handle)) {
        errno = EBADF;
        return -1;
    }
    const auto file = std::dynamic_pointer_cast<FileObject>(Win32Compat::Internal::RemoveKernelObject(handle));
    if (!file) {
        errno = EBADF;
        return -1;
    }
    // Leaving -1 behind stops the object's destructor from closing the descriptor the caller now
    // owns. The destructor still drops the share record, so the file's share modes end with the
    // object.
    const int descriptor = std::exchange(file->descriptor, -1);
    // With O_APPEND the kernel moves to the end of the file before each write. Other bits in
    // `flags` have no effect here.
    if ((flags & _O_APPEND) != 0) {
        const int status = ::fcntl(descriptor, F_GETFL);
        if (status >= 0)
            ::fcntl(descriptor, F_SETFL, status | O_APPEND);
    }
    return descriptor;
}

namespace Win32Compat::Testing {

void SetRenameInfoExSupported(bool supported)
{
    renameInfoExSupported.store(supported);
}

// Empties the list as it returns it, so a second call reports just the folders synced since the
// first.
std::vector<std::string> TakeSyncedFolders()
{
    std::lock_guard lock(syncedFoldersMutex);
    return std::exchange(syncedFolders, {});
}

} // namespace Win32Compat::Testing
