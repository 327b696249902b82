/*
 * Supplies the storage code with locked temporary directories, full reads and writes, replacing
 * renames and path conversion. A temporary directory is claimed by an flock on its open
 * descriptor: CreateUniqueTemporaryDirectory makes and locks one, then sweeps the parent for
 * leftovers whose lock is free, once per parent and process. TemporaryPathGuard removes its
 * directory at scope end. RenameReplacing converts both paths, tries a rename by handle and falls
 * back to MoveFileExW where that form is not supported. Errors travel as error codes, or through
 * errno for the descriptor helpers.
 */
#include "tovalin/services/storage/StorageFileSystem.h"

#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/services/storage/StoragePathHelpers.h"
#include "tovalin/services/storage/StorageTreeRemoval.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Tovalin::Internal {

namespace {

// Bounds the retries when names are taken or fresh directories cannot be locked.
constexpr int MaximumTemporaryDirectoryAttempts = 1024;
constexpr std::size_t RandomNameDigits = 16;

// Guards sweptParents, which all threads of the process share.
std::mutex sweptParentsMutex;
std::unordered_set<std::string> sweptParents;

int MakeDirectory(const std::filesystem::path& path, mode_t mode)
{
    // An injected error goes through errno, so callers handle it just like a real mkdir failure.
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::CreateDirectory, path.native())) {
        errno = injected;
        return -1;
    }
    return ::mkdir(path.c_str(), mode);
}

std::error_code RandomNameSuffix(std::string& suffix)
{
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    // getrandom may be interrupted or give fewer bytes than asked, so the loop runs until all
    // eight are filled.
    while (filled < sizeof(value)) {
        const ssize_t result = ::getrandom(bytes + filled, sizeof(value) - filled, 0);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return ErrnoError(errno);
        filled += static_cast<std::size_t>(result);
    }
    // Eight bytes make sixteen hex digits, padded with zeros: 31 becomes 000000000000001f. The
    // extra place is for the zero that snprintf writes, which is not copied into suffix.
    char digits[RandomNameDigits + 1];
    std::snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(value));
    suffix.assign(digits, RandomNameDigits);
    return {};
}

