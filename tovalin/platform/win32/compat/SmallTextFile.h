#pragma once

// Small configuration files of the system and the desktop, read as outside
// input. Internal to the layer.

#include <cstddef>
#include <optional>
#include <string>

namespace Win32Compat::Internal {

// The file's bytes, or nothing when it cannot be opened, is not a regular
// file (checked on the opened descriptor; a FIFO would block the reader) or
// holds more than `limit` bytes. A link is followed: system files such as
// /etc/os-release are links by convention.
std::optional<std::string> ReadSmallTextFile(const std::string& path, std::size_t limit);

} // namespace Win32Compat::Internal
