#include "tovalin/services/storage/StorageFileSystem.h"

#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

namespace Tovalin::Internal {

namespace {

constexpr int MaximumTemporaryDirectoryAttempts = 1024;

std::atomic<std::uint64_t> temporaryDirectoryCounter {1};

bool IsNameTaken(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// The file systems that lack FileRenameInfoEx answer with one of these.
bool MeansRenameUnsupported(const std::error_code& error)
{
    if (error.category() != Win32Compat::SystemCategory())
        return false;
    const auto value = static_cast<DWORD>(error.value());
    return value == ERROR_INVALID_FUNCTION || value == ERROR_NOT_SUPPORTED || value == ERROR_INVALID_PARAMETER;
}

std::error_code SystemError(DWORD error)
{
    return std::error_code(static_cast<int>(error), Win32Compat::SystemCategory());
}

class RenameInfoBuffer {
public:
    RenameInfoBuffer(const std::u16string& destination, DWORD flags)
        : m_storage((offsetof(FILE_RENAME_INFO, FileName) + (destination.size() + 1) * sizeof(WCHAR))
                / sizeof(FILE_RENAME_INFO) + 1)
    {
        FILE_RENAME_INFO* info = Info();
        info->Flags = flags;
        info->RootDirectory = nullptr;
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
    HANDLE handle = CreateFileW(source.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return LastSystemError();
    RenameInfoBuffer buffer(destination, FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS);
    const BOOL renamed = SetFileInformationByHandle(handle, FileRenameInfoEx, buffer.Info(), buffer.Size());
    const std::error_code error = renamed ? std::error_code() : LastSystemError();
    CloseHandle(handle);
    return error;
}

} // namespace

bool CreateUniqueTemporaryDirectory(const std::filesystem::path& parent, std::filesystem::path& created,
    std::error_code& error)
{
    for (int attempt = 0; attempt < MaximumTemporaryDirectoryAttempts; ++attempt) {
        const std::uint64_t number = temporaryDirectoryCounter.fetch_add(1);
        const std::filesystem::path candidate = parent / (std::string(TemporaryDirectoryPrefix) + std::to_string(number));
        std::u16string systemPath;
        error = ToSystemPath(candidate, systemPath);
        if (error)
            return false;
        if (CreateDirectoryW(systemPath.c_str(), nullptr)) {
            created = candidate;
            error.clear();
            return true;
        }
        const DWORD lastError = GetLastError();
        if (!IsNameTaken(lastError)) {
            error = SystemError(lastError);
            return false;
        }
        SetLastError(ERROR_SUCCESS);
    }
    error = std::make_error_code(std::errc::file_exists);
    return false;
}

TemporaryPathGuard::~TemporaryPathGuard()
{
    if (!m_armed || m_path.empty())
        return;
    std::error_code ignored;
    if (!std::filesystem::remove(m_path, ignored) && ignored == std::errc::directory_not_empty)
        std::filesystem::remove_all(m_path, ignored);
}

std::size_t WriteFully(int descriptor, const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < count) {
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

std::int64_t ReadRetrying(int descriptor, void* buffer, std::size_t count)
{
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
    if (!MeansRenameUnsupported(error))
        return error;
    if (MoveFileExW(systemSource.c_str(), systemDestination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return LastSystemError();
}

std::error_code ToSystemPath(const std::filesystem::path& path, std::u16string& converted)
{
    const std::string& native = path.native();
    converted.clear();
    if (native.empty())
        return {};
    if (native.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return SystemError(ERROR_FILENAME_EXCED_RANGE);
    const int length = static_cast<int>(native.size());
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, native.data(), length, nullptr, 0);
    if (needed <= 0)
        return LastSystemError();
    converted.resize(static_cast<std::size_t>(needed));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, native.data(), length, converted.data(), needed);
    return {};
}

std::error_code LastSystemError()
{
    return SystemError(GetLastError());
}

} // namespace Tovalin::Internal