bool IsTemporaryDirectoryName(const std::string& name)
{
    // Accepts exactly the form RandomNameSuffix makes, in length and lower-case digits, since a
    // match makes a directory a candidate for removal.
    if (!name.starts_with(TemporaryDirectoryPrefix) || name.size() != TemporaryDirectoryPrefix.size() + RandomNameDigits)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(TemporaryDirectoryPrefix.size()), name.end(),
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsSameStatObject(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Opens and locks the directory at `path` without waiting. Succeeds only
// when the lock is ours and `path` still names that very directory, so a
// directory that another process removed, or is removing, meanwhile is
// never used.
int LockDirectory(const std::filesystem::path& path, const struct stat* expected)
{
    // O_NOFOLLOW makes a link in the last place fail. O_CLOEXEC keeps a program started later from
    // inheriting the descriptor and holding the lock after this process has let go.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat opened {};
    struct stat named {};
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    // A link count of zero means the directory was removed before the lock was won. Comparing with
    // lstat catches another directory under the same name, and expected catches a swap since the
    // caller's own look.
    if (!locked || ::fstat(descriptor, &opened) != 0 || opened.st_nlink == 0
        || ::lstat(path.c_str(), &named) != 0 || !IsSameStatObject(opened, named)
        || (expected != nullptr && !IsSameStatObject(opened, *expected))) {
        ::close(descriptor);
        return -1;
    }
    // The lock lives as long as this descriptor, so the caller must keep it open while it uses the
    // directory.
    return descriptor;
}

// A leftover may be removed only when it is this user's own directory (not
// a link) and no live process holds its lock. One that holds a "previous"
// item is kept: a failed replacement left the user's old item there for
// recovery, and its result named that place.
void RemoveIfStale(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return;
    struct stat retained {};
    // lstat does not follow links, so even a retained link whose target is gone keeps the
    // directory.
    if (::lstat((path / RetainedItemName).c_str(), &retained) == 0)
        return;
    // Passing the status seen above ties the owner check to the directory that is really locked.
    const int descriptor = LockDirectory(path, &status);
    if (descriptor < 0)
        return;
    bool removed = false;
    // The lock is held until the removal has ended. The outcome is not reported, since a leftover
    // that stays does not hinder the caller's work.
    RemoveStorageTree(path, StorageEntryIdentity {status.st_dev, status.st_ino}, removed);
    ::close(descriptor);
}

// Once per parent folder and process: enough to clear what crashed runs left.
void RemoveStaleTemporaryDirectories(const std::filesystem::path& parent)
{
    std::error_code error;
    // An empty parent stands for the working folder, but iterating an empty path would fail.
    const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
    const std::filesystem::path key = std::filesystem::absolute(folder, error);
    if (error)
        return;
    {
        // The mutex covers only the insertion, not the slow sweep. The parent is marked before the
        // sweep starts, so a second thread goes on without waiting for it.
        std::lock_guard lock(sweptParentsMutex);
        if (!sweptParents.insert(key.native()).second)
            return;
    }
    std::filesystem::directory_iterator entries(folder, error);
    // The non-throwing increment reports through error, and the first failure quietly ends the
    // sweep.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (IsTemporaryDirectoryName(entries->path().filename().native()))
            RemoveIfStale(entries->path());
    }
}

// The file systems that lack FileRenameInfoEx answer with one of these.
bool MeansRenameUnsupported(const std::error_code& error)
{
    // The same number means something else in another category, so the category is compared first.
    if (error.category() != Win32Compat::SystemCategory())
        return false;
    const auto value = static_cast<DWORD>(error.value());
    return value == ERROR_INVALID_FUNCTION || value == ERROR_NOT_SUPPORTED || value == ERROR_INVALID_PARAMETER;
}

std::error_code SystemError(DWORD error)
{
    return std::error_code(static_cast<int>(error), Win32Compat::SystemCategory());
}

// Holds a FILE_RENAME_INFO with the name stored past its declared end. A vector of that struct,
// rather than of bytes, gives the memory the right alignment.
class RenameInfoBuffer {
public:
    RenameInfoBuffer(const std::u16string& destination, DWORD flags)
        : m_storage((offsetof(FILE_RENAME_INFO, FileName) + (destination.size() + 1) * sizeof(WCHAR))
                / sizeof(FILE_RENAME_INFO) + 1)
    {
        FILE_RENAME_INFO* info = Info();
        // These flags let the rename replace an existing destination, and under POSIX semantics do
        // so even while others have it open with delete sharing.
        info->Flags = flags;
        info->RootDirectory = nullptr;
        // The length counts bytes without the terminator: a name of 10 units gives 20.
        info->FileNameLength = static_cast<DWORD>(destination.size() * sizeof(WCHAR));
        std::memcpy(info->FileName, destination.data(), info->FileNameLength);
        info->FileName[destination.size()] = u'\0';
    }

    FILE_RENAME_INFO* Info() { return m_storage.data(); }
    DWORD Size() const { return static_cast<DWORD>(m_storage.size() * sizeof(FILE_RENAME_INFO)); }

private:
    std::vector<FILE_RENAME_INFO> m_storage;
};

std::error_code RenameByHandle(const std::u16string& source, const std::u16string& destination)
{
    // Renaming through a handle needs DELETE access. The reparse flag makes a link itself the
    // thing renamed, not its target.
    HANDLE handle = CreateFileW(source.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastSystemError();
    RenameInfoBuffer buffer(destination, FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS);
    const BOOL renamed = SetFileInformationByHandle(handle, FileRenameInfoEx, buffer.Info(), buffer.Size());
    // Read before CloseHandle can change the last error.
    const std::error_code error = renamed ? std::error_code() : LastSystemError();
    CloseHandle(handle);
    return error;
}

} // namespace

// The source is left with -1, so just one object closes the descriptor and thereby releases the
// lock.
TemporaryDirectoryLock::TemporaryDirectoryLock(TemporaryDirectoryLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

TemporaryDirectoryLock& TemporaryDirectoryLock::operator=(TemporaryDirectoryLock&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

TemporaryDirectoryLock::~TemporaryDirectoryLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// created and lock are set only on success; the caller must keep the lock while it uses the
// directory, or a sweep by another process may remove it.
bool CreateUniqueTemporaryDirectory(const std::filesystem::path& parent, std::filesystem::path& created,
    TemporaryDirectoryLock& lock, std::error_code& error)
{
    for (int attempt = 0; attempt < MaximumTemporaryDirectoryAttempts; ++attempt) {
        std::string suffix;
        error = RandomNameSuffix(suffix);
        if (error)
            return false;
        const std::filesystem::path candidate = parent / (std::string(TemporaryDirectoryPrefix) + suffix);
        // Mode 0700 keeps other users out of the directory. A name already taken leads to a new
        // random one; other failures end the search.
        if (MakeDirectory(candidate, 0700) != 0) {
            const int failure = errno;
            if (failure == EEXIST)
                continue;
            // As CreateDirectoryW reports it, so that callers classify it the same way.
            error = SystemError(failure == ENOENT ? ERROR_PATH_NOT_FOUND : Win32Compat::ErrorFromErrno(failure));
            return false;
        }
        // Between mkdir and this lock another process's sweep may have claimed or removed the
        // directory; then a new name is tried.
        const int descriptor = LockDirectory(candidate, nullptr);
        if (descriptor < 0)
            continue;
        // The sweep comes after locking, so it finds our own new directory locked and leaves it
        // alone.
        RemoveStaleTemporaryDirectories(parent);
        created = candidate;
        lock = TemporaryDirectoryLock(descriptor);
        error.clear();
        return true;
    }
    // Reached only when each attempt met a taken name or a directory that could not be locked.
    error = std::make_error_code(std::errc::file_exists);
    return false;
}

TemporaryPathGuard::~TemporaryPathGuard()
{
    if (!m_armed || m_path.empty())
        return;
    bool removed = false;
    // A destructor has nowhere to report a failed removal, so the result is dropped.
    RemoveStorageTree(m_path, std::nullopt, removed);
}

// Returns how many bytes were written; a count below the request means failure or a stall, and
// callers compare the two. An injected error counts as nothing written.
std::size_t WriteFully(int descriptor, const void* data, std::size_t count)
{
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::Write, {})) {
        errno = injected;
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < count) {
        // Caps a single request at 4294967295 bytes; the loop sends the rest of a longer buffer.
        const std::size_t request = std::min<std::size_t>(count - written, std::numeric_limits<std::uint32_t>::max());
        const ssize_t result = ::write(descriptor, bytes + written, request);
        if (result > 0) {
            written += static_cast<std::size_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        break;
    }
    return written;
}

// Returns 0 at end of file and -1 on error. A short read is returned as it is and not filled up;
// only an interrupted call is repeated.
std::int64_t ReadRetrying(int descriptor, void* buffer, std::size_t count)
{
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::Read, {})) {
        errno = injected;
        return -1;
    }
    for (;;) {
        const ssize_t result = ::read(descriptor, buffer, count);
        if (result >= 0)
            return result;
        if (errno != EINTR)
            return -1;
    }
}

