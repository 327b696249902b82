/*
 * Carries out the storage operations on local files, folders and links, blocking the calling
 * thread until each is done. An operation on a handle works from a snapshot of its path and, where
 * it matters, its kind, then looks at the file system again because the item may have changed
 * since. Errors from the system come back as results, while cancellation leaves as an exception.
 * Creation treats its first look as a hint and lets the creating call itself decide whether a name
 * is free. A rename is the one operation here that writes a new path back to the handle.
 */
#include "tovalin/services/storage/StorageItemWork.h"

#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/services/storage/LocalStorageItemHandle.h"
#include "tovalin/services/storage/NativeFileStream.h"
#include "tovalin/services/storage/ReplaceFileAtomically.h"
#include "tovalin/services/storage/StorageFileSystem.h"
#include "tovalin/services/storage/StoragePathHelpers.h"
#include "tovalin/services/storage/StorageTreeRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tovalin::Internal {

namespace {

namespace fs = std::filesystem;

// Bounds the tries of CreateUniqueFile when other creators keep taking the chosen names first.
constexpr int MaximumUniqueFileAttempts = 1024;
// The size of the read buffer, which lives on the stack of the reading thread.
constexpr std::size_t ReadChunkSize = 65536;

StorageResult<StorageItem> NewItem(const fs::path& path, StorageItemKind kind)
{
    return StorageResult<StorageItem>::Succeeded(MakeLocalStorageItem(path.native(), kind));
}

// Creates the file only when the name is free, and closes it at once.
std::error_code CreateExclusively(const fs::path& path)
{
    // An injected error takes the place of the open, so no file is created in that case.
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::Open, path.native()))
        return ErrnoError(injected);
    int descriptor = -1;
    do {
        // O_EXCL makes the test for a free name and the creation one step, so two creators cannot
        // both succeed. A symbolic link at the name counts as taken, even when it points nowhere.
        // The mode 0666 is narrowed by the process's umask.
        descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return ErrnoError(errno);
    ::close(descriptor);
    return {};
}

// Picks a candidate name and then creates it exclusively. The name can be taken between the two
// steps, so a collision leads to a new candidate; after the last attempt the result is
// file_exists.
StorageResult<StorageItem> CreateUniqueFile(const fs::path& folder, const std::string& name)
{
    for (int attempt = 0; attempt < MaximumUniqueFileAttempts; ++attempt) {
        std::error_code error;
        const fs::path candidate = MakeUniqueChildPath(folder, name, StorageItemKind::File, error);
        if (error)
            return StorageResult<StorageItem>::FromError(error);
        error = CreateExclusively(candidate);
        if (!error)
            return NewItem(candidate, StorageItemKind::File);
        // Only a collision is worth another try. Errors such as a missing folder or denied access
        // would come back for every candidate.
        if (error != std::errc::file_exists)
            return StorageResult<StorageItem>::FromError(error);
    }
    return StorageResult<StorageItem>::FromError(std::errc::file_exists);
}

StorageResult<StorageItem> ReplaceFile(const fs::path& target)
{
    // The open in Truncate mode does all the work. Nothing is written, and the descriptor is
    // closed at once because the caller gets an item, not a stream.
    const NativeFileOpening opening = OpenNativeFile(target.native(), true, StorageWriteMode::Truncate);
    if (opening.error)
        return StorageResult<StorageItem>::FromError(opening.error);
    ::close(opening.descriptor);
    return NewItem(target, StorageItemKind::File);
}

// The file appeared between the look and the creation: an ordinary file is
// taken as found, anything else keeps the name taken.
StorageResult<StorageItem> OpenFileThatAppeared(const fs::path& target)
{
    fs::file_status status;
    if (std::error_code error = QueryLinkStatus(target, status))
        return StorageResult<StorageItem>::FromError(error);
    const StorageItemKind kind = KindOfStatus(status);
    if (kind == StorageItemKind::Folder || kind == StorageItemKind::Link || kind == StorageItemKind::Other)
        return StorageResult<StorageItem>::FromError(std::errc::file_exists);
    return NewItem(target, StorageItemKind::File);
}

