#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/Environment.h"
#include "tovalin/platform/win32/compat/KernelObjects.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* ObjectFolderName = "tovalin-objects";

thread_local std::string privateObjectFolderProblem;

// Refuses the folder: the error callers see, and the text that says why.
int PrivateObjectFolderRefuse(const std::string& base, const char* reason)
{
    std::string folder = base;
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    privateObjectFolderProblem = "the folder " + folder + "/" + ObjectFolderName + " " + reason;
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
}

const char* PrivateObjectFolderUnsafeReason(const struct stat& status)
{
    if (!S_ISDIR(status.st_mode))
        return "is not a folder";
    if (status.st_uid != ::geteuid())
        return "belongs to another user";
    if ((status.st_mode & 022) != 0)
        return "is writable by others";
    if ((status.st_mode & 077) != 0)
        return "is open to others";
    return nullptr;
}

std::string ObjectFolderBase()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return runtime;
    // TEMP is the user's private temporary folder (unless the environment
    // names another); TMP may name a shared one.
    WCHAR buffer[4096];
    const DWORD length = GetEnvironmentVariableW(u"TEMP", buffer, static_cast<DWORD>(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer))
        return {};
    return Win32Compat::Detail::Utf16ToUtf8Lossy(std::u16string_view(buffer, length));
}

} // namespace

namespace Win32Compat::Internal {

UniqueDescriptor& UniqueDescriptor::operator=(UniqueDescriptor&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int UniqueDescriptor::Release()
{
    return std::exchange(m_descriptor, -1);
}

void UniqueDescriptor::Reset(int descriptor)
{
    const int previous = std::exchange(m_descriptor, descriptor);
    if (previous >= 0)
        ::close(previous);
}

bool LockFileByte(int descriptor, off_t offset, short type, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

int OpenPrivateObjectFolder()
{
    privateObjectFolderProblem.clear();
    const std::string base = ObjectFolderBase();
    if (base.empty()) {
        if (GetLastError() == ERROR_SUCCESS)
            SetLastError(ERROR_PATH_NOT_FOUND);
        return -1;
    }
    UniqueDescriptor parent(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) {
        SetLastError(ErrorFromErrno(errno));
        return -1;
    }
    if (::mkdirat(parent.Get(), ObjectFolderName, 0700) != 0 && errno != EEXIST) {
        SetLastError(ErrorFromErrno(errno));
        return -1;
    }
    UniqueDescriptor folder(::openat(parent.Get(), ObjectFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) {
        const int openError = errno;
        // Say what is there instead: a link, something that is not a folder,
        // or another user's private folder that cannot even be opened.
        struct stat status {};
        if (::fstatat(parent.Get(), ObjectFolderName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(status.st_mode))
                return PrivateObjectFolderRefuse(base, "is a link");
            if (const char* reason = PrivateObjectFolderUnsafeReason(status))
                return PrivateObjectFolderRefuse(base, reason);
        }
        SetLastError(openError == ELOOP || openError == ENOTDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(openError));
        return -1;
    }
    // Checked on the descriptor itself, so that nothing can be swapped in
    // between the check and the use.
    struct stat status {};
    if (::fstat(folder.Get(), &status) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return -1;
    }
    if (const char* reason = PrivateObjectFolderUnsafeReason(status))
        return PrivateObjectFolderRefuse(base, reason);
    return folder.Release();
}

std::string ObjectFileName(std::string_view prefix, std::u16string_view name)
{
    // The UTF-16 units themselves are hashed: every name, even one that is
    // not valid UTF-16, gets its own file.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(name.data(), name.size() * sizeof(char16_t), digest, &digestLength, EVP_sha256(), nullptr);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string fileName(prefix);
    for (unsigned int index = 0; index < digestLength && index < 20; ++index) {
        fileName.push_back(Hex[digest[index] >> 4]);
        fileName.push_back(Hex[digest[index] & 0xF]);
    }
    return fileName;
}

std::string PathInFolder(int folder, const std::string& fileName)
{
    return "/proc/self/fd/" + std::to_string(folder) + "/" + fileName;
}

} // namespace Win32Compat::Internal

namespace Win32Compat {

std::string PrivateObjectFolderProblem()
{
    return privateObjectFolderProblem;
}

} // namespace Win32Compat
