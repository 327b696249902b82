#include "tovalin/services/storage/StorageTreeRemoval.h"

#include "tovalin/services/storage/StoragePathHelpers.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tovalin::Internal {

namespace {

struct StorageTreeRemovalCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using StorageTreeRemovalStream = std::unique_ptr<DIR, StorageTreeRemovalCloser>;

// A folder being emptied: its open listing and its name in the folder above.
struct StorageTreeRemovalFrame {
    StorageTreeRemovalStream entries;
    std::string name;
};

bool StorageTreeRemovalSameObject(const struct stat& status, dev_t device, ino_t inode)
{
    return status.st_dev == device && status.st_ino == inode;
}

int StorageTreeRemovalOpenAt(int folder, const char* name, int flags)
{
    for (;;) {
        const int descriptor = ::openat(folder, name, flags | O_CLOEXEC);
        if (descriptor >= 0 || errno != EINTR)
            return descriptor;
    }
}

// Opens the folder `name` inside `folder` for listing, without following a
// link, and only when it is still the object `status` describes. EINVAL says
// the entry was exchanged after it was read.
std::error_code StorageTreeRemovalOpenFolder(int folder, const std::string& name, const struct stat& status,
    StorageTreeRemovalStream& entries)
{
    const int descriptor = StorageTreeRemovalOpenAt(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (descriptor < 0)
        return ErrnoError(errno == ELOOP || errno == ENOTDIR ? EINVAL : errno);
    struct stat opened {};
    const int failure = ::fstat(descriptor, &opened) != 0 ? errno
        : !S_ISDIR(opened.st_mode) || !StorageTreeRemovalSameObject(opened, status.st_dev, status.st_ino)
        ? EINVAL
        : 0;
    if (failure != 0) {
        ::close(descriptor);
        return ErrnoError(failure);
    }
    entries.reset(::fdopendir(descriptor));
    if (!entries) {
        const int failure = errno;
        ::close(descriptor);
        return ErrnoError(failure);
    }
    return {};
}

std::error_code StorageTreeRemovalUnlink(int folder, const std::string& name, int flags)
{
    if (::unlinkat(folder, name.c_str(), flags) != 0 && errno != ENOENT)
        return ErrnoError(errno);
    return {};
}

// Empties the folder `name` inside `parent` and removes it. The walk keeps
// its own stack, so a deep tree costs descriptors (and fails cleanly when
// they run out), never the thread's stack.
std::error_code StorageTreeRemovalRemoveFolder(int parent, const std::string& name, const struct stat& status)
{
    std::vector<StorageTreeRemovalFrame> stack;
    StorageTreeRemovalStream rootEntries;
    if (std::error_code error = StorageTreeRemovalOpenFolder(parent, name, status, rootEntries))
        return error;
    stack.push_back({std::move(rootEntries), name});

    while (!stack.empty()) {
        StorageTreeRemovalFrame& frame = stack.back();
        const int folder = ::dirfd(frame.entries.get());
        std::string child;
        std::error_code error;
        if (!NextFolderEntryName(frame.entries.get(), child, error)) {
            if (error)
                return error;
            const std::string finished = std::move(frame.name);
            stack.pop_back();
            const int above = stack.empty() ? parent : ::dirfd(stack.back().entries.get());
            if (std::error_code removeError = StorageTreeRemovalUnlink(above, finished, AT_REMOVEDIR))
                return removeError;
            continue;
        }
        struct stat childStatus {};
        if (::fstatat(folder, child.c_str(), &childStatus, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return ErrnoError(errno);
        }
        if (!S_ISDIR(childStatus.st_mode)) {
            // unlinkat never follows a link: a link goes, its target stays.
            if (std::error_code removeError = StorageTreeRemovalUnlink(folder, child, 0))
                return removeError;
            continue;
        }
        StorageTreeRemovalStream childEntries;
        if (std::error_code openError = StorageTreeRemovalOpenFolder(folder, child, childStatus, childEntries))
            return openError;
        stack.push_back({std::move(childEntries), std::move(child)});
    }
    return {};
}

} // namespace

std::error_code RemoveStorageTree(const std::filesystem::path& path,
    const std::optional<StorageEntryIdentity>& expected, bool& removed)
{
    removed = false;
    // A trailing separator names the same entry.
    const std::filesystem::path entry = path.has_filename() ? path : path.parent_path();
    const std::filesystem::path name = entry.filename();
    if (name.empty() || name == "." || name == "..")
        return std::make_error_code(std::errc::invalid_argument);
    const std::filesystem::path parentPath = entry.has_parent_path() ? entry.parent_path() : ".";
    const int parent = StorageTreeRemovalOpenAt(AT_FDCWD, parentPath.c_str(), O_RDONLY | O_DIRECTORY);
    if (parent < 0)
        return ErrnoError(errno);
    struct stat status {};
    std::error_code error;
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        error = ErrnoError(errno);
    else if (expected && !StorageTreeRemovalSameObject(status, expected->device, expected->inode))
        error = std::make_error_code(std::errc::invalid_argument);
    else if (S_ISDIR(status.st_mode))
        error = StorageTreeRemovalRemoveFolder(parent, name.native(), status);
    else
        error = StorageTreeRemovalUnlink(parent, name.native(), 0);
    ::close(parent);
    removed = !error;
    return error;
}

} // namespace Tovalin::Internal