// Reports two things: the error, and through `removed` whether anything was there to remove.
// Folders go with their contents, other kinds as a single entry.
std::error_code RemoveItem(const fs::path& path, StorageItemKind kind, bool& removed)
{
    removed = false;
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::Remove, path.native()))
        return ErrnoError(injected);
    if (kind == StorageItemKind::Folder)
        return RemoveStorageTree(path, std::nullopt, removed);
    std::error_code error;
    // remove returns false without an error when the path does not exist, so the error alone
    // cannot tell a deletion from a missing item; DeleteWork tests both.
    removed = fs::remove(path, error);
    return error;
}

} // namespace

StorageResult<StorageItemProperties> GetPropertiesWork(const LocalStorageItemHandle& handle)
{
    const LocalStorageItemSnapshot item = handle.Snapshot();
    const fs::path path = ToFileSystemPath(item.path);
    fs::file_status status;
    if (std::error_code error = QueryLinkStatus(path, status))
        return StorageResult<StorageItemProperties>::FromError(error);
    StorageItemProperties properties;
    properties.kind = KindOfStatus(status);
    // The path may now hold something else, such as a folder where the handle says File. That is
    // an error, so properties are not reported for an item the handle was not made for.
    if (properties.kind != item.kind)
        return StorageResult<StorageItemProperties>::FromError(std::errc::invalid_argument);

    if (properties.kind == StorageItemKind::File || properties.kind == StorageItemKind::Folder) {
        struct stat followed {};
        // A folder whose stat fails still succeeds, only without a time. A file must have its
        // size, so the same failure ends the call below; errno is still the one stat set, as
        // nothing runs between on that path.
        const bool known = ::stat(path.c_str(), &followed) == 0;
        if (known)
            properties.lastWriteTime = LastWriteNanoseconds(followed);
        if (properties.kind == StorageItemKind::File) {
            if (!known)
                return StorageResult<StorageItemProperties>::FromError(ErrnoError(errno));
            properties.size = static_cast<std::uint64_t>(followed.st_size);
        }
    }
    if (properties.kind == StorageItemKind::Link) {
        std::error_code error;
        properties.linkTarget = ReadLinkTarget(path, error);
        // Unlike a listing, which leaves out a target it cannot read, a direct question about a
        // link fails.
        if (error)
            return StorageResult<StorageItemProperties>::FromError(error);
    }
    return StorageResult<StorageItemProperties>::Succeeded(std::move(properties));
}

StorageResult<StorageItem> GetParentWork(const LocalStorageItemHandle& handle)
{
    // The parent is worked out from the path's text alone. An empty answer means the path names no
    // parent, which is reported as not found.
    const std::string parent = LexicalParent(handle.Snapshot().path);
    if (parent.empty())
        return StorageResult<StorageItem>::FromError(std::errc::no_such_file_or_directory);
    const fs::path path = ToFileSystemPath(parent);
    fs::file_status status;
    if (std::error_code error = QueryLinkStatus(path, status))
        return StorageResult<StorageItem>::FromError(error);
    const StorageItemKind kind = KindOfStatus(status);
    // A link is accepted because the parent component may itself be a link to a folder. The item
    // then has the kind Link, and its target is not checked here.
    if (kind != StorageItemKind::Folder && kind != StorageItemKind::Link)
        return StorageResult<StorageItem>::FromError(std::errc::not_a_directory);
    return NewItem(path, kind);
}

StorageResult<StorageItem> ResolveLinkTargetWork(const LocalStorageItemHandle& handle)
{
    const LocalStorageItemSnapshot item = handle.Snapshot();
    if (item.kind != StorageItemKind::Link)
        return StorageResult<StorageItem>::NotSupported("ResolveLinkTarget");
    const fs::path link = ToFileSystemPath(item.path);
    std::error_code error;
    fs::path target = fs::read_symlink(link, error);
    if (error)
        return StorageResult<StorageItem>::FromError(error);
    // A relative target counts from the folder that holds the link, not from the current
    // directory. With the link in "/data/links" and the target "../b", the joined path
    // "/data/links/../b" is normalized to "/data/b".
    if (target.is_relative())
        target = fs::path(LexicalParent(item.path)) / target;
    target = target.lexically_normal();
    // Only one step is resolved: a target that is itself a link comes back as a Link. A target
    // that does not exist is an error.
    fs::file_status status;
    if (std::error_code statusError = QueryLinkStatus(target, status))
        return StorageResult<StorageItem>::FromError(statusError);
    return NewItem(target, KindOfStatus(status));
}

