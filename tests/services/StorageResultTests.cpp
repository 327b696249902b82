/*
 * Checks that native Windows codes and portable errno values are classified into the same set of
 * storage statuses, and that a result built from an error carries both the status and a prefixed
 * message. Two small helpers build the error codes in their respective categories, and a table
 * pairs them with the expected status.
 */
#include "tovalin/services/storage/StorageResult.h"

#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Tovalin::ClassifyStorageError;
using Tovalin::StorageStatus;

// The cast is needed because std::error_code stores an int while DWORD is unsigned.
std::error_code Windows(DWORD error)
{
    return std::error_code(static_cast<int>(error), Win32Compat::SystemCategory());
}

std::error_code Posix(int error)
{
    return std::error_code(error, std::generic_category());
}

TEST(ClassifyStorageError, MapsSystemAndPortableErrorsAlike)
{
    struct Case {
        std::error_code error;
        StorageStatus status;
    };
    // The default error code has value 0 and means success. The last two rows, a full disk and an
    // I/O error, have no status of their own and end up as Failed.
    const Case cases[] = {
        {{}, StorageStatus::Success},
        {Windows(ERROR_FILE_NOT_FOUND), StorageStatus::NotFound},
        {Windows(ERROR_PATH_NOT_FOUND), StorageStatus::NotFound},
        {Posix(ENOENT), StorageStatus::NotFound},
        {Windows(ERROR_ALREADY_EXISTS), StorageStatus::AlreadyExists},
        {Windows(ERROR_ACCESS_DENIED), StorageStatus::AccessDenied},
        {Posix(EPERM), StorageStatus::AccessDenied},
        {Posix(EROFS), StorageStatus::AccessDenied},
        {Windows(ERROR_INVALID_PARAMETER), StorageStatus::InvalidArgument},
        {Posix(ENAMETOOLONG), StorageStatus::InvalidArgument},
        {Windows(ERROR_NOT_SUPPORTED), StorageStatus::NotSupported},
        {Posix(EFBIG), StorageStatus::LimitExceeded},
        {Posix(EOVERFLOW), StorageStatus::LimitExceeded},
        {Posix(ECANCELED), StorageStatus::Cancelled},
        {Windows(ERROR_DISK_FULL), StorageStatus::Failed},
        {Posix(EIO), StorageStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.message());
        EXPECT_EQ(ClassifyStorageError(c.error), c.status);
    }
}

TEST(StorageOperationResult, FromErrorCarriesThePrefixedDescription)
{
    // EEXIST gives AlreadyExists, and the prefix goes before the error's own description. The
    // expected text is built from the same error code because the wording varies between
    // platforms.
    const auto result = Tovalin::StorageOperationResult::FromError(Posix(EEXIST), "Commit replacement: ");
    EXPECT_EQ(result.status, StorageStatus::AlreadyExists);
    EXPECT_EQ(result.message, "Commit replacement: " + Posix(EEXIST).message());
}

} // namespace