std::error_code RenameReplacing(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    // The non-throwing form: a missing working folder is a failed replacement, not an escape.
    std::error_code absoluteError;
    // The rename structure has no root directory, so its target must be a full path.
    const std::filesystem::path absoluteDestination = std::filesystem::absolute(destination, absoluteError);
    if (absoluteError)
        return absoluteError;
    std::u16string systemSource;
    std::u16string systemDestination;
    if (std::error_code error = ToSystemPath(source, systemSource))
        return error;
    if (std::error_code error = ToSystemPath(absoluteDestination, systemDestination))
        return error;
    const std::error_code error = RenameByHandle(systemSource, systemDestination);
    // Success and ordinary failures both return here; only the three codes for an unsupported call
    // go on to the fallback.
    if (!MeansRenameUnsupported(error))
        return error;
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
    if (MoveFileExW(systemSource.c_str(), systemDestination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return LastSystemError();
}

std::error_code ToSystemPath(const std::filesystem::path& path, std::u16string& converted)
{
    const std::string& native = path.native();
    converted.clear();
    // The conversion call treats a length of zero as an error, so an empty path is answered here
    // with an empty result.
    if (native.empty())
        return {};
    // The conversion takes its length as an int, so a longer path would overflow the cast below.
    if (native.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return SystemError(ERROR_FILENAME_EXCED_RANGE);
    const int length = static_cast<int>(native.size());
    // The first call only counts units: "é" has two bytes and needs one, a four-byte character
    // needs two. Bytes that are not valid UTF-8 fail here instead of being replaced, which could
    // name another file.
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, native.data(), length, nullptr, 0);
    if (needed <= 0)
        return LastSystemError();
    converted.resize(static_cast<std::size_t>(needed));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, native.data(), length, converted.data(), needed);
    return {};
}

// Must be called right after the failed call, before another system call can replace its error.
std::error_code LastSystemError()
{
    return SystemError(GetLastError());
}

} // namespace Tovalin::Internal