StorageResult<StorageItem> GetChildWork(const LocalStorageItemHandle& handle, const std::string& name)
{
    // Must come before the name is joined to the folder: ".." would lead out of it, and joining an
    // absolute path such as "/x" would discard the folder altogether.
    if (!IsValidStorageItemName(name))
        return StorageResult<StorageItem>::FromError(std::errc::invalid_argument);
    const fs::path child = ToFileSystemPath(handle.Snapshot().path) / name;
    fs::file_status status;
    if (std::error_code error = QueryLinkStatus(child, status))
        return StorageResult<StorageItem>::FromError(error);
    return NewItem(child, KindOfStatus(status));
}

StorageResult<StorageItem> CreateChildFileWork(const LocalStorageItemHandle& handle, const std::string& name,
    CreationCollisionOption option)
{
    if (!IsValidStorageItemName(name))
        return StorageResult<StorageItem>::FromError(std::errc::invalid_argument);
    const fs::path folder = ToFileSystemPath(handle.Snapshot().path);
    const fs::path target = folder / name;

    // OpenIfExists looks first so that an existing file is returned without trying to create it.
    // When nothing is found, control falls through to the exclusive creation below.
    if (option == CreationCollisionOption::OpenIfExists) {
        fs::file_status status;
        const std::error_code error = QueryLinkStatus(target, status);
        // Not found is the expected answer for a new file; any other error means the name's state
        // is unknown, so nothing is created.
        if (error && error != std::errc::no_such_file_or_directory)
            return StorageResult<StorageItem>::FromError(error);
        if (!error) {
            if (KindOfStatus(status) == StorageItemKind::File)
                return NewItem(target, StorageItemKind::File);
            return StorageResult<StorageItem>::FromError(std::errc::file_exists);
        }
    }
    if (option == CreationCollisionOption::GenerateUniqueName)
        return CreateUniqueFile(folder, name);
    if (option == CreationCollisionOption::ReplaceExisting)
        return ReplaceFile(target);

    // Reached by FailIfExists, and by OpenIfExists when the look found nothing. The exclusive
    // creation settles whether the name is still free.
    const std::error_code error = CreateExclusively(target);
    if (!error)
        return NewItem(target, StorageItemKind::File);
    // Someone else created the name after the look. OpenIfExists then looks once more, while
    // FailIfExists reports the collision as it is.
    if (option == CreationCollisionOption::OpenIfExists && error == std::errc::file_exists)
        return OpenFileThatAppeared(target);
    return StorageResult<StorageItem>::FromError(error);
}

StorageResult<StorageItem> CreateChildFolderWork(const LocalStorageItemHandle& handle, const std::string& name,
    CreationCollisionOption option)
{
    if (!IsValidStorageItemName(name))
        return StorageResult<StorageItem>::FromError(std::errc::invalid_argument);
    const fs::path target = ToFileSystemPath(handle.Snapshot().path) / name;
    fs::file_status status;
    const std::error_code error = QueryLinkStatus(target, status);
    if (error && error != std::errc::no_such_file_or_directory)
        return StorageResult<StorageItem>::FromError(error);
    if (!error) {
        // Tested before the kind, so FailIfExists gives file_exists for a folder, a file or a link
        // alike.
        if (option == CreationCollisionOption::FailIfExists)
            return StorageResult<StorageItem>::FromError(std::errc::file_exists);
        if (KindOfStatus(status) == StorageItemKind::Folder)
            return NewItem(target, StorageItemKind::Folder);
        return StorageResult<StorageItem>::FromError(std::errc::not_a_directory);
    }

    // Converted only once a folder has to be created, since CreateDirectoryW takes UTF-16 text.
    std::u16string systemPath;
    if (std::error_code conversionError = ToSystemPath(target, systemPath))
        return StorageResult<StorageItem>::FromError(conversionError);
    if (CreateDirectoryW(systemPath.c_str(), nullptr))
        return NewItem(target, StorageItemKind::Folder);
    // Read straight after the failed call, because a later system call could overwrite the
    // thread's last error.
    const std::error_code createError = LastSystemError();
    if (createError != std::errc::file_exists)
        return StorageResult<StorageItem>::FromError(createError);
    // The name was taken between the look and the creation.
    if (option != CreationCollisionOption::OpenIfExists)
        return StorageResult<StorageItem>::FromError(std::errc::file_exists);
    // OpenIfExists accepts what appeared only if it is a folder, so the name has to be inspected
    // again.
    if (std::error_code statusError = QueryLinkStatus(target, status))
        return StorageResult<StorageItem>::FromError(statusError);
    if (KindOfStatus(status) != StorageItemKind::Folder)
        return StorageResult<StorageItem>::FromError(std::errc::file_exists);
    return NewItem(target, StorageItemKind::Folder);
}

