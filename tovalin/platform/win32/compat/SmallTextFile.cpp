/*
 * Reads a whole regular file into memory, refusing one larger than the caller's limit both before
 * and during the read.
 */
#include "tovalin/platform/win32/compat/SmallTextFile.h"

#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Win32Compat::Internal {

std::optional<std::string> ReadSmallTextFile(const std::string& path, std::size_t limit)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return, so that the check below can
    // reject it.
    const UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.Valid())
        return std::nullopt;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)
        || static_cast<std::size_t>(status.st_size) > limit)
        return std::nullopt;
    // The size is only a hint: the file may grow while it is read.
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
        // Checked after each chunk, so the text never exceeds the limit by more than one 4096-byte
        // buffer.
        if (text.size() > limit)
            return std::nullopt;
    }
}

} // namespace Win32Compat::Internal
