#include "tovalin/platform/win32/compat/WinUserPointer.h"

#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <sys/stat.h>

#include <string>

namespace Win32Compat::Internal {

namespace {

bool CursorFileExists(LPCWSTR name)
{
    std::u16string wide(name);
    std::string path;
    path.reserve(wide.size());
    for (char16_t unit : wide) {
        // Paths of this layer are UTF-8; anything beyond ASCII goes through the converter.
        if (unit >= 0x80) {
            const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
            if (length <= 0)
                return false;
            path.assign(static_cast<std::size_t>(length - 1), '\0');
            WideCharToMultiByte(CP_UTF8, 0, name, -1, path.data(), length, nullptr, nullptr);
            break;
        }
        path.push_back(static_cast<char>(unit));
    }
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

} // namespace Win32Compat::Internal

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT flags)
{
    if (type != IMAGE_CURSOR && type != IMAGE_ICON) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((flags & LR_LOADFROMFILE) == 0) {
        if (type == IMAGE_CURSOR)
            return LoadCursorW(instance, name);
        return LoadIconW(instance, name);
    }
    if (name == nullptr || name[0] == u'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!Win32Compat::Internal::CursorFileExists(name)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Cursor and icon files are not decoded by this layer.
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
}
