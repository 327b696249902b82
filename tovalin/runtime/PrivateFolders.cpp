#include "tovalin/runtime/PrivateFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tovalin::Internal {

namespace {

std::error_code LastErrno()
{
    return std::error_code(errno, std::generic_category());
}

// The folder and the parents above it that do not exist yet, outermost first.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> missing;
    std::filesystem::path current = folder;
    struct stat status {};
    while (!current.empty() && ::stat(current.c_str(), &status) != 0 && errno == ENOENT) {
        missing.insert(missing.begin(), current);
        const std::filesystem::path parent = current.parent_path();
        if (parent == current)
            break;
        current = parent;
    }
    return missing;
}

} // namespace

std::error_code CreatePrivateFolders(const std::filesystem::path& folder)
{
    if (folder.empty())
        return std::make_error_code(std::errc::invalid_argument);
    // A trailing separator would name the same folder twice.
    const std::filesystem::path target = folder.has_filename() ? folder : folder.parent_path();
    for (const std::filesystem::path& missing : MissingFolders(target)) {
        if (::mkdir(missing.c_str(), 0700) != 0 && errno != EEXIST)
            return LastErrno();
    }
    // Checked on the opened folder, not on its name: a link put in its place
    // would send the files elsewhere, and the name could be swapped between
    // a check and a change.
    int descriptor = -1;
    do {
        descriptor = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errno == ELOOP ? std::make_error_code(std::errc::not_a_directory) : LastErrno();
    std::error_code error;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        error = LastErrno();
    else if (!S_ISDIR(status.st_mode))
        error = std::make_error_code(std::errc::not_a_directory);
    else if (status.st_uid != ::geteuid())
        error = std::make_error_code(std::errc::permission_denied);
    else if ((status.st_mode & 077) != 0 && ::fchmod(descriptor, status.st_mode & 0700) != 0)
        error = LastErrno();
    ::close(descriptor);
    return error;
}

} // namespace Tovalin::Internal
