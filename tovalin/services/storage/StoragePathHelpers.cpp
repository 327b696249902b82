/*
 * Wraps file-system calls so that failures come back as std::error_code values that can be
 * compared with std::errc. QueryLinkStatus is the base of the existence checks: PathExists and
 * MakeUniqueChildPath build on it and use IsMissing to tell a free name from a real failure.
 * Status queries and folder opening ask InjectedError first, so a test can make them fail without
 * touching the disk. No state is kept between calls.
 */
#include "tovalin/services/storage/StoragePathHelpers.h"

#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/services/storage/StorageFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <sys/stat.h>

namespace Tovalin::Internal {

namespace {

constexpr int MaximumUniqueNameNumber = 999999;

} // namespace

// Converts only to validate: the UTF-16 text is dropped and the path is built from the original
// UTF-8 bytes.
std::filesystem::path ToFileSystemPath(const std::string& utf8)
{
    std::u16string converted;
    if (const std::error_code error = ToSystemPath(utf8, converted))
        throw std::system_error(error, "The path is not valid UTF-8");
    return std::filesystem::path(utf8);
}

// Link can come out only for a status read without following links, as QueryLinkStatus does. A
// not_found status falls to Other, so check for errors before asking for the kind.
StorageItemKind KindOfStatus(const std::filesystem::file_status& status)
{
    switch (status.type()) {
    case std::filesystem::file_type::regular:
        return StorageItemKind::File;
    case std::filesystem::file_type::directory:
        return StorageItemKind::Folder;
    case std::filesystem::file_type::symlink:
        return StorageItemKind::Link;
    default:
        return StorageItemKind::Other;
    }
}

std::error_code QueryLinkStatus(const std::filesystem::path& path, std::filesystem::file_status& status)
{
    if (std::error_code injected = InjectedError(Win32Compat::FileOperation::QueryStatus, path))
        return injected;
    std::error_code error;
    status = std::filesystem::symlink_status(path, error);
    // A not_found status may come without an error. Making it one lets callers test the returned
    // code alone, through IsMissing.
    if (!error && status.type() == std::filesystem::file_type::not_found)
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    return error;
}

bool IsMissing(const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// False has two meanings: nothing is there, or the query failed. Only an empty error makes the
// name free. A link whose target is gone still counts as existing.
bool PathExists(const std::filesystem::path& path, std::error_code& error)
{
    std::filesystem::file_status status;
    error = QueryLinkStatus(path, status);
    if (IsMissing(error))
        error.clear();
    else if (!error)
        return true;
    return false;
}

bool IsSameObject(const std::filesystem::path& first, const std::filesystem::path& second, std::error_code& error)
{
    error.clear();
    struct stat firstStatus {};
    struct stat secondStatus {};
    // The first path that cannot be read ends the comparison, so the second may never be queried.
    // Two hard links to one file compare as the same object.
    for (const auto& [path, status] : {std::pair {&first, &firstStatus}, std::pair {&second, &secondStatus}}) {
        if (::lstat(path->c_str(), status) == 0)
            continue;
        const std::error_code failure = ErrnoError(errno);
        if (!IsMissing(failure))
            error = failure;
        return false;
    }
    return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

std::string LexicalParent(const std::string& path)
{
    const std::size_t lastSeparator = path.find_last_of('/');
    if (lastSeparator == std::string::npos)
        return {};
    std::size_t end = lastSeparator;
    if (lastSeparator + 1 == path.size()) {
        // A trailing separator leaves an empty last component: only the separators go.
        end = path.find_last_not_of('/');
        if (end == std::string::npos)
            return path.substr(0, 1);
        return path.substr(0, end + 1);
    }
    // Drops the whole run of separators: "/a//b" has its last one at 3, end steps back to 2, and
    // the result is "/a". For "/a" end is already 0, so the root "/" is kept instead of an empty
    // string.
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return path.substr(0, 1);
    return path.substr(0, end);
}

std::error_code MoveWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    std::u16string systemSource;
    std::u16string systemDestination;
    if (std::error_code error = ToSystemPath(source, systemSource))
        return error;
    if (std::error_code error = ToSystemPath(destination, systemDestination))
        return error;
    // Without the replace and copy-allowed flags, Windows itself refuses a taken destination or
    // another volume. Refusal and move are one call, so no separate existence check is needed
    // beforehand.
    if (MoveFileExW(systemSource.c_str(), systemDestination.c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD failure = GetLastError();
    if (failure == ERROR_NOT_SAME_DEVICE)
        return std::make_error_code(std::errc::cross_device_link);
    if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS)
        return std::make_error_code(std::errc::file_exists);
    return LastSystemError();
}

// Only finds a name and creates nothing, so another process may take it before the caller does.
// The caller's create or move must still handle file_exists.
std::filesystem::path MakeUniqueChildPath(const std::filesystem::path& folder, const std::string& name,
    StorageItemKind kind, std::error_code& error)
{
    const std::filesystem::path requested = folder / name;
    if (!PathExists(requested, error))
        return error ? std::filesystem::path() : requested;

    std::string stem = name;
    std::string extension;
    // Only the last extension is split off: "a.tar.gz" becomes "a.tar (2).gz", and ".profile",
    // which has none, becomes ".profile (2)". A folder "v1.2" becomes "v1.2 (2)".
    if (kind != StorageItemKind::Folder) {
        const std::filesystem::path asPath(name);
        stem = asPath.stem().native();
        extension = asPath.extension().native();
    }
    for (int number = 2; number <= MaximumUniqueNameNumber; ++number) {
        const std::filesystem::path candidate = folder / (stem + " (" + std::to_string(number) + ")" + extension);
        std::filesystem::file_status status;
        error = QueryLinkStatus(candidate, status);
        // Missing is the wanted outcome here, so it is tested before other errors, which end the
        // search.
        if (IsMissing(error)) {
            error.clear();
            return candidate;
        }
        if (error)
            return {};
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

// Reads one link and does not resolve it: the text may be relative to the link's own folder, or
// name something that does not exist.
std::optional<std::string> ReadLinkTarget(const std::filesystem::path& link, std::error_code& error)
{
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error)
        return std::nullopt;
    std::string text = target.native();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::int64_t LastWriteNanoseconds(const struct stat& status)
{
    // The cast comes before the multiplication so that it is done in 64 bits: 12 s and 5 ns give
    // 12,000,000,005.
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

std::error_code ErrnoError(int value)
{
    return std::error_code(value, std::generic_category());
}

std::error_code InjectedError(Win32Compat::FileOperation operation, const std::filesystem::path& path)
{
    const int injected = Win32Compat::TakeInjectedFileError(operation, path.native());
    return injected != 0 ? ErrnoError(injected) : std::error_code();
}

// Reports only a failure to open. Advancing the iterator later can fail too, and the caller has to
// check that itself.
std::error_code OpenEnumeration(const std::filesystem::path& folder, std::filesystem::directory_iterator& entries)
{
    if (std::error_code injected = InjectedError(Win32Compat::FileOperation::ReadDirectory, folder))
        return injected;
    std::error_code error;
    entries = std::filesystem::directory_iterator(folder, error);
    return error;
}

bool NextFolderEntryName(DIR* directory, std::string& name, std::error_code& error)
{
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end.
        // Clearing it before each call is what tells the two apart. The error argument is written
        // only on failure, so pass it in empty.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            if (errno != 0)
                error = ErrnoError(errno);
            return false;
        }
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..")
            continue;
        name.assign(candidate);
        return true;
    }
}

} // namespace Tovalin::Internal
