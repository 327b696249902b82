#pragma once

// The user's private folder for named kernel objects and pipes. Internal to
// the layer.

#include <string>
#include <sys/types.h>
#include <string_view>

namespace Win32Compat::Internal {

// Opens the folder "tovalin-objects" below $XDG_RUNTIME_DIR (when absolute)
// or the user's private temporary folder (TEMP), making it when missing. The folder
// is used only when the opened descriptor is a directory (never a link) that
// this user owns and nobody else may enter. -1 with the last error set
// (ERROR_ACCESS_DENIED for a folder that is not private).
int OpenPrivateObjectFolder();

// A file name for an object name: `prefix` then the first 160 bits of the
// name's SHA-256 in hexadecimal, so that no name ever reaches the file
// system as a path.
std::string ObjectFileName(std::string_view prefix, std::u16string_view name);

// A path that reaches `fileName` inside the folder open as `folder`, short
// enough for a Unix-domain socket address.
std::string PathInFolder(int folder, const std::string& fileName);

// Takes (F_RDLCK, F_WRLCK) or drops (F_UNLCK) an open-file-description lock
// on one byte of a file, waiting for it when `wait`. Such locks belong to the
// open file, so two opens exclude each other within one process too.
bool LockFileByte(int descriptor, off_t offset, short type, bool wait);

// A descriptor that closes itself.
class UniqueDescriptor {
public:
    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int descriptor) : m_descriptor(descriptor) {}
    UniqueDescriptor(UniqueDescriptor&& other) noexcept : m_descriptor(other.Release()) {}
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept;
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    ~UniqueDescriptor() { Reset(); }

    int Get() const { return m_descriptor; }
    bool Valid() const { return m_descriptor >= 0; }
    int Release();
    void Reset(int descriptor = -1);

private:
    int m_descriptor = -1;
};

} // namespace Win32Compat::Internal
