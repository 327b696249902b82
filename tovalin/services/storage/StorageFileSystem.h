#pragma once

// File-system helpers that the storage unit shares: temporary directories
// beside a destination, complete writes and retried reads on descriptors,
// and the rename that replaces an existing file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace Tovalin::Internal {

// Names ".tovalin-transfer-" plus 16 random hexadecimal digits, so that no
// other process or user can predict, take or use up the names.
inline constexpr std::string_view TemporaryDirectoryPrefix = ".tovalin-transfer-";

// What a replacement sets aside inside its temporary directory; left there
// when the old item could not be put back.
inline constexpr std::string_view RetainedItemName = "previous";

// An exclusive lock on a temporary directory, held by the process that made
// it for as long as it uses it. A leftover whose lock nobody holds belongs
// to a process that is gone.
class TemporaryDirectoryLock {
public:
    TemporaryDirectoryLock() = default;
    explicit TemporaryDirectoryLock(int descriptor) : m_descriptor(descriptor) {}
    TemporaryDirectoryLock(TemporaryDirectoryLock&& other) noexcept;
    TemporaryDirectoryLock& operator=(TemporaryDirectoryLock&& other) noexcept;
    ~TemporaryDirectoryLock();

private:
    int m_descriptor = -1;
};

// Creates a fresh temporary directory, private to this user, inside
// `parent` (relative to the current directory when `parent` is empty) and
// locks it. The first call for a parent also removes this user's leftovers
// of processes that died during a transfer. Gives up with EEXIST only
// after 1,024 random names that all exist.
bool CreateUniqueTemporaryDirectory(const std::filesystem::path& parent, std::filesystem::path& created,
    TemporaryDirectoryLock& lock, std::error_code& error);

// Removes its directory, contents and all, when destroyed armed, and then
// gives up the directory's lock. Removal errors are ignored: the directory
// is only a leftover by then.
class TemporaryPathGuard {
public:
    TemporaryPathGuard() = default;
    ~TemporaryPathGuard();

    TemporaryPathGuard(const TemporaryPathGuard&) = delete;
    TemporaryPathGuard& operator=(const TemporaryPathGuard&) = delete;

    void SetPath(std::filesystem::path path, TemporaryDirectoryLock lock = {})
    {
        m_path = std::move(path);
        m_lock = std::move(lock);
    }
    void Disarm() { m_armed = false; }

private:
    std::filesystem::path m_path;
    TemporaryDirectoryLock m_lock;
    bool m_armed = true;
};

// Writes until all `count` bytes are written, an error other than EINTR
// occurs or a write makes no progress; returns the bytes written.
std::size_t WriteFully(int descriptor, const void* data, std::size_t count);

// One read, retried on EINTR: the bytes read, 0 at the end, -1 on an error.
std::int64_t ReadRetrying(int descriptor, void* buffer, std::size_t count);

// Renames `source` over `destination` (made absolute first; a failure there
// is returned like any other, so a replacement reports it as a result
// instead of escaping with an exception). Falls back to a move when the
// file system has no rename-by-handle with replace flags.
std::error_code RenameReplacing(const std::filesystem::path& source, const std::filesystem::path& destination);

// The path as the system's UTF-16 text; invalid UTF-8 is an error.
std::error_code ToSystemPath(const std::filesystem::path& path, std::u16string& converted);

// The calling thread's last Windows error as an error code.
std::error_code LastSystemError();

} // namespace Tovalin::Internal