// Takes the shared pointer itself because the result is built on the same handle. Every item that
// shares the handle therefore designates the new path afterwards.
StorageResult<StorageItem> RenameWork(const std::shared_ptr<LocalStorageItemHandle>& handle, const std::string& name)
{
    if (!IsValidStorageItemName(name))
        return StorageResult<StorageItem>::FromError(std::errc::invalid_argument);
    const std::string path = handle->Snapshot().path;
    const std::string parent = LexicalParent(path);
    // The item stays in its folder: "dir/a.txt" renamed to "b.txt" becomes "dir/b.txt". A bare
    // "a.txt" has no parent text and becomes "b.txt", still relative.
    const fs::path destination = parent.empty() ? fs::path(name) : fs::path(parent) / name;
    if (std::error_code error = MoveWithoutReplacing(ToFileSystemPath(path), destination))
        return StorageResult<StorageItem>::FromError(error);
    // Only after the move has succeeded; set earlier, a failed move would leave the handle
    // designating a path the item never reached.
    handle->SetPath(destination.native());
    return StorageResult<StorageItem>::Succeeded(StorageItem(handle));
}

StorageOperationResult DeleteWork(const LocalStorageItemHandle& handle)
{
    const LocalStorageItemSnapshot item = handle.Snapshot();
    bool removed = false;
    std::error_code error = RemoveItem(ToFileSystemPath(item.path), item.kind, removed);
    // An item that was already gone is a failure, not a silent success.
    if (!error && !removed)
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (error)
        return StorageOperationResult::FromError(error);
    return StorageOperationResult::Succeeded();
}

StorageResult<std::shared_ptr<std::istream>> OpenReadWork(const LocalStorageItemHandle& handle)
{
    const LocalStorageItemSnapshot item = handle.Snapshot();
    // Judged by the kind in the handle, before the file system is touched.
    if (item.kind != StorageItemKind::File)
        return StorageResult<std::shared_ptr<std::istream>>::FromError(std::errc::operation_not_supported);
    const NativeFileOpening opening = OpenNativeFile(ToFileSystemPath(item.path).native(), false, StorageWriteMode::Truncate);
    if (opening.error)
        return StorageResult<std::shared_ptr<std::istream>>::FromError(opening.error);
    // The descriptor passes to the stream and is not closed here.
    return StorageResult<std::shared_ptr<std::istream>>::Succeeded(
        std::make_shared<NativeInputFileStream>(opening.descriptor));
}

StorageResult<std::shared_ptr<std::ostream>> OpenWriteWork(const LocalStorageItemHandle& handle, StorageWriteMode mode)
{
    const LocalStorageItemSnapshot item = handle.Snapshot();
    if (item.kind != StorageItemKind::File)
        return StorageResult<std::shared_ptr<std::ostream>>::FromError(std::errc::operation_not_supported);
    // The caller's mode is passed on and decides what happens to existing content; this function
    // adds no rule of its own.
    const NativeFileOpening opening = OpenNativeFile(ToFileSystemPath(item.path).native(), true, mode);
    if (opening.error)
        return StorageResult<std::shared_ptr<std::ostream>>::FromError(opening.error);
    return StorageResult<std::shared_ptr<std::ostream>>::Succeeded(
        std::make_shared<NativeOutputFileStream>(opening.descriptor));
}

