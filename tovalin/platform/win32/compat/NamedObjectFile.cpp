#include "tovalin/platform/win32/compat/NamedObjectFile.h"

#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char NamedObjectMagic[4] = {'T', 'V', 'K', 'O'};
constexpr off_t NamedObjectKindOffset = 4;
constexpr off_t PresenceByte = 1000;
constexpr off_t StateLockByte = 1001;
constexpr int NamedObjectOpenAttempts = 16;

// Whether `descriptor` is still the file the folder names `fileName`: an
// opener that raced with the last closer's removal must open again.
bool IsStillNamed(int folder, const std::string& fileName, int descriptor)
{
    struct stat opened {};
    struct stat named {};
    if (::fstat(descriptor, &opened) != 0 || opened.st_nlink == 0)
        return false;
    if (::fstatat(folder, fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool WriteAllAt(int descriptor, const void* data, std::size_t size, off_t offset)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(descriptor, bytes, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

} // namespace

namespace Win32Compat::Internal {

NamedObjectFile::Opened NamedObjectFile::Open(std::u16string_view name, NamedObjectKind kind,
    const void* initialState, std::size_t initialStateSize)
{
    UniqueDescriptor folder(OpenPrivateObjectFolder());
    if (!folder.Valid())
        return {};
    const std::string fileName = ObjectFileName("k-", name);
    for (int attempt = 0; attempt < NamedObjectOpenAttempts; ++attempt) {
        UniqueDescriptor file(
            ::openat(folder.Get(), fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.Valid()) {
            SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
            return {};
        }
        struct stat status {};
        if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return {};
        }
        // Nobody else holding the name means it does not exist: this opener
        // creates it afresh, whatever an earlier holder left behind.
        const bool created = LockFileByte(file.Get(), PresenceByte, F_WRLCK, false);
        if (!created && !LockFileByte(file.Get(), PresenceByte, F_RDLCK, true)) {
            SetLastError(ErrorFromErrno(errno));
            return {};
        }
        if (!IsStillNamed(folder.Get(), fileName, file.Get()))
            continue;
        std::unique_ptr<NamedObjectFile> object(new NamedObjectFile(std::move(file), fileName));
        if (created) {
            std::vector<unsigned char> header(8 + initialStateSize, 0);
            std::memcpy(header.data(), NamedObjectMagic, sizeof(NamedObjectMagic));
            header[NamedObjectKindOffset] = static_cast<unsigned char>(kind);
            if (initialStateSize > 0)
                std::memcpy(header.data() + 8, initialState, initialStateSize);
            if (::ftruncate(object->Descriptor(), 0) != 0
                || !WriteAllAt(object->Descriptor(), header.data(), header.size(), 0)) {
                SetLastError(ErrorFromErrno(errno));
                return {};
            }
            LockFileByte(object->Descriptor(), PresenceByte, F_RDLCK, false);
            return {std::move(object), true};
        }
        char magic[sizeof(NamedObjectMagic)] {};
        if (!object->Read(0, magic, sizeof(magic)) || std::memcmp(magic, NamedObjectMagic, sizeof(magic)) != 0
            || object->ReadByte(NamedObjectKindOffset) != static_cast<std::uint8_t>(kind)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return {};
        }
        return {std::move(object), false};
    }
    SetLastError(ERROR_BUSY);
    return {};
}

NamedObjectFile::~NamedObjectFile()
{
    // The last holder removes the name, so that the folder does not fill up
    // with names nobody uses.
    if (!LockFileByte(m_file.Get(), PresenceByte, F_WRLCK, false))
        return;
    UniqueDescriptor folder(OpenPrivateObjectFolder());
    if (folder.Valid() && IsStillNamed(folder.Get(), m_fileName, m_file.Get()))
        ::unlinkat(folder.Get(), m_fileName.c_str(), 0);
}

NamedObjectFile::StateLock::StateLock(const NamedObjectFile& file) : m_descriptor(file.Descriptor())
{
    LockFileByte(m_descriptor, StateLockByte, F_WRLCK, true);
}

NamedObjectFile::StateLock::~StateLock()
{
    LockFileByte(m_descriptor, StateLockByte, F_UNLCK, false);
}

std::uint8_t NamedObjectFile::ReadByte(off_t offset) const
{
    std::uint8_t value = 0;
    Read(offset, &value, 1);
    return value;
}

void NamedObjectFile::WriteByte(off_t offset, std::uint8_t value) const
{
    Write(offset, &value, 1);
}

bool NamedObjectFile::Read(off_t offset, void* data, std::size_t size) const
{
    std::memset(data, 0, size);
    for (;;) {
        const ssize_t read = ::pread(m_file.Get(), data, size, offset);
        if (read < 0 && errno == EINTR)
            continue;
        return read == static_cast<ssize_t>(size);
    }
}

void NamedObjectFile::Write(off_t offset, const void* data, std::size_t size) const
{
    WriteAllAt(m_file.Get(), data, size, offset);
}

std::uint64_t ProcessStartTime(DWORD processId)
{
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line))
        return 0;
    // The command name may hold spaces and parentheses: the fields start
    // after its last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    std::uint64_t startTime = 0;
    for (int index = 0; index < 20 && fields >> field; ++index) {
        if (index == 0 && (field == "Z" || field == "X"))
            return 0;
        if (index == 19)
            startTime = std::strtoull(field.c_str(), nullptr, 10) + 1;
    }
    return startTime;
}

} // namespace Win32Compat::Internal
