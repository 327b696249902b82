#include "tovalin/platform/win32/compat/Environment.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex moduleFileNameMutex;
std::optional<std::u16string> moduleFileNameOverride;
std::atomic<bool> userDatabaseHidden {false};

std::optional<std::string> ReadVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> ReadNonEmptyVariable(const char* name)
{
    std::optional<std::string> value = ReadVariable(name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> HomeFolder()
{
    if (std::optional<std::string> home = ReadNonEmptyVariable("HOME"))
        return home;
    if (userDatabaseHidden.load())
        return std::nullopt;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    if (found->pw_dir == nullptr || found->pw_dir[0] == '\0')
        return std::nullopt;
    return std::string(found->pw_dir);
}

// A folder nobody but this user can reach: a real directory (not a link)
// that the effective user owns and that grants no one else any access.
bool IsPrivateFolder(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 077) == 0;
}

// Other programs of the user share the folder and may remove it (a sweep of
// the temporary folder, a test cleaning up) between its making and its
// check; it is then made again, a few times at most.
constexpr int OwnTemporaryFolderAttempts = 8;

// 0 when `own` is this user's private folder, checked on the opened folder;
// ENOENT when nothing is there; another errno value when it is refused.
int CheckOwnTemporaryFolder(const std::string& own)
{
    if (const int injected = Win32Compat::TakeInjectedFileError(Win32Compat::FileOperation::Open, own))
        return injected == ENOENT ? ENOENT : EACCES;
    int descriptor = -1;
    do {
        descriptor = ::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errno == ENOENT ? ENOENT : EACCES;
    struct stat status {};
    const bool isPrivate = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 077) == 0;
    ::close(descriptor);
    return isPrivate ? 0 : EACCES;
}

// Windows gives every user a temporary folder of their own. Here that is
// $TMPDIR when it is already private, else a folder made for this user
// inside it (or inside /tmp). A folder of that name that someone else made
// first, or opened up, is refused rather than shared: the caller then
// fails, with the last error saying why.
std::optional<std::string> TemporaryFolder()
{
    std::string shared = ReadNonEmptyVariable("TMPDIR").value_or("/tmp");
    if (IsPrivateFolder(shared))
        return shared;
    while (shared.size() > 1 && shared.back() == '/')
        shared.pop_back();
    const std::string own = (shared == "/" ? "" : shared) + "/tovalin-" + std::to_string(::geteuid());
    for (int attempt = 0; attempt < OwnTemporaryFolderAttempts; ++attempt) {
        if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
            SetLastError(Win32Compat::ErrorFromErrno(errno));
            return std::nullopt;
        }
        const int problem = CheckOwnTemporaryFolder(own);
        if (problem == 0)
            return own;
        if (problem != ENOENT) {
            SetLastError(ERROR_ACCESS_DENIED);
            return std::nullopt;
        }
    }
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
}

// Stands in for the home folder of a user who has none (no HOME and no
// user-database entry), so that per-user files still go where only this
// user can reach them: the session's runtime folder when it is private,
// else the user's own temporary folder.
std::optional<std::string> PrivateHomeSubstitute()
{
    std::optional<std::string> runtime = ReadNonEmptyVariable("XDG_RUNTIME_DIR");
    if (runtime && runtime->front() == '/' && IsPrivateFolder(*runtime))
        return runtime;
    return TemporaryFolder();
}

// An XDG base folder: the variable when it names an absolute path (relative
// ones are to be ignored), else the default below the home folder.
std::optional<std::string> XdgFolder(const char* variable, const char* homeRelativeDefault)
{
    std::optional<std::string> value = ReadNonEmptyVariable(variable);
    if (value && value->front() == '/')
        return value;
    std::optional<std::string> home = HomeFolder();
    if (!home)
        home = PrivateHomeSubstitute();
    if (!home)
        return std::nullopt;
    return *home + "/" + homeRelativeDefault;
}

// What Windows would hold for the folder variables that Linux has no
// variable of the same name for.
std::optional<std::string> MappedVariable(const std::string& name)
{
    if (name == "LOCALAPPDATA")
        return XdgFolder("XDG_DATA_HOME", ".local/share");
    if (name == "APPDATA")
        return XdgFolder("XDG_CONFIG_HOME", ".config");
    if (name == "TEMP")
        return TemporaryFolder();
    return std::nullopt;
}

std::optional<std::string> LookUpVariable(const std::string& name)
{
    if (name.empty() || name.find('=') != std::string::npos)
        return std::nullopt;
    if (std::optional<std::string> value = ReadVariable(name.c_str()))
        return value;
    return MappedVariable(name);
}

// Copies `value` with its terminator when it fits, the Windows way of
// answering a buffer query.
DWORD DeliverString(const std::u16string& value, LPWSTR buffer, DWORD size)
{
    const DWORD length = static_cast<DWORD>(value.size());
    if (buffer == nullptr || size <= length)
        return length + 1;
    std::copy(value.begin(), value.end(), buffer);
    buffer[length] = u'\0';
    return length;
}

std::string ReadExecutableLink()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::u16string ExecutablePath()
{
    {
        std::lock_guard lock(moduleFileNameMutex);
        if (moduleFileNameOverride)
            return *moduleFileNameOverride;
    }
    return Win32Compat::Detail::Utf8ToUtf16Lossy(ReadExecutableLink());
}

} // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::optional<std::string> utf8Name = Win32Compat::Detail::Utf16ToUtf8Strict(name);
    const std::optional<std::string> value = utf8Name ? LookUpVariable(*utf8Name) : std::nullopt;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    if (value->empty())
        SetLastError(ERROR_SUCCESS);
    return DeliverString(Win32Compat::Detail::Utf8ToUtf16Lossy(*value), buffer, size);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    if (module != nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const std::u16string path = ExecutablePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size) {
        std::copy(path.begin(), path.end(), fileName);
        fileName[path.size()] = u'\0';
        return static_cast<DWORD>(path.size());
    }
    std::copy_n(path.begin(), size - 1, fileName);
    fileName[size - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

DWORD GetTempPath2W(DWORD bufferLength, LPWSTR buffer)
{
    std::optional<std::string> folder = ReadNonEmptyVariable("TMP");
    if (!folder)
        folder = LookUpVariable("TEMP");
    if (!folder || folder->empty())
        folder = TemporaryFolder();
    if (!folder)
        return 0;
    if (folder->back() != '/')
        folder->push_back('/');
    return DeliverString(Win32Compat::Detail::Utf8ToUtf16Lossy(*folder), buffer, bufferLength);
}

namespace Win32Compat::Testing {

void SetModuleFileName(std::optional<std::u16string> path)
{
    std::lock_guard lock(moduleFileNameMutex);
    moduleFileNameOverride = std::move(path);
}

void SetUserDatabaseHidden(bool hidden)
{
    userDatabaseHidden.store(hidden);
}

} // namespace Win32Compat::Testing