// Reads the whole file into memory, but never returns more than maximumBytes. The size is checked
// once before reading, to refuse a large file early, and again for each chunk. With a maximum of 0
// only an empty file succeeds.
StorageResult<std::vector<std::uint8_t>> ReadBytesWork(const LocalStorageItemHandle& handle,
    std::uint64_t maximumBytes, const CancellationToken& cancellation)
{
    using Bytes = std::vector<std::uint8_t>;
    cancellation.ThrowIfCancellationRequested();
    const LocalStorageItemSnapshot item = handle.Snapshot();
    if (item.kind != StorageItemKind::File)
        return StorageResult<Bytes>::FromError(std::errc::operation_not_supported);
    const NativeFileOpening opening = OpenNativeFile(ToFileSystemPath(item.path).native(), false, StorageWriteMode::Truncate);
    if (opening.error)
        return StorageResult<Bytes>::FromError(opening.error);
    // Closes the descriptor on every way out, including the exception that cancellation throws
    // from inside the loop.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer {opening.descriptor};

    struct stat status {};
    // Asks the open descriptor and not the path, so the size belongs to the file being read even
    // if the path is replaced meanwhile.
    if (::fstat(opening.descriptor, &status) != 0)
        return StorageResult<Bytes>::FromError(ErrnoError(errno));
    if (status.st_size < 0)
        return StorageResult<Bytes>::FromError(std::errc::value_too_large);
    if (static_cast<std::uint64_t>(status.st_size) > maximumBytes)
        return StorageResult<Bytes>::FromError(std::errc::file_too_large);

    Bytes bytes;
    // The size is within maximumBytes by now, so the reservation cannot exceed what the caller
    // allowed.
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t chunk[ReadChunkSize];
    // Reads to the real end instead of stopping at the size seen earlier, so a file that shrank
    // gives fewer bytes and one that grew is read on up to the maximum.
    for (;;) {
        cancellation.ThrowIfCancellationRequested();
        // Suppose the maximum is 100 and the file grew from 90 to 110 bytes. A read that returns
        // all 110 fails the test 110 > 100 - 0 below, and nothing is returned.
        const std::int64_t count = ReadRetrying(opening.descriptor, chunk, sizeof(chunk));
        if (count < 0)
            return StorageResult<Bytes>::FromError(ErrnoError(errno));
        if (count == 0)
            break;
        // The file may have grown since its size was read.
        if (static_cast<std::uint64_t>(count) > maximumBytes - bytes.size())
            return StorageResult<Bytes>::FromError(std::errc::file_too_large);
        // Appended only after the limit test, which keeps bytes.size() at or below maximumBytes;
        // the unsigned subtraction above relies on that and would wrap otherwise.
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    return StorageResult<Bytes>::Succeeded(std::move(bytes));
}

StorageOperationResult WriteBytesWork(const LocalStorageItemHandle& handle, const std::vector<std::uint8_t>& bytes,
    const CancellationToken& cancellation)
{
    cancellation.ThrowIfCancellationRequested();
    const LocalStorageItemSnapshot item = handle.Snapshot();
    if (item.kind != StorageItemKind::File)
        return StorageOperationResult::FromError(std::make_error_code(std::errc::operation_not_supported));
    // The new content replaces the file through ReplaceFileAtomically, which also gets the token,
    // so cancellation can still take effect after the check above.
    return ReplaceFileAtomically(ToFileSystemPath(item.path), bytes, cancellation);
}

// All or nothing: the first path that is malformed or cannot be inspected fails the whole call,
// and items already made are dropped. The result keeps the order of the paths, duplicates
// included.
StorageResult<std::vector<StorageItem>> GetStorageItemsWork(const std::vector<std::string>& paths,
    const CancellationToken& cancellation)
{
    using Items = std::vector<StorageItem>;
    Items items;
    items.reserve(paths.size());
    for (const std::string& path : paths) {
        cancellation.ThrowIfCancellationRequested();
        // A system call would stop at an embedded null character and look at a shorter path than
        // the one stored in the item.
        if (path.empty() || path.find('\0') != std::string::npos)
            return StorageResult<Items>::FromError(std::errc::invalid_argument);
        fs::file_status status;
        if (std::error_code error = QueryLinkStatus(ToFileSystemPath(path), status))
            return StorageResult<Items>::FromError(error);
        // The item stores the caller's text; the converted path serves only for the look.
        items.push_back(MakeLocalStorageItem(path, KindOfStatus(status)));
    }
    return StorageResult<Items>::Succeeded(std::move(items));
}

} // namespace Tovalin::Internal
