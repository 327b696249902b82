#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <string>

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// Windows' customer bit: codes with it set are application-defined, so an
// errno without a Windows counterpart can travel through it unchanged.
constexpr DWORD CustomerCodeBit = 0x20000000;

struct ErrorPair {
    int errnoValue;
    DWORD error;
};

// The first row for an errno gives its Windows error; every row maps back.
constexpr ErrorPair ErrorPairs[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOENT, ERROR_PATH_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOSPC, ERROR_DISK_FULL},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EBUSY, ERROR_BUSY},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ENOSYS, ERROR_INVALID_FUNCTION},
    {EIO, ERROR_IO_DEVICE},
    {ECANCELED, ERROR_OPERATION_ABORTED},
};

class SystemErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }

    std::error_condition default_error_condition(int value) const noexcept override
    {
        const int errnoValue = Win32Compat::ErrnoFromError(static_cast<DWORD>(value));
        if (errnoValue != 0)
            return std::error_condition(errnoValue, std::generic_category());
        return std::error_condition(value, *this);
    }

    std::string message(int value) const override
    {
        const int errnoValue = Win32Compat::ErrnoFromError(static_cast<DWORD>(value));
        if (errnoValue != 0)
            return std::generic_category().message(errnoValue);
        return "Windows error " + std::to_string(static_cast<DWORD>(value));
    }
};

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD errorCode)
{
    lastError = errorCode;
}

namespace Win32Compat {

const std::error_category& SystemCategory()
{
    static const SystemErrorCategory category;
    return category;
}

DWORD ErrorFromErrno(int errnoValue)
{
    if (errnoValue == 0)
        return ERROR_SUCCESS;
    for (const ErrorPair& pair : ErrorPairs) {
        if (pair.errnoValue == errnoValue)
            return pair.error;
    }
    return CustomerCodeBit | static_cast<DWORD>(errnoValue);
}

int ErrnoFromError(DWORD errorCode)
{
    if ((errorCode & CustomerCodeBit) != 0)
        return static_cast<int>(errorCode & ~CustomerCodeBit);
    for (const ErrorPair& pair : ErrorPairs) {
        if (pair.error == errorCode)
            return pair.errnoValue;
    }
    return 0;
}

} // namespace Win32Compat
