#include "tovalin/platform/win32/compat/FinalPathName.h"

#include "tovalin/platform/win32/compat/DirectoryWatch.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's own record of where the descriptor's file is now.
std::optional<std::string> DescriptorPath(int descriptor, DWORD& error)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        error = Win32Compat::ErrorFromErrno(errno);
        return std::nullopt;
    }
    if (status.st_nlink == 0) {
        error = ERROR_FILE_NOT_FOUND;
        return std::nullopt;
    }
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
        if (length < 0) {
            error = Win32Compat::ErrorFromErrno(errno);
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            break;
        }
        path.resize(path.size() * 2);
    }
    // Anything but an absolute path (a socket, an anonymous file) has no name.
    if (path.empty() || path.front() != '/') {
        error = ERROR_INVALID_PARAMETER;
        return std::nullopt;
    }
    return path;
}

} // namespace

DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR filePath, DWORD filePathLength, DWORD flags)
{
    const std::optional<Win32Compat::Internal::FileHandleView> view = Win32Compat::Internal::ViewFileHandle(file);
    if (!view) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if ((flags & ~(FILE_NAME_OPENED | VOLUME_NAME_GUID | VOLUME_NAME_NT | VOLUME_NAME_NONE)) != 0
        || (filePath == nullptr && filePathLength != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & (VOLUME_NAME_GUID | VOLUME_NAME_NT)) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    DWORD error = ERROR_SUCCESS;
    const std::optional<std::string> path = DescriptorPath(view->descriptor, error);
    if (!path) {
        SetLastError(error);
        return 0;
    }
    // A name that is not UTF-8 has no exact UTF-16 form; a lossy one could
    // name another file.
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path->data(),
        static_cast<int>(path->size()), nullptr, 0);
    if (wideLength <= 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    std::u16string wide(static_cast<std::size_t>(wideLength), u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path->data(), static_cast<int>(path->size()), wide.data(),
        wideLength);
    if (wide.size() >= filePathLength) {
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(wide.size() + 1);
    }
    wide.copy(filePath, wide.size());
    filePath[wide.size()] = u'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}
