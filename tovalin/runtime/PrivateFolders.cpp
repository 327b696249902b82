#include "tovalin/runtime/PrivateFolders.h"

#include <cerrno>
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
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0)
        return LastErrno();
    if (!S_ISDIR(status.st_mode))
        return std::make_error_code(std::errc::not_a_directory);
    if (status.st_uid != ::geteuid())
        return std::make_error_code(std::errc::permission_denied);
    return {};
}

} // namespace Tovalin::Internal
